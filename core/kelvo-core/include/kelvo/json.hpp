#pragma once
// The core's JSON value: nlohmann's default type, whose objects keep their members in ascending
// byte order of their names, which is the order every object the core writes must have.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvo {

using json = nlohmann::json;

// Every JSON text the core writes goes through here: invalid UTF-8 (file names on Linux are
// bytes) is replaced instead of throwing in the middle of a reply or a file.
std::string dump_json(const json& value, int indent = -1);

// Appends dump_json(value) to `out`: for a text written in pieces, which a whole dump would copy.
void append_json(std::string& out, const json& value);

// Appends exactly what dump_json writes for a json array holding these numbers, without making
// one: a large array as a json value costs a value per number to build, to walk and to destroy,
// more than writing the digits.
void append_json_numbers(std::string& out, std::span<const double> numbers);
void append_json_numbers(std::string& out, std::span<const std::uint32_t> numbers);

// Parses outside input (frames, journals, documents, settings). Nothing on a syntax error or when
// arrays and objects nest deeper than `max_depth`: copying, comparing and dumping a value recurse
// once per level, so a crafted text must never build a deeper one. Never throws.
std::optional<json> parse_json_capped(std::string_view text, int max_depth = 512);

// Whether arrays and objects nest deeper than `max_depth` in the text, as parse_json_capped counts
// them: for a reader that tells the sender why the text was not taken.
bool nests_deeper_than(std::string_view text, int max_depth = 512);

// The same, for input whose reader tells a person why it could not be used: on failure `error`
// holds the parser's own description of the fault with its position, or names the depth cap.
// Comments are not allowed. Never throws.
std::optional<json> parse_json_capped(std::string_view text, std::string& error, int max_depth = 512);

// Why a text was not read as a frame: the first fault found.
struct JsonFault {
  enum class Kind : std::uint8_t { none, syntax, too_deep, number_too_large, member_twice };
  Kind kind = Kind::none;
  // number_too_large and member_twice: where, as the path of members and elements from the top
  // ("args.width", "args.points[2].x", "id").
  std::string where;
  // number_too_large: the number as written, cut at 40 characters.
  std::string number;
};

// Parses a text that readers other than ours read too (a frame), under the caps of
// parse_json_capped, and refuses as well a member given twice in one object (which the library
// would take the last of, where another reader takes the first) and names a number past a double's
// range (which the library refuses as a syntax error). Never throws.
std::optional<json> parse_json_strict(std::string_view text, JsonFault& fault, int max_depth = 512);

// Keeps the members of every object in the order they were read or added: for files the core
// merges into and hands back to the program that owns them, whose order is theirs, not ours.
using ordered_json = nlohmann::ordered_json;

// Parses outside input keeping member order, under the same caps as `parse_json_capped`. A name
// given twice in one object refuses the text: which of the two the file's owner reads is its
// choice, and writing back either one would drop the other. Never throws.
std::optional<ordered_json> parse_ordered_json_capped(std::string_view text, int max_depth = 512);

}  // namespace kelvo
