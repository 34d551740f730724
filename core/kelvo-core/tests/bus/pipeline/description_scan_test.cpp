// People and AI clients learn every command from the summary and argument descriptions query.commands
// serves, so those texts may only speak of what a user can see. A label of a design record, a
// document number or a source file means nothing to the reader and sends them nowhere.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "kelvo/json.hpp"
#include "registry_commands.hpp"

namespace kelvo::bus {
namespace {

// `what` is the noun a failure prints before the matched text; `pattern` is searched for anywhere
// in a description, case counting.
struct Rule {
  const char* what;
  std::regex pattern;
};

// Narrow enough that ordinary words, part numbers, thread sizes and addresses pass.
const std::vector<Rule>& rules() {
  // Built once, as compiling a regex is slow. Order decides the label: "decision P2-2" is reported
  // as a design record, though the planning label would match too. The lookahead after the
  // planning label spares "M3-0.5", where a point follows "M3-0".
  static const std::vector<Rule> list{
      {"a design record", std::regex(R"(\bADR[ -]?\d+|\bdecisions?\s+[A-Z]{1,2}\d)")},
      {"a planning label", std::regex(R"(\b[A-Z]\d+-\d+\b(?![.\d])|\bissue\s+[A-Z]\d+\b)")},
      {"a document's section number", std::regex(R"(\bParts?\s+\d+\.\d+|\bpiece-\d+)")},
      {"a source name", std::regex(R"(\.(cpp|hpp|cc)\b|\bsrc/|[A-Za-z_]::[A-Za-z_]|\b[a-z]+(_[a-z0-9]+)+\(\))")},
  };
  return list;
}

// The first matching rule's noun and the text it found, or an empty string when none match: "as
// Part 9.9 says" gives a document's section number "Part 9.9".
std::string first_fault(const std::string& text) {
  std::smatch found;
  for (const Rule& rule : rules()) {
    if (std::regex_search(text, found, rule.pattern)) return std::string(rule.what) + " \"" + found.str() + "\"";
  }
  return {};
}

void collect_descriptions(const json& node, const std::string& path,
                          std::vector<std::pair<std::string, std::string>>& out) {
  if (node.is_object()) {
    for (const auto& [key, value] : node.items()) {
      // Only a string is a text to read. An argument that is itself named "description" has an
      // object here, so it is walked like any other and its own description is still found. The
      // path recorded is that of the node holding the text, such as /properties/width.
      if (key == "description" && value.is_string()) {
        out.emplace_back(path, value.get<std::string>());
      } else {
        collect_descriptions(value, path + "/" + key, out);
      }
    }
  } else if (node.is_array()) {
    for (std::size_t i = 0; i < node.size(); ++i) collect_descriptions(node[i], path + "/" + std::to_string(i), out);
  }
}

// Pairs each pattern with near misses. Loosening or tightening a rule should come with a row here,
// since the scan of served texts cannot show that a pattern has stopped matching.
TEST(DescriptionScan, TheRuleTellsReferencesFromTheWordsUsersRead) {
  const struct {
    const char* text;
    bool fault;
  } cases[] = {
      {"a surface with no enclosed material (ADR 0301)", true},
      {"the result wears its name (decision P2-2)", true},
      {"as P2-2 settled", true},
      {"see issue X9", true},
      {"as Part 9.9 says", true},
      {"the rule of piece-99", true},
      {"written by sheet_export.cpp", true},
      {"see src/drawing", true},
      {"through doc::Document", true},
      {"check_printer_host() decides", true},
      {"an M3-0.5 thread in 6061-T6, fit H7/g6, zone B3", false},
      {"ISO 4762 / ASME B18.3, host [fe80::1]:8080", false},
      {"listed with pieces 0; the part 3 of a kit", false},
      {"a decision, not an arithmetic outcome; the issue code", false},
      {"query.materials lists each row; through_all ends it", false},
  };
  for (const auto& entry : cases) EXPECT_EQ(!first_fault(entry.text).empty(), entry.fault) << entry.text;
}

TEST(DescriptionScan, EveryServedTextSpeaksOfWhatAUserSees) {
  Registry registry;
  register_command_families(registry, {.allow_remote_shutdown = true});
  std::size_t read = 0;
  for (const auto& [name, command] : registry) {
    // The summary lies outside the schema, so it is put in by hand, under a label in place of a
    // path.
    std::vector<std::pair<std::string, std::string>> texts{{"summary", command.summary}};
    collect_descriptions(command.schema, "", texts);
    for (const auto& [path, text] : texts) {
      ++read;
      const std::string fault = first_fault(text);
      EXPECT_TRUE(fault.empty()) << name << " " << path << " names " << fault << ": say the thing itself";
    }
  }
  // Summaries alone make `read` equal to the registry's size, so going beyond it proves that the
  // walk found descriptions in the schemas.
  EXPECT_GT(read, registry.size());
}

}  // namespace
}  // namespace kelvo::bus
