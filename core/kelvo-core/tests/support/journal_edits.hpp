#pragma once
// A recording as it would read had it never held some of its steps: its lines say where they stand
// (their number and the line each follows), so leaving lines out renumbers the rest.
#include <array>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/journal.hpp"
#include "kelvo/json.hpp"

namespace kelvo::test {

// The recording's text without the lines that hold `needle`, the steps after them numbered on.
inline std::string journal_without(const std::string& text, std::string_view needle) {
  std::string kept;
  std::string previous;
  std::uint64_t seq = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(needle) != std::string::npos) continue;
    json parsed = json::parse(line, nullptr, false);
    // The header, and the notes of temporary files, stand outside the steps' order.
    if (parsed.is_object() && parsed.contains("seq")) {
      parsed["seq"] = ++seq;
      parsed["follows"] = journal::line_digest(previous);
      line = dump_json(parsed);
    }
    if (previous.empty() || parsed.contains("seq")) previous = line;
    kept += line + "\n";
  }
  return kept;
}

// The ways a recording's header is lost or changed, through which its lines must still be proved;
// each damages the header of a recording's lines (the header first).
struct HeaderDamage {
  const char* what;
  void (*damage)(std::vector<std::string>& lines);
};
inline constexpr std::array<HeaderDamage, 4> header_damages{{
    {"not JSON", [](std::vector<std::string>& l) { l[0][0] = 'x'; }},
    {"removed", [](std::vector<std::string>& l) { l.erase(l.begin()); }},
    {"with its chain key renamed", [](std::vector<std::string>& l) { l[0].replace(l[0].find("chained"), 7, "chaineD"); }},
    {"chained false", [](std::vector<std::string>& l) { l[0].replace(l[0].find("true"), 4, "false"); }},
}};

}  // namespace kelvo::test
