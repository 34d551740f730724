#pragma once
// Test programs compile without optimisation, and a linker keeps the first copy it meets of each
// template function, which is a test object's: the libraries' own calls into the JSON type and the
// string then ran unoptimised too, and parsing large replies, comparing documents and digesting
// them took much of the longest tests' time. Declared here, these classes are compiled once,
// optimised, in json_instances.cpp, and the test objects call that copy instead of making their own.
//
// The string is among them because the standard library's shared object holds its optimised copy
// only for C++17 and earlier (it lacks the members C++20 added), so at C++20 every object compiles
// its own. The JSON type's mutable iterator is left out: some of its converting members do not
// compile, and a class is declared here only as a whole.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::test::json_instances {
// The inputs json::parse reads a std::string, and a std::string_view or a C string, through.
using StringInput = nlohmann::detail::iterator_input_adapter<std::string::const_iterator>;
using PointerInput = nlohmann::detail::iterator_input_adapter<const char*>;
}  // namespace kelvo::test::json_instances

#define KELVO_JSON_INSTANCES(kind)                                                                        \
  kind template class std::basic_string<char>;                                                           \
  kind template class nlohmann::basic_json<>;                                                            \
  kind template class std::vector<nlohmann::json>;                                                       \
  kind template class std::map<std::string, nlohmann::json, std::less<>>;                                \
  kind template class nlohmann::detail::iter_impl<const nlohmann::json>;                                 \
  kind template class nlohmann::detail::serializer<nlohmann::json>;                                      \
  kind template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;                             \
  kind template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;                    \
  kind template class nlohmann::detail::lexer<nlohmann::json, kelvo::test::json_instances::StringInput>;  \
  kind template class nlohmann::detail::parser<nlohmann::json, kelvo::test::json_instances::StringInput>; \
  kind template class nlohmann::detail::lexer<nlohmann::json, kelvo::test::json_instances::PointerInput>; \
  kind template class nlohmann::detail::parser<nlohmann::json, kelvo::test::json_instances::PointerInput>;

KELVO_JSON_INSTANCES(extern)
