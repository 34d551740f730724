// query.find_entities: the faces, edges or bodies for which every geometric predicate sent holds.
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "analysis/entity_search.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/construction.hpp"
#include "document/document.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace query_find_entities_detail {

using analysis::DirectionPredicate;
using analysis::RadiusPredicate;
using analysis::RangePredicate;
using analysis::SearchKind;

// The select slots pick wording by key: kind "edge" prints "an edge", and appliesTo "face_body"
// prints "face and body". The appliesTo words come from the scope that read_query gets back, so a
// new combination needs a branch here, or it falls to the last one, which names all three kinds.
constexpr Refusal wrong_kind{
    ErrorCode::invalid_argument, "find_entities.predicate_wrong_kind",
    "The {key} predicate does not apply to {kind, select, edge {an edge} face {a face} body {a body} other {a {kind}}} "
    "search.",
    "It applies to kind \"{appliesTo, select, face {face} edge {edge} body {body} face_edge {face and edge} face_body "
    "{face and body} edge_body {edge and body} other {face and edge and body}}\" - change the kind, or leave the "
    "predicate out."};
constexpr Refusal range_unbounded{ErrorCode::invalid_argument, "find_entities.range_neither_min_nor",
                                  "The {key} range has neither a min nor a max, so it asks nothing.",
                                  "Give it at least one bound, or leave it out."};
constexpr Refusal range_inverted{ErrorCode::invalid_argument, "find_entities.range_min_greater_max",
                                 "The {key} range's min is greater than its max, so nothing can ever be inside it.",
                                 "Swap the two bounds, or widen the range."};
// Shared by normal, axis and direction; read_direction_predicate fills {key} with whichever of
// them was sent.
constexpr Refusal direction_zero{
    ErrorCode::invalid_argument, "find_entities.predicate_direction_zero_length",
    "The {key} predicate's direction has zero length, so it points nowhere.",
    "Give it a direction, e.g. {example} for vertical. Its length does not matter, only where it points."};
// Raised by read_scope when a body is already in the set, so a repeated id is reported to the
// caller instead of being merged quietly.
constexpr Refusal body_named_twice{ErrorCode::invalid_argument, "find_entities.named_twice_bodies",
                                   "{id} is named twice in bodies.",
                                   "Name each body once - the search already covers it whole."};

// Shorter than this, a direction points nowhere.
constexpr double kShortestDirection = 1e-7;

// The members of a range, a radius and a direction predicate.
struct RangeMembers {
  NumberField min{"min", "Inclusive lower bound."};
  NumberField max{"max", "Inclusive upper bound."};
};

// The limits on both numbers live in the schema only. read_radius_predicate takes what it finds
// without checking the range again.
struct RadiusMembers {
  NumberField value{
      "value",
      {{"type", "number"}, {"exclusiveMinimum", 0}, {"description", "The value to match, in millimetres."}},
      true};
  NumberField tolerance{"tolerance",
                        {{"type", "number"},
                         {"minimum", 0},
                         {"description",
                          "How close counts as equal, in millimetres. Absent: the kernel's own linear precision (1e-7 "
                          "mm), right for radii that are exact surface constants; a looser number matches "
                          "manufactured sizes."}},
                        false};
};

// The largest angle is a constructor argument because it differs by predicate: a signed comparison
// can be up to 180 degrees off, while a sign-free one never exceeds 90, since past that the
// reversed direction is nearer. Having no default constructor, the type is built directly instead
// of through argument_fields.
struct DirectionMembers {
  explicit DirectionMembers(double largest_angle)
      : within{"within",
               {{"type", "number"},
                {"minimum", 0},
                {"maximum", largest_angle},
                {"description",
                 "How far off parallel still matches, in DEGREES. Absent means 0: parallel to within the kernel's own "
                 "angular precision."}},
               false} {}

  PointField direction{"direction",
                       point3_schema_described(
                           "The direction to compare against, as {x, y, z}. Its length does not matter as long as it "
                           "has one."),
                       true};
  NumberField within;
};

// Built from the same members that read_range_predicate reads, so the advertised names and the
// parsed names cannot drift apart.
json range_predicate_schema(std::string description) {
  const RangeMembers& members = argument_fields<RangeMembers>();
  return object_schema(std::move(description), {members.min, members.max});
}

json radius_predicate_schema(std::string description) {
  const RadiusMembers& members = argument_fields<RadiusMembers>();
  return object_schema(std::move(description), {members.value, members.tolerance});
}

// The members are built anew for each call, because the limit on within is part of the schema and
// varies with largest_angle.
json direction_predicate_schema(std::string description, double largest_angle) {
  const DirectionMembers members(largest_angle);
  return object_schema(std::move(description), {members.direction, members.within});
}

// The kind as sent; none when the call carries no word of the list, as one that bypassed the
// schema may.
class KindField : public ChoiceField<SearchKind> {
public:
  using ChoiceField::ChoiceField;

  // Tries each kind's word against the sent text. An empty result covers an absent argument, a
  // value that is not a string and an unknown word alike; read_query then falls back to faces.
  std::optional<SearchKind> find(const json& args) const {
    const json* sent = given(args);
    if (!sent || !sent->is_string()) return std::nullopt;
    // This list has to name every kind offered by the kind field in FindArguments. One left out
    // would be accepted by the schema, read as no kind here, and searched as faces.
    for (const SearchKind kind : {SearchKind::face, SearchKind::edge, SearchKind::body}) {
      if (*sent == word(kind)) return kind;
    }
    return std::nullopt;
  }
};

// A new predicate touches several places: a field here, the list of sent predicates in read_query,
// the step there that copies it into the query, and the schema list in query_find_entities.
// Missing the second leaves it out of the check against the kind; missing the third means it is
// accepted and ignored.
struct FindArguments {
  KindField kind{"kind",
                               "What to search for. One kind per call - to find faces AND edges, send two calls.",
                               {{"face", SearchKind::face}, {"edge", SearchKind::edge}, {"body", SearchKind::body}},
                               std::nullopt,
                               true};
  // Absent and empty are different requests: read_scope leaves the scope unset for the first and
  // creates an empty set for the second.
  IdListField bodies{"bodies",
                     "The bodies to search; absent means every body in the document. Visibility is not consulted: "
                     "the read answers the model, not the picture.",
                     "Body entity ID, e.g. \"bd:1\"."};
  TextField surface{"surface",
                    "Faces only: what lies underneath. \"other\" is every surface that is neither a plane nor a "
                    "cylinder (sphere, cone, torus, blend); to single one of those out use surfaceKind.",
                    {.choices = {"plane", "cylinder", "other"}}};
  // A cone is the case that shows the two words side by side: its surface is "other" and its
  // surfaceKind is "cone". Sending surface "plane" with surfaceKind "cone" therefore matches
  // nothing.
  TextField surface_kind{
      "surfaceKind",
      "Faces only: the named surface, the word each face row carries. \"bspline\" is a freeform (spline) surface, "
      "most blends and lofts; \"other\" here is only a surface with no name. Sent beside surface, both must hold.",
      {.choices = {"plane", "cylinder", "cone", "sphere", "torus", "bspline", "revolution", "extrusion", "offset",
                   "other"}}};
  TextField curve{"curve", "Edges only: what the edge runs along.",
                  {.choices = {"line", "circle", "ellipse", "bspline", "other"}}};
  // This field and the range and direction ones hold nested objects. The field only locates the
  // object; the matching read function then takes it apart with the members struct its schema was
  // built from.
  SchemaField radius{"radius", radius_predicate_schema(
                                   "Faces and edges: a cylindrical face's radius or a circular edge's, in mm. An "
                                   "entity with no radius (a plane, a line) never matches.")};
  SchemaField area{"area", range_predicate_schema("Faces and bodies: area in mm2; on a body the solid's surface area "
                                                  "or a sheet's face area. A wire has none and never matches.")};
  SchemaField length{"length", range_predicate_schema("Edges and bodies: length in mm; on a body a wire's curve "
                                                      "length. Solids and sheets have none and never match.")};
  SchemaField volume{"volume",
                     range_predicate_schema("Bodies only: enclosed volume in mm3 - the select-by-size predicate for "
                                            "solid parts. Sheets and wires enclose nothing and never match.")};
  // The 180 here goes together with the signed flag passed for normal in read_query, as the 90 on
  // axis and direction goes with their unsigned one. Changing one side alone would make the
  // schema's limit disagree with the comparison.
  SchemaField normal{"normal", direction_predicate_schema(
                                   "Faces only: planar faces whose outward normal points along the direction. Signed: "
                                   "faces facing up and faces facing down are different questions. A curved face "
                                   "never matches.",
                                   180)};
  SchemaField axis{"axis", direction_predicate_schema(
                               "Faces and edges: cylindrical faces, circular or elliptical edges whose axis runs along "
                               "the direction. Sign-free (the direction and its reverse match the same things), so "
                               "all the holes about Z are this predicate on a cylinder's or a circle's axis.",
                               90)};
  SchemaField direction{"direction", direction_predicate_schema(
                                         "Edges only: line edges running along the direction. Sign-free, so all "
                                         "vertical edges is direction {x: 0, y: 0, z: 1} and nothing else. A curved "
                                         "edge never matches.",
                                         90)};
  TextField body_kind{"bodyKind",
                      "Bodies only: \"solid\" holds material, \"sheet\" is faces with no enclosed material (a "
                      "surface), \"wire\" is a curve with no faces at all (a helix, a composite curve).",
                      {.choices = {"solid", "sheet", "wire"}}};
};

// An empty result means "carry on", both when the predicate was not sent and when it was read
// without trouble. The two differ in range.active, which is set only when the field was found.
std::optional<Outcome> read_range_predicate(const json& args, const SchemaField& field, RangePredicate& range) {
  const json* sent = field.find(args);
  if (!sent) return std::nullopt;
  const std::string& key = field.name();
  const RangeMembers& members = argument_fields<RangeMembers>();
  range.active = true;
  range.min = members.min.find(*sent);
  range.max = members.max.find(*sent);
  // Presence is what counts, not the number, so a min of 0 alone is a real bound and passes.
  if (!range.min && !range.max) return Outcome::failure(range_unbounded, {{"key", key}});
  // Equal bounds are allowed: min 5 and max 5 asks for exactly 5, while min 6 and max 5 is
  // refused. A missing bound leaves that side open and skips this comparison.
  if (range.min && range.max && *range.min > *range.max) return Outcome::failure(range_inverted, {{"key", key}});
  return std::nullopt;
}

// Unlike the range and direction readers this one has no refusal to return, so its caller has
// nothing to check.
void read_radius_predicate(const json& args, const SchemaField& field, RadiusPredicate& radius) {
  const json* sent = field.find(args);
  if (!sent) return;
  const RadiusMembers& members = argument_fields<RadiusMembers>();
  radius.active = true;
  // The schema requires value, so the fallback of 0 is reached only by a call that did not go
  // through it.
  radius.value = members.value.find(*sent).value_or(0.0);
  radius.tolerance = members.tolerance.find(*sent).value_or(tolerance::kLinear);
}

// Turns a direction and an angle into a unit vector and a least cosine, so the search can compare
// by cosine instead of by angle. The result follows the same convention as read_range_predicate:
// empty means carry on.
std::optional<Outcome> read_direction_predicate(const json& args, const SchemaField& field, bool is_signed,
                                                DirectionPredicate& direction) {
  const json* sent = field.find(args);
  if (!sent) return std::nullopt;
  const std::string& key = field.name();
  // The angle's bound is the schema's alone: the members read the same whatever it is.
  static const DirectionMembers members(180);
  // The members read from the nested object, not from the whole argument list, so "direction" here
  // is the key inside the predicate, even when the predicate itself is also called direction.
  const Vec3 d = members.direction.read(*sent);
  const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // The negated comparison catches NaN, and the finite test catches a length that overflowed: {0,
  // 0, 1e200} squares to infinity and is refused, since dividing by it would leave a zero vector.
  if (!(length >= kShortestDirection) || !std::isfinite(length)) {
    return Outcome::failure(direction_zero, {{"key", key}, {"example", "{\"x\": 0, \"y\": 0, \"z\": 1}"}});
  }
  direction.active = true;
  // The length is at least 1e-7 by now, so the division is defined. {3, 0, 4} has length 5 and
  // becomes {0.6, 0, 0.8}.
  direction.direction = {d.x / length, d.y / length, d.z / length};
  // Degrees become radians, then a cosine. An absent within gives a least cosine of 1, 60 degrees
  // gives 0.5 and 90 gives practically 0: the wider the angle, the lower the bar.
  direction.min_cosine = std::cos(members.within.find(*sent).value_or(0.0) * std::numbers::pi / 180.0);
  direction.is_signed = is_signed;
  return std::nullopt;
}

// Fills the query from the arguments, stopping at the first refusal. The kind is settled first,
// because whether a predicate may be sent at all depends on it. The bodies are left to read_scope,
// which needs the document.
std::optional<Outcome> read_query(const json& args, analysis::EntityQuery& query) {
  const FindArguments& fields = argument_fields<FindArguments>();
  // A call that bypassed the schema without a kind searches faces, as it always has.
  const std::optional<SearchKind> kind = fields.kind.find(args);
  query.kind = kind.value_or(SearchKind::face);
  std::vector<std::string> sent;
  // The element type is spelled out because the addresses are of different field types and share
  // only their base, so it could not be deduced. kind and bodies are left out, as they say what
  // and where to search and are not predicates.
  for (const ArgumentField* predicate : std::initializer_list<const ArgumentField*>{
           &fields.surface, &fields.surface_kind, &fields.curve, &fields.radius, &fields.area, &fields.length,
           &fields.volume, &fields.normal, &fields.axis, &fields.direction, &fields.body_kind}) {
    if (predicate->present(args)) sent.push_back(predicate->name());
  }
  // Checked before any predicate's content is read, so a misplaced one is reported as such even
  // when it is also malformed. An empty volume object in a face search is told that volume is for
  // bodies, not that its range lacks bounds.
  if (const analysis::PredicateScope* scope = analysis::first_out_of_scope(sent, query.kind)) {
    return Outcome::failure(wrong_kind, {{"key", scope->key},
                                         {"kind", kind ? fields.kind.word(*kind) : ""},
                                         {"appliesTo", scope->applies_to}});
  }
  // Each pair ties a field to the member of the query it fills; the pointers let the loop write
  // straight into query. With several bad ranges, area is reported before length and length before
  // volume.
  for (const auto& [field, range] : {std::pair{&fields.area, &query.area}, std::pair{&fields.length, &query.length},
                                     std::pair{&fields.volume, &query.volume}}) {
    if (std::optional<Outcome> refusal = read_range_predicate(args, *field, *range)) return refusal;
  }
  read_radius_predicate(args, fields.radius, query.radius);
  // Only normal is read as signed, so up and down stay apart. The two calls below pass false, and
  // a direction and its reverse then count as the same line.
  if (std::optional<Outcome> refusal = read_direction_predicate(args, fields.normal, true, query.normal)) return refusal;
  if (std::optional<Outcome> refusal = read_direction_predicate(args, fields.axis, false, query.axis)) return refusal;
  if (std::optional<Outcome> refusal = read_direction_predicate(args, fields.direction, false, query.direction)) {
    return refusal;
  }
  // These four are copied as sent and have no active flag, unlike the numeric predicates. The
  // lists of allowed words are declared on the fields and are not checked again here.
  query.surface = fields.surface.find(args).value_or("");
  query.surface_kind = fields.surface_kind.find(args).value_or("");
  query.curve = fields.curve.find(args).value_or("");
  query.body_kind = fields.body_kind.find(args).value_or("");
  return std::nullopt;
}

// Resolves the named bodies to numbers, refusing the whole call at the first one that is missing
// or repeated, so a search never runs over part of the requested scope.
std::optional<Outcome> read_scope(const doc::Document& document, const json& args, analysis::EntityQuery& query) {
  const FindArguments& fields = argument_fields<FindArguments>();
  if (!fields.bodies.present(args)) return std::nullopt;
  // The set is created before the loop so that an empty list gives a scope with nothing in it.
  // Creating it on the first body instead would turn an empty list into a search of the whole
  // document.
  query.bodies.emplace();
  for (const json& item : fields.bodies.list(args)) {
    // An item that is not a string is written out as JSON text so the refusal can quote it: the
    // number 7 is reported as "7". It is never looked up, and so always ends as a missing body.
    const std::string id = item.is_string() ? item.get<std::string>() : item.dump();
    const doc::Body* body = item.is_string() ? document.find(doc::parse_number<doc::BodyNumber>(id)) : nullptr;
    if (!body) return refuse_missing_body(id, {id});
    // Repeats are detected by the number of the body found, not by the text sent, so two spellings
    // that resolve to one body would also count as a repeat.
    if (!query.bodies->insert(body->number).second) return Outcome::failure(body_named_twice, {{"id", id}}, {id});
  }
  return std::nullopt;
}

// Keeps the key with a null where a body lacks the quantity, whereas the face and edge rows below
// leave the key out.
json optional_number(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// Each row carries the facts its kind of search read; a radius or a direction only where there is one.
struct MatchJson {
  // std::visit in find picks the overload by the type of match, and the code compiles only if
  // every type the variant can hold is accepted here. A new kind of match needs its own overload.
  json operator()(const analysis::FaceMatch& face) const {
    json row{{"id", face.id}, {"surface", face.surface}, {"surfaceKind", face.surface_kind}, {"area", face.area}};
    if (face.radius) row["radius"] = *face.radius;
    return row;
  }
  json operator()(const analysis::EdgeMatch& edge) const {
    json row{{"id", edge.id}, {"curve", edge.curve}, {"length", edge.length}};
    if (edge.radius) row["radius"] = *edge.radius;
    // Independent of the radius test above: each optional fact is added on its own, so a row may
    // carry either, both or neither.
    if (edge.direction) row["direction"] = doc::vec3_json(*edge.direction);
    return row;
  }
  json operator()(const analysis::BodyMatch& body) const {
    // A body row has the same five keys whatever the body is. For a sheet, volume is null and area
    // is filled; for a wire, length is the one that is filled.
    return {{"id", body.id},
            {"bodyKind", body.body_kind},
            {"volume", optional_number(body.volume)},
            {"area", optional_number(body.area)},
            {"length", optional_number(body.length)}};
  }
};

// Arguments are read and checked in full before the search starts, so a refused call costs no
// geometry work. The query is local to the call, and a half-filled one is simply dropped on
// refusal.
Outcome find(Context& context) {
  // Anything but an object is treated as an empty one, so the field lookups have an object to work
  // on. Such a call has no kind, no predicates and no bodies, and so asks for every face in the
  // document.
  const json args = context.args.is_object() ? context.args : json::object();
  const doc::Document& document = *context.document_slot().document;
  analysis::EntityQuery query;
  if (std::optional<Outcome> refusal = read_query(args, query)) return std::move(*refusal);
  if (std::optional<Outcome> refusal = read_scope(document, args, query)) return std::move(*refusal);
  kernel::KernelError error;
  analysis::EntitySearch search = analysis::find_entities(document, query, error);
  // The search reports trouble through error, not through its return value, so this test must come
  // before search is used. Otherwise a failed search could pass for one that found nothing.
  if (error.reports_failure()) return refuse_kernel_error(error);
  json matches = json::array();
  for (const analysis::EntityMatch& match : search.matches) matches.push_back(std::visit(MatchJson{}, match));
  // A search without matches is a success with an empty array; the searched count beside it shows
  // how much was looked at.
  return Outcome::success({{"searched", search.searched}, {"matches", std::move(matches)}});
}

}  // namespace query_find_entities_detail

// The schema list below names thirteen fields, the whole of FindArguments. A field added there but
// not here would still be read by the handler, yet callers would not see it in the schema.
CommandDef query_find_entities() {
  using namespace query_find_entities_detail;
  const FindArguments& f = argument_fields<FindArguments>();
  return {
      .name = "query.find_entities",
      .summary =
          "Find faces, edges or bodies by geometric predicate: turns requests such as all vertical edges of a body or "
          "every 3 mm fillet into ids that go straight to select.set, feature.fillet or feature.draft, with no "
          "picking and no guessing of ids. kind says what to look for (one kind per call), bodies where (absent: the "
          "whole document), and any mix of predicates what must be true. Every predicate sent must hold at once, and "
          "a predicate about a fact an entity lacks excludes it (a plane has no radius, a sheet encloses no volume); "
          "to OR two searches, send two calls and combine the answers. Each match carries the facts the search read "
          "(a face's surface, surfaceKind, area and radius; an edge's curve, length, radius and direction; a body's "
          "kind, volume, area and length), so a list can be shown with no second call, and searched tells an empty "
          "answer over a big model from one over an empty scope. Directions compare within `within` degrees, by "
          "default exactly parallel at the kernel's own precision, and radius within tolerance, by default the "
          "kernel's linear precision. For a search for things similar to an exemplar, read the exemplar's facts "
          "with query.measure and send them as predicates. A round face's seam (where a cylinder, cone or sphere "
          "meets itself) is not one of the body's edges here, because it bounds no second face and nothing can "
          "round, chamfer or draft it, so it is neither matched nor counted in searched (query.edges still lists "
          "it); nor is the edge of no length where a sphere or a cone closes to a point. Nothing is changed, recorded or selected; the ids go to select.set to be selected.",
      .schema = object_schema({f.kind, f.bodies, f.surface, f.surface_kind, f.curve, f.radius, f.area, f.length,
                               f.volume, f.normal, f.axis, f.direction, f.body_kind}),
      .readOnly = true,
      .handler = find,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
