// sketch.section: bodies cut by a sketch's own plane, the outline of the material there added to
// the sketch as curves linked to the body each came from. All or nothing: every body is cut before
// the sketch is touched.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "linked_curves.hpp"
#include "modelling/entity_sentences.hpp"
#include "sketch_edit_support.hpp"
#include "kelvo/entity_id.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/plane_sections.hpp"
#include "modelling/body_edit_support.hpp"

namespace kelvo::bus {
namespace sketch_section_detail {

// Goes with not_body_id in SectionedBody::malformed. It points to sketch.project because a face or
// edge ID is the likely mix-up between the two commands.
constexpr MessageTemplate not_body_hint{
    "id_text.not_body.hint_sketch_3",
    "Name whole bodies \u2014 \"bd:1\" \u2014 and nothing else. A face or an edge is geometry that already exists, so "
    "it is sketch.project's to copy; this command answers where a plane cuts SOLID material, which only a whole body "
    "has. query.tree at depth 1 lists this document's bodies."};
constexpr Refusal body_named_twice{
    ErrorCode::invalid_argument, "sketch.bodies_names_twice", "`bodies` names {text} twice.",
    "Name each body once. A section cut twice would leave two copies of one curve in one place \u2014 a profile Kelvo "
    "cannot detect and a curve nobody can pick."};
// Covers every failure the kernel reports, whatever its kind; sketch.project treats degenerate
// results separately, this command does not.
constexpr Refusal unsectioned{
    ErrorCode::kernel_op_failed, "sketch.section_unsectioned", "The geometry kernel could not section {body}: {reason}",
    "Try a different body. If this keeps happening, the body may be damaged \u2014 rebuild it from its sketch."};
// For a cut that succeeded and found nothing. It has an error code of its own, so a caller can
// tell a plane in the wrong place from a malformed argument or a kernel failure.
constexpr Refusal plane_misses{
    ErrorCode::nothing_to_meet, "section_pick.plane_misses_body",
    "{sketch}'s plane does not cut {body}: there is no material where that plane passes.",
    "Move the sketch onto a plane that passes through the body \u2014 an offset construction plane at a depth you "
    "choose is the usual way \u2014 or section a body the plane goes through. query.measure reports a body's bounds."};
constexpr Refusal inexact{
    ErrorCode::invalid_argument, "sketch.section_inexact",
    "Kelvo cannot section {body} exactly: part of the cut runs through a doubly curved surface \u2014 a rounded rim or "
    "a similar blend \u2014 whose section is a shape Kelvo would have to approximate.",
    "Every curve a sketch holds is exact, so an approximation is not stored. Move the sketch so the cut misses the "
    "blend, or project the edges and faces you want by name instead \u2014 those are exact from every direction, and "
    "query.edges lists this body's live edge IDs."};
// Passed to add_linked_curves for use while the curves are stored; nothing in this namespace
// raises it or fills {id}.
constexpr Refusal not_storable{
    ErrorCode::kernel_op_failed, "section_pick.curve_not_storable",
    "The geometry kernel answered a curve Kelvo cannot store, sectioning {id}.",
    "Try a different body, and report this \u2014 the kinds a section answers are the kinds a sketch holds."};

// Every refusal of a body named here names the text sent.
struct SectionedBody : OfKind<doc::EntityKind::body> {
  // Gives the record for an ID, or null when the document holds no such body; `unknown` below
  // supplies the refusal for that case.
  static const doc::Body* find(const doc::Document& document,
      std::string_view id) { return document.find(doc::parse_number<doc::BodyNumber>(id)); }
  // Answers text that is not a body ID, a face or edge ID included. The flag is ignored, so the
  // sentence does not vary with it.
  static Outcome malformed(const std::string& text, bool) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, not_body_id, not_body_hint,
                                                     {{"text", text}}, {text}));
  }
  static Outcome unknown(std::string_view id) { return refuse_missing_body(id, {std::string(id)}); }
};

// Read by the handler and listed by the command definition through the same argument_fields
// object. The cutting plane is not an argument, because it comes from the sketch's own support.
struct SketchSectionArguments {
  TextField sketch_id{"sketchId",
                      "The sketch the curves land in, e.g. \"sk:1\". Its own plane is the one that cuts; there is "
                      "nothing else to say where, and the plane is infinite, so the cut is the whole intersection.",
                      {.required = true}};
  IdsField<IdListField, SectionedBody> bodies{
      "bodies",
      "Which bodies to cut, by body ID; query.tree at depth 1 lists them. Each answers however many "
      "curves its material has at that plane, which for a box with a hole through it is the outer "
      "rectangle and the bore's circle together. A body the plane misses entirely is refused rather "
      "than silently contributing nothing. Name nothing twice.",
      "Body entity ID, e.g. \"bd:1\".",
      {.required = true}};
  SchemaField group{"group", group_schema()};
};

// One checked entry of `bodies`: the text for refusals and for the link, and the body itself,
// borrowed from the document and not owned.
struct SectionTarget {
  std::string text;
  const doc::Body* body = nullptr;
};

// Resolves one entry and compares it with those before it. `target` is written only when the body
// exists and is new to the list.
std::optional<Outcome> read_body(const doc::Document& document, const std::string& text,
                                 const std::vector<SectionTarget>& earlier, SectionTarget& target) {
  const Found<doc::Body> found = argument_fields<SketchSectionArguments>().bodies.resolve_entry(document, text);
  // Has to be tested before `record` is used, since the record counts only when there is no
  // refusal.
  if (found.refusal) return found.refusal;
  const doc::Body* body = found.record;
  for (const SectionTarget& other : earlier) {
    // Compares the bodies found and not the texts, so a repeat is caught by what it refers to.
    if (other.body == body) return Outcome::failure(body_named_twice, {{"text", text}}, {text});
  }
  target = {text, body};
  return std::nullopt;
}

// Sorts the kernel's answer into four outcomes: an error, no curves, a curve that is not exact, or
// pieces ready to store. `pieces` is written only in the last case.
std::optional<Outcome> cut(const SectionTarget& target, const sketch::Sketch& sketch, const std::string& sketch_id,
                           std::vector<sketch::ProjectedGeometry>& pieces) {
  kernel::KernelError error;
  const std::vector<CurveGeometry> curves = kernel::section_of(target.body->brep_solid(), sketch.support.frame, error);
  // Every refusal below lists the same two entities, the body as sent and then the sketch.
  const std::vector<std::string> named{target.text, sketch_id};
  // Comes before the emptiness test; otherwise a failed cut with no curves would be reported as a
  // plane that misses the body.
  if (error.reports_failure()) {
    return Outcome::failure(unsectioned, {{"body", target.text}, {"reason", kernel::kernel_error_message(error)}}, named);
  }
  if (curves.empty()) return Outcome::failure(plane_misses, {{"sketch", sketch.name}, {"body", target.text}}, named);
  for (const CurveGeometry& curve : curves) {
    // One spline refuses the body even when its other curves are lines and circles, because a
    // partial outline would not show the material at the plane.
    if (curve.kind == CurveGeometryKind::spline) return Outcome::failure(inexact, {{"body", target.text}}, named);
  }
  pieces = curve_pieces(curves);
  return std::nullopt;
}

// Reads all the bodies first and cuts them afterwards, so an unknown or repeated body in last
// place is refused before the kernel does any work. Only the final call may change the sketch.
Outcome section(Context& context) {
  const SketchSectionArguments& fields = argument_fields<SketchSectionArguments>();
  SketchEdit edit;
  // Fills the edit's document, copy and sketch ID, which both passes below depend on.
  if (std::optional<Outcome> refused = begin_sketch_edit(context, edit)) return std::move(*refused);
  const json& entries = fields.bodies.list(context.args);
  std::vector<SectionTarget> targets;
  targets.reserve(entries.size());
  for (const json& entry : entries) {
    SectionTarget target;
    // An entry that is not a string goes on as empty text, which leaves the refusal to
    // resolve_entry; asking the JSON value for a string of the wrong type would throw.
    const std::string text = entry.is_string() ? entry.get<std::string>() : std::string();
    // `targets` does not hold this entry yet, so the repeat check looks only at earlier ones.
    if (std::optional<Outcome> refused = read_body(*edit.document, text, targets, target)) return std::move(*refused);
    targets.push_back(std::move(target));
  }
  std::vector<LinkedSource> sources;
  sources.reserve(targets.size());
  for (const SectionTarget& target : targets) {
    LinkedSource source{.text = target.text, .pieces = {}};
    // Cuts with the copy's frame, the same sketch the curves are then added to, so the pieces are
    // already in its plane.
    if (std::optional<Outcome> refused = cut(target, *edit.copy, edit.sketch_id, source.pieces)) {
      return std::move(*refused);
    }
    sources.push_back(std::move(source));
  }
  // Counts bodies, not curves: a box with a bore gives "Section 1 body into Sketch1" although its
  // outline has several curves.
  const std::size_t count = entries.size();
  const std::string label =
      "Section " + std::to_string(count) + (count == 1 ? " body into " : " bodies into ") + edit.copy->name;
  // The same final step as sketch.project, so section curves are stored and linked in the same
  // way; only the storage refusal and the label differ.
  return add_linked_curves(context, edit, sources, not_storable, label);
}

}  // namespace sketch_section_detail

// Marked as recorded and as needing a document, like the other sketch edits here, since a
// successful call changes the sketch.
CommandDef sketch_section() {
  using namespace sketch_section_detail;
  const SketchSectionArguments& fields = argument_fields<SketchSectionArguments>();
  return {
      .name = "sketch.section",
      .summary = "Cut bodies with a sketch's own plane and put the outline of the cut into that sketch. The answer is "
                 "the shape of the MATERIAL at the plane: a shaft cut square gives its circle, a box with a hole "
                 "through it the outer rectangle and the bore's circle. The curves are LINKED to the body they were "
                 "cut from, exactly as a projection is, and cannot be moved, trimmed, extended, filleted or chamfered "
                 "until sketch.unlink breaks the link. Either every body sections or none does.",
      .schema = object_schema({fields.sketch_id, fields.bodies, fields.group}),
      .handler = section,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
