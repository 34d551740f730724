#pragma once
// One labelled entry of a document's undo history: what one command (or one gesture of several
// commands sharing a group token) changed, who made it, when, under which command and label, and
// the timeline features it added; plus the texts a command hands to the recorder and what a
// rebuild carries of the old history across.
#include <cstdint>
#include <string>
#include <vector>

#include "document/timeline.hpp"
#include "document/undo_record.hpp"

namespace kelvo::doc {

// What a command hands to a document step. `label`, when not empty, replaces the step's default
// label word for word; `group` is the undo-group token, empty for none.
struct StepOptions {
  std::string command;
  std::string label;
  std::string client_id;  // "cl:<n>"
  std::string group;
};

// What a rebuilding command hands to the document. Without a group token, so a rebuild never
// joins another step.
struct StepTexts {
  std::string command;
  std::string label;  // empty: the step's default label
  std::string client_id;
};

struct UndoStep {
  // Read by the journal replay: `step` first (0 = no id), `commands` after the records.
  std::uint64_t step = 0;              // the document's step counter when it was opened
  std::uint64_t operation_number = 0;  // 0 for a step that is exactly one rebuild record
  std::string command;
  std::string label;
  std::string client_id;
  std::string at;  // UTC time stamp of opening, with milliseconds
  std::string group;
  std::vector<UndoRecord> records;  // in the order the changes were made
  std::uint64_t commands = 0;       // 1 when opened, one more per command joined to it
  std::vector<Shared<Feature>> features;  // the timeline features its commands appended

  // What the step touched, for the events and replies of undo and redo: each list distinct, in
  // first-seen order. They name entities, so the "after" lists serve undo and redo alike.
  std::vector<std::string> body_ids() const;
  std::vector<std::string> sketch_ids() const;
  std::vector<std::string> plane_ids() const;
  std::vector<std::string> axis_ids() const;
  std::vector<std::string> point_ids() const;
  std::vector<std::string> coordinate_system_ids() const;
  std::vector<std::string> joint_ids() const;
  std::vector<std::string> group_ids() const;  // rigid groups
  std::vector<std::string> canvas_ids() const;
  std::vector<std::string> renamed_entity_ids() const;
  std::vector<std::string> metadata_change_ids() const;  // "" names the document's own
  std::vector<std::string> material_change_ids() const;
  std::vector<std::string> sheet_metal_rule_change_ids() const;
  std::vector<std::string> appearance_change_ids() const;
  std::vector<std::string> intent_feature_ids() const;
  std::vector<std::string> intent_parameter_names() const;
  std::vector<std::string> replaced_placement_ids() const;
  bool touches_parameters() const;
  bool touches_interference() const;
  bool touches_folders() const;
  bool touches_timeline_groups() const;
  bool touches_drawings() const;
  // The first rebuild record: a step holding one is crossed by replaying the timeline.
  const undo::Rebuild* rebuild_record() const;
};

// A rebuild step kept across a rebuild of its document.
struct SavedRebuildStep {
  std::uint64_t position = 0;   // how many steps without a rebuild record came before it
  bool before_current = false;  // it was applied
  undo::Rebuild record;          // its first rebuild record
  std::string command;
  std::string label;
  std::string client_id;
  std::string at;
};

// The time stamp of a step that a replay reproduces, with what identifies the step.
struct SavedStepText {
  std::string command;
  std::string at;
  std::uint64_t feature = 0;  // the first feature the step added; 0 = none

  bool operator==(const SavedStepText&) const = default;
};

}  // namespace kelvo::doc
