/*
 * Turns the document's timeline into booklet pages, one for each step that made at least one face.
 * The timeline is filtered and cut down to the steps to show, and the model after each one is
 * taken from the cheapest source: the open document, a kept state, or a replay in a scratch
 * session. Each model is then drawn with the faces its step made, and the page and its reply row
 * are added together. The first step that cannot be rebuilt or drawn ends the whole read with a
 * refusal.
 */
#include "booklet_steps.hpp"

#include "bus/command/document_slot.hpp"
#include "bus/session/session.hpp"
#include "document/document.hpp"
#include "drawing/booklet_models.hpp"
#include "print/fabrication_texts.hpp"
#include "replay/replay_steps.hpp"

namespace kelvo::bus {
namespace booklet_steps_detail {

// The limit is inclusive: 100 shown steps pass and 101 are refused. It counts the steps to show,
// before it is known which of them made a face.
constexpr std::size_t most_steps = 100;

constexpr Refusal too_many_steps{
    ErrorCode::invalid_argument, "build_instructions.too_many_steps",
    "This timeline has {steps} steps that make geometry, more than the {most} one booklet holds.",
    "Roll the timeline back (feature.set_rollback) to print the first part of it, or suppress the steps a reader "
    "does not need."};
// A kind of "feature" names the step by its label and id; any other kind names it by its command,
// for records that have no feature.
constexpr Refusal step_rebuild_failed{
    ErrorCode::result_invalid, "build_instructions.step_rebuild_failed",
    "The model as it stood after {kind, select, feature {{label} ({id})} other {{command}}} could not be rebuilt, so "
    "its page cannot be drawn: {failure}",
    "Fix or suppress that step (feature.suppress), then export again."};
constexpr Refusal undrawn_step{ErrorCode::invalid_argument, "build_instructions.undrawn_step",
                               "Cannot draw the model after {step}: {reason}.",
                               "Try another direction, or export the steps as a drawing (drawing.export)."};
constexpr Refusal no_step_made_face{
    ErrorCode::invalid_argument, "build_instructions_refusal.model_step_made_face",
    "This model has no step that made a face, so there is nothing to show step by step.",
    "Build the part first - a box, an extrude - then export its instructions."};
constexpr const char* skipped_reason = "It made no face of its own, so its page would show nothing new.";

// A missing id or note reaches the reply as null, not as an empty string.
json text_or_null(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// Records that only draw, look, select or ask leave every body as it was: a step followed by none
// but these left the model the document holds now.
bool leaves_bodies(const journal::Record& record) {
  // Each prefix keeps its dot, so "view." matches "view.fit" but not "viewer.fit". A command
  // outside the list counts as changing bodies, which costs at most a rebuild. Listing a command
  // that does change them would draw an earlier step from a document that has since moved on.
  for (std::string_view prefix : {"drawing.", "view.", "select.", "query.", "export."}) {
    if (std::string_view(record.command).substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace booklet_steps_detail

// Success is an empty optional. After a refusal `found` and `undrawn` may already hold the steps
// read so far, so a caller uses them only when nothing is returned.
std::optional<Outcome> read_booklet_steps(Context& context, const kernel::PlaneFrame& frame,
                                          std::set<std::string>& undrawn, BookletStepsFound& found) {
  using namespace booklet_steps_detail;
  const DocumentSlot& slot = context.document_slot();
  const doc::Document& document = *slot.document;
  // The step count is known before any rebuild, so a timeline too long is refused at once.
  const std::vector<journal::Record> filtered =
      filter_recipe_steps(plain_records(slot.timeline), *context.registry, *context.session);
  // Each shown step's index points into `filtered`, not into the slot's whole timeline, so every
  // later lookup, prefix and kept state has to use this same list.
  const std::vector<ShownStep> shown = replayable_steps(filtered, document);
  if (shown.size() > most_steps) {
    return Outcome::failure(too_many_steps, {{"steps", shown.size()}, {"most", most_steps}});
  }

  const std::vector<doc::DocumentParameter> parameters(document.parameters().begin(), document.parameters().end());
  // From the last record that may have changed a body on, the page is drawn from the document as
  // it stands rather than rebuilt: rebuilding it again would cost what the whole part took (a
  // modelled thread cut a second time). A rolled-back document stands before the records past its
  // marker, so none of its steps is drawn from it.
  std::size_t as_it_stands = filtered.size();
  while (as_it_stands > 0 && leaves_bodies(filtered[as_it_stands - 1])) --as_it_stands;
  // The loop stops just past the last record that may have changed a body, and this steps back
  // onto that record. With box, extrude, fillet and view.fit the size is 4, the loop ends at 3 and
  // this gives 2, so the fillet is drawn from the open document. If no record changes a body the
  // value stays 0.
  if (as_it_stands > 0) --as_it_stands;
  if (slot.rolled_back) as_it_stands = filtered.size();
  // The model of every step whose state the document's kept states hold is read from there; only
  // the others are rebuilt.
  const std::vector<doc::Document> kept = kept_step_models(*context.registry, *context.session, parameters, filtered);
  for (const ShownStep& step : shown) {
    const journal::Record& record = filtered[step.index];
    // Feature number 0 means the record has no feature. The id then stays empty, which becomes
    // null in the reply and an empty entity list in a refusal.
    const std::string feature_id = record.feature != 0 ? doc::id_text(
        doc::FeatureNumber{record.feature}) : std::string();
    const std::string label = step.feature ? step.feature->label + " (" + feature_id + ")" : record.command;
    const bool standing = step.index >= as_it_stands;
    // kept[i] is the model after filtered[i]. The list may be shorter than the timeline, so an
    // index past its end is rebuilt instead.
    const bool was_kept = !standing && step.index < kept.size();
    // Declared outside the branch because `stood` may refer to the document this session owns; the
    // session has to live until the step is drawn.
    std::unique_ptr<Session> scratch;
    if (!standing && !was_kept) {
      // The prefix includes the step itself, hence the plus one: index 2 replays records 0, 1 and
      // 2.
      const std::vector<journal::Record> prefix(filtered.begin(),
                                                filtered.begin() + static_cast<std::ptrdiff_t>(step.index + 1));
      scratch = make_scratch_session(*context.session);
      const RebuildResult built =
          replay_step_models(*context.registry, *context.session, parameters, slot.file_path, prefix, *scratch);
      if (!built.ok || !scratch->documents.front().document) {
        // The structured details are passed on when there are some; otherwise the plain message is
        // wrapped in an object, so {failure} gets an object either way.
        const json failure = built.details.is_object() ? built.details : json{{"message", built.message}};
        return Outcome::failure(step_rebuild_failed,
                                {{"kind", step.feature ? "feature" : "command"},
                                 {"label", step.feature ? step.feature->label : std::string()},
                                 {"id", feature_id},
                                 {"command", record.command},
                                 {"failure", failure}},
                                feature_id.empty() ? std::vector<std::string>{} : std::vector<std::string>{feature_id});
      }
    }
    // A reference to a model owned by the open document, the kept list or the scratch session, in
    // the same order of preference as the tests above.
    const doc::Document& stood = standing   ? document
                                 : was_kept ? kept[step.index]
                                            : *scratch->documents.front().document;
    const std::set<std::uint64_t> made_bodies(record.bodies.begin(), record.bodies.end());
    drawing::BookletStepModel model = drawing::booklet_step_model(
        document, stood, made_bodies, record.feature, frame, undrawn);
    // Tested before the drawing failure: a step that made no face is listed as skipped and does
    // not stop the booklet, even if its model also carries a failure.
    if (model.made_faces == 0) {
      found.skipped.push_back({{"featureId", text_or_null(feature_id)},
                               {"command", record.command},
                               {"label", step.feature ? json(step.feature->label) : json(nullptr)},
                               {"reason", skipped_reason}});
      continue;
    }
    if (!model.failure.empty()) {
      return Outcome::failure(undrawn_step, {{"step", label}, {"reason", model.failure}},
                              feature_id.empty() ? std::vector<std::string>{} : std::vector<std::string>{feature_id});
    }
    drawing::BookletStep page;
    // A record without a feature has no label, so its page is titled by the names of what it made.
    page.title = step.feature ? step.feature->label : "Make " + model.made_names;
    const std::string note = step.feature && step.feature->intent ? step.feature->intent->note : std::string();
    page.note_lines = print::wrap_text(note, 3);
    page.projection = std::move(model.projection);
    // Numbered from the pages already kept, so skipped steps leave no gap: if the second of three
    // steps is skipped, the others are 1 and 2. The row goes in before its page, which is why one
    // is added.
    found.steps.push_back({{"step", found.pages.size() + 1},
                           {"featureId", text_or_null(feature_id)},
                           {"command", record.command},
                           {"title", page.title},
                           {"note", text_or_null(note)},
                           {"madeFaces", model.made_faces},
                           {"bodies", std::move(model.bodies)}});
    found.pages.push_back(std::move(page));
  }
  // Reached both when the timeline has no step to show and when every shown step was skipped.
  if (found.pages.empty()) return Outcome::failure(no_step_made_face);
  return std::nullopt;
}

}  // namespace kelvo::bus
