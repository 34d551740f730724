/*
 * Replays a recorded recipe with changes applied to it and decides whether the outcome may stand.
 * Parameter renames go in first, then link retargets, moves and edits; the records are then
 * renumbered, replayed into the caller's scratch session and completed with what the replay
 * learnt. The rebuild succeeds when a document exists and the refused records are matched by
 * failures the caller passed in as known. RebuildResult carries the working timeline through these
 * steps, and a failing step ends the run with its message there. The finders locate the record
 * that made a feature or plane, from recorded feature numbers or by replaying.
 */
#include "replay/rebuild_with_edits.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "base/journal_reader.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "document/naming.hpp"
#include "expr/parameters.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace rebuild_with_edits_detail {

// Also answers an edit that names neither a feature nor a plane, since both numbers are then 0.
constexpr MessageTemplate feature_index_zero{
    "rebuild.feature_index_zero", "A feature index of 0 names nothing - a primitive mints no feature record."};
constexpr MessageTemplate edit_names_feature_and_plane{"rebuild.edit_names_feature_and_plane",
                                                       "An edit names both a feature and a plane."};
constexpr MessageTemplate two_edits_name{"rebuild.two_edits_name", "Two edits name {id}."};
constexpr MessageTemplate recipe_lacks_maker{"rebuild.recipe_lacks_maker",
                                             "This document's recipe does not contain the command that made {id}."};
constexpr MessageTemplate no_document{"rebuild.no_document", "Rebuilding produced no document at all."};
// The select prints the feature id when kind is feature and the operation number otherwise.
// name_failed_record passes both values in either case.
constexpr MessageTemplate record_refused{
    "rebuild.record_refused",
    "{kind, select, feature {{id} ({command})} other {operation {seq} ({command})}} refused: {reason}"};

std::string rebuild_plane_id(std::uint64_t number) { return doc::id_text(doc::PlaneNumber{number}); }

// Renames a parameter in one record: in its configuration inputs, where both the input's own name
// and its expression text can mention it, and in the expressions object of its arguments. Parts
// that are absent or of another JSON type are passed over.
void rename_in_record(journal::Record& record, const ParameterRename& rename) {
  if (json* inputs = configuration_inputs(record)) {
    for (json& input : *inputs) {
      if (!input.is_object()) continue;
      auto name = input.find("name");
      // Comparing a JSON value that is no string with a string is simply false, so the name needs
      // no type test; the expression below does, because get<std::string> would throw.
      if (name != input.end() && *name == rename.from) *name = rename.to;
      auto expression = input.find("expression");
      if (expression != input.end() && expression->is_string()) {
        *expression = expr::rename_identifier(expression->get<std::string>(), rename.from, rename.to);
      }
    }
  }
  if (!record.args.is_object()) return;
  auto expressions = record.args.find("expressions");
  if (expressions != record.args.end() && expressions->is_object()) {
    *expressions = rename_in_expressions(*expressions, rename.from, rename.to);
  }
}

// Gives the first position holding the number. In a list of feature numbers 0 marks a record that
// makes no feature and can occur many times, so callers rule out 0 before searching.
std::optional<std::size_t> index_of_number(const std::vector<std::uint64_t>& numbers, std::uint64_t number) {
  auto found = std::find(numbers.begin(), numbers.end(), number);
  if (found == numbers.end()) return std::nullopt;
  return static_cast<std::size_t>(found - numbers.begin());
}

// The first place at or after `from` whose record makes a feature; the end when none does.
std::size_t next_feature_record(const std::vector<std::uint64_t>& numbers, std::size_t from) {
  while (from < numbers.size() && numbers[from] == 0) ++from;
  return from;
}

// False, with the result failed, when a move names a feature no record makes.
bool apply_moves(RebuildResult& result, const std::vector<FeatureMove>& moves, std::vector<std::uint64_t> numbers) {
  // Numbers stored in the records win over the replayed ones, which remain where a record holds 0.
  // With {0, 5} stored and {2, 3} replayed the list becomes {2, 5}.
  for (std::size_t k = 0; k < result.timeline.size() && k < numbers.size(); ++k) {
    if (result.timeline[k].feature != 0) numbers[k] = result.timeline[k].feature;
  }
  // From here on numbers and timeline have the same length and are erased from and inserted into
  // together, so an index into one holds for the other.
  numbers.resize(result.timeline.size(), 0);
  for (const FeatureMove& move : moves) {
    if (move.feature == 0) {
      result.fail(feature_index_zero, json::object());
      return false;
    }
    const std::optional<std::size_t> moved = index_of_number(numbers, move.feature);
    if (!moved) {
      result.fail(recipe_lacks_maker, {{"id", naming::feature_id_of(move.feature)}});
      return false;
    }
    if (move.after != 0 && !index_of_number(numbers, move.after)) {
      result.fail(recipe_lacks_maker, {{"id", naming::feature_id_of(move.after)}});
      return false;
    }
    // Records that make no feature stay with the feature before them, and so do those that joined
    // its step under a group token.
    const auto stays_with = [&](std::size_t from) {
      while (from < numbers.size() && (numbers[from] == 0 || joins_step_before(result.timeline, from))) ++from;
      return from;
    };
    // The record has to be taken out before the erase, which destroys the element at that place.
    journal::Record record = std::move(result.timeline[*moved]);
    const std::uint64_t number = numbers[*moved];
    result.timeline.erase(result.timeline.begin() + static_cast<std::ptrdiff_t>(*moved));
    numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(*moved));
    // Looked up again because the erase shifts later records down by one. A feature told to go
    // behind itself passes the earlier test but is no longer in numbers here, so it fails below.
    const std::optional<std::size_t> behind_record = move.after == 0 ? std::nullopt : index_of_number(numbers, move.after);
    if (move.after != 0 && !behind_record) {
      result.fail(recipe_lacks_maker, {{"id", naming::feature_id_of(move.after)}});
      return false;
    }
    const std::size_t start = behind_record ? *behind_record + 1 : 0;
    // With after 0 the record goes in front of the first feature but behind leading records that
    // make none. Otherwise it goes past what belongs to the feature before it: moving 5 after 3 in
    // {3, 0, 4, 5} leaves {3, 0, 4}, start is 1, place becomes 2 and the result is {3, 0, 5, 4}.
    std::size_t place = move.after == 0 ? next_feature_record(numbers, 0) : stays_with(start);
    // behind can pull the place closer to start but not push it further: in the example above,
    // behind 0 gives place 1 and {3, 5, 0, 4}.
    if (move.behind) place = std::min(place, start + *move.behind);
    result.timeline.insert(result.timeline.begin() + static_cast<std::ptrdiff_t>(place), std::move(record));
    numbers.insert(numbers.begin() + static_cast<std::ptrdiff_t>(place), number);
  }
  return true;
}

// False, with the result failed, when an edit is malformed or names something no record made.
bool apply_edits(RebuildResult& result, std::vector<FeatureEdit>& edits, const Registry& registry,
                 const std::vector<doc::DocumentParameter>& parameters) {
  // Edits are applied one after another, so when a later edit has to be located by replay, that
  // replay already runs with the arguments of the earlier ones.
  for (std::size_t j = 0; j < edits.size(); ++j) {
    FeatureEdit& edit = edits[j];
    if (edit.feature != 0 && edit.plane != 0) {
      result.fail(edit_names_feature_and_plane, json::object());
      return false;
    }
    if (edit.feature == 0 && edit.plane == 0) {
      result.fail(feature_index_zero, json::object());
      return false;
    }
    const std::string id = edit.plane != 0 ? rebuild_plane_id(edit.plane) : naming::feature_id_of(edit.feature);
    for (std::size_t i = 0; i < j; ++i) {
      // Both fields are compared, so feature 3 and plane 3 count as different targets.
      if (edits[i].feature == edit.feature && edits[i].plane == edit.plane) {
        result.fail(two_edits_name, {{"id", id}});
        return false;
      }
    }
    // Relative link paths stay as recorded in this search: only the replay resolves them.
    const bool known = edit.record && *edit.record < result.timeline.size();
    // A record index given with the edit is used when it lies inside the timeline, which has its
    // moves applied by now, and spares the search. An index out of range falls back to searching
    // by number.
    const EditTarget target =
        known ? EditTarget{true, *edit.record, result.timeline[*edit.record].command}
        : edit.plane != 0 ? find_plane_maker(result.timeline, registry, parameters, {}, edit.plane)
                          : find_feature_maker(result.timeline, registry, parameters, {}, edit.feature);
    // targets runs parallel to edits, which is why it is indexed by j and was sized before this
    // call.
    result.targets[j] = target;
    if (!target.found) {
      result.fail(recipe_lacks_maker, {{"id", id}});
      return false;
    }
    journal::Record& record = result.timeline[target.index];
    record.args = std::move(edit.arguments);
    if (edit.command.empty()) {
      // The new arguments name entities as written, not through the keys the old ones had.
      record.refs.clear();
    } else {
      // An edit that brings its own command leaves the record's refs in place.
      record.command = std::move(edit.command);
    }
  }
  return true;
}

// Writes what the replay worked out back into the records. Feature number and bodies fill blanks
// only, while arguments, refs and replayNumber replace what was there. The size tests let a replay
// with shorter lists leave the remaining records as they are.
void complete_from_replay(std::vector<journal::Record>& timeline, const journal::ReplayResult& replay) {
  for (std::size_t k = 0; k < timeline.size() && k < replay.features.size(); ++k) {
    journal::Record& record = timeline[k];
    if (record.feature == 0) record.feature = replay.features[k];
    const bool own_args = k < replay.recordedArgs.size() && replay.recordedArgs[k];
    if (own_args) record.args = *replay.recordedArgs[k];
    // A replay that found the elements under new ids hands back keys under those ids; the record
    // keeps the arguments as sent, so it keeps the keys under the ids they name too, or the next
    // replay would act on whatever element now holds the old number.
    const bool renamed = k < replay.references.size() && replay.references[k].changed && !own_args;
    if (k < replay.references.size() && !replay.references[k].refs.empty() && !renamed) {
      record.refs = replay.references[k].refs;
    }
    if (record.bodies.empty() && k < replay.createdBodies.size()) record.bodies = replay.createdBodies[k];
    if (k < replay.operations.size() && replay.operations[k] != 0) record.replayNumber = replay.operations[k];
  }
}

// The refused records that left a failed step the rebuilt state held failed too. A record that
// made no feature is known by its operation number, which its replay reserved for the step it left.
std::uint64_t failing_as_before(const RebuildResult& result, const FailingSteps& still_failing) {
  const journal::ReplayResult& replay = result.replay;
  std::set<std::size_t> edited;
  if (still_failing.edits_build) {
    // With edits_build set, an edited record that makes no feature is not excused by its earlier
    // failure. A failed feature is looked up by number in still_failing.features whether edited or
    // not.
    for (const EditTarget& target : result.targets) edited.insert(target.index);
  }
  std::uint64_t count = 0;
  for (std::size_t k = 0; k < replay.keptFailed.size(); ++k) {
    if (!replay.keptFailed[k]) continue;
    // A non-zero entry in failedSteps is the number of the failed feature; 0 means the record made
    // none and is matched by operation number.
    const bool as_before = replay.failedSteps[k] != 0
                               ? still_failing.features.contains(replay.failedSteps[k])
                               : !edited.contains(k) && still_failing.operations.contains(replay.operations[k]);
    if (as_before) ++count;
  }
  return count;
}

using HoldsTest = std::function<bool(const doc::Document&)>;

// Finds the record after which the document first satisfies the test, by replaying the recipe into
// a private session. A target with found unset comes back when no record qualifies.
EditTarget find_maker(const std::vector<journal::Record>& recipe, const Registry& registry,
                      const std::vector<doc::DocumentParameter>& parameters,
                      const std::filesystem::path& document_path, const HoldsTest& holds) {
  EditTarget target;
  const std::vector<journal::Record> records = journal::resolve_recipe_paths(recipe, document_path);
  Session scratch;
  bool held_before = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Replaying one record at a time into the same session lets the state build up, so the test
    // can be asked after each record.
    journal::replay({records[i]}, registry, scratch, parameters);
    const DocumentSlot& slot = scratch.documents.front();
    const bool held = slot.document && holds(*slot.document);
    // Undo and redo bring a feature back; the record that made it stays its maker.
    if (held && !held_before && !records[i].command.starts_with("doc.")) {
      // The loop goes on after a hit, so the latest maker wins: made by record 1, removed by
      // record 3 and made anew by record 5 gives index 5.
      target = EditTarget{true, i, records[i].command};
    }
    // Updated for doc. commands too; otherwise the record following a redo that brought the thing
    // back would pass for its maker.
    held_before = held;
  }
  return target;
}

}  // namespace rebuild_with_edits_detail

// Sets the flag, the readable text and the structured payload together, so that message and
// details describe the same failure.
void RebuildResult::fail(const MessageTemplate& failure, json args) {
  ok = false;
  message = render_message(failure.text, args);
  details = message_payload(message, failure.id, args);
}

// Adds to a failure which record was refused. It needs failedSeq, message and details to be set
// and the timeline to carry its final sequence numbers and features, and it does nothing when
// failedSeq is 0 or matches no record.
void RebuildResult::name_failed_record() {
  using namespace rebuild_with_edits_detail;
  if (failedSeq == 0) return;
  auto record = std::find_if(timeline.begin(), timeline.end(),
                             [this](const journal::Record& r) { return r.seq == failedSeq; });
  if (record == timeline.end()) return;
  failedCommand = record->command;
  failedFeature = record->feature;
  const std::string label = failedFeature != 0
                                ? naming::feature_id_of(failedFeature) + " (" + failedCommand + ")"
                                : "operation " + std::to_string(failedSeq) + " (" + failedCommand + ")";
  // A message that already names the record is left alone, which also keeps a second call from
  // wrapping it again.
  if (message.find(label) != std::string::npos) return;
  // fail() overwrites details, so the earlier payload is kept as the reason inside the new one.
  json reason = details;
  fail(record_refused, {{"kind", failedFeature != 0 ? "feature" : "operation"},
                        {"id", failedFeature != 0 ? naming::feature_id_of(failedFeature) : std::string()},
                        {"seq", failedSeq},
                        {"command", failedCommand},
                        {"reason", std::move(reason)}});
}

RebuildResult rebuild_with_edits(const std::vector<journal::Record>& recipe, const Registry& registry,
                                 Session& scratch, std::vector<FeatureEdit> edits, std::vector<FeatureMove> moves,
                                 std::vector<LinkRetarget> retargets, const std::filesystem::path& document_path,
                                 std::vector<ParameterRename> renames,
                                 const std::vector<doc::DocumentParameter>& parameters,
                                 const FailingSteps& still_failing) {
  using namespace rebuild_with_edits_detail;
  RebuildResult result;
  result.timeline = recipe;
  result.targets.assign(edits.size(), EditTarget{});

  // Renames run in sequence over the whole timeline, so a later one sees names an earlier one
  // wrote: a to b followed by b to c turns a into c.
  for (const ParameterRename& rename : renames) {
    for (journal::Record& record : result.timeline) rename_in_record(record, rename);
  }
  for (const LinkRetarget& retarget : retargets) {
    for (journal::Record& record : result.timeline) {
      if (journal::record_link_path(record) == retarget.from) record.args["path"] = retarget.to;
    }
  }
  if (!moves.empty()) {
    // Moves name features by number, so the numbers are worked out in the old order, before any
    // record changes place. This replay runs in a session made from scratch, not in scratch
    // itself.
    std::vector<std::uint64_t> numbers =
        recipe_feature_numbers(result.timeline, registry, parameters, document_path, &scratch);
    if (!apply_moves(result, moves, std::move(numbers))) return result;
  }
  // Runs after the moves, so the targets it records are positions in the reordered timeline.
  if (!apply_edits(result, edits, registry, parameters)) return result;

  // A record's sequence number is its place in the recipe, which a move changes.
  for (std::size_t k = 0; k < result.timeline.size(); ++k) result.timeline[k].seq = k + 1;
  // resolve_recipe_paths hands the replay its own list of records, so resolving link paths does
  // not alter the timeline.
  result.replay =
      journal::replay(journal::resolve_recipe_paths(result.timeline, document_path), registry, scratch, parameters);
  // Remembers which records had no feature number before complete_from_replay fills them in; the
  // failure path below needs to tell the two apart.
  std::vector<std::uint64_t> given(result.timeline.size());
  for (std::size_t k = 0; k < given.size(); ++k) given[k] = result.timeline[k].feature;
  complete_from_replay(result.timeline, result.replay);

  const bool built = scratch.documents.front().document.has_value();
  // Every refusal has to be accounted for: two refused records that both failed before are
  // accepted, while one old and one new failure give 2 against 1 and the rebuild is refused.
  if (built && result.replay.refused == failing_as_before(result, still_failing)) {
    result.ok = true;
    return result;
  }
  // The replay's own first failure explains more than the general no_document message, which is
  // the fallback when the replay reported none.
  if (!result.replay.firstFailure.empty()) {
    result.message = result.replay.firstFailure;
    result.details = result.replay.firstFailurePayload;
  } else {
    result.fail(no_document, json::object());
  }
  // A refused record that made no feature is named by its place, not by the failed step a refused
  // rebuild never keeps.
  for (std::size_t k = 0; k < given.size() && k < result.replay.failedSteps.size(); ++k) {
    if (given[k] == 0 && result.replay.failedSteps[k] != 0) result.timeline[k].feature = 0;
  }
  result.failedSeq = result.replay.firstFailureSeq;
  result.entities = result.replay.failureEntities;
  result.missingEntities = result.replay.goneEntities;
  // Comes last because it reads failedSeq, the message and the feature numbers reset just above.
  result.name_failed_record();
  return result;
}

// Collects the failures a slot holds now, in the form rebuild_with_edits takes as still_failing:
// features by number, other steps by operation number.
FailingSteps failed_steps(const SlotState& slot) {
  FailingSteps failed;
  const auto add_step = [&failed](const doc::UndoStep& step) {
    // A step with operation number 0 cannot be matched to a record later, so it is not collected.
    if (step.refusal && step.operation_number != 0) failed.operations.insert(step.operation_number);
  };
  if (slot.document) {
    for (const doc::Feature& feature : slot.document->features()) {
      if (feature.refusal) failed.features.insert(feature.number);
    }
    // Goes through the whole undo list, including steps beyond the current undo position.
    for (const doc::UndoStep& step : slot.document->undo_steps()) add_step(step);
  }
  // Features and steps held in rolled_back are not reached through the document above, so their
  // failures are added separately.
  if (slot.rolled_back) {
    for (const HeldFeature& held : slot.rolled_back->held_features) {
      if (held.feature.refusal) failed.features.insert(held.feature.number);
    }
    for (const doc::UndoStep& step : slot.rolled_back->held_steps) add_step(step);
  }
  return failed;
}

// Merges the document's record of failures seen into the set without dropping what is there.
void add_seen_failing(FailingSteps& failing, const doc::Document& document) {
  failing.features.insert(document.features_seen_failing().begin(), document.features_seen_failing().end());
  failing.operations.insert(document.operations_seen_failing().begin(), document.operations_seen_failing().end());
}

EditTarget find_feature_maker(const std::vector<journal::Record>& recipe, const Registry& registry,
                              const std::vector<doc::DocumentParameter>& parameters,
                              const std::filesystem::path& document_path, std::uint64_t feature) {
  using namespace rebuild_with_edits_detail;
  if (feature == 0) return {};
  // The recipe holds the number each record made; only a recipe that never learnt them is replayed.
  for (std::size_t i = recipe.size(); i-- > 0;) {
    // Searches from the end, so the last record with the number wins, in line with find_maker.
    // Records of doc. commands are skipped because they can bring a feature back without being its
    // maker.
    if (recipe[i].feature == feature && !recipe[i].command.starts_with("doc.")) return {true, i, recipe[i].command};
  }
  return find_maker(recipe, registry, parameters, document_path,
                    [feature](const doc::Document& document) { return document.find_feature(feature) != nullptr; });
}

// Goes straight to replaying, with no look at stored numbers as for features. 0 names no plane and
// yields a target that is not found.
EditTarget find_plane_maker(const std::vector<journal::Record>& recipe, const Registry& registry,
                            const std::vector<doc::DocumentParameter>& parameters,
                            const std::filesystem::path& document_path, std::uint64_t plane) {
  using namespace rebuild_with_edits_detail;
  if (plane == 0) return {};
  const std::string id = rebuild_plane_id(plane);
  return find_maker(recipe, registry, parameters, document_path,
                    [&id](const doc::Document& document) { return document.find(
                        doc::parse_number<doc::PlaneNumber>(id)) != nullptr; });
}

// Tells whether a record shares its step with the one before. Replay number 0 means unknown and
// never joins: for {4, 7, 7} index 2 joins and index 1 does not.
bool joins_step_before(const std::vector<journal::Record>& records, std::size_t index) {
  return index > 0 && index < records.size() && records[index].replayNumber != 0 &&
         records[index].replayNumber == records[index - 1].replayNumber;
}

// Replays the whole recipe to learn which feature each record makes, with 0 for none. A live
// session serves as the model for the scratch one; without it a default session is used.
std::vector<std::uint64_t> recipe_feature_numbers(const std::vector<journal::Record>& recipe,
                                                  const Registry& registry,
                                                  const std::vector<doc::DocumentParameter>& parameters,
                                                  const std::filesystem::path& document_path, const Session* live) {
  std::unique_ptr<Session> scratch = live ? make_scratch_session(*live) : std::make_unique<Session>();
  std::vector<std::uint64_t> numbers =
      journal::replay(journal::resolve_recipe_paths(recipe, document_path), registry, *scratch, parameters).features;
  // Pads with 0 so that the list can be indexed by record position even if the replay returned
  // fewer entries.
  numbers.resize(recipe.size(), 0);
  return numbers;
}

}  // namespace kelvo::bus
