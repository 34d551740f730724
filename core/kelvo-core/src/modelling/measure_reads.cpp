/*
 * Measures the bodies, faces, edges and corners a call names, all of them or none.
 * measure_entities caps the list, validate_targets turns each id into a body, a part kind and a
 * current position, and only then does one call to analysis::measure_parts do the kernel work. The
 * first failure becomes the refusal and ends the call. The targets refer to bodies inside the
 * document, so they hold only as long as those bodies do.
 */
#include "modelling/measure_reads.hpp"

#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {
namespace measure_reads_detail {

// Every row costs a kernel measurement and a JSON object, so one call may name at most this many
// things: ten times the faces of the most detailed part anyone would measure face by face.
constexpr std::size_t kMeasureEntityCap = 10000;

constexpr Refusal not_measurable{
    ErrorCode::invalid_argument, "measure.something_kelvo_measure",
    "\"{id}\" is not something Kelvo can measure.",
    "Measure a body (\"bd:1\"), a face (\"fc:1.2\"), an edge (\"eg:1.3\") or a corner (\"vx:1.0\"). query.tree lists "
    "bodies and faces; query.edges and query.vertices list one body's edges and corners."};
constexpr Refusal body_lacks_corner{
    ErrorCode::unknown_entity, "measure_vertex.body_lacks_corner",
    "Body {body} has no corner {id}.",
    "query.vertices lists this body's live corner IDs - an edit that removes a corner retires its ID."};
constexpr Refusal named_twice{
    ErrorCode::invalid_argument, "measure_parts.named_twice",
    "{same, select, yes {{id} is named twice.} other {{id} and {other} are the same thing, named twice.}}",
    "Name each thing once. A running total counts what it is given, so a repeat would be a wrong number rather than "
    "a harmless one."};
constexpr Refusal too_many_measured{
    ErrorCode::invalid_argument, "measure.too_many_entities",
    "query.measure takes at most {maximum} entities in one call, and this "
    "call names {count}.",
    "Measure them in several calls and add the totals."};

// Resolves a face, edge or corner of the target's body; a refusal when it names none.
std::optional<Outcome> resolve_measured_element(const doc::EntityId& id, MeasureTarget& target) {
  const doc::Body& body = *target.body;
  const kernel::Shape& shape = body.brep_solid().shape;
  // Face is the default because validate_targets sends no body ids here: what is neither edge nor
  // vertex is a face.
  naming::ElementKind kind = naming::ElementKind::face;
  std::size_t count = shape.face_count();
  if (id.kind == doc::EntityKind::edge) {
    kind = naming::ElementKind::edge;
    count = shape.edge_count();
  } else if (id.kind == doc::EntityKind::vertex) {
    kind = naming::ElementKind::vertex;
    count = shape.vertex_count();
  }
  Outcome refusal;
  const ReferenceResolution resolution =
      resolve_topology_reference(body, kind, target.text, target.body_id, id.index, target.index, refusal);
  if (resolution == ReferenceResolution::refused) return refusal;
  // The bound matters because, without a numbering table, an edge or corner number comes back
  // unchecked. In a body with 12 edges the positions are 0 to 11, so "eg:1.12" may resolve to 12
  // and is refused here. An element that was not found ends in the same refusals.
  if (resolution == ReferenceResolution::resolved && target.index < count) return std::nullopt;
  const std::vector<std::string> entities{target.text, target.body_id};
  if (kind == naming::ElementKind::vertex) {
    return Outcome::failure(body_lacks_corner, {{"body", target.body_id}, {"id", target.text}}, entities);
  }
  return Outcome::failure(
      body_lacks_element,
      {{"kind", kind == naming::ElementKind::face ? "face" : "edge"}, {"body", target.body_id}, {"id", target.text}},
      entities);
}

// The targets in the order named, or the refusal of the first entry that names nothing measurable.
std::optional<Outcome> validate_targets(const doc::Document& document, const MeasuredField& field, const json& entities,
                                        std::vector<MeasureTarget>& targets) {
  for (const json& entry : entities) {
    MeasureTarget target;
    SentId sent = field.read_entry(entry);
    // Copied before the refusal is looked at; from here on the target carries the text as sent,
    // for every later message.
    target.text = sent.text;
    if (sent.refusal) return std::move(sent.refusal);
    const std::optional<doc::EntityId>& id = sent.id;
    const bool is_body = id->kind == doc::EntityKind::body;
    // A body id keeps its number in `index`. The other kinds keep the body in `owner` and their
    // own number in `index`: "fc:1.5" has owner 1 and index 5.
    const std::uint64_t body_number = is_body ? id->index : *id->owner;
    target.body_id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, body_number));
    target.body = document.find(doc::BodyNumber{body_number});
    if (!target.body) {
      return refuse_missing_body(target.body_id, is_body ? std::vector<std::string>{target.body_id}
                                                         : std::vector<std::string>{target.text, target.body_id});
    }
    if (!is_body) {
      // A whole body skips this and keeps the target's initial part and index, so two entries for
      // one body still compare equal below.
      target.part = id->kind == doc::EntityKind::face   ? kernel::sub_shape_face
                    : id->kind == doc::EntityKind::edge ? kernel::sub_shape_edge
                                                        : kernel::sub_shape_vertex;
      if (std::optional<Outcome> refusal = resolve_measured_element(*id, target)) return refusal;
    }
    // Compares resolved positions, not texts, so two different ids that lead to the same element
    // are caught as well; `same` then picks the wording. Each entry is checked against all earlier
    // ones, which at the cap of 10000 comes to about 50 million comparisons.
    for (const MeasureTarget& earlier : targets) {
      if (earlier.body != target.body || earlier.part != target.part || earlier.index != target.index) continue;
      const json args = {{"same", earlier.text == target.text ? "yes" : "no"}, {"id", target.text}, {"other", earlier.text}};
      return Outcome::failure(named_twice, args, {target.text, earlier.text});
    }
    targets.push_back(std::move(target));
  }
  return std::nullopt;
}

}  // namespace measure_reads_detail

// A kind added here needs its own branch in validate_targets and resolve_measured_element: the
// first takes what is not a body, face or edge for a corner, the second takes what is neither edge
// nor vertex for a face.
bool MeasuredIds::takes(const doc::EntityId& id) {
  using K = doc::EntityKind;
  return id.kind == K::body || id.kind == K::face || id.kind == K::edge || id.kind == K::vertex;
}

// The flag is ignored: one refusal serves every malformed entry.
Outcome MeasuredIds::malformed(const std::string& text, bool) {
  return Outcome::failure(measure_reads_detail::not_measurable, {{"id", text}});
}

// The schema asks for at least one entry but does not state the upper cap; measure_entities
// enforces that.
MeasureArguments::MeasureArguments()
    : entities{"entities",
               json{{"type", "array"},
                    {"items", {{"type", "string"}}},
                    {"minItems", 1},
                    {"description",
                     "What to measure: body, face, edge and corner IDs \u2014 \"bd:1\", \"fc:1.2\", \"eg:1.3\", "
                     "\"vx:1.0\" \u2014 in any mixture. query.tree lists bodies and their faces; query.edges and "
                     "query.vertices list one body's live edge and corner IDs. Nothing twice: a running total that "
                     "counted a face twice would be a wrong number, not a rounding. Name exactly two to get the "
                     "distance between them."}},
               true} {}

MeasuredEntities measure_entities(const doc::Document& document, const json* given) {
  using namespace measure_reads_detail;
  MeasuredEntities measured;
  // Static so that the pointer below stays valid. A missing or non-array argument is measured as
  // an empty list, not refused here.
  static const json none = json::array();
  const json* entities = given && given->is_array() ? given : &none;
  // Comes before any id is read, because resolving and comparing the entries is already costly for
  // a long list.
  if (entities->size() > kMeasureEntityCap) {
    measured.refusal =
        Outcome::failure(too_many_measured, {{"maximum", kMeasureEntityCap}, {"count", entities->size()}});
    return measured;
  }
  if (std::optional<Outcome> refusal =
          validate_targets(document, argument_fields<MeasureArguments>().entities, *entities, measured.targets)) {
    measured.refusal = std::move(refusal);
    return measured;
  }
  std::vector<analysis::MeasuredPart> parts;
  // One part for each target, in the order the call named them.
  for (const MeasureTarget& target : measured.targets) parts.push_back({target.body, target.part, target.index});
  kernel::KernelError error;
  std::optional<analysis::MeasureReport> report = analysis::measure_parts(parts, error);
  if (!report) {
    // `targets` stays filled beside this refusal, and may be partly filled beside one from
    // validate_targets, so a caller must look at `refusal` before using the targets.
    measured.refusal = refuse_kernel_error(error);
    return measured;
  }
  measured.report = std::move(*report);
  return measured;
}

}  // namespace kelvo::bus
