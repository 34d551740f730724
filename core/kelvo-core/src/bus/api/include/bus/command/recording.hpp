#pragma once
// What the road keeps of a command's run besides its arguments: the step it made or joined, and
// what the reference step did with the element ids it names.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::journal {

// What the reference step did for one record.
struct RefsItem {
  bool changed = false;
  json args;  // the re-resolved arguments, kept only when changed
  std::map<std::string, std::string> refs;
};

// The newest applied step of a document, as a command found it and as it left it: comparing the
// two tells whether the command made a step or joined one.
struct TopStep {
  std::uint64_t number = 0;
  std::uint64_t operation = 0;
  std::uint64_t commands = 0;
};
std::optional<TopStep> top_done_step(const doc::Document& document);
// The step a command made or joined, given the newest applied step before it ran (none when there
// was none, or the document was another one) and after; none when it made none.
std::optional<TopStep> step_made(const std::optional<TopStep>& before, const std::optional<TopStep>& after);

}  // namespace kelvo::journal
