// feature.paste: the clipboard's bytes back as new bodies, where they were copied, in one step.
#include <memory>

#include "base/base64.hpp"
#include "bus/command/arguments.hpp"
#include "bus/schema/schema.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/body.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "kernel/exact_exchange.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace feature_paste_detail {

// Answered when the decoder returns no value, so bytes that fail here never reach the kernel.
// Bytes that decode but that the kernel can't read as a copy get not_a_copy instead.
constexpr Refusal not_base64{ErrorCode::invalid_argument, "paste.content_valid_base64", "content is not valid base64.",
                             "Send the bytes query.copy answered, unchanged."};
constexpr Refusal not_a_copy{ErrorCode::invalid_argument, "clipboard.not_a_copy",
                             "Those bytes are not a Kelvo copy: {reason}.",
                             "Paste the content query.copy answered, unchanged - the bytes are binary and are not a "
                             "STEP or STL file. Use import.step for one of those."};
// The two counts come from different places: count is the length of the names argument, count2 the
// number of solids the kernel read. Two names for three bodies gives "names has 2 entries and
// these bytes hold 3 bodies."
constexpr Refusal names_miscounted{
    ErrorCode::invalid_argument, "paste.names_entries_these_bytes",
    "names has {count} entries and these bytes hold {count2} bodies.",
    "Send one name per body, in the same order, or omit names and let Kelvo number them."};
constexpr Refusal not_added{ErrorCode::kernel_op_failed, "paste.pasted_bodies_added_document",
                            "The pasted bodies could not be added to this document.",
                            "Try again; if it persists the document is in a state this build cannot extend."};

// One set of fields serves twice: paste reads the arguments through them and feature_paste builds
// the published schema from them, so a key can't differ between the two.
struct PasteArguments {
  TextField content{"content",
                    "The bytes query.copy answered, base64 - either alphabet, padding optional. This is Kelvo's own "
                    "format and is not a STEP, IGES, STL, OBJ or 3MF file; use the matching import command for one of "
                    "those.",
                    {.required = true, .most_characters = kMostFileCharacters}};
  TextListField names{"names",
                      "What to call each pasted body, in the same order as the bodies the copy reported - pass "
                      "query.copy's names straight through. Omit it and the document numbers them for the body number "
                      "each one gets - Paste12 for bd:12, the same rule body.box follows for Box12. Sending a "
                      "different number of names than there are bodies is refused rather than applied to the first "
                      "few."};
  SchemaField occurrence{"occurrence", occurrence_schema()};
};

// Missing or non-array input gives an empty list, which paste takes as no names sent. An item that
// isn't a string becomes an empty string instead of being dropped, because names are matched to
// bodies by index: ["A", 5, "B"] gives "A", "", "B", and "B" stays with the third body.
std::vector<std::string> read_names(const json* given) {
  std::vector<std::string> names;
  if (!given || !given->is_array()) return names;
  for (const json& item : *given) names.push_back(item.is_string() ? item.get<std::string>() : std::string());
  return names;
}

// Text for the step: no names and one body gives "Paste 1 body", two names give "Paste A and B",
// three give "Paste 3 bodies". The default case counts names instead of bodies, which is the same
// number only because paste has already refused a mismatch.
std::string paste_label(const std::vector<std::string>& names, std::size_t bodies) {
  switch (names.size()) {
    case 0: return "Paste " + std::to_string(bodies) + (bodies == 1 ? " body" : " bodies");
    case 1: return "Paste " + names[0];
    case 2: return "Paste " + names[0] + " and " + names[1];
    default: return "Paste " + std::to_string(names.size()) + " bodies";
  }
}

// Every check on the input comes before apply_step_changes, so a refused paste leaves the document
// as it was. The bodies are gathered into one StepChanges and applied with a single EditStep,
// which is what makes several bodies one step.
Outcome paste(Context& context) {
  const PasteArguments& fields = argument_fields<PasteArguments>();
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  const json& args = context.args;
  const std::optional<std::string> bytes = base64_decode(fields.content.find(args).value_or(""));
  if (!bytes) return Outcome::failure(not_base64);
  const std::vector<std::string> names = read_names(fields.names.find(args));
  // Resolved once, ahead of the kernel's work. Its handle goes on every pasted body, so they all
  // land under the same occurrence.
  Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);
  kernel::KernelError error;
  // Failure is reported through error and not by the returned list, so error has to be tested
  // before the solids are counted or used.
  std::vector<kernel::Solid> solids = kernel::paste_bodies(*bytes, error);
  if (error.reports_failure()) {
    return Outcome::failure(not_a_copy, {{"reason", kernel::kernel_error_message(error)}});
  }
  // An empty list skips the check, so sending names as [] does the same as leaving it out. Past
  // this point names is either empty or exactly as long as solids, which the indexing in the loop
  // relies on.
  if (!names.empty() && names.size() != solids.size()) {
    return Outcome::failure(names_miscounted, {{"count", names.size()}, {"count2", solids.size()}});
  }

  doc::Document& document = *slot.document;
  // Read once before the loop, so that all the bodies, the step and the reply carry the same
  // feature number.
  const std::uint64_t feature = document.next_entity_number();
  doc::StepChanges changes;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    doc::ResultBody made;
    made.shape_text = "paste";
    // The labels must be copied out before the solid is moved into shape a few lines down; after
    // that move solids[i] no longer holds them reliably.
    made.face_names = solids[i].face_labels;
    // Without names the field keeps its default, and the numbering promised in the command's
    // summary applies.
    if (!names.empty()) made.name = names[i];
    made.shape = std::make_shared<const kernel::Solid>(std::move(solids[i]));
    made.feature_number = feature;
    made.occurrence = placement.handle.value;
    changes.new_bodies.push_back(std::move(made));
  }
  // The solids have been moved from by now, but the vector keeps its length, so its size is still
  // the number of bodies.
  doc::EditStep step = context.step<doc::EditStep>(paste_label(names, solids.size()));
  step.feature_number = feature;
  // The step records totals and not the content itself: two bodies from 4096 decoded bytes are
  // recorded as bodies 2 and bytes 4096. The byte count is taken after decoding, so it is smaller
  // than the length of the base64 text.
  json recorded_args = {{"bodies", solids.size()}, {"bytes", bytes->size()}};
  // Recorded as the caller wrote it, not as the resolved handle, and left out altogether when it
  // wasn't sent.
  if (const json* occurrence = fields.occurrence.find(args)) recorded_args["occurrence"] = *occurrence;
  step.args = doc::recorded(std::move(recorded_args));
  // Both changes and step are given away here. The reply therefore works from the ids in applied
  // and the local feature number.
  const doc::AppliedChanges applied = document.apply_step_changes(std::move(changes), std::move(step));
  if (!applied.ok) return Outcome::failure(not_added);

  return added_bodies_reply(document, applied.new_body_ids, feature);
}

}  // namespace feature_paste_detail

// The command class is recorded, unlike query.copy's, since this command adds a step to the
// document.
CommandDef feature_paste() {
  using namespace feature_paste_detail;
  const PasteArguments& fields = argument_fields<PasteArguments>();
  return {
      .name = "feature.paste",
      .summary =
          "Paste bodies copied with query.copy into this document. Send the content that command answered, "
          "unchanged; the bytes are Kelvo's own exact geometry, so a pasted body is identical to the one it was "
          "copied from rather than a conversion of it. The bodies join the document you already have rather than "
          "replacing it, and arrive at the coordinates they were copied at, as ONE undoable step - move them "
          "afterwards with feature.move if you want them somewhere else. Send names to keep what each body was "
          "called; omit it and they are named for the body number they get - Paste12 for bd:12, exactly as the "
          "twelfth box would be Box12. The bytes are stored in the document, so saving and reopening does not need "
          "the document they came from.",
      .schema = object_schema({fields.content, fields.names, fields.occurrence}),
      .handler = paste,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
