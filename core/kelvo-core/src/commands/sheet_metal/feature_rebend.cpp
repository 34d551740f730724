// feature.rebend: a fold that feature.unbend opened put back, from nothing but the unbend's feature,
// which keeps the fold. The flat comes out, the far side is carried back to the end of the arc and
// the arc is rebuilt; a cut made right across the flat while it was open is carried round the fold
// with the metal, and any other metal missing from the flat is refused, since carrying it would
// mean bending a solid. One cut and one fuse of the body, like the unbend.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "sheet_metal_commands.hpp"
#include "modelling/feature_lookup.hpp"
#include "document/document.hpp"
#include "feature/unbend.hpp"
#include "document/naming.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/combine.hpp"

namespace kelvo::bus {
namespace feature_rebend_detail {

// Closes a fold again from the transform stored on the unbend feature that opened it. The handler
// first finds that feature and borrows its stored fold, then has the feature layer compute the
// refolded metal, turns a failed status into a refusal, and only then changes the body with a cut
// followed by a fuse. The stored fold is the only source of geometry, so the caller sends nothing
// but the feature's id. Whether a fold is already closed is not kept as a flag: it is worked out
// on each call by searching the document's features for a live rebend that names the same unbend.
constexpr MessageTemplate unknown_feature_hint{
    "feature_lookup.not_found.hint_sketch",
    "Call query.features for the ft: ids this document holds, and name the feature.unbend step you want folded back. "
    "A rebend can only follow the unbend it reverses."};
constexpr Refusal not_an_unbend{
    ErrorCode::invalid_argument, "sketch.feature_feature_unbend", "Feature {id} is a {command}, not a feature.unbend.",
    "A rebend folds back a fold that feature.unbend opened, so name that step. query.features reports every "
    "feature's command beside its ft: id."};
// One refusal with two wordings, picked by `suppressed`: "yes" tells the caller to unsuppress the
// step, while any other value says that no fold is remembered.
constexpr Refusal nothing_opened{
    ErrorCode::invalid_argument, "sketch.rebend_nothing_opened",
    "{suppressed, select, yes {Feature {feature} is suppressed, so it has not opened anything to fold back.} other "
    "{Feature {feature} opened no fold this document still remembers.}}",
    "{suppressed, select, yes {Unsuppress it with feature.suppress and rebend after it \u2014 the metal is still "
    "folded while that unbend is out of the part.} other {Call query.features and name the feature.unbend step you "
    "meant. A fold is remembered by the unbend that opened it, for as long as that step is in the part.}}"};
constexpr Refusal already_closed{
    ErrorCode::invalid_argument, "sketch.fold_opened_already_been",
    "The fold {id} opened has already been folded back by {id2}.",
    "A fold is closed once. Undo or suppress {id2} if you want to open it again, or unbend the bend afresh \u2014 "
    "query.bends reports the bends the metal has now."};
constexpr Refusal body_gone{
    ErrorCode::invalid_argument, "sketch.rebend_body_gone",
    "The body {body} that {feature} unfolded is no longer in this document.",
    "Call query.tree for the bodies this document holds. A rebend folds the body its unbend opened and no other."};
constexpr Refusal not_two_pieces{
    ErrorCode::invalid_argument, "sketch.folding_back_would_leave",
    "Folding {id} back would not leave two pieces of {id2} to fold: taking the flat out leaves {count}.",
    "Something built since that unbend has changed the metal either side of the flat \u2014 a cut that parted it, or "
    "a feature that joined the two sides elsewhere. Suppress it, or undo back past it, and fold again."};
constexpr Refusal missing_not_across{
    ErrorCode::invalid_argument, "sketch.cubic_mm_missing_from",
    "There is {volume} cubic mm missing from the flat {id} opened that this build cannot carry round the fold: a cut "
    "that crosses {span} mm of the fold and goes right through it would have taken {whole} cubic mm.",
    "A cut that runs right ACROSS the flattened bend, through the full thickness of the sheet, is folded with the "
    "metal. A hole inside the bend, or a pocket that does not go through, would have to be bent rather than moved, and "
    "nothing here bends a solid. Fold the part back first and cut afterwards, or widen the cut so it crosses the whole "
    "bend."};
constexpr Refusal cut_takes_bend{
    ErrorCode::result_invalid, "sketch.cut_across_flat_takes",
    "The cut across the flat takes away the whole of the bend {id} opened.",
    "There is no metal left to fold. Narrow the cut, or leave the part flat \u2014 a blank with some of its folds in "
    "it is a perfectly good part."};
constexpr MessageTemplate bend_not_joined_hint{
    "sketch.bend_metal_carries_combined.hint_sketch",
    "Check that nothing built since {id} has moved the metal either side of the flat. A fold whose arc does not meet "
    "the metal it carries is refused rather than built into a solid that is not one."};
constexpr Refusal flat_not_parted{
    ErrorCode::result_invalid, "sketch.flat_metal_carries_taken",
    "The flat and the metal it carries could not be taken off {id} as one piece.",
    "Check query.tree \u2014 a rebend folds the body its unbend opened, and that body has changed shape in a way this "
    "fold cannot part."};
constexpr MessageTemplate meets_nothing_hint{
    "sweep_operation.rebend_meets_nothing.hint",
    "A rebend folds the body its unbend opened, so this is a fact about that body rather than about `targets`: check "
    "query.tree for the body the unbend named."};
constexpr MessageTemplate leaves_nothing_hint{
    "sweep_operation.rebend_leaves_nothing.hint",
    "Check that nothing built since the unbend has changed the metal either side of the flat. A fold this build "
    "cannot close is refused rather than built into a solid that is not one."};

// A text that is no feature's id is as unknown as one that names none.
struct ReversedUnbend : FeatureIds {
  static Outcome malformed(const std::string& text, bool) { return refuse_unknown_feature(text, unknown_feature_hint); }
};

struct FeatureRebendArguments {
  // ReversedUnbend makes text that is not an id get the rebend's own hint. Reading the field
  // yields the sent text, the parsed id and possibly a refusal, and the refusal has to be looked
  // at before the id.
  EntityIdField<ReversedUnbend> feature{
      "feature",
      "The feature.unbend step to reverse, e.g. \"ft:4\" - from query.features, or from the featureId "
      "that unbend's own reply returned. It must be a feature.unbend that actually opened a fold: a "
      "suppressed one opened nothing, and a bend already folded back by an earlier feature.rebend is "
      "refused naming that step."};
  SchemaField group{"group", group_schema()};
};

// The unbend named and the fold it keeps, each refused by name when missing.
std::optional<Outcome> read_opened_fold(const doc::Document& document, const SentId& named,
                                        const doc::StepTransform*& kept) {
  // Comes before named.id is dereferenced below, since the id is only relied on once the field has
  // reported no refusal.
  if (named.refusal) return named.refusal;
  const std::string& sent = named.text;
  const doc::Feature* unbend = document.find_feature(named.id->index);
  if (!unbend) return refuse_unknown_feature(sent, unknown_feature_hint);
  // Tested before the transform, so that naming some other kind of feature is answered with that
  // feature's command and not with the message about a fold that opened nothing.
  if (unbend->command != "feature.unbend") {
    return Outcome::failure(not_an_unbend, {{"id", sent}, {"command", unbend->command}}, {sent});
  }
  // The missing transform is what causes this refusal; the suppressed flag only chooses which
  // wording the caller gets.
  if (!unbend->transform) {
    return Outcome::failure(nothing_opened, {{"suppressed", unbend->suppressed ? "yes" : "no"}, {"feature", sent}},
                            {sent});
  }
  // Looks for an earlier rebend of the same unbend. Suppressed rebends are passed over, so
  // suppressing the one that closed the fold lets it be closed again by a new call.
  for (const doc::Feature& feature : document.features()) {
    const json& arguments = doc::recorded_json(feature.arguments);
    if (feature.command != "feature.rebend" || feature.suppressed || !arguments.is_object()) continue;
    // Inside the loop this iterator hides the parameter of the same name; `sent` still holds the
    // caller's text.
    const auto named = arguments.find("feature");
    // Compares JSON values, so a recorded "ft:4" matches a sent ft:4, while a missing or
    // non-string argument simply does not match and the search goes on.
    if (named == arguments.end() || *named != json(sent)) continue;
    // The refusal names the rebend that got there first, and lists both ids as entities, so the
    // caller knows which step to undo or suppress.
    const std::string earlier = naming::feature_id_of(feature.number);
    return Outcome::failure(already_closed, {{"id", sent}, {"id2", earlier}}, {sent, earlier});
  }
  // Points into the document's own feature and copies nothing. It stays good only while the
  // features are left unchanged, so the handler must finish with it before it applies the result.
  // It is set on this success path only.
  kept = &*unbend->transform;
  return std::nullopt;
}

// The fold's refusal in this command's words; nothing when it folded.
std::optional<Outcome> refuse_fold(const feature::Rebend& fold, const std::string& sent) {
  using Status = feature::RebendStatus;
  // The unbend and the body it opened, attached to nearly every refusal below. For flat_not_parted
  // the body also fills {id}, where the other messages put the unbend.
  const std::vector<std::string> entities{sent, fold.body_id};
  switch (fold.status) {
    case Status::folded: return std::nullopt;
    case Status::kernel_failed: return refuse_kernel_error(fold.error);
    case Status::body_gone:
      return Outcome::failure(body_gone, {{"body", fold.body_id}, {"feature", sent}}, entities);
    // The count is whatever the feature layer found: 1 would mean the two sides are still held
    // together elsewhere, 3 that something has parted one of them. Exactly two are needed, one to
    // stay and one to be carried.
    case Status::not_two_pieces:
      return Outcome::failure(not_two_pieces, {{"id", sent}, {"id2", fold.body_id}, {"count", fold.pieces}}, entities);
    // Sends three measurements so the caller can see how far the cut falls short: the volume
    // missing from the flat, the span a cut has to cross, and the volume a full cut across that
    // span would have taken.
    case Status::missing_not_across:
      return Outcome::failure(missing_not_across,
                              {{"volume", format_number(fold.volume)},
                               {"id", sent},
                               {"span", format_number(fold.span)},
                               {"whole", format_number(fold.whole)}},
                              entities);
    case Status::cut_takes_bend: return Outcome::failure(cut_takes_bend, {{"id", sent}}, entities);
    case Status::bend_not_joined:
      // Pairs the borrowed bend_not_combined message with this command's hint, which is why the
      // error is assembled here and not taken from one Refusal constant.
      return Outcome::failure(make_error_with_entities(ErrorCode::result_invalid, bend_not_combined,
                                                       bend_not_joined_hint, {{"id", sent}}, entities));
    case Status::flat_not_parted: return Outcome::failure(flat_not_parted, {{"id", fold.body_id}}, entities);
  }
  // Reached only by a status that has no case above, and it counts as success. A new RebendStatus
  // therefore needs its own case, or the handler would go on to dereference the body of a fold
  // that was never made.
  return std::nullopt;
}

Outcome rebend(Context& context) {
  doc::Document& document = *context.document_slot().document;
  const SentId named = argument_fields<FeatureRebendArguments>().feature.read(context.args);
  const doc::StepTransform* kept = nullptr;
  // On success `kept` is no longer null, which is what allows the dereference on the next line.
  if (auto refusal = read_opened_fold(document, named, kept)) return std::move(*refusal);
  feature::Rebend fold = feature::rebend_body(document, *kept);
  // Must stay ahead of the call below: fold.body, the tool and the added metal are used only after
  // the status has been found to be `folded`.
  if (std::optional<Outcome> refusal = refuse_fold(fold, named.text)) return std::move(*refusal);
  // The cut is the main operation and the fuse goes along as the second tool. That order matters:
  // where the refolded metal overlaps the space of the metal being removed, cutting last would
  // take away what had just been added. Both results are moved out of `fold`, so it must not be
  // read afterwards. No transform is passed, so unlike an unbend this step hands over no fold of
  // its own.
  return apply_sheet_tool(context, document, *fold.body, BodyOperation::cut, std::move(fold.tool), "rebend",
                          meets_nothing_hint, leaves_nothing_hint,
                          SecondTool{std::move(fold.added.solid), std::move(fold.added.names), kernel::combine_fuse});
}

}  // namespace feature_rebend_detail

CommandDef feature_rebend() {
  using namespace feature_rebend_detail;
  // Only the feature and the group are offered. An angle or radius field here would compete with
  // the values already held in the stored transform.
  const FeatureRebendArguments& fields = argument_fields<FeatureRebendArguments>();
  return {
      .name = "feature.rebend",
      .summary =
          "Fold back a bend that feature.unbend opened, so that a slot or a hole cut across the flat is carried round "
          "the fold with it. Name the unbend step with `feature`, its ft: id from query.features, and nothing else: "
          "the angle, the radius, the thickness, the K-factor and the wall that stayed put are all on that step "
          "already, and stating any of them again would be a second answer to a question it has answered. A slot "
          "that runs right across the flattened bend through the full thickness of the sheet is folded with the "
          "metal, while a hole inside the bend or a blind pocket is refused and says so, because a cut is carried "
          "round a fold only where it crosses all the way. An ft: that is not a feature.unbend, an unbend that is "
          "suppressed, and a bend that has already been folded back are each refused by name. A part left unfolded "
          "is a perfectly good part, and nothing insists this is called. One undo step.",
      .schema = object_schema({fields.feature, fields.group}),
      .handler = rebend,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
