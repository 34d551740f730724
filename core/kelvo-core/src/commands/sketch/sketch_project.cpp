// sketch.project: edges, face outlines, whole-body outlines and other sketches' curves copied into
// a sketch straight along its normal. The copies are linked to what they came from, which keeps
// the edits from changing them until sketch.unlink. All or nothing: every reference is read and
// projected before the sketch is touched.
#include "bus/command/command_def.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "linked_curves.hpp"
#include "modelling/entity_sentences.hpp"
#include "sketch_description.hpp"
#include "sketch_edit_support.hpp"
#include "kelvo/entity_id.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/projection.hpp"
#include "kernel/silhouette.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {
namespace sketch_project_detail {

// read_body falls back on this when the body has no exact solid to outline. It passes no values of
// its own, only an empty object, so every placeholder here has to be filled by refuse_not_exact.
constexpr MessageTemplate not_exact_silhouette{
    "not_exact.silhouette",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds no "
    "exact faces or edges. A whole body projects as its SILHOUETTE - the curve where a surface turns away from this "
    "sketch's direction."};
// Used for a body that does have an exact shape, but one whose solidity is no_faces. The hint that
// goes with it sends the caller to the body's edges, which can still be projected one by one.
constexpr MessageTemplate wire_body_silhouette{
    "wire_body.silhouette",
    "{id} is a wire body - curves with no faces and no enclosed material. A whole body projects as its SILHOUETTE - the "
    "curve where a surface turns away from this sketch's direction - and a curve has no surface to turn."};
constexpr MessageTemplate wire_body_silhouette_hint{
    "wire_body_hint.silhouette",
    "Project its edges instead: query.edges lists {id}'s live edge IDs, and sketch.project takes them by name. "
    "Projecting a whole curve body in one call is not built yet."};
// This hint and the next go with the same message, entities_named_twice, through
// refuse_named_twice. Only the advice differs between a repeated body and a repeated curve.
constexpr MessageTemplate body_named_twice_hint{
    "sketch.entities_names_twice.hint_3",
    "Name each body once. A silhouette projected twice would leave a profile Kelvo cannot detect and a curve nobody "
    "can pick."};
constexpr MessageTemplate curve_named_twice_hint{
    "sketch.entities_names_twice.hint_4",
    "Name each curve once. Two copies of one curve in the same place would leave a profile Kelvo cannot detect and a "
    "curve nobody can pick."};
constexpr Refusal onto_own_sketch{
    ErrorCode::invalid_argument, "sketch.project_onto_own_sketch",
    "Curve {curve} is already in {sketch}, so projecting it there would copy it onto itself.",
    "Project curves from a *different* sketch. To copy geometry within one sketch, use sketch.mirror, sketch.offset or "
    "sketch.pattern."};
constexpr Refusal no_source_curve{
    ErrorCode::unknown_entity, "sketch.curve_exists_3", "No curve {text} exists in {owner}.",
    "Call query.sketch for the curves that do \u2014 a curve index is never reused, so an ID from a deleted curve stays "
    "gone."};
// `same` picks the sentence. Sending "eg:1.3" twice gives "`entities` names eg:1.3 twice.", while
// two different IDs that resolve to one edge give "eg:1.7 and eg:1.3 are the same thing, named
// twice.", with the later entry first.
constexpr Refusal element_named_twice{
    ErrorCode::invalid_argument, "sketch.project_named_twice",
    "{same, select, yes {`entities` names {text} twice.} other {{text} and {other} are the same thing, named twice.}}",
    "Name each edge or face once. Two copies of one curve in the same place would leave a profile Kelvo cannot detect "
    "and a curve nobody can pick."};
constexpr Refusal not_projectable{
    ErrorCode::invalid_argument, "sketch.something_kelvo_project", "\"{text}\" is not something Kelvo can project.",
    "Project an edge (\"eg:1.3\"), a face (\"fc:1.2\") or another sketch's curve (\"cu:2.4\"). query.edges lists one "
    "body's live edge IDs; query.tree at depth 3 lists its faces; query.sketch lists a sketch's curves."};
// For an edge or face whose projection succeeded but held no curves. A body in the same position
// gets no_outline instead, because there the empty answer depends on the viewing direction.
constexpr Refusal nothing_to_project{
    ErrorCode::invalid_argument, "sketch.edges_project", "{id} has no edges to project.",
    "Name an edge or a face that has a boundary \u2014 query.edges lists this body's live edge IDs."};
constexpr Refusal no_outline{
    ErrorCode::invalid_argument, "sketch.project_no_outline",
    "{source} has no outline against {sketch}'s plane: nothing about it turns away from that direction.",
    "Sketch on a plane you can see the body's profile from, or project the edges you can see \u2014 looking straight "
    "down a shaft, what you see is its rim, and query.edges lists this body's live edge IDs."};
// Raised for whole bodies only. One spline among the silhouette curves is enough to refuse the
// body, and with it the whole batch.
constexpr Refusal inexact_outline{
    ErrorCode::invalid_argument, "sketch.kelvo_project_outline_exactly",
    "Kelvo cannot project the outline of {id} exactly: part of it is a doubly curved surface \u2014 a rounded rim or a "
    "similar blend \u2014 whose outline is a shape Kelvo would have to approximate.",
    "Every curve a sketch holds is exact, so an approximation is not stored. Project the edges and faces you want by "
    "name instead \u2014 those are exact from every direction, query.edges lists this body's live edge IDs and "
    "query.tree at depth 3 lists its faces. Moving the sketch will not help: a rounded rim outlines inexactly from "
    "every direction, where a flat, cylindrical, conical or spherical face outlines exactly from all of them."};
// Raised only for a curve taken from another sketch, where both planes are known and {from} can
// name the source sketch. Bodies, faces and edges that degenerate on the plane are reported
// through `unprojectable` with the kernel's own reason.
constexpr Refusal collapsed{
    ErrorCode::invalid_argument, "sketch.project_collapsed",
    "Kelvo cannot project {source} onto {sketch}'s plane: it lands there with no extent, because {from}'s plane is "
    "square to this one along that curve.",
    "Project it onto a plane it is not perpendicular to, or sketch on a different face."};
constexpr Refusal undescribable{
    ErrorCode::invalid_argument, "sketch.kelvo_project_curve_core",
    "Kelvo cannot project {id}: it is not a curve this core can describe.",
    "Call query.sketch for what that sketch holds, and project a curve it reports."};
constexpr Refusal unprojectable{
    ErrorCode::invalid_argument, "sketch.project_unprojectable",
    "Kelvo cannot project {source} onto {sketch}'s plane: {reason}",
    "Project it onto a plane it is not perpendicular to, or sketch on a different face."};
constexpr Refusal projection_failed{
    ErrorCode::kernel_op_failed, "kernel.project_failed", "The geometry kernel could not project {source}: {reason}",
    "Try a different edge or face. If this keeps happening, the body may be damaged \u2014 rebuild it from its "
    "sketch."};
// Not raised in this namespace: project() hands it to add_linked_curves, which is the step that
// stores the curves. {id} is therefore left for that function to fill.
constexpr Refusal not_storable{
    ErrorCode::kernel_op_failed, "project_pick.curve_not_storable",
    "The geometry kernel answered a curve Kelvo cannot store, projecting {id}.",
    "Try a different edge or face, and report this \u2014 a projection is exact arithmetic and should not be able to "
    "do that."};

// A whole body, a sketch's curve, or a face or an edge of a body.
struct ProjectedEntity {
  // read_reference depends on this list. It branches on body and sketch_curve and sends whatever
  // is left to read_element, which treats a kind other than face as an edge. A kind added here
  // without a branch there would be looked up as an edge.
  static bool takes(const doc::EntityId& id) {
    using K = doc::EntityKind;
    return id.kind == K::body || id.kind == K::sketch_curve || id.kind == K::face || id.kind == K::edge;
  }
  // The flag is ignored, so a rejected entry gets the same sentence whatever the flag says, with
  // the text as sent quoted in it.
  static Outcome malformed(const std::string& text, bool) {
    return Outcome::failure(not_projectable, {{"text", text}});
  }
};

// Both the handler and the command definition reach these fields through argument_fields, so the
// published schema and the reading of `entities` come from one declaration. project() reads only
// `entities` itself; the sketch ID reaches it through the SketchEdit that begin_sketch_edit fills.
struct SketchProjectArguments {
  TextField sketch_id{"sketchId",
                      "The sketch the curves land in, e.g. \"sk:1\". Its own plane is the one they are projected onto; "
                      "there is nothing else to say where, and no direction to choose.",
                      {.required = true}};
  IdsField<IdListField, ProjectedEntity> entities{
      "entities",
      "What to project: edge, face, other-sketch curve and body IDs in any mixture. query.edges lists one body's live "
      "edge IDs, query.tree at depth 3 lists its faces and at depth 1 its bodies, and query.sketch lists a sketch's "
      "curves. A face projects its whole boundary, outer loop and holes together; a curve projects as one curve; a "
      "body projects its silhouette, however many curves its outline has from here \u2014 looking straight down a "
      "shaft it has none, and the call is refused with the rim edges named as the way (the whole batch stands or "
      "falls together). A curve of the sketch being projected INTO is refused. Name nothing twice.",
      "Edge, face, sketch-curve or body entity ID, e.g. \"eg:1.3\".",
      {.required = true}};
  SchemaField group{"group", group_schema()};
};

// Tells which members of a ProjectReference carry meaning, and which projection route
// project_reference takes.
enum class Source : std::uint8_t { body, face, edge, curve };

// One entry of `entities`, read and checked.
struct ProjectReference {
  // Kept exactly as sent, since refusals quote it and the linked source is recorded under it.
  std::string text;
  Source source = Source::body;
  // Borrowed from the document, not owned. The duplicate checks compare this address, which works
  // because each entry is looked up in the same document.
  const doc::Body* body = nullptr;        // body, face and edge
  // A position, not the number in the ID: resolve_topology_reference turns the ID's number into
  // it. Edges and faces are counted separately, so it means nothing without `source`.
  std::uint64_t index = 0;                // face or edge, its place in the body's current shape
  const sketch::Sketch* sketch = nullptr;  // curve
  // The curve's number from its ID, handed to find_curve; unlike `index` it is not a position in a
  // list.
  std::uint64_t curve = 0;
};

// Holds references into the SketchEdit, so it may be built only after begin_sketch_edit has
// succeeded and must not outlive that edit. Refusals take the sketch's name for their sentences
// and sketch_id for the entities they list.
struct Target {
  const sketch::Sketch& sketch;
  const std::string& sketch_id;  // the argument as sent
};

// Serves bodies and sketch curves, where one text is enough to describe the repeat. Faces and
// edges use element_named_twice, since their two texts can differ.
Outcome refuse_named_twice(const MessageTemplate& hint, const std::string& text) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::invalid_argument, entities_named_twice, hint, {{"text", text}}, {text}));
}

// Checks run from the most basic to the most specific: the body exists, it has an exact solid, the
// solid has faces, and it was not named before. `reference` is written only after all of them
// pass.
std::optional<Outcome> read_body(const doc::Document& document, const std::string& text,
                                 const std::vector<ProjectReference>& earlier, ProjectReference& reference) {
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(text));
  if (!body) return refuse_missing_body(text, {text});
  const kernel::Solid* solid = body->find_brep_solid();
  if (!solid) return refuse_not_exact(*body, not_exact_silhouette, json::object());
  // Tested before any outline is computed, so a body made of curves is pointed at query.edges
  // instead of being told that it has no outline from this direction.
  if (solid->shape.solidity() == kernel::Solidity::no_faces) {
    return invalid_argument_for_entity(text, wire_body_silhouette, wire_body_silhouette_hint, json::object());
  }
  // The source has to be compared too, because a face or edge reference carries its body's pointer
  // as well. Naming "bd:1" after "fc:1.2" is therefore allowed, while a second "bd:1" is refused.
  for (const ProjectReference& other : earlier) {
    if (other.source == Source::body && other.body == body) return refuse_named_twice(body_named_twice_hint, text);
  }
  reference = {.text = text, .source = Source::body, .body = body};
  return std::nullopt;
}

// Splits the ID into sketch and curve: "cu:2.4" looks for curve 4 in sketch 2. The owner is
// checked first, so a missing sketch is reported as such and not as a missing curve.
std::optional<Outcome> read_sketch_curve(const doc::Document& document, const Target& target, const std::string& text,
                                         const doc::EntityId& id, const std::vector<ProjectReference>& earlier,
                                         ProjectReference& reference) {
  // Dereferenced without a test because read_reference calls this only for sketch_curve IDs, which
  // carry an owner. read_element relies on the same rule for faces and edges.
  const std::string owner = doc::format_entity_id(*id.owner_id());
  const sketch::Sketch* source = document.find(doc::SketchNumber{*id.owner});
  if (!source) {
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_sketch_message,
                                                     unknown_sketch_listed_hint, {{"id", owner}}, {text, owner}));
  }
  // Compared by ID and not by address: the target is the edit's copy, while `source` was looked up
  // in the document, so one sketch may be represented by two objects.
  if (sketch::sketch_id_text(*source) == sketch::sketch_id_text(target.sketch)) {
    return Outcome::failure(onto_own_sketch, {{"curve", text}, {"sketch", target.sketch.name}}, {text, target.sketch_id});
  }
  // Besides refusing a missing curve, this is what lets project_reference dereference find_curve's
  // answer later without testing it again.
  if (!source->find_curve(id.index)) return Outcome::failure(no_source_curve, {{"text", text}, {"owner", owner}}, {text, owner});
  for (const ProjectReference& other : earlier) {
    // The address is enough here, since both sketches were found in the same document. The curve
    // number alone would not do: curve 4 of one sketch is not curve 4 of another.
    if (other.source == Source::curve && other.sketch == source && other.curve == id.index) {
      return refuse_named_twice(curve_named_twice_hint, text);
    }
  }
  reference = {.text = text, .source = Source::curve, .sketch = source, .curve = id.index};
  return std::nullopt;
}

// Turns a face or edge ID into a position in the body's current shape, then checks for repeats on
// that position and not on the text.
std::optional<Outcome> read_element(const doc::Document& document, const std::string& text, const doc::EntityId& id,
                                    const std::vector<ProjectReference>& earlier, ProjectReference& reference) {
  const bool face = id.kind == doc::EntityKind::face;
  const std::string body_id = doc::format_entity_id(*id.owner_id());
  const doc::Body* body = document.find(doc::BodyNumber{*id.owner});
  if (!body) return refuse_missing_body(body_id, {text, body_id});
  std::uint64_t index = 0;
  // Filled by the resolver along with `index`; it is meaningful only when the resolution is
  // `refused`.
  Outcome refusal;
  const ReferenceResolution resolution = resolve_topology_reference(
      *body, face ? naming::ElementKind::face : naming::ElementKind::edge, text, body_id, id.index, index, refusal);
  // A refused resolution brings its own explanation, which is passed on unchanged. not_found
  // brings none and is answered below with body_lacks_element.
  if (resolution == ReferenceResolution::refused) return refusal;
  const kernel::Shape& shape = body->brep_solid().shape;
  // Positions start at zero, so a shape with 12 edges accepts 0 to 11 and 12 counts as missing.
  // The limit must follow the kind, because face and edge counts of one shape usually differ.
  if (resolution == ReferenceResolution::not_found || index >= (face ? shape.face_count() : shape.edge_count())) {
    return Outcome::failure(body_lacks_element, {{"kind", face ? "face" : "edge"}, {"body", body_id}, {"id", text}},
                            {text, body_id});
  }
  const Source source = face ? Source::face : Source::edge;
  for (const ProjectReference& other : earlier) {
    // All three parts are needed: face 3 and edge 3 of one body are different things, and so are
    // edge 3 of two bodies. Because positions are compared, two IDs that lead to one edge are
    // caught even though their texts differ.
    if (other.source == source && other.body == body && other.index == index) {
      return Outcome::failure(element_named_twice,
                              {{"same", other.text == text ? "yes" : "no"}, {"text", text}, {"other", other.text}},
                              {text, other.text});
    }
  }
  reference = {.text = text, .source = source, .body = body, .index = index};
  return std::nullopt;
}

// Takes one entry to the reader for its kind. A returned Outcome is a refusal and stops the batch;
// nullopt means `reference` has been filled in.
std::optional<Outcome> read_reference(const doc::Document& document, const Target& target, const SentId& sent,
                                      const std::vector<ProjectReference>& earlier, ProjectReference& reference) {
  // Has to come first, because sent.id is dereferenced below and is relied on only when there is
  // no refusal.
  if (sent.refusal) return sent.refusal;
  const std::string& text = sent.text;
  const doc::EntityId& id = *sent.id;
  if (id.kind == doc::EntityKind::body) return read_body(document, text, earlier, reference);
  if (id.kind == doc::EntityKind::sketch_curve)
    return read_sketch_curve(document, target, text, id, earlier, reference);
  return read_element(document, text, id, earlier, reference);
}

// Divides kernel errors by who can act on them. A degenerate result comes from the chosen plane
// and is an invalid argument that suggests another plane; other kinds are reported as a failed
// kernel operation.
Outcome kernel_refusal(const kernel::KernelError& error, const Target& target, const std::string& text) {
  const json reason = kernel::kernel_error_message(error);
  if (error.kind == kernel::KernelError::Kind::degenerate) {
    return Outcome::failure(unprojectable, {{"source", text}, {"sketch", target.sketch.name}, {"reason", reason}},
                            {text, target.sketch_id});
  }
  return Outcome::failure(projection_failed, {{"source", text}, {"reason", reason}}, {text, target.sketch_id});
}

// An empty list answers false, so the caller has to test for emptiness separately, which
// project_reference does just before.
bool any_spline(const std::vector<CurveGeometry>& curves) {
  for (const CurveGeometry& curve : curves) {
    if (curve.kind == CurveGeometryKind::spline) return true;
  }
  return false;
}

// The pieces of one reference on the target's plane, or the refusal that names it.
std::optional<Outcome> project_reference(const ProjectReference& reference, const Target& target,
                                         std::vector<sketch::ProjectedGeometry>& pieces) {
  // The plane all sources land on. Curves from another sketch also need that sketch's own frame,
  // because their coordinates are 2-D and mean nothing without it; solids are handed to the kernel
  // with this frame alone.
  const PlaneFrame& frame = target.sketch.support.frame;
  const std::string& text = reference.text;
  if (reference.source == Source::curve) {
    sketch::ProjectedGeometry piece;
    // A sketch curve gives exactly one piece or a refusal, and never goes through the kernel calls
    // below.
    switch (reference.sketch->find_curve(reference.curve)->project_onto(reference.sketch->support.frame, frame, piece)) {
      case sketch::ProjectionStatus::projected:
        pieces.push_back(std::move(piece));
        return std::nullopt;
      case sketch::ProjectionStatus::collapsed:
        return Outcome::failure(
            collapsed, {{"source", text}, {"sketch", target.sketch.name}, {"from", sketch::sketch_id_text(*reference.sketch)}},
            {text, target.sketch_id});
      case sketch::ProjectionStatus::undescribable:
        // Leaves the switch for the refusal just after it; the other two cases have already
        // returned.
        break;
    }
    return Outcome::failure(undescribable, {{"id", text}}, {text});
  }
  kernel::KernelError error;
  std::vector<CurveGeometry> curves;
  if (reference.source == Source::body) {
    curves = kernel::silhouette_curves(reference.body->brep_solid(), frame, error);
  } else {
    // The kind must match the count that `index` was checked against in read_element, or the
    // position would pick an unrelated part of the shape.
    const kernel::SubShapeRef element{
        .kind = reference.source == Source::face ? kernel::sub_shape_face : kernel::sub_shape_edge,
        .index = reference.index};
    curves = kernel::project_to_plane(reference.body->brep_solid(), element, frame, error);
  }
  // Tested before the curves are looked at. An empty list on its own is not a kernel failure, so
  // checking emptiness first would report a failed projection as a body without an outline.
  if (error.reports_failure()) return kernel_refusal(error, target, text);
  if (reference.source == Source::body) {
    // A valid answer with no curves, such as a cylinder viewed along its axis: its side runs
    // parallel to the view and turns away nowhere.
    if (curves.empty()) return Outcome::failure(no_outline, {{"source", text}, {"sketch", target.sketch.name}}, {text, target.sketch_id});
    // Only silhouettes are tested for splines. The curves of a named edge or face go on to
    // curve_pieces whatever their kind.
    if (any_spline(curves)) return Outcome::failure(inexact_outline, {{"id", text}}, {text, target.sketch_id});
  } else if (curves.empty()) {
    return Outcome::failure(nothing_to_project, {{"id", text}}, {text});
  }
  // Written last, so on a refusal the caller's list has gained nothing from this reference.
  pieces = curve_pieces(curves);
  return std::nullopt;
}

// Works in two passes, reading every entry and then projecting every reference, before handing the
// results to add_linked_curves. A mistake in the last ID is thus reported before any geometry is
// computed.
Outcome project(Context& context) {
  const SketchProjectArguments& fields = argument_fields<SketchProjectArguments>();
  SketchEdit edit;
  // Must come before the target is built: it fills the edit's copy, document and sketch ID, all
  // used below.
  if (std::optional<Outcome> refused = begin_sketch_edit(context, edit)) return std::move(*refused);
  const Target target{*edit.copy, edit.sketch_id};
  const json& entries = fields.entities.list(context.args);
  std::vector<ProjectReference> references;
  references.reserve(entries.size());
  for (const json& entry : entries) {
    ProjectReference reference;
    const SentId sent = fields.entities.read_entry(entry);
    // The list is passed as it stood before this entry, so an entry is compared only with those
    // ahead of it and never with itself.
    if (std::optional<Outcome> refused = read_reference(*edit.document, target, sent, references, reference)) {
      return std::move(*refused);
    }
    references.push_back(std::move(reference));
  }
  std::vector<LinkedSource> sources;
  sources.reserve(references.size());
  for (const ProjectReference& reference : references) {
    // Pieces stay grouped under the text they came from, so each can be linked to its own source.
    // A face with four boundary edges is one source with several pieces.
    LinkedSource source{.text = reference.text, .pieces = {}};
    if (std::optional<Outcome> refused = project_reference(reference, target, source.pieces)) return std::move(*refused);
    sources.push_back(std::move(source));
  }
  // Counts the entries sent, not the curves made: one face with four edges gives "Project 1
  // reference into Sketch1".
  const std::size_t count = entries.size();
  const std::string label = "Project " + std::to_string(count) + (count == 1 ? " reference into " : " references into ") +
                            edit.copy->name;
  // The first step that may change the sketch. Each refusal above returns before it, which is what
  // keeps the command all or nothing.
  return add_linked_curves(context, edit, sources, not_storable, label);
}

}  // namespace sketch_project_detail

// The schema lists the same field objects that the handler reads, so a new argument has to be
// added to the struct and to this list.
CommandDef sketch_project() {
  using namespace sketch_project_detail;
  const SketchProjectArguments& fields = argument_fields<SketchProjectArguments>();
  return {
      .name = "sketch.project",
      .summary =
          "Copy edges and face outlines of the model into a sketch, projected straight down onto that sketch's own "
          "plane. The curves are LINKED and cannot be moved, trimmed, extended, filleted or chamfered until "
          "sketch.unlink breaks the link; the solver treats them as fixed, so a constraint between a projected curve "
          "and a drawn one moves the drawn one. Project an edge, a face (its whole boundary, holes included), a curve "
          "of ANOTHER sketch (one curve, any kind, including a point or a centreline) or a whole body (its SILHOUETTE, "
          "the curves where the solid turns away from the sketch's own direction; a body that turns away nowhere, seen "
          "straight down a shaft, has none and is REFUSED, batch and all \u2014 project the rim edges instead). Either "
          "every reference projects or none does.",
      .schema = object_schema({fields.sketch_id, fields.entities, fields.group}),
      .handler = project,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
