// feature.symmetry_cage: gives a freeform body's cage a mirror or circular symmetry, or takes it
// away. Only the description is stored; the partners are found again by every edit that uses them.
#include <cmath>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/primitive_bodies.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "modelling/point_arguments.hpp"

namespace kelvo::bus {
namespace feature_symmetry_cage_detail {

// Turns a request into a normalised symmetry description and stores it in the cage only if at
// least one point finds a partner under it. read_symmetry checks the arguments against the type
// and fills an optional, where empty means no symmetry. set_symmetry compares that with what the
// cage holds: an equal request is answered without a timeline entry, and a different one goes into
// a copy of the cage, is tested by pairing the points, and is then recorded. Because the test runs
// on the copy before record_cage, a refused symmetry leaves the body as it was.
const NoCageWords no_cage{"feature.symmetry_cage", "gives a freeform body's cage a symmetry",
                           "An exact body is mirrored whole with feature.mirror."};

// type and onIt choose the wording. With type mirror, onIt some, fixed 2 and points 8, the
// sentence ends "across that plane: no point has a partner there (2 of its 8 points lie on it)."
// With onIt none it closes with a plain full stop.
constexpr PlainRefusal no_partners{
    ErrorCode::invalid_argument,
    {"Body {id}'s cage is not symmetric {type, select, mirror {across that plane} other {round that axis}}: no point "
     "has a partner there{onIt, select, some { ({fixed} of its {points} points lie on it).} other {.}}"},
    {"Nothing was changed. Put the {type, select, mirror {plane} other {axis}} through the middle of the body - the "
     "centre of query.cage's cageBoundingBox - and point it the way the body repeats."}};
constexpr Refusal stray_with_none{
    ErrorCode::invalid_argument, "subdiv.given_type_none_removes",
    "`{stray}` was given with type \"none\", which removes the symmetry.",
    "Drop it to remove the symmetry, or ask for type \"mirror\" (with `plane`) or \"circular\" (with `axis` and "
    "`count`)."};
// {mirror} is a yes/no switch for the hint, separate from {type}, which is quoted back to the
// caller. Any value but yes selects the circular wording.
constexpr Refusal stray_key{
    ErrorCode::invalid_argument, "subdiv.symmetry_stray_key", "`{stray}` was given with type \"{type}\".",
    "{mirror, select, yes {A mirror needs only `plane`; `axis` and `count` belong to type circular.} other {A "
    "circular symmetry needs `axis` and `count`; `plane` belongs to type mirror.}}"};
// For a circular symmetry this covers axis, count or both being absent; the message does not say
// which one.
constexpr Refusal missing{
    ErrorCode::invalid_argument, "subdiv.symmetry_missing",
    "{mirror, select, yes {A mirror needs `plane`, and it is missing.} other {A circular symmetry needs `axis` and "
    "`count`, and one of them is missing.}}",
    "{mirror, select, yes {Pass `plane` as the mirror plane - a `normal` across it, and an `origin` (the middle of the "
    "body) it passes through.} other {Pass `axis` as the line the copies repeat round - a `direction`, and an "
    "`origin` (the middle of the body) - and `count` as how many copies.}}"};
// {own} is the argument's name and {key} the name of the vector inside it. A zero normal therefore
// reads "`plane.normal` has no length, so it names no plane."
constexpr Refusal no_length{
    ErrorCode::invalid_argument, "subdiv.symmetry_vector_no_length",
    "`{own}.{key}` has no length, so it names no {own, select, plane {plane.} other {axis.}}",
    "Give a direction with at least one non-zero component, e.g. '{x:1, y:0, z:0}'."};

// Only body and type are marked required, because which of plane, axis and count must be present
// depends on type. read_symmetry enforces that dependency.
struct SymmetryCageArguments {
  TextField body{"body",
                 "The subdiv (freeform) body whose cage keeps the symmetry, e.g. \"bd:1\". An exact or mesh body is "
                 "refused: it has no cage.",
                 {.required = true}};
  TextField type{"type",
                 "mirror: the cage stays a mirror image of itself across `plane`. circular: the cage stays `count` "
                 "identical copies round `axis`. none: no symmetry - every point moves alone again.",
                 {.choices = {"mirror", "circular", "none"}, .required = true}};
  // vector_name renames the vector inside this argument to normal, and the no_length refusal picks
  // the same name up through field.vector_name().
  AxisField plane{"plane",
                  {.description = "For type mirror: the mirror plane.",
                   .direction = "The plane's normal - across the plane, e.g. {x:1, y:0, z:0} for a plane that mirrors "
                                "left and right. Its length and sign do not matter.",
                   .origin = "A point the plane passes through. Left out, the document origin - send the middle of "
                             "the body (its cageBoundingBox's centre) to mirror it about itself.",
                   .vector_name = "normal"}};
  AxisField axis{"axis",
                 {.description = "For type circular: the axis the copies repeat round.",
                  .direction = "Which way the axis points. Its length does not matter.",
                  .origin = "A point the axis passes through. Left out, the document origin."}};
  IntegerField count{"count",
                     "For type circular: how many identical copies round the axis - 4 for a four-lobed knob, 6 for a "
                     "hex-like grip.",
                     {.minimum = 2, .maximum = 64}};
  SchemaField group = group_field();
};

// Returns the name of the first listed field that the caller sent, or null if none was. The order
// of the list decides which one a refusal names: with both axis and count sent to a mirror, axis
// is reported.
const char* first_given(const json& args, std::initializer_list<const ArgumentField*> fields) {
  for (const ArgumentField* field : fields) {
    if (field->present(args)) return field->name().c_str();
  }
  return nullptr;
}

// Both absent, or the same type, origin, direction and count to the last bit.
bool same_symmetry(const std::optional<doc::CageSymmetry>& stored, const std::optional<doc::CageSymmetry>& asked) {
  // Past this line both optionals hold a value, which the dereferences below depend on.
  if (!stored || !asked) return !stored && !asked;
  // The stored form is compared, not the geometry: the same plane described through another origin
  // counts as a different symmetry and is recorded as a change.
  return stored->type == asked->type && stored->origin == asked->origin && stored->direction == asked->direction &&
         stored->count == asked->count;
}

// The return value carries only a refusal; nullopt means the arguments were accepted and the
// answer is in asked. The caller passes asked in empty, since type none succeeds without writing
// to it.
std::optional<Outcome> read_symmetry(const json& args, const std::string& type,
                                     std::optional<doc::CageSymmetry>& asked) {
  const SymmetryCageArguments& fields = argument_fields<SymmetryCageArguments>();
  if (type == "none") {
    if (const char* stray = first_given(args, {&fields.plane, &fields.axis, &fields.count})) {
      return Outcome::failure(stray_with_none, {{"stray", stray}});
    }
    return std::nullopt;
  }
  const bool mirror = type == "mirror";
  // Arguments of the other type are looked for before missing ones, so a mirror sent with axis but
  // no plane is told about axis first.
  const char* stray = mirror ? first_given(args, {&fields.axis, &fields.count}) : first_given(args, {&fields.plane});
  if (stray) {
    return Outcome::failure(stray_key, {{"stray", stray}, {"type", type}, {"mirror", mirror ? "yes" : "no"}});
  }
  // The conditional binds more loosely than the ||, so this reads as: a mirror lacks plane, or
  // else a circular symmetry lacks axis or count.
  if (mirror ? !fields.plane.present(args) : !fields.axis.present(args) || !fields.count.present(args)) {
    return Outcome::failure(missing, {{"mirror", mirror ? "yes" : "no"}});
  }
  const AxisField& field = mirror ? fields.plane : fields.axis;
  // Dereferencing the result relies on the presence check above having passed for this very field.
  const AxisSent own = *field.read(args);
  const Vec3& vector = own.direction;
  // The three-argument hypot avoids the overflow or underflow that squaring very large or very
  // small components could cause.
  const double length = std::hypot(vector.x, vector.y, vector.z);
  // Written as a negated comparison so that a NaN length is refused as well as zero; isfinite then
  // catches infinity. Without this the divisions below could store unusable directions.
  if (!(length > 0.0) || !std::isfinite(length)) {
    return Outcome::failure(no_length, {{"own", field.name()}, {"key", field.vector_name()}});
  }
  // The direction is stored at unit length: {3, 0, 4} has length 5 and becomes {0.6, 0, 0.8}. A
  // missing origin becomes the document origin. A mirror gets count 0, so two mirrors never differ
  // by count in same_symmetry.
  asked = doc::CageSymmetry{
      .type = type,
      .origin = own.origin.value_or(Vec3{}),
      .direction = {vector.x / length, vector.y / length, vector.z / length},
      .count = mirror ? 0 : static_cast<std::uint64_t>(fields.count.read(args)),
  };
  return std::nullopt;
}

// Setting and removing share this path. For removal asked stays empty, which clears the field in
// the copy and skips the pairing test.
Outcome set_symmetry(Context& context) {
  const SymmetryCageArguments& fields = argument_fields<SymmetryCageArguments>();
  const json& args = context.args;
  FoundMeshBody found = find_named_body(context, fields.body, subdiv_not_body_hint);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  if (std::optional<Outcome> refusal = refuse_no_cage(body, no_cage)) return std::move(*refusal);
  const doc::Cage* stored = body.cage_part();
  const std::string type = fields.type.read(args);
  std::optional<doc::CageSymmetry> asked;
  if (std::optional<Outcome> refusal = read_symmetry(args, type, asked)) return std::move(*refusal);

  // Copied here so that the reply and the event built after record_cage do not have to read the id
  // through body.
  const std::string body_id = body.id;
  // Type none on a cage without a symmetry also ends here, with symmetry reported as null. No
  // change event is sent on this path.
  if (same_symmetry(stored->symmetry, asked)) {
    const SymmetrySummary summary = cage_symmetry_summary(*stored);
    Outcome unchanged = Outcome::success(
        {{"bodyId", body_id},
         {"featureId", nullptr},
         {"type", type},
         {"symmetry", summary.present ? symmetry_report(body.number, mesh::cage_from_body(*stored), summary) : json()}});
    // Nothing changed, so nothing joins the timeline.
    unchanged.unrecorded = true;
    return unchanged;
  }

  doc::Cage changed = *stored;
  changed.symmetry = asked;
  // The working cage and the summary both come from changed, so the pairing judges the requested
  // symmetry and not the one still stored.
  const mesh::WorkingCage working = mesh::cage_from_body(changed);
  const SymmetrySummary summary = cage_symmetry_summary(changed);
  json report;
  if (summary.present) {
    const mesh::PointPairing pairing = mesh::pair_symmetric_points(working, summary);
    // Points lying on the plane or axis are not enough. Take a cube with corners at x 0 and 1 and
    // the mirror plane at x = 0: four corners lie on the plane, the other four would land at x =
    // -1 where there is nothing, and the request is refused. Points left without a partner do not
    // cause a refusal as long as some others are paired.
    if (pairing.paired == 0) {
      return Outcome::failure(no_partners,
                              {{"id", body_id},
                               {"type", summary.circular ? "circular" : "mirror"},
                               {"onIt", pairing.fixed > 0 ? "some" : "none"},
                               {"fixed", std::to_string(pairing.fixed)},
                               {"points", std::to_string(mesh::live_point_count(changed))}},
                              {body_id});
    }
    report = symmetry_report(body.number, working, summary);
  }
  // The last branch stands for circular, the one value left among the choices the type field
  // allows.
  const std::string label = (type == "none"     ? "Remove symmetry of "
                             : type == "mirror" ? "Mirror symmetry of "
                                                : "Circular symmetry of ") +
                            body.name;
  // changed is moved away here, so the report, the summary and the point count that depend on it
  // have to be finished earlier.
  RecordedCage recorded =
      record_cage(context, body, std::move(changed), label,
                  {"subdiv.document_refused_record_symmetry", "The document refused to record that symmetry."});
  // The change event is attached only to the success below, so a refusal by the document announces
  // nothing.
  if (recorded.refusal) return std::move(*recorded.refusal);
  return Outcome::success(
      {{"bodyId", body_id}, {"featureId", std::move(recorded.feature_id)}, {"type", type}, {"symmetry", report}},
      {cage_changed_event(body_id)});
}

}  // namespace feature_symmetry_cage_detail

// The schema lists plane, axis and count side by side; the rule about which of them go together
// lives in read_symmetry.
CommandDef feature_symmetry_cage() {
  using namespace feature_symmetry_cage_detail;
  const SymmetryCageArguments& fields = argument_fields<SymmetryCageArguments>();
  return {
      .name = "feature.symmetry_cage",
      .summary =
          "Give a SUBDIV (freeform) body's control cage a SYMMETRY that its point moves keep, so one side is shaped "
          "and the other follows: a MIRROR across a plane (a bottle, a car body, a face) or a CIRCULAR symmetry of "
          "count copies round an axis (a knob, a rosette). From then on feature.move_cage moves every named point's "
          "partners too (the mirror image of the move, or the move turned around the axis) and holds a point on the "
          "plane or the axis on it. The partners are found on every move, not stored: a point lands on a partner when "
          "the symmetry sends it within a millionth of the cage's size of one, so a later extrusion on one side "
          "simply has no partners until the other side has its twin (query.cage's symmetry lists the points that "
          "have none). Every other cage edit preserves the symmetry; type none removes it; asking for the symmetry "
          "the cage already has records nothing (featureId null). One step, one undo, a timeline feature. Refused, "
          "by name: a body that is not a subdiv body, a plane or axis with no direction, an argument that belongs to "
          "the other type, and a symmetry under which no point of the cage has a partner (the cage is not symmetric "
          "there).",
      .schema = object_schema({fields.body, fields.type, fields.plane, fields.axis, fields.count, fields.group}),
      .handler = set_symmetry,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::subdiv,
  };
}

}  // namespace kelvo::bus
