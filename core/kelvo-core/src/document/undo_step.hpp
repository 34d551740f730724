#pragma once
// One labelled entry of a document's undo history: who made it, when, under which command and
// label, and the timeline features it added.
#include <cstdint>
#include <string>
#include <vector>

#include "document/timeline.hpp"

namespace kelvo::doc {

struct UndoStep {
  std::uint64_t step = 0;              // the document's step counter when it was opened
  std::uint64_t operation_number = 0;  // 0 for a whole-timeline rebuild
  std::string command;
  std::string label;
  std::string client_id;
  std::string at;  // UTC time stamp of opening
  std::string group;
  std::uint64_t commands = 0;  // how many commands it holds: 1 when opened, one more per join
  std::vector<Feature> features;

  bool operator==(const UndoStep&) const = default;
};

}  // namespace kelvo::doc
