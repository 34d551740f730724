#pragma once
// A JSON string or number written straight to text, byte for byte as dump_json writes it, for
// replies written without building their values first.
#include <string>
#include <string_view>

namespace kelvo {

// What dump_json writes for a json string holding `text`, appended to `out`.
void append_json_string(std::string& out, std::string_view text);
// What dump_json writes for a json number holding `number` ("null" when it is not finite).
void append_json_double(std::string& out, double number);

}  // namespace kelvo
