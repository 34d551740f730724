#pragma once
// One labelled entry of a document's undo history: what one command (or one gesture of several
// commands sharing a group token) changed, who made it, when, under which command and label, and
// the timeline features it added; plus the texts a command hands to the recorder and what a
// rebuild carries of the old history across.
#include <optional>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document/timeline.hpp"
#include "document/undo_record.hpp"

namespace kelvo::doc {

namespace undo {
struct Rebuild;
}  // namespace undo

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
  // Of a step standing for a record that did not build and made no timeline feature when it ran
  // (a mesh, a picture or a drawing brought in): why. One that made a feature says so through it.
  std::optional<StepRefusal> refusal;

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
  // Each once, in the order first changed; none names the document's own.
  std::vector<std::optional<ComponentNumber>> metadata_owners() const;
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

// What a document rebuilt from its recipe keeps of the history of the document it replaces. The
// replay made again the steps of the recorded commands, each under the replay number its record
// carries, and no others: not the steps of edits of the timeline itself, and among its own steps
// are some the history no longer holds (a redo tail that such an edit discarded). So the history
// is the replaced one's, step for step, under the same numbers, texts and authors, and only the
// records and features of a step come from the replay.
struct HistoryCarry {
  // The replaced document's steps, in the order the history is to hold them. A step with a replay
  // number takes the records and features of the replayed step of that number; a step of a
  // timeline edit, which restores nothing by itself, is kept as it is.
  std::vector<Shared<UndoStep>> steps;
  std::size_t applied = 0;  // the first `applied` of them are applied
  // Where the replayed steps go that are applied but not among `steps` (a recipe's held records
  // whose steps no history knew), under new numbers; none when every applied step must be carried.
  // The replayed steps that are neither applied nor carried went with the redo tail that held them.
  std::optional<std::size_t> new_steps_at;
  // The replaced document's counters: a number it handed out is never handed out again.
  std::uint64_t step_counter = 0;
  std::uint64_t operation_counter = 0;
  // The features the replaced document's history saw failing (Document::features_seen_failing).
  std::set<std::uint64_t> features_seen_failing;
  std::set<std::uint64_t> operations_seen_failing;  // Document::operations_seen_failing
};

}  // namespace kelvo::doc
