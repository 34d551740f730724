// feature.move_cage: moves named cage points, and the points of named edges and faces, under one
// motion; with a symmetry their partners follow.
#include <algorithm>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/primitive_bodies.hpp"
#include "subdiv_commands.hpp"
#include "modelling/move_motion.hpp"
#include "document/body.hpp"
#include "mesh/cage_move.hpp"

namespace kelvo::bus {
namespace feature_move_cage_detail {

// Passed to refuse_no_cage by move_points, which supplies the body; these are just the words that
// vary from command to command: its name, what it does and what to use for an exact body.
const NoCageWords no_cage{"feature.move_cage", "moves the points of a freeform body's cage",
                           "An exact body moves whole with feature.move, and its faces with feature.press_pull."};

// kinds settles which ids read_cage_elements accepts, and gather_points has one branch for each of
// these three. A kind added here without a branch there would be treated as a point, since points
// are the last choice of its conditional.
const CageListWords part_words{
    .kinds = {doc::EntityKind::cage_point, doc::EntityKind::cage_edge, doc::EntityKind::cage_face},
    .wrong_id = {"subdiv.cage_point_edge_face", "\"{text}\" is not a cage point, edge or face ID."},
    .wrong_id_hint = {"subdiv.cage_point_edge_face.hint",
                      "Name the cage's parts: a point \"cx:<body>.<n>\", an edge \"ce:<body>.<n>\" or a face "
                      "\"cf:<body>.<n>\". query.cage lists them; a whole body moves with feature.move."},
    .two_bodies = parts_of_two_bodies,
    .two_bodies_hint = {"subdiv.parts_two_different_bodies.hint",
                        "feature.move_cage moves the cage of one body at a time - send each body's points in a call "
                        "of its own, with the same group to undo them together."},
};

// The wording read_move_motion uses for each way a motion can be wrong, put in terms of cage
// points. Entries with an error code are whole refusals with message and hint; those ending in
// _hint carry only a hint. Each text has its own key, so a reworded entry should keep its key
// paired with it.
constexpr MoveMotionWords point_move_words{
    .stray_in_translate = {ErrorCode::invalid_argument, "subdiv.stray_with_translate",
                           "`axis`, `angle`, `factor` or `center` was given with type \"translate\", which slides "
                           "rather than turns or scales.",
                           "Drop them, or ask for type \"rotate\" or \"scale\". Two motions in one call is two calls - "
                           "send them with the same `group` and they undo together."},
    .translate_incomplete_hint = {"sketch.move.translate_needs_delta.hint_subdiv",
                                  "Pass `delta` as how far to slide, in millimetres, e.g. '{x:0, y:0, z:5}'."},
    .delta_zero = {ErrorCode::invalid_argument, "subdiv.delta_zero_nothing_would",
                   "`delta` is zero, so nothing would move.",
                   "Give the millimetres to slide by - a displacement, so {example} lifts the points 5 mm wherever "
                   "they are."},
    .delta_example = "{x:0, y:0, z:5}",
    .stray_in_rotate = {ErrorCode::invalid_argument, "subdiv.stray_with_rotate",
                        "`{stray}` was given with type \"rotate\", which turns rather than slides or scales.",
                        "A rotate turns the points about `axis` by `angle` degrees. `delta` belongs to type translate, "
                        "`factor` and `center` to type scale. Two motions in one call is two calls - send them with "
                        "the same `group` and they undo together."},
    .rotate_incomplete = {ErrorCode::invalid_argument, "subdiv.rotate_needs_axis_angle",
                          "A rotate needs `axis` and `angle`, and one of them is missing.",
                          "Pass `axis` as the line to turn about - a `direction`, and an `origin` (the points' centre, "
                          "to turn them in place) - and `angle` as the degrees to turn."},
    .axis_without_length = {ErrorCode::invalid_argument, "subdiv.axis_direction_length_names",
                            "`axis.direction` has no length, so it names no axis.",
                            "Give a direction with at least one non-zero component, e.g. {example} for an axis along "
                            "Z."},
    .whole_turns_hint = {"sketch.move.angle_whole_turns.hint_subdiv",
                         "An angle of zero - or of 360 - would leave every point where it is. Give the degrees to turn "
                         "by; a negative angle turns the other way."},
    .stray_in_scale = {ErrorCode::invalid_argument, "subdiv.stray_with_scale",
                       "`{stray}` was given with type \"scale\", which scales rather than slides or turns.",
                       "A scale moves the points toward or away from `center` by `factor`. `delta` belongs to type "
                       "translate, `axis` and `angle` to type rotate. Two motions in one call is two calls - send them "
                       "with the same `group` and they undo together."},
    .scale_incomplete_hint = {"sketch.move.scale_needs_center_and_factor.hint_subdiv",
                              "Pass `center` as the point to scale about - the one point that does not move (the "
                              "points' own centre, to scale them in place) - and `factor` as the ratio."},
    .factor_not_positive_hint = {"sketch.move.factor_not_positive.hint_subdiv",
                                 "A scale factor is a ratio, so it has to be positive: 2 doubles each point's distance "
                                 "from `center` and 0.5 halves it. To turn the points through half a turn, send type "
                                 "rotate with angle 180."},
    .factor_one_hint = {"sketch.move.factor_one.hint_subdiv",
                        "A ratio of one would leave every point where it is. Give the ratio to scale by - above one "
                        "moves the points out, between zero and one draws them in."},
};

// Used for a number at or past the end of the point list. With 20 points the valid numbers are 0
// to 19, so cx:1.20 gets this message.
constexpr MessageTemplate point_out_of_range{"cage_name.point_out_of_range",
                                             "Body {body}'s cage has {count} points, so {id} is not one of them."};
constexpr MessageTemplate point_out_of_range_hint{
    "cage_name.point_out_of_range.hint",
    "query.cage lists its points - a point's number is its place in that list, counted from 0."};
// Used for a number inside the list whose point no face uses any more. Points keep their places
// when retired, so the range test alone cannot catch them.
constexpr MessageTemplate point_retired{
    "subdiv.longer_point_body_cage",
    "{id} is no longer a point of body {body}'s cage - no face uses it any more, and its number is never reused."};
constexpr MessageTemplate point_retired_hint{"subdiv.longer_point_body_cage.hint",
                                             "Call query.cage for the points the cage has now (pointIds)."};
// Serves both ways of moving in move_points, with and without symmetry, as each reports failure
// through the same reason text.
constexpr Refusal move_refused{ErrorCode::invalid_argument, "feature.move_cage.refused",
                               "Body {id}'s cage points cannot be moved: {reason}.",
                               "Nothing was changed. Call query.cage for the points the cage has now."};

// Of the motion's fields only `type` is marked required in the schema, because which of the others
// are needed depends on its value. read_move_motion checks the combination, including fields that
// belong to another type.
struct MoveCageArguments {
  CageIdsField entities = cage_id_list_field(
      "entities",
      "What to move, all of ONE subdiv body: cage points (cx:<body>.<n>), cage edges (ce:<body>.<n> - both its "
      "points) and cage faces (cf:<body>.<n> - every corner), in any mix. A point named more than once (two faces "
      "sharing a corner) moves once. query.cage lists a body's points, edges and faces, and a click on a freeform "
      "body's cage selects one.");
  // move_label tests for "rotate" and "scale" and words everything else as a move, so a new choice
  // here needs a verb there too.
  TextField type{"type",
                 "Which motion, feature.move's three. translate: every point slides by `delta`. rotate: every point "
                 "turns `angle` degrees about `axis`. scale: every point moves toward or away from `center` by "
                 "`factor`.",
                 {.choices = {"translate", "rotate", "scale"}, .required = true}};
  SchemaField delta{"delta", point3_schema_described(
                                 "For type translate: how far to slide, in millimetres - a displacement, not a "
                                 "destination, so {x:0, y:0, z:5} lifts the points 5 mm wherever they are. Not zero.")};
  AxisField axis{"axis",
                 {.description = "For type rotate: the axis the points turn about.",
                  .direction = "Which way the axis points. Its length does not matter; its SIGN does, because "
                               "reversing it turns the points the other way.",
                  .origin = "A point the axis passes through. Left out, the document origin - send the selection's "
                            "centre to turn the points in place."}};
  // The bounds let 0, 360 and -360 through, although each would leave the points in place. Those
  // are refused when the motion is read, with whole_turns_hint.
  NumberField angle{"angle",
                    whole_bounded_number_schema("For type rotate: how far to turn, in degrees, signed - positive is "
                                                "counter-clockwise seen from the far end of the axis. Not zero or a "
                                                "whole number of turns.",
                                                -360, 360),
                    false};
  // The schema states the limits only in words and sets no numeric bounds. A factor of 0, a
  // negative one or exactly 1 is therefore answered when the motion is read, with the hints in
  // point_move_words.
  NumberField factor{"factor", {{"type", "number"},
                                {"description", "For type scale: the ratio to move the points by, measured from "
                                                "`center` - 2 doubles each point's distance from it, 0.5 halves it. "
                                                "Greater than zero and not exactly 1."}},
                     false};
  SchemaField center{"center", point3_schema_described("For type scale: the one point the scale leaves alone, in "
                                                       "millimetres. Send the selection's centre to grow or shrink "
                                                       "the points in place.")};
  SchemaField group = group_field();
};

// Sorting has to come first because std::unique drops only neighbouring repeats: {5, 2, 5} becomes
// {2, 5, 5} and then {2, 5}. An empty list stays empty.
void sort_unique(std::vector<std::uint64_t>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Always holds a refusal. The optional return type is there so that gather_points can return the
// call directly, where an empty result means success.
std::optional<Outcome> refuse_point(const MessageTemplate& message, const MessageTemplate& hint, json args,
                                    std::string id) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::unknown_entity, message, hint, std::move(args), {std::move(id)}));
}

// The points the named parts stand for, ascending, each once; or the refusal of the first part the
// cage does not have: faces first, then edges, then points.
std::optional<Outcome> gather_points(const doc::Body& body, const doc::Cage& stored, const mesh::WorkingCage& cage,
                                     const std::vector<CageElement>& elements, std::vector<std::uint64_t>& points) {
  // Splits the mixed selection by kind, since each kind is checked against a different list and
  // stands for a different number of points: every corner of a face, both ends of an edge, or the
  // point itself.
  std::vector<std::uint64_t> faces, edges, named;
  for (const CageElement& element : elements) {
    (element.kind == doc::EntityKind::cage_face   ? faces
     : element.kind == doc::EntityKind::cage_edge ? edges
                                                  : named)
        .push_back(element.number);
  }
  // Sorting fixes which bad part is reported: the lowest number of its kind, not the first one
  // sent. If faces 9 and 3 are both gone, face 3 is named even when 9 came first. It also saves
  // checking a repeated part twice.
  sort_unique(faces);
  sort_unique(edges);
  sort_unique(named);
  for (std::uint64_t face : faces) {
    // This check has to precede the lookup below. face_position is cast to an unsigned index,
    // which makes sense only for a face the cage still has.
    if (std::optional<Outcome> refusal = check_cage_face_number(body, stored, face)) return refusal;
    const auto& corners = cage.faces[static_cast<std::uint64_t>(stored.face_position(face))];
    // Corners go in unfiltered, so a corner shared by two named faces appears twice until the
    // final sort_unique.
    points.insert(points.end(), corners.begin(), corners.end());
  }
  // The list of live edges is built only when an edge was named, so a selection of faces and
  // points skips that work.
  if (!edges.empty()) {
    const std::vector<mesh::NamedCageEdge> live = mesh::named_cage_edges(cage);
    // The check receives both the live edges and the count of names given out, which together tell
    // a retired edge from a number never used. Passing only the live count would blur the two.
    if (std::optional<Outcome> refusal =
            check_cage_edge_numbers(body, live, static_cast<std::uint32_t>(cage.edge_names.size()), edges)) {
      return refusal;
    }
    // edge_names is indexed directly by edge number, which the check above has shown to be in
    // range for each edge.
    for (std::uint64_t edge : edges) {
      points.push_back(cage.edge_names[edge].from);
      points.push_back(cage.edge_names[edge].to);
    }
  }
  const std::vector<bool> live = mesh::live_points(cage);
  for (std::uint64_t point : named) {
    const std::string id = cage_point_id(body.number, point);
    // The range test must run before live[point] is read, since that indexing has no bounds check
    // of its own.
    if (point >= cage.points.size()) {
      return refuse_point(point_out_of_range, point_out_of_range_hint,
                          {{"body", body.id}, {"count", std::to_string(cage.points.size())}, {"id", id}}, id);
    }
    if (!live[point]) return refuse_point(point_retired, point_retired_hint, {{"id", id}, {"body", body.id}}, id);
    points.push_back(point);
  }
  // Merges what the three kinds contributed. Two faces with corners {0, 1, 2, 3} and {1, 4, 5, 2}
  // add eight entries, and six points remain, so a shared corner gets the motion once. When a
  // refusal returns earlier, points may be partly filled and must not be used.
  sort_unique(points);
  return std::nullopt;
}

// "rotate" with 4 points gives "Rotate 4 points of ...", "scale" with 1 gives "Scale 1 point of
// ...", and "translate" falls through to "Move ".
std::string move_label(const std::string& type, std::uint64_t moved, const std::string& body) {
  const char* verb = type == "rotate" ? "Rotate " : type == "scale" ? "Scale " : "Move ";
  return verb + (moved == 1 ? std::string("1 point") : std::to_string(moved) + " points") + " of " + body;
}

// Resolves the selection to points, reads the motion, applies it to a working cage and then
// records the result. The stored cage is only read along the way, so a refusal at any step needs
// no undoing.
Outcome move_points(Context& context) {
  const MoveCageArguments& fields = argument_fields<MoveCageArguments>();
  const json& args = context.args;
  CageElements read = read_cage_elements(context, argument_fields<MoveCageArguments>().entities, part_words);
  if (read.refusal) return std::move(*read.refusal);
  const doc::Body& body = *read.body;
  // Has to come before cage_part is used: the pointer it returns is dereferenced two lines further
  // on without another test.
  if (std::optional<Outcome> refusal = refuse_no_cage(body, no_cage)) return std::move(*refusal);
  const doc::Cage* stored = body.cage_part();
  const mesh::WorkingCage cage = mesh::cage_from_body(*stored);
  std::vector<std::uint64_t> points;
  // points is passed in empty and comes back ascending with no repeats; both ways of moving below
  // take it in that form.
  if (std::optional<Outcome> refusal = gather_points(body, *stored, cage, read.elements, points)) {
    return std::move(*refusal);
  }
  // The motion is checked after every part, so a bad id is reported before a bad motion.
  const MotionFields motion_fields{fields.type, fields.delta, fields.axis, fields.angle, fields.factor, fields.center};
  // All six motion fields are handed over whatever the type, so that a stray one, such as `factor`
  // with a rotate, can be noticed and refused.
  MoveMotion motion = read_move_motion(args, motion_fields, point_move_words);
  if (motion.refusal) return std::move(*motion.refusal);

  const SymmetrySummary symmetry = cage_symmetry_summary(*stored);
  mesh::CageEditResult moved;
  std::vector<std::uint64_t> followed;
  // With a symmetry, partners cannot simply be added to points, because they take the mirrored or
  // turned form of the move and not the move itself. Each point's destination is therefore worked
  // out first, and the points are then placed there. Without one, the motion is applied to the
  // points directly.
  if (symmetry.present) {
    // Pairs are found on the cage before the move, while its points are still in their symmetric
    // places.
    const mesh::PointPairing pairing = mesh::pair_symmetric_points(cage, symmetry);
    const mesh::SymmetricMoveTargets targets =
        mesh::symmetric_move_targets(cage, symmetry, pairing, points, motion.motion);
    moved = mesh::place_cage_points(cage, targets.targets);
    for (std::uint64_t point : targets.followed) {
      // Keeps only partners that really changed place. With targets.followed {3, 8} and
      // moved.indices {2, 3}, followed becomes {3}. std::binary_search needs moved.indices in
      // ascending order, so place_cage_points has to return it sorted.
      if (std::binary_search(moved.indices.begin(), moved.indices.end(), point)) followed.push_back(point);
    }
  } else {
    moved = mesh::move_cage_points(cage, points, motion.motion);
  }
  // Tested once for both branches, and before moved.cage or moved.indices are used; an empty
  // reason means the move worked.
  if (!moved.reason.empty()) {
    return Outcome::failure(move_refused, {{"id", body.id}, {"reason", moved.reason.to_message()}}, {body.id});
  }

  // Echoes the selection as it was sent, in its first-seen order and without repeats, so the
  // caller can send it again for the next move. The sorted point list would not do, as it no
  // longer says which edges and faces were named.
  json entities = json::array();
  for (const std::string& text : fields.entities.find(args)->get<std::vector<std::string>>()) {
    if (std::find(entities.begin(), entities.end(), text) == entities.end()) entities.push_back(text);
  }
  const auto ids = [&](const std::vector<std::uint64_t>& list) {
    json named = json::array();
    for (std::uint64_t point : list) named.push_back(cage_point_id(body.number, point));
    return named;
  };
  const std::string type = fields.type.read(args);
  // "moved" includes the partners as well, and "followed" is the part of it that came from the
  // symmetry. The points moved by name are therefore those in "moved" that are not in "followed".
  json reply{{"type", type}, {"entities", std::move(entities)}, {"moved", ids(moved.indices)}, {"followed", ids(followed)}};
  // Nothing moved, so nothing joins the timeline.
  if (moved.indices.empty()) return unchanged_cage_edit(body, std::move(reply));
  // The label counts every point that moved, partners included: one named point with one mirrored
  // partner is recorded as "Move 2 points of ...".
  return record_cage_edit(context, body, moved.cage, move_label(type, moved.indices.size(), body.name),
                          {"subdiv.document_refused_record_move", "The document refused to record that move."},
                          std::move(reply));
}

}  // namespace feature_move_cage_detail

CommandDef feature_move_cage() {
  using namespace feature_move_cage_detail;
  // move_points reads from this same struct, so a motion field added to it has to be listed in
  // .schema and also passed on through MotionFields to take effect.
  const MoveCageArguments& fields = argument_fields<MoveCageArguments>();
  return {
      .name = "feature.move_cage",
      .summary =
          "Move points of a SUBDIV (freeform) body's control cage - the way a freeform part is sculpted: the named "
          "cage points, edges and faces move under one transform and the smooth surface follows them, bulging where "
          "they go out and flattening where they come in. translate slides them by `delta`, rotate turns them about "
          "`axis` by `angle`, scale moves them toward or away from `center` by `factor` (the same arguments "
          "feature.move takes for a whole body). Only positions change: every face, edge, crease and id stays as it "
          "was, so the same selection can be moved again. When the body has a symmetry every named point's partners "
          "move too (the mirror image of the move, or the move turned around the axis), listed under followed, and a "
          "point on the mirror plane or the axis stays on it. When no point would move (a rotation about an axis "
          "through them all, a scale about the one point named) nothing is recorded and moved is empty. One step, "
          "one undo, a timeline feature. Refused, by name: an id that is not a cage point, edge or face, elements of "
          "two bodies, a body that is not a subdiv body, a point, edge or face the cage no longer has, a zero or "
          "missing motion, and an argument that belongs to another type.",
      .schema = object_schema({fields.entities, fields.type, fields.delta, fields.axis, fields.angle, fields.factor,
                               fields.center, fields.group}),
      .handler = move_points,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::subdiv,
  };
}

}  // namespace kelvo::bus
