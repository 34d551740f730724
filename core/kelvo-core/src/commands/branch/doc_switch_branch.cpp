// doc.switch_branch: another branch opened in place of the open one by replaying its recipe; the
// branch left keeps its whole recipe, marker included.
#include <algorithm>
#include <memory>

#include "base/journal_reader.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "branch_commands.hpp"
#include "replay/replay_failures.hpp"
#include "replay/branch_replay.hpp"
#include "replay/journal_replay.hpp"
#include "replay/rebuild_document.hpp"
#include "replay/rollback.hpp"

namespace kelvo::bus {
namespace doc_switch_branch_detail {

constexpr Refusal produced_nothing{
    ErrorCode::document_unreadable, "branch.produced_nothing",
    "Branch ''{name}'' produced nothing this core could open{hasFailure, select, yes {: {failure}.} other { - it "
    "records no operations.}}",
    "The document is unchanged and still on the branch it was on. A build without a geometry kernel cannot rebuild a "
    "branch that has solids in it; open the document in a kernel build."};

struct SwitchBranchArguments {
  TextField name{"name", "The branch to open - one of the names query.branches lists.", {.required = true}};
};

// Builds the refusal from the replay's own failure arguments and adds the branch name, which the
// message template needs beside them. The details get the length of the stored recipe as well as
// the replay result.
Outcome refuse_produced_nothing(const std::string& name, const Branch& branch, const journal::ReplayResult& replay) {
  json args = replay_failure_arguments(replay);
  args["name"] = name;
  return Outcome::failure(with_details(make_error(produced_nothing, std::move(args)),
                                      replay_failure_details(branch.operations.size(), replay)));
}

// Runs in two halves. Up to the check on replayed, the work happens in the scratch session that
// load_recipe returns, so each refusal leaves the slot as it was. After that check the slot is
// changed piece by piece with no further refusal, and the order of those steps matters because
// several of them read what a later one overwrites.
Outcome switch_branch(Context& context) {
  const Registry& registry = *context.registry;
  DocumentSlot& slot = context.document_slot();
  const std::string name = argument_fields<SwitchBranchArguments>().name.read(context.args);
  // Opening the branch that is already open succeeds without a replay: both rebuild counts are 0,
  // changed is false and no event is sent.
  if (name == slot.branch.name) {
    json same = {{"name", name},
                 {"from", name},
                 {"operations", recipe_with_rollback_marker(slot).size()},
                 {"changed", false},
                 {"documentId", *slot.document_id()}};
    write_rebuild_counts(same, 0, 0);
    return Outcome::success(std::move(same));
  }
  const Branch* chosen = find_branch(slot, name);
  if (!chosen) return refuse_no_such_branch(slot, name);

  // The recipe is replayed into a scratch document while the open one stays in place. replay and
  // replayed are references into loaded, so loaded has to live until the reply is finished.
  LoadedRecipe loaded = load_recipe(plain_records(chosen->operations), registry, *context.session, slot.file_path);
  const journal::ReplayResult& replay = loaded.replay;
  std::optional<doc::Document>& replayed = loaded.scratch->documents.front().document;
  if (!replayed) return refuse_produced_nothing(name, *chosen, replay);

  // Both names are copied now because slot.branch is overwritten and slot.document destroyed
  // further down.
  const std::string from = slot.branch.name;
  const std::string kept_name = slot.document->name();
  // A full copy, because the erase and push_back below can destroy or move the entry that chosen
  // points at. Its operations are still needed after that for the new timeline.
  Branch opened = *chosen;
  // Has to be built while slot.timeline still belongs to the branch being left. Taken after the
  // timeline is replaced, it would store the new branch's recipe under the old branch's name.
  Branch left{slot.branch.name, slot.branch.forkedFrom, slot.branch.base,
              shared_records(recipe_with_rollback_marker(slot))};
  // One entry goes out and one comes in. With main open and a and b beside it, switching to a
  // leaves a open and b, main in other_branches, so the open branch is not listed there too.
  std::erase_if(slot.other_branches, [&name](const Branch& branch) { return branch.name == name; });
  slot.other_branches.push_back(std::move(left));
  slot.branch = CurrentBranch{opened.name, opened.forkedFrom, std::move(opened.base)};
  // Reads the outgoing document, so it must run before the reset below.
  context.session->add_mesh_cache_totals(*slot.document);
  // The branch gets a new id, but the client holds the same tab: its revision must not go back.
  replayed->continue_revision_of(*slot.document);
  slot.document.reset();
  // Moves the document out of the scratch session; from here on replayed holds only a moved-from
  // value, and the code reads slot.document instead.
  slot.document.emplace(std::move(*replayed));
  ++slot.generation;
  // Records that refused stay: the branch's recipe is kept whole, so a save loses nothing.
  std::vector<journal::Record> operations = plain_records(opened.operations);
  // Runs on a plain vector of records that this function owns, before shared_records wraps them as
  // the slot's timeline.
  backfill_from_replay(operations, replay);
  slot.timeline = shared_records(std::move(operations));
  // Comes after both the new document and the new timeline are in the slot, since it is handed the
  // slot and works on what it finds there.
  apply_rollback_marker(*context.session, slot, registry);
  const std::string& parameter_failure = loaded.rebuild_failure;
  // The replayed document may carry a name from its recipe. The name the document had before the
  // switch is put back unless it was empty or already matches.
  if (!kept_name.empty() && kept_name != slot.document->name()) slot.document->keep_name(kept_name);
  slot.digest_mismatch.reset();
  slot.raise_counters_over_branches();

  const std::string& document_id = slot.document->id();
  json result = {{"name", name},
                 {"from", from},
                 {"operations", recipe_with_rollback_marker(slot).size()},
                 {"changed", true},
                 {"documentId", document_id}};
  // Taking the smaller of the two keeps the subtraction from going below zero: 12 replayed with 7
  // reused gives 5, while 5 replayed with 7 reused gives 0.
  write_rebuild_counts(result, replay.replayed - std::min(replay.replayed, replay.reused), replay.reused);
  // A refusal in the replay takes precedence over a failed parameter rebuild, so firstFailure
  // holds one cause. The rebuild failure is used when nothing was refused or the replay left no
  // text.
  if (replay.refused != 0 && !replay.firstFailure.empty()) {
    result["firstFailure"] = replay.firstFailure;
  } else if (!parameter_failure.empty()) {
    result["firstFailure"] =
        "RESULT_INVALID - the branch opened but could not be rebuilt from its own parameters: " + parameter_failure;
  }
  add_failed_steps(result, *slot.document);
  return Outcome::success(std::move(result), {Event{"document.changed", {{"documentId", document_id}}},
                                              Event{"document.list_changed", json::object()},
                                              branches_changed_event(context)});
}

}  // namespace doc_switch_branch_detail

CommandDef doc_switch_branch() {
  using namespace doc_switch_branch_detail;
  return {
      .name = "doc.switch_branch",
      .summary =
          "Open one of this document's branches in place of the one that is open: its recipe is replayed in order, "
          "exactly as doc.open replays a file, so the part, its timeline and its undo history become that branch's. "
          "The branch left stays as it stood, rollback marker included, and the document keeps its name, its file "
          "and its tab. Nothing changes unless the replay produces a document; a replay that did not finish is "
          "reported in firstFailure and the branch's recipe is kept whole, so a later save loses nothing; a step "
          "that did not build stays in the timeline failed, named in failedSteps and warning as doc.open names it. "
          "Switching "
          "to the branch already open answers changed false. Not a step and not undoable - switch back to reverse "
          "it; doc.undo after a switch undoes that branch's own newest step.",
      .schema = object_schema({argument_fields<SwitchBranchArguments>().name}),
      .handler = switch_branch,
      .command_class = CommandClass::journaled,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
