// feature.move: bodies, or whole placements with everything that travels with them, slid, turned
// or resized where they stand. Every name is resolved and every exact body transformed before the
// document is touched, so a move applies in full or not at all.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/move_motion.hpp"
#include "document/assembly_records.hpp"
#include "document/body_steps.hpp"
#include "document/naming_builders.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kernel/motion.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace feature_move_detail {

// Applies one slide, turn or uniform resize to a set of bodies and stores the result as a single
// step. The named bodies, or those carried by the named placements, are first gathered into a
// WorkList of snapshots. The motion is then read, the modelling volume checked, and each exact
// body sent through the kernel, while mesh bodies have their triangles carried directly. The
// snapshots and the kernel's results are parallel lists matched by index, so neither may be
// reordered or filtered alone. No body in the document changes until the one replace_bodies call,
// so a refusal before it leaves them all where they were.
constexpr MessageTemplate both_lists{"feature_move.both_bodies_occurrences_given",
                                     "Both `bodies` and `occurrences` were given, and a move takes one list."};
constexpr MessageTemplate no_list{"feature_move.move_needs_something_move", "A move needs something to move."};
// Serves both refusals, two lists given and none given, because the way out is the same: give
// exactly one.
constexpr MessageTemplate one_list_hint{
    "feature_move.both_bodies_occurrences_given.hint",
    "Give `bodies` to shift solids where they stand, or `occurrences` to shift component placements as units -- "
    "each one carries every body under it, nested sub-assemblies included. Not both."};
constexpr MessageTemplate body_grounded{"move.body_in_grounded_placement",
                                        "Body {body} is in {placement}, which is grounded."};
// Shared by the body hint and the placement hint, which differ only in their keys.
// unground_example fills {example}.
constexpr const char* grounded_hint_text =
    "A grounded placement is fixed in space on purpose. Free it with assembly.set_grounded {example}, move it, and "
    "ground it again - or move the other parts around it instead.";
constexpr MessageTemplate body_grounded_hint{"move.body_in_grounded_placement.hint", grounded_hint_text};
constexpr Refusal body_twice{ErrorCode::invalid_argument, "feature_move.body_named_twice_bodies",
                             "Body {text} is named twice in `bodies`.",
                             "Name each body at most once -- moving one twice would apply the transform twice."};
constexpr MessageTemplate move_not_a_placement_hint{
    "assembly_edit.component_placement_id.hint_feature_move",
    "A placement is \"oc:<n>\", e.g. \"oc:1\". query.tree lists every one of them in the Placements folder. A "
    "\"cp:\" is the component itself, which is a definition rather than a thing in space -- move one of its "
    "placements."};
// The `how` words come from grounded_how. Its fourth word, "inside", has no branch of its own and
// lands in `other`, so a new word there would read as "is inside" until it gets a branch.
constexpr MessageTemplate placement_grounded{
    "move.placement_grounded",
    "Placement {placement} {how, select, itself {is grounded.} joint {carries {holder} through a joint, and {holder} "
    "is grounded.} weld {is welded to {holder}, which is grounded.} other {is inside {holder}, which is grounded.}}"};
constexpr MessageTemplate placement_grounded_hint{"move.placement_grounded.hint", grounded_hint_text};
constexpr MessageTemplate placement_twice_hint{
    "assembly_edit.placement_named_twice_occurrences.hint_feature_move",
    "Name each placement at most once -- moving one twice would apply the transform twice."};
constexpr Refusal placement_empty{ErrorCode::result_invalid, "feature_move.holds_geometry_nothing_move",
                                  "{text} holds no geometry, so there is nothing to move.",
                                  "Move a placement that has bodies in it -- query.tree shows what each one holds."};
// The words for {kind} come from refuse_outside_volume. "scale" and "rotate" have their own
// branches, and "translate" falls to `other` and reads "move".
constexpr Refusal move_outside{
    ErrorCode::invalid_argument, "feature_move.outside_modelling_volume",
    "That {kind, select, scale {resize} rotate {turn} other {move}} would carry {id} outside the modelling volume.",
    "Keep every body within {maximum} mm of the document's origin on every axis; beyond that the kernel can no "
    "longer tell two points a tolerance apart."};
constexpr Refusal move_record_refused{
    ErrorCode::kernel_op_failed, "feature_move.document_refused_record_move",
    "The document refused to record that move.",
    "Call query.tree and try again -- a body this feature was about is no longer in the document."};

// The most names one request may carry in either list.
constexpr std::size_t kMostMoved = 1000;

// The limits count names, not bodies: one placement in the list may bring in many more bodies than
// the list has entries.
json moved_id_list_schema(const char* item, const char* description) {
  return {{"type", "array"},
          {"items", {{"type", "string"}, {"description", item}}},
          {"minItems", 1},
          {"maxItems", kMostMoved},
          {"description", description}};
}

// "not a body id" and "not a placement id" name the text as an entity only when it is an id at all.
struct MovedBody : NamedBodies<> {
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(not_body_refusal, {{"text", text}}, id_entities(text, is_an_id));
  }
};

struct MovedPlacement : OfKind<doc::EntityKind::occurrence> {
  static const doc::Occurrence* find(const doc::Document& document, std::string_view id) {
    return document.find(doc::parse_number<doc::PlacementNumber>(id));
  }
  // Uses its own hint rather than a general one, because the likely mix-up is sending a
  // component's "cp:" id where a placement's "oc:" id belongs.
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, assembly::not_placement_id,
                                                     move_not_a_placement_hint, {{"text", text}},
                                                     id_entities(text, is_an_id)));
  }
  static Outcome unknown(std::string_view id) { return refuse_unknown_placement(std::string(id)); }
};

// Of the motion fields only `type` is required by the schema. Which of the others are needed
// depends on its value, so that is settled when the motion is read.
struct MoveArguments {
  using Bodies = IdsField<SchemaField, MovedBody>;
  using Placements = IdsField<SchemaField, MovedPlacement>;
  Bodies bodies{"bodies",
                moved_id_list_schema("Body entity ID, e.g. \"bd:1\".",
                                     "The bodies to move, e.g. [\"bd:1\"]. Either every one moves or none does. Name "
                                     "each body at most once. Naming several moves them together under one transform, "
                                     "which is what keeps their positions relative to each other. Give this or "
                                     "`occurrences`, never both.")};
  Placements occurrences{
      "occurrences",
      moved_id_list_schema(
          "Component placement entity ID, e.g. \"oc:1\".",
          "The component placements to move, e.g. [\"oc:1\"]. Each moves whole, as a UNIT: every body inside it and "
          "under every placement nested in it travels with it. Every placement JOINTED below it "
          "(assembly.create_joint, however far down) and every placement welded to it travels too, so its joints "
          "still hold afterwards; a joint's CHILD named on its own moves alone and leaves its parent where it is. "
          "Nothing is created and nothing is re-parented. Naming a placement AND something nested inside it is "
          "allowed and moves each body once. A grounded placement is refused, and so is one with a grounded "
          "placement above it or jointed below it. A \"cp:\" component id is refused: move one of its placements. "
          "Give this or `bodies`, never both.")};
  TextField type{"type",
                 "Which motion to apply. translate: every body slides by `delta`. rotate: every body turns `angle` "
                 "degrees about `axis`. scale: every body resizes uniformly by `factor` about `center` \u2014 "
                 "`bodies` only, never `occurrences`.",
                 {.choices = {"translate", "rotate", "scale"}, .required = true}};
  SchemaField delta{"delta",
                   point3_schema_described(
                       "For type translate: how far to slide, in millimetres. This is a displacement rather than a "
                       "destination, so {x:10, y:0, z:0} moves everything 10 mm along +X wherever it started. Must "
                       "not be zero, because that would move nothing.")};
  AxisField axis{"axis",
                 {.description = "For type rotate: the axis the bodies turn about.",
                  .direction = "Which way the axis points. Its length does not matter; its SIGN does, because "
                               "reversing it turns the bodies the other way.",
                  .origin = "A point the axis passes through. Left out, the document origin -- so the plain Z axis is "
                            "direction {x:0,y:0,z:1} and nothing else."}};
  NumberField angle{"angle",
                    "For type rotate: how far to turn, in degrees, signed. Positive turns counter-clockwise seen from "
                    "the far end of the axis. Must not be zero or a whole number of turns, because neither would move "
                    "anything.",
                    {.minimum = -360.0, .maximum = 360.0}};
  NumberField factor{"factor",
                     "For type scale: the ratio to resize by, so 2 doubles every length and 0.5 halves it. Must be "
                     "greater than zero and not exactly 1 \u2014 a negative uniform scale is a half turn (or a mirror) "
                     "composed with a positive one, and a ratio of 1 would leave every body exactly as it is. Volume "
                     "changes by the cube of this number."};
  // For example, with the center at x = 10 and a factor of 2, a point at x = 15 goes to 10 + 2 * 5
  // = 20, while the center itself stays at 10.
  SchemaField center{"center",
                    point3_schema_described(
                        "For type scale: the one point the resize leaves alone, in millimetres. Everything else moves "
                        "toward it (factor below 1) or away from it (factor above 1), so a body scaled about its own "
                        "middle grows in place and one scaled about the origin also slides.")};
  SchemaField group{"group", group_schema()};
};

// One body to move, read out of the document before anything changes.
struct BodySnapshot {
  // The text as sent when the body was named directly, or the body's own id when it came in
  // through a placement. Refusals and the reply use it, while `number` is what the document is
  // addressed by.
  std::string id;
  std::uint64_t number = 0;
  doc::ShapeHandle solid;  // empty for a body that is not exact
  // The numbers the faces, edges and vertices already have. For an exact body they go into the
  // naming steps with the kernel's history, which is how the moved parts are tied to their
  // existing ids.
  RunList<std::uint64_t> face_numbers;
  RunList<std::uint64_t> edge_numbers;
  RunList<std::uint64_t> vertex_numbers;
  // The document's own triangles: they are moved into a copy before the document changes.
  const mesh::Triangles* mesh = nullptr;
  mesh::SelfIntersection mesh_self_intersection = mesh::SelfIntersection::unknown;
};

// The bodies in the order they were found, each once; a placement may hold thousands.
struct WorkList {
  // This order carries through to the kernel calls, the replacements and the reply's bodyIds.
  std::vector<BodySnapshot> bodies;
  // Holds the id of each entry in `bodies`, so a repeat is found without scanning the list. Add
  // entries through add_body_snapshot to keep the two in step.
  std::set<std::string, std::less<>> ids;
};

// The snapshot of the body unless one with the same id text is already listed: false then.
bool add_body_snapshot(WorkList& work, const std::string& id, const doc::Body& body) {
  // The id is claimed before anything is added, so a repeat leaves the list as it was. The callers
  // read false differently: collect_bodies refuses the repeat, while collect_placements ignores it
  // because a placement and one nested in it share bodies.
  if (!work.ids.insert(id).second) return false;
  BodySnapshot& snapshot = work.bodies.emplace_back();
  snapshot.id = id;
  snapshot.number = body.number;
  // A body that is neither exact nor a mesh ends up with both `solid` and `mesh` empty, and the
  // steps below allow for that.
  if (body.find_brep_solid()) snapshot.solid = body.shape;
  snapshot.face_numbers = body.face_numbers;
  snapshot.edge_numbers = body.edge_numbers;
  snapshot.vertex_numbers = body.vertex_numbers;
  if (body.representation == "mesh") {
    snapshot.mesh = &body.mesh;
    snapshot.mesh_self_intersection = body.mesh_self_intersection;
  }
  return true;
}

Outcome refuse(ErrorCode code, const MessageTemplate& message, const MessageTemplate& hint, json args,
               std::vector<std::string> entities) {
  return Outcome::failure(make_error_with_entities(code, message, hint, std::move(args), std::move(entities)));
}

// An entry that is not a string is turned into its JSON text, so 7 becomes "7" and can still be
// quoted in a refusal.
std::string text_of(const json& entry) { return entry.is_string() ? entry.get<std::string>() : entry.dump(); }

// For oc:1 this gives {"occurrences": ["oc:1"], "grounded": false}, ready to send to
// assembly.set_grounded.
std::string unground_example(const std::string& holder) {
  return "{\"occurrences\": [\"" + holder + "\"], \"grounded\": false}";
}

// Stops at the first entry that cannot be moved and returns its refusal. An empty result means the
// whole list was collected.
std::optional<Outcome> collect_bodies(const doc::Document& document, const json& names,
                                      WorkList& work) {
  for (const json& entry : names) {
    const std::string text = text_of(entry);
    const Found<doc::Body> found = argument_fields<MoveArguments>().bodies.resolve_entry(document, text);
    if (found.refusal) return *found.refusal;
    const doc::Body* body = found.record;
    if (const doc::Occurrence* holder = document.grounded_ancestor(body->occurrence)) {
      return refuse(ErrorCode::invalid_argument, body_grounded, body_grounded_hint,
                    {{"body", text}, {"placement", doc::id_text(*holder)}, {"example", unground_example(doc::id_text(*holder))}},
                    {text, doc::id_text(*holder)});
    }
    // For ["bd:1", "bd:1"] the first entry is added and the second comes back false. Letting it
    // through would put two replacements for one body into the same step.
    if (!add_body_snapshot(work, text, *body)) {
      return Outcome::failure(body_twice, {{"text", text}}, {text});
    }
  }
  return std::nullopt;
}

// Why a placement that travels with the named one is held in space.
std::string grounded_how(const doc::Document& document, std::uint64_t named, std::uint64_t carried,
                         const doc::Occurrence& holder) {
  // The order of these tests matters. A holder that is the named placement counts as "itself"
  // whichever carried member led to it. If the member is the named placement but the holder is
  // another, the holder lies above it. Only then is the member something that travels along, by a
  // weld if it is in the named placement's rigid group and by a joint otherwise.
  if (holder.number == named) return "itself";
  if (carried == named) return "inside";
  const std::vector<std::uint64_t> welded = document.rigid_group_of(named);
  return std::find(welded.begin(), welded.end(), carried) != welded.end() ? "weld" : "joint";
}

std::optional<Outcome> collect_placements(const doc::Document& document, const json& names,
                                          WorkList& work) {
  std::set<std::uint64_t> named;
  for (const json& entry : names) {
    const std::string text = text_of(entry);
    const Found<doc::Occurrence> resolved = argument_fields<MoveArguments>().occurrences.resolve_entry(document, text);
    if (resolved.refusal) return *resolved.refusal;
    const doc::Occurrence* placement = resolved.record;
    // Everything that travels with the named placement, not just the placement itself. Both the
    // grounding check and the gathering of bodies run over this list.
    const std::vector<std::uint64_t> carried = document.carried_occurrences(placement->number);
    for (std::uint64_t member : carried) {
      // Each carried member is tested, because one grounded placement at the far end of a joint or
      // weld holds the whole set in place. The first one found ends the request.
      const doc::Occurrence* holder = document.grounded_ancestor(member);
      if (!holder) continue;
      const std::string how = grounded_how(document, placement->number, member, *holder);
      std::vector<std::string> entities{text};
      // When the placement is itself the grounded one, its id is already in the list and would
      // appear twice.
      if (how != "itself") entities.push_back(doc::id_text(*holder));
      return refuse(ErrorCode::invalid_argument, placement_grounded, placement_grounded_hint,
                    {{"placement", text}, {"how", how}, {"holder", doc::id_text(*holder)}, {"example", unground_example(doc::id_text(*holder))}},
                    std::move(entities));
    }
    // Compares the named placements, not what they carry, so naming oc:1 along with a placement
    // nested inside it is accepted and only the same placement twice is refused.
    if (!named.insert(placement->number).second) {
      return refuse(ErrorCode::invalid_argument, assembly::placement_named_twice, placement_twice_hint,
                    {{"text", text}}, {text});
    }
    std::vector<std::uint64_t> bodies;
    // Keeps each body once per placement, since the subtree of one carried member may include
    // another carried member.
    std::set<std::uint64_t> found;
    for (std::uint64_t member : carried) {
      for (std::uint64_t body : document.occurrence_subtree_bodies(member)) {
        if (found.insert(body).second) bodies.push_back(body);
      }
    }
    // Judged on this placement's own bodies, not on how many were newly listed. A placement whose
    // bodies already came in through an earlier name is therefore not mistaken for an empty one.
    if (bodies.empty()) {
      return Outcome::failure(placement_empty, {{"text", text}}, {text});
    }
    for (std::uint64_t number : bodies) {
      // The returned false is ignored on purpose: a body reached through two named placements is
      // moved once.
      if (const doc::Body* body = document.find(doc::BodyNumber{number})) add_body_snapshot(work, body->id, *body);
    }
  }
  return std::nullopt;
}

// The kernel's answer for one body: a mesh body needs none and keeps an empty one.
struct MovedSolid {
  kernel::Solid solid;
  kernel::MotionHistory history;
};

kernel::Solid move_exact(const BodySnapshot& body, const MoveMotion& motion, kernel::KernelError& error,
                         kernel::MotionHistory& history) {
  // Stands in for a body without an exact solid, so the kernel is still asked and its answer goes
  // through the same error test as the others.
  static const kernel::Solid no_geometry;
  const kernel::Solid& solid = body.solid ? *body.solid : no_geometry;
  // There is no default case, so a new MoveKind would fall through to the translation below unless
  // it gets a case of its own.
  switch (motion.kind) {
    case MoveKind::rotate:
      return kernel::rotate_body(solid, motion.axis_origin, motion.axis_direction, motion.angle, error, history);
    case MoveKind::scale: return kernel::scale_body(solid, motion.centre, motion.factor, error, history);
    case MoveKind::translate: break;
  }
  return kernel::translate_body_with_history(solid, motion.displacement, error, history);
}

// One turned body gives "Rotate 1 body", three resized bodies give "Scale 3 bodies", and two slid
// placements give "Move 2 placements".
std::string move_label(MoveKind kind, std::size_t count, bool placements) {
  const char* verb = kind == MoveKind::rotate ? "Rotate " : kind == MoveKind::scale ? "Scale " : "Move ";
  const char* noun = placements ? (count == 1 ? " placement" : " placements") : (count == 1 ? " body" : " bodies");
  return verb + std::to_string(count) + noun;
}

doc::BodyReplacement replacement_of(const BodySnapshot& body, MovedSolid& moved, const MoveMotion& motion,
                                    std::uint64_t feature) {
  doc::BodyReplacement replacement;
  replacement.body_number = body.number;
  replacement.motion = motion.motion;
  // A mesh body has no kernel result, so its triangles are carried here into a new copy and the
  // naming steps are skipped.
  if (body.mesh) {
    replacement.mesh = mesh::transform_triangles(*body.mesh, motion.motion);
    // A move, a turn or a resize about a point makes no triangles cross that did not, nor parts any.
    replacement.mesh_self_intersection = body.mesh_self_intersection;
    return replacement;
  }
  // The history, the naming steps and the face labels must all be taken before the last
  // assignment, which moves the solid out of `moved` and leaves nothing there to read.
  const naming::MoveSources sources{moved.history.faces, moved.history.edges, moved.history.vertices};
  replacement.face_step = naming::deferred_transform_faces(feature, moved.solid, sources, body.face_numbers);
  replacement.edge_step = naming::deferred_transform_edges(feature, moved.solid, sources, body.edge_numbers);
  replacement.vertex_step = naming::deferred_transform_vertices(feature, moved.solid, sources, body.vertex_numbers);
  replacement.face_names = moved.solid.face_labels;
  replacement.shape = std::make_shared<const kernel::Solid>(std::move(moved.solid));
  return replacement;
}

// The box of the mesh's vertices, carried by the motion first when one is given.
Box mesh_bounds(const mesh::Triangles& mesh, const RigidMotion& motion = {}) {
  std::vector<Vec3> corners;
  corners.reserve(mesh.positions.size() / 3);
  // Positions are a flat run of x, y, z, so nine values give vertices at i = 0, 3 and 6. Writing
  // the test as i + 2 < size keeps an empty mesh from wrapping the unsigned size below zero and
  // skips an incomplete last triple.
  for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
    corners.push_back(RigidMotion::apply(motion, {mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]}));
  }
  return points_bounds(corners);
}

// Measures the body as the document holds it when called. move_bodies calls it after the
// replacement, so the reply describes the moved shape.
kernel::Box moved_bounds(const doc::Body& body) {
  if (body.representation != "mesh") return kernel::bounding_box_or_zero(body.brep_solid().shape);
  return mesh_bounds(body.mesh);
}

Outcome refuse_outside_volume(const std::string& body_id, MoveKind kind) {
  const char* word = kind == MoveKind::rotate ? "rotate" : kind == MoveKind::scale ? "scale" : "translate";
  return Outcome::failure(move_outside, {{"id", body_id}, {"kind", word}, {"maximum", modelling_limit_text()}},
                          {body_id});
}

// A slide or a resize carries a box onto a box, so the moved corners bound the moved body exactly,
// and a body that would leave the modelling volume is refused before the kernel is asked.
std::optional<Outcome> refuse_carried_outside(const std::vector<BodySnapshot>& work, const MoveMotion& motion) {
  // Turns are left to refuse_turned_outside, which needs the kernel's results.
  if (motion.kind == MoveKind::rotate) return std::nullopt;
  for (const BodySnapshot& body : work) {
    const Box now = body.mesh ? mesh_bounds(*body.mesh)
                    : body.solid ? kernel::bounding_box_or_zero(body.solid->shape)
                                 : Box{};
    // Two opposite corners are enough because the box stays aligned with the axes: x from 0 to 10
    // slid by 5 becomes 5 to 15. points_bounds sorts the carried corners, so it does not matter
    // which of them ends up lower.
    if (!within_modelling_volume(points_bounds({RigidMotion::apply(motion.motion, now.min),
                                                RigidMotion::apply(motion.motion, now.max)}))) {
      return refuse_outside_volume(body.id, motion.kind);
    }
  }
  return std::nullopt;
}

// A turn does not keep a box a box: the turned bodies themselves are measured.
std::optional<Outcome> refuse_turned_outside(const std::vector<BodySnapshot>& work, const std::vector<MovedSolid>& moved,
                                             const MoveMotion& motion) {
  // Carrying two corners would not do for a turn. A 10 by 10 square with a corner at the origin,
  // turned 45 degrees about it, sends (0, 0) and (10, 10) to (0, 0) and (0, 14.1), a box of no
  // width, while the square really spans about -7.1 to 7.1 in x.
  if (motion.kind != MoveKind::rotate) return std::nullopt;
  for (std::size_t i = 0; i < work.size(); ++i) {
    // A mesh is measured by turning its vertices here, since its entry in `moved` is empty. An
    // exact body is measured on the solid the kernel returned.
    const Box box = work[i].mesh ? mesh_bounds(*work[i].mesh, motion.motion)
                                 : kernel::bounding_box_or_zero(moved[i].solid.shape);
    if (!within_modelling_volume(box)) return refuse_outside_volume(work[i].id, motion.kind);
  }
  return std::nullopt;
}

Outcome move_bodies(Context& context) {
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  const MoveArguments& fields = argument_fields<MoveArguments>();
  const json& args = context.args;
  const bool bodies_given = fields.bodies.present(args);
  const bool placements_given = fields.occurrences.present(args);
  // Both lists are optional in the schema, so the rule that exactly one is given is kept here.
  // Past the next test one list is known to be present, which the dereference of find() depends
  // on.
  if (bodies_given && placements_given) {
    return refuse(ErrorCode::invalid_argument, both_lists, one_list_hint, json::object(), {});
  }
  if (!bodies_given && !placements_given)
    return refuse(ErrorCode::invalid_argument, no_list, one_list_hint, json::object(), {});
  const json& names = *(bodies_given ? fields.bodies.find(args) : fields.occurrences.find(args));
  const json listed = names.is_array() ? names : json::array();

  WorkList listed_bodies;
  // Names are settled before the motion is read, so a request with both a bad name and a bad
  // motion is answered about the name.
  std::optional<Outcome> refusal =
      bodies_given ? collect_bodies(document, listed, listed_bodies) : collect_placements(document, listed, listed_bodies);
  if (refusal) return std::move(*refusal);

  const MotionFields motion_fields{fields.type, fields.delta, fields.axis, fields.angle, fields.factor, fields.center};
  // Told whether placements were named, because a scale is accepted for bodies only.
  MoveMotion motion = read_move_motion(args, motion_fields, placements_given);
  if (motion.refusal) return std::move(*motion.refusal);

  const std::vector<BodySnapshot>& work = listed_bodies.bodies;
  if (std::optional<Outcome> outside = refuse_carried_outside(work, motion)) return std::move(*outside);
  // Sized for every body, mesh ones included, so that index i means the same body in both lists.
  // The entries of mesh bodies stay empty.
  std::vector<MovedSolid> moved(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (work[i].mesh) continue;
    kernel::KernelError error;
    moved[i].solid = move_exact(work[i], motion, error, moved[i].history);
    // The first failure ends the request, and the solids already made for earlier bodies are
    // dropped with the local list.
    if (error.reports_failure()) return refuse_kernel_error(error);
  }
  if (std::optional<Outcome> outside = refuse_turned_outside(work, moved, motion)) return std::move(*outside);

  // Fetched before the replacements are built because each exact body's naming steps use it. The
  // step below must carry the same number, or the names would point at a different feature.
  const std::uint64_t feature = document.next_entity_number();
  std::vector<doc::BodyReplacement> replacements;
  replacements.reserve(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) replacements.push_back(replacement_of(work[i], moved[i], motion, feature));

  // Counts what the caller named: bodies for a body move, but placements rather than the bodies
  // they carry for the other. One placement holding forty bodies is labelled "Move 1 placement".
  doc::EditStep step = context.step<doc::EditStep>(
      move_label(motion.kind, bodies_given ? work.size() : listed.size(), placements_given));
  step.feature_number = feature;
  step.args = doc::recorded(args);
  // All the bodies go over in one call and one step. The snapshots' mesh pointers refer to
  // triangles in the document, so they must not be followed past this point; the reply uses only
  // ids and numbers.
  if (!document.replace_bodies(std::move(replacements), std::move(step))) {
    return Outcome::failure(move_record_refused);
  }

  json body_ids = json::array();
  json boxes = json::object();
  for (const BodySnapshot& body : work) {
    body_ids.push_back(body.id);
    // Looks each body up afresh, so the box is that of the moved body. A body that is not found
    // gets no box, though its id stays in bodyIds.
    if (const doc::Body* now = document.find(
        doc::BodyNumber{body.number})) boxes[body.id] = bounding_box_json(moved_bounds(*now));
  }
  json result = {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
                 {"bodyIds", body_ids},
                 {"boundingBoxes", std::move(boxes)}};
  return Outcome::success(std::move(result), {Event{"geometry.changed", {{"bodyIds", body_ids}}}});
}

}  // namespace feature_move_detail

// move_bodies relies on needs_document when it dereferences the slot's document. Mesh bodies are
// accepted because it carries their triangles itself instead of asking the kernel.
CommandDef feature_move() {
  using namespace feature_move_detail;
  const MoveArguments& fields = argument_fields<MoveArguments>();
  return {
      .name = "feature.move",
      .summary =
          "Move bodies or whole component placements where they stand, under one transform: slide, turn or uniformly "
          "resize them. UNLIKE feature.pattern and feature.mirror nothing is copied and nothing is created: every "
          "moved body keeps its id, its name, its visibility and its face and edge ids. A sketch placed on a moved "
          "body's face and a construction plane built from one are not left behind: the sketch and the plane MOVE "
          "WITH the body, carried by the same motion. There is no geometric refusal at all -- bodies that end up "
          "overlapping each other are ordinary, because a move is not a boolean. A scale multiplies every length by "
          "`factor` and the volume by its cube. The one non-geometric refusal is a body inside a grounded "
          "placement. With `occurrences` each placement moves as a UNIT with everything under it, and a scale is "
          "refused there. To make a COPY somewhere else, use feature.pattern with count 2. A mesh body made by "
          "body.from_reference_mesh moves, turns and resizes the same way.",
      .schema = object_schema({fields.bodies, fields.occurrences, fields.type, fields.delta, fields.axis, fields.angle,
                               fields.factor, fields.center, fields.group}),
      .handler = move_bodies,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
