#pragma once
// Test programs compile without optimisation, and a linker keeps the first copy it meets of each
// template function, which is the test objects' copy: the libraries' own calls into the JSON type
// then ran unoptimised too, and parsing large replies, comparing documents and digesting them
// took most of the longest tests' time. Declared here, these are compiled once, optimised, in
// json_instances.cpp; the test objects call them instead of making their own.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::test::json_instances {
using Json = nlohmann::json;
namespace detail = nlohmann::detail;
// The adapters json::parse reads a std::string, a std::string_view and a C string through.
using StringInput = detail::iterator_input_adapter<std::string::const_iterator>;
using PointerInput = detail::iterator_input_adapter<const char*>;
}  // namespace kelvo::test::json_instances

// The mutable iterator is left out: its converting members do not compile for every pair of
// iterator types, and a class is declared here only as a whole.
#define KELVO_JSON_INSTANCES(kind)                                                                        \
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
