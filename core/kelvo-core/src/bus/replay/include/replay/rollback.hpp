#pragma once
// The timeline's rollback marker: the part built only from the recipe records before it, the
// records after it held, unbuilt, with their features, until the marker moves past them. The
// marker is saved inside the recipe as a "feature.rollback_marker" record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/journal.hpp"
#include "kelvo/json.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::doc {
class Document;
struct UndoStep;
}  // namespace kelvo::doc

namespace kelvo::bus {

struct Context;
struct DocumentSlot;
struct RollbackState;
struct SlotState;
class Registry;
class Session;

inline constexpr std::string_view rollback_marker_command = "feature.rollback_marker";

// Who moves the marker: the command itself, or the undo or the redo of a marker move, which
// carries the step being crossed.
enum class RollbackMove : std::uint8_t { set = 0, undo = 1, redo = 2 };

// The live records, then the held ones, numbered from 1.
std::vector<journal::Record> full_recipe(const SlotState& slot);
// The index of the first record a position leaves unbuilt: "end" is after every record, "start"
// and an ft: id the first record from there on that makes a feature and opened a step of its own
// (so records that make none, or joined the step before them, stay with what came before). None
// for any other text or a feature no record makes.
std::optional<std::size_t> split_position(const std::vector<journal::Record>& records, std::string_view position);
// The undo label of a move to the position.
std::string rollback_label(std::string_view position, const doc::Document& document,
                           const std::optional<RollbackState>& state);

// Rebuilds the document from the records before the position's split and holds the rest; the
// slot changes only when every built record replayed. `step` is the marker move being undone or
// redone, and null for `RollbackMove::set`, which records a step of its own from `from`.
void rebuild_to_position(RebuildReport& report, Context& context, const Registry& registry,
                         const std::string& position, RollbackMove move, const doc::UndoStep* step,
                         const std::string& from);

// {rolledBack, after, held, changed, documentId} of the slot as it stands.
json write_rollback_result(const DocumentSlot& slot, bool changed);

journal::Record rollback_marker_record();
// The recipe to save or copy: the live records, then, when rolled back, the marker and the held
// records; numbered from 1.
std::vector<journal::Record> recipe_with_rollback_marker(const SlotState& slot);
// The parameters that recipe leaves, as the document holds them once every record has run; none
// while rolled back, when the document holds those of the part before the marker.
std::optional<std::vector<doc::DocumentParameter>> recipe_parameters(const SlotState& slot);

// After a recipe was loaded into the slot and its document built by a replay that stopped at the
// marker: cuts the marker and what follows it out of the timeline and holds what follows, with
// the features those records made and the steps they made (replayed again, apart, to recover
// them), as a marker move holds them. A marker with nothing after it is dropped.
void apply_rollback_marker(const Session& live, DocumentSlot& slot, const Registry& registry);

}  // namespace kelvo::bus
