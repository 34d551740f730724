// feature.fit: what round holes or pins of one body are sized for - a nominal mating size and the
// band the printed diameter may land in - as a timeline feature that changes no geometry.
#include <cctype>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "catalog/fit_band.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "document/feature_faces.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "kernel/solid.hpp"
#include "modelling/entity_lookups.hpp"
#include "named_rounds.hpp"

namespace kelvo::bus {
namespace feature_fit_detail {

// Both walk_named_faces and refuse_missing_face take this one table, and its entries are told
// apart by position, so a new or moved entry must keep the order NamedFaceRefusals declares. The
// last message has two arms: with same = yes it repeats one text, otherwise it shows both
// spellings of the same face.
const NamedFaceRefusals fit_face_refusals{
    {"id_text.not_face.hint_fit",
     "A face is \"fc:<body>.<face>\", e.g. \"fc:1.2\". query.tree at depth 3 lists the faces of one body."},
    {ErrorCode::invalid_argument, "fit.face_belongs_fit_already",
     "Face {face} belongs to {owner}, and this fit is already about {body}.",
     "Send one feature.fit per body - the two halves of a fit between two parts are two features, one on each."},
    {"fit_face.missing_counted.hint",
     "It has {count} faces - call query.tree at depth 3 for their live IDs, because a boolean retires the IDs of the "
     "faces it splits."},
    {ErrorCode::invalid_argument, "fit.face_named_twice",
     "{same, select, yes {{face} is named twice.} other {{face} and {other} are the same face, named twice.}}",
     "Name each round once - one fit per round."}};

// {face} is the round being checked and {other} is the first round of the call, the one that
// settled the side. With a hole fc:1.6 followed by a pin fc:1.9 the text reads that fc:1.9 is a
// pin and fc:1.6 is a hole.
constexpr Refusal mixed_sides{
    ErrorCode::invalid_argument, "fit.holes_and_pins_mixed",
    "Face {face} is {side, select, hole {a hole} other {a pin}} and {other} is {otherSide, select, hole {a hole} other "
    "{a pin}}, and one band cannot be a fit for both.",
    "Send the holes and the pins as two feature.fit calls - a press fit is below nominal for a hole and above it for "
    "a pin."};
// {existing} is filled with a formatted feature ID, so the hint can be sent back as it stands to
// feature.edit or feature.suppress.
constexpr Refusal already_fitted{
    ErrorCode::invalid_argument, "fit.face_already_carries_fit",
    "Face {face} already carries a fit, {existing} - one round is sized for one thing.",
    "To change that fit, feature.edit {existing}; to replace it, feature.suppress {existing} first."};
constexpr MessageTemplate not_round_hint{
    "fit.face_not_round.hint",
    "Name a cylindrical face that goes all the way round. query.find_entities with surface \"cylinder\" lists the "
    "candidates."};
constexpr MessageTemplate part_of_cylinder{
    "fit.face_part_of_cylinder",
    "Face {face} is not a round - it is only part of a cylinder - a fillet or the end of a slot - and a fit is about "
    "a hole's wall or a pin's side."};
constexpr MessageTemplate not_round{
    "fit.face_not_round",
    "Face {face} is not a round - it is {surface} - and a fit is about a hole's wall or a pin's side."};
// Only the word "hole" has an arm of its own in these selects; "shaft" and "pin" both land in the
// other arm. A changed spelling of "hole" would therefore turn the sentence round without any
// error.
constexpr Refusal class_side{
    ErrorCode::invalid_argument, "fit.class_side_disagrees",
    "{sent} is {classSide, select, hole {a hole's} other {a shaft's}} class and {face} is {side, select, hole {a hole} "
    "other {a pin}}.",
    "ISO 286 spells {side, select, hole {a hole's class in upper} other {a shaft's class in lower}} case - {example}, "
    "for example."};

// One shared instance serves both the schema in feature_fit and the reading in state_fit. The
// schema marks only faces and nominal as required; whether designation or the lower and upper pair
// was sent properly is left to catalog::settle_fit_band, which receives all three.
struct FeatureFitArguments {
  NamedFacesField faces{
      "faces",
      {{"type", "array"},
       {"minItems", 1},
       {"description",
        "The rounds this fit is for - four identical bores of one bracket in one feature is the ordinary case. One "
        "body, no face twice, and all holes or all pins: a band that is a press fit for a hole is a loose fit for a "
        "pin."},
       {"items",
        {{"type", "string"},
         {"description",
          "A round face, e.g. \"fc:1.6\" - a hole's wall or a pin's side. query.find_entities with surface "
          "\"cylinder\" finds them; a fillet or the end of a slot is only part of a cylinder and is refused."}}}},
      true};
  // Zero is outside the range because the minimum is exclusive, while 1000 itself is still
  // accepted.
  NumberField nominal{
      "nominal",
      {{"type", "number"},
       {"exclusiveMinimum", 0.0},
       {"maximum", 1000.0},
       {"description",
        "The size the fit is FOR, in millimetres - the 5 of \"a press fit for a 5 mm pin\". Required, and deliberately "
        "not read off the model: the diameter you draw may be moved to compensate a printer, and the intent must not "
        "move with it."}},
      true};
  TextField designation{
      "designation",
      "An ISO 286 tolerance class - upper-case for a hole (\"H7\"), lower-case for a pin (\"p6\"). Its deviations are "
      "derived from the standard at nominal on every read; query.fits shows them. Send this OR lower and upper, never "
      "both."};
  NumberField lower{"lower",
                    "The lowest printed diameter allowed, as a signed deviation from nominal in millimetres (-0.15 "
                    "means 0.15 mm under). Send with upper, instead of designation."};
  NumberField upper{"upper",
                    "The highest printed diameter allowed, as a signed deviation from nominal in millimetres. Must be "
                    "above lower. Send with lower, instead of designation."};
  SchemaField group{"group", group_schema()};
};

// These words are more than display text: the message selects branch on "hole", and the same word
// goes back to the caller as "kind".
std::string side_word(bool hole) { return hole ? "hole" : "pin"; }

// The class's letters in the case the rounds' side spells them, then its grade: "h7" on holes is H7.
std::string class_example(const catalog::FitDeviations& fit, bool hole) {
  // Works on a copy, so the settled class keeps the case the caller sent. Each char passes through
  // unsigned char because toupper and tolower are undefined for negative values. The grade is
  // appended unchanged: letters "P" with grade "6" on pins give "p6".
  std::string letters = fit.letters;
  for (char& c : letters) c = static_cast<char>(hole ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
  return letters + fit.grade;
}

// Both members are empty until the first round is accepted and are then set together, so
// settled_by always names the face that hole was read from.
struct FitSide {
  std::optional<bool> hole;
  std::string settled_by;
};

// Each face a round of the body's round table, all on one side, none already carrying a fit.
NamedFaceCheck round_check(const doc::Document& document, const NamedFaces& named,
                           std::vector<kernel::CylindricalFace>& rounds, FitSide& side) {
  // Everything is captured by reference, so the returned check must not outlive the caller's
  // locals. named.body is dereferenced without a test, which means the walk has to set it before
  // it runs the check. If the body yields no table entries, the bounds test below fails and
  // control goes on to the refusals for faces that are not round.
  return [&document, &named, &rounds, &side](std::uint64_t index, const std::string& text) -> std::optional<Outcome> {
    // Built once, for the first face, over the body the walk has settled on.
    if (rounds.empty()) rounds = kernel::find_cylindrical_faces(named.body->brep_solid().shape);
    // The table is indexed by the face's own index in the body. The size test has to come first,
    // and present then separates real rounds from slots that hold none.
    if (index < rounds.size() && rounds[index].present) {
      const bool hole = rounds[index].bore;
      // The first round passes because side.hole is still unset; each later one is compared with
      // that first answer.
      if (side.hole && *side.hole != hole) {
        return Outcome::failure(mixed_sides,
                                {{"face", text}, {"side", side_word(hole)}, {"other", side.settled_by},
                                 {"otherSide", side_word(*side.hole)}},
                                {text, side.settled_by});
      }
      if (!side.hole) side = {hole, text};
      // Reached only by faces already known to be rounds of the right side, so a face that is both
      // on the wrong side and already fitted is reported for its side.
      if (const doc::Feature* fit = doc::fit_feature_of_face(document, text)) {
        const std::string existing = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, fit->number));
        return Outcome::failure(already_fitted, {{"face", text}, {"existing", existing}}, {text, existing});
      }
      return std::nullopt;
    }
    // From here on the face is known not to be a round, and the kernel is asked only to find out
    // which refusal explains it. The error is tested before face.surface is read.
    kernel::KernelError error;
    const kernel::Face face = kernel::face_at(named.body->brep_solid().shape, index, error);
    if (error.reports_failure()) return refuse_kernel_error(error);
    // A cylindrical surface without a present entry in the round table does not close on itself,
    // as with a fillet, so it gets its own message instead of the puzzling "it is a cylinder".
    if (face.surface == "cylinder") {
      return Outcome::failure(
          make_error_with_entities(ErrorCode::invalid_argument, part_of_cylinder, not_round_hint, {{"face", text}}, {text}));
    }
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, not_round, not_round_hint,
                                                     {{"face", text}, {"surface", surface_kind_message(face)}}, {text}));
  };
}

// Settles the band first, then walks the faces, then compares the class with the side of the
// rounds, and records last. A refusal at any of these steps returns before
// record_feature_without_geometry, so a refused call leaves no feature behind.
Outcome state_fit(Context& context) {
  const FeatureFitArguments& fields = argument_fields<FeatureFitArguments>();
  doc::Document& document = *context.document_slot().document;
  catalog::FitBandRequest request;
  request.nominal = fields.nominal.read(context.args);
  // A designation that is present but yields no text is passed on as an empty string instead of
  // being left unset, so the request still shows that one was sent.
  if (fields.designation.present(context.args)) request.designation = fields.designation.find(context.args).value_or("");
  // Both deviations stay optional here, since 0.0 is a meaningful deviation (exactly nominal) and
  // could not stand for "not sent".
  request.lower = fields.lower.find(context.args);
  request.upper = fields.upper.find(context.args);
  const catalog::SettledFitBand settled = catalog::settle_fit_band(request);
  // The catalog supplies the ids, templates and arguments of its refusals; this step only wraps
  // them, all under invalid_argument.
  if (settled.refusal) {
    const catalog::FitRefusal& refusal = *settled.refusal;
    return Outcome::failure(make_error(ErrorCode::invalid_argument, {refusal.message_id, refusal.message_template},
                                       {refusal.hint_id, refusal.hint_template}, message_arguments_json(refusal.message_args)));
  }

  NamedFaces named;
  std::vector<kernel::CylindricalFace> rounds;
  FitSide side;
  if (std::optional<Outcome> refusal = walk_named_faces(context, fields.faces, fit_face_refusals,
                                                        round_check(document, named, rounds, side), named)) {
    return std::move(*refusal);
  }
  // Covers a walk that accepted no face at all, and it is what allows *side.hole to be
  // dereferenced in the rest of the method.
  if (!named.body || !side.hole) return refuse_missing_face(fit_face_refusals);
  // Plain deviations carry no class and skip this test. For "p6" sent with holes, the class says
  // shaft and the rounds say hole, so the call is refused with "P6" as the example.
  if (settled.fit_class && settled.fit_class->hole != *side.hole) {
    return Outcome::failure(class_side,
                            {{"sent", settled.fit_class->designation},
                             {"classSide", settled.fit_class->hole ? "hole" : "shaft"},
                             {"face", side.settled_by},
                             {"side", side_word(*side.hole)},
                             {"example", class_example(*settled.fit_class, *side.hole)}},
                            {side.settled_by});
  }
  // Dereferenced without a test, relying on the refusal branch above having returned already.
  const catalog::FitBand& band = *settled.band;
  const std::string feature_id = record_feature_without_geometry(
      context, "Fit " + format_number(band.nominal) + " mm " + catalog::fit_band_text(band));
  // lower and upper are taken from the settled band, not from the arguments, so a caller who sent
  // a designation gets its deviations in numbers. The event lists no bodies because none changed
  // shape.
  return Outcome::success({{"featureId", feature_id},
                           {"bodyId", named.body_id},
                           {"kind", side_word(*side.hole)},
                           {"lower", band.lower},
                           {"upper", band.upper}},
                          {Event{"geometry.changed", {{"bodyIds", json::array()}}}});
}

}  // namespace feature_fit_detail

// A new argument has to be added in three places: the field struct, the schema list here and the
// reading in state_fit. needs_document backs the handler, which dereferences the document slot
// without testing it.
CommandDef feature_fit() {
  using namespace feature_fit_detail;
  const FeatureFitArguments& fields = argument_fields<FeatureFitArguments>();
  return {
      .name = "feature.fit",
      .summary =
          "State what round holes or pins are sized FOR - \"this hole is a press fit for a 5 mm pin\" - so the fit "
          "lives in the model rather than in somebody's head. It is a timeline feature that changes no geometry: it "
          "records the intent, and query.design_check then judges each named round against it using the fit "
          "calibration you name, reporting the diameter the printer is predicted to make, the diameter the fit wants, "
          "and suggested - the diameter to DRAW so this machine prints it right. Nothing is ever changed for you: "
          "resize the hole yourself (feature.edit on the feature that made it). nominal is the MATING size (the 5 of "
          "a 5 mm pin), never read off the drawing, because the drawn size is what you will change to compensate a "
          "printer. Give the band as an ISO 286 class in designation (\"H7\" for a hole, \"p6\" for a pin; query.fits "
          "shows what one means) or as two plain deviations from nominal in lower and upper - an FDM press fit on a "
          "hole is typically a little below nominal, a slip fit a little above, and your own printer's numbers are the "
          "right ones. Every face must be a round (a cylindrical face that closes on itself) of one body, all holes or "
          "all pins - which side a round is on is read off the geometry, never sent. A round carries one fit; "
          "feature.edit changes it and feature.suppress switches it off.",
      .schema = object_schema(
          {fields.faces, fields.nominal, fields.designation, fields.lower, fields.upper, fields.group}),
      .handler = state_fit,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
