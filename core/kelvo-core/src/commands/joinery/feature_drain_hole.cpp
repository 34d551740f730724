// feature.drain_hole: holes drilled from the outside of a hollowed body into its sealed void. Every
// point is probed before anything is cut, so a refusal names the first point that does not take a
// hole and leaves the body as it was; the holes are then cut together, through the kernel's
// booleans for an exact body or as 48-sided rods through the mesh boolean for a mesh body, and the
// result must keep one piece and open at least one void.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "drain_hole.hpp"
#include "joinery_commands.hpp"
#include "document/body.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "feature/drain_sites.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "kernel/combine.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/motion.hpp"
#include "kernel/primitives.hpp"
#include "kernel/probe.hpp"
#include "mesh/mesh_boolean.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/point_arguments.hpp"

namespace kelvo::bus {
namespace feature_drain_hole_detail {

// The command definition and the handler both fetch this struct through argument_fields, so the
// names, limits and fallbacks shown in the schema are the ones the handler reads by. Change a
// limit here and both follow.
struct DrainHoleArguments {
  IdField<doc::Body, JoineryBody> body{"body",
                                       "The hollowed body to drain, e.g. \"bd:1\" - a solid with a sealed void "
                                       "inside it, as feature.hollow leaves one: an exact body, or a closed mesh body "
                                       "(a scan)."};
  // The handler halves this once and passes the radius to the cutting code, so the fallback of 3
  // drills rods of radius 1.5. The refusal texts quote the diameter or the radius, whichever the
  // caller has to compare against.
  NumberField diameter{"diameter",
                       "Each hole's diameter in millimetres. 3 suits most resin; thick resin or a big part wants 5 or "
                       "more.",
                       {.minimum = 0.5, .maximum = 50, .fallback = 3}};
  // The lower bound of one matters beyond the schema: cut_exact seeds its tool from the first hole
  // and would subtract an empty solid if the list had none. The order sent is the order of the
  // hole tags and of the holes in the reply.
  ListField points{"points",
                   "Where each hole opens, on the outside of the part. Put them where the resin should run out - "
                   "usually two near the build plate, so one drains while the other lets air in.",
                   point3_schema_described("Where a hole opens, on the part's OUTSIDE: a point on the body's skin, or "
                                           "within the hole's radius of it (a point read off the screen is fine - it "
                                           "is put on the nearest face)."),
                   {.least = 1, .most = 16, .required = true}};
  SchemaField group{"group", group_schema()};
};

// The names in braces are filled from the arguments given in refuse_drain_site, so a placeholder
// renamed here has to be renamed there too.
constexpr Refusal point_off_skin{
    ErrorCode::invalid_argument, "drain_hole_cut.point_off_skin",
    "The point {at} is {distance} mm from the surface of {name} ({id}).",
    "A drain hole opens on the outside of the part: pass a point on its skin, within the hole's radius ({radius} mm) "
    "of it."};
// Kept apart from point_off_skin for its wording alone: both carry the reason "offSkin" in their
// details, so a client that branches on the reason handles them as one case.
constexpr Refusal point_inside_void{
    ErrorCode::invalid_argument, "drain_hole_cut.point_inside_void",
    "The point {at} is nearest the INSIDE of {name}'s void, not its outside.",
    "A drain hole opens on the outside of the part and runs in; pass a point on the outer skin."};
constexpr Refusal no_void_behind{
    ErrorCode::invalid_argument, "drain_hole_cut.no_void_behind",
    "Behind {at} the wall of {name} opens to the outside, not into its void.",
    "Put the hole where the void is behind the wall - over the hollow part of the body, not over a solid rib or a "
    "thin flange. query.drain_sites suggests where."};
constexpr Refusal meets_void_edge{
    ErrorCode::invalid_argument, "drain_hole_cut.meets_void_edge",
    "A {diameter} mm drain hole at {at} would meet the edge of {name}'s void rather than open into it.",
    "Move it toward the middle of the hollow, or pass a smaller diameter. query.drain_sites suggests where."};
// Covers a fuse that reports no kernel error yet returns an empty solid; a reported error goes out
// as the kernel's own refusal instead.
constexpr Refusal holes_not_fused{ErrorCode::kernel_op_failed, "drain_hole.drain_holes_made_into",
                                  "The drain holes could not be made into one tool.",
                                  "Try fewer holes or a smaller diameter, and report it if it persists."};
// Shared by the exact and the mesh path, which test for an empty result in different ways but
// refuse it in the same words.
constexpr Refusal nothing_left{ErrorCode::result_invalid, "drain_hole.drilling_those_holes_would",
                               "Drilling those holes would leave {id} with no material at all.",
                               "Pass a smaller diameter."};
constexpr Refusal severs_body{
    ErrorCode::invalid_argument, "drain_hole_cut.severs_body", "Those holes would cut {name} ({id}) into {count} pieces.",
    "Pass a smaller diameter, or move the holes apart - a drain that parts the body is a mistake in the numbers."};
// A kernel failure rather than an invalid argument, because by this point the probe has accepted
// each point as opening into the void and the cut contradicts it.
constexpr Refusal still_sealed{ErrorCode::kernel_op_failed, "drain_hole.holes_cut_but_void",
                               "The holes were cut but {id}'s void is still sealed.",
                               "Try a slightly larger diameter or move the holes, and report it if it persists."};
// The reason is the mesh boolean's own message. The hint is chosen separately from the two below,
// by which input the boolean failed on.
constexpr MessageTemplate uncut{"feature.drain_hole.uncut", "The drain holes could not be cut through {id}: {reason}."};
constexpr MessageTemplate uncut_repair_hint{"feature.drain_hole.uncut.hint_repair",
                                            "Repair it with feature.repair_mesh and try again. Nothing was changed."};
constexpr MessageTemplate uncut_fewer_hint{
    "feature.drain_hole.uncut.hint_fewer",
    "Try fewer holes or a smaller diameter, and report it if it persists. Nothing was changed."};
constexpr Refusal record_refused{ErrorCode::kernel_op_failed, "drain_hole.document_refused_record_those",
                                 "The document refused to record those drain holes.",
                                 "Call query.tree and try again - the body is no longer in the document."};

// The point a caller sent that takes no hole, by the probe's verdict.
Outcome refuse_drain_site(const doc::Body& body, const std::string& id, const Vec3& sent,
                          const feature::DrainSiteProbe& probe, double diameter) {
  // The point is prepared twice: as JSON for the details, where a client can read the coordinates,
  // and as text for the sentence shown to the user.
  const json at = point3_to_json_unsigned_zero(sent);
  const std::string text = point_text(sent);
  // The void_edge case breaks out to the return below the switch, which gives the function a
  // result on all paths. The placed case is listed to complete the switch; place_drain_holes calls
  // this for other verdicts only.
  switch (probe.verdict) {
    case feature::DrainVerdict::off_skin:
      return invalid_argument_with_details(point_off_skin,
                                           {{"at", text},
                                            {"distance", format_number(probe.distance)},
                                            {"name", body.name},
                                            {"id", id},
                                            {"radius", format_number(diameter * 0.5)}},
                                           {id}, {{"reason", "offSkin"}, {"at", at}, {"distance", probe.distance}});
    case feature::DrainVerdict::inside_void:
      // The distance is included as for a point off the skin, since both refusals share one reason
      // and a client can then expect the same keys with it.
      return invalid_argument_with_details(point_inside_void, {{"at", text}, {"name", body.name}}, {id},
                                           {{"reason", "offSkin"}, {"at", at}, {"distance", probe.distance}});
    case feature::DrainVerdict::no_void_behind:
      return invalid_argument_with_details(no_void_behind, {{"at", text}, {"name", body.name}}, {id},
                                           {{"reason", "noVoidBehind"}, {"at", at}});
    case feature::DrainVerdict::void_edge:
    case feature::DrainVerdict::placed: break;
  }
  return invalid_argument_with_details(meets_void_edge,
                                       {{"diameter", format_number(diameter)}, {"at", text}, {"name", body.name}}, {id},
                                       {{"reason", "voidEdge"}, {"at", at}});
}

// Each point's hole, in order, or the refusal of the first that takes none.
std::optional<Outcome> place_drain_holes(feature::DrainGeometry& geometry, const doc::Body& body, const std::string& id,
                                         const json& points, double diameter, double reach,
                                         std::vector<feature::DrainHole>& holes) {
  // Stops at the first point that fails. Holes already appended stay in the vector then, which
  // does no harm because the caller returns the refusal without using them.
  for (const json& entry : points) {
    const Vec3 sent = point3_from_json(entry);
    kernel::KernelError error;
    const feature::DrainSiteProbe probe = feature::probe_drain_site(geometry, sent, diameter * 0.5, reach, error);
    // The error is looked at before the verdict, so a kernel failure is reported as one and not as
    // a judgement on the caller's point.
    if (error.reports_failure()) return refuse_kernel_error(error);
    if (probe.verdict != feature::DrainVerdict::placed) return refuse_drain_site(body, id, sent, probe, diameter);
    // One hole is appended for each accepted point, so holes[i] belongs to points[i] when the
    // function returns nullopt.
    holes.push_back(probe.hole);
  }
  return std::nullopt;
}

// Numbers count from zero and are padded to six digits, so text order matches numeric order: hole
// 2 gives "drain:000002" and hole 10 gives "drain:000010", which sorts after it. Even a 20-digit
// number takes 27 characters with the prefix and terminator, within the 32 of the buffer.
std::string hole_tag(std::size_t hole) {
  char number[32];
  std::snprintf(number, sizeof number, "drain:%06zu", hole);
  return number;
}

// The rods fused into one tagged tool and subtracted from the solid; the result must stand.
std::optional<Outcome> cut_exact(const doc::Body& body, const std::string& id, const std::vector<feature::DrainHole>& holes,
                                 double radius, JointResult& result) {
  // One error object serves the whole function, so it has to be tested after each kernel call
  // before the next one runs on a bad solid.
  kernel::KernelError error;
  const PlaneFrame standard{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  kernel::Solid tool;
  ElementTags tags;
  // The first rod becomes the tool as it is and each later one is fused onto it, so four holes
  // take three fuses. Fusing first means the body itself is cut once, with one history to trace
  // its faces through.
  for (std::size_t i = 0; i < holes.size(); ++i) {
    const feature::DrainHole& hole = holes[i];
    const kernel::Solid cylinder = kernel::make_cylinder({0, 0, 0}, radius, hole.length, error);
    if (error.reports_failure()) return refuse_kernel_error(error);
    const feature::DrainFrame frame = feature::drain_frame(hole.axis);
    // The rod starts 0.5 back along the axis from the opening, outside the skin, so its end cap
    // does not lie flush with the face it has to pierce. An opening at (0, 0, 10) with axis (0, 0,
    // -1) puts the start at (0, 0, 10.5).
    const PlaneFrame at{sub3(hole.at, scale3(hole.axis, 0.5)), frame.x, frame.y, hole.axis};
    kernel::Solid rod = kernel::place(cylinder, standard, at, error);
    if (error.reports_failure()) return refuse_kernel_error(error);
    // The tags are made from the placed rod, and the hole's number in them keeps the faces of one
    // hole distinct from those of another, although the rods are alike.
    ElementTags rod_tags = tool_name_tags(rod, true, "drain", hole_tag(i));
    if (i == 0) {
      tool = std::move(rod);
      tags = std::move(rod_tags);
      continue;
    }
    // A fresh history for each fuse, since it describes that one step. merge_tool_tags uses it to
    // carry the tags of the tool so far and of the new rod onto the fused solid, and must run
    // before the next pass fuses again.
    kernel::CombineHistory history;
    kernel::Solid fused = kernel::combine(tool, rod, kernel::combine_fuse, error, &history);
    if (error.reports_failure()) return refuse_kernel_error(error);
    if (fused.empty()) return Outcome::failure(holes_not_fused, json::object(), {id});
    tags = merge_tool_tags(history, tags, rod_tags);
    tool = std::move(fused);
  }
  // Held by reference and read again further down, where the pieces and voids of the cut solid are
  // compared with those of the body before the cut.
  const kernel::Solid& solid = body.brep_solid();
  // A plain pointer, so the body has to outlive the result. On a refusal further down the result
  // is left partly filled, and the caller drops it.
  result.body = &body;
  result.solid = kernel::combine(solid, tool, kernel::combine_cut, error, &result.history);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (result.solid.empty()) return Outcome::failure(nothing_left, {{"id", id}}, {id});
  const std::size_t parts = result_solid_count(result.solid, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  // A body that was several solids before stays as many; only more pieces are the holes' doing.
  const std::size_t pieces_before = result_solid_count(solid, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  // More than one piece is refused only when the count has grown: one solid cut into two is
  // refused, two that stay two pass, and two that become three are refused.
  if (parts >= 2 && parts > pieces_before) {
    return invalid_argument_with_details(severs_body, {{"name", body.name}, {"id", id}, {"count", parts}}, {id},
                                         {{"reason", "severs"}});
  }
  // An opened void no longer counts as one, so the number has to fall. Going from two voids to one
  // passes, while one that stays one means the cut opened nothing. This compares totals and does
  // not say which hole opened which void.
  if (!(kernel::count_voids(result.solid.shape) < kernel::count_voids(solid.shape))) {
    return Outcome::failure(still_sealed, {{"id", id}}, {id});
  }
  result.tool_tags = std::move(tags);
  return std::nullopt;
}

// The rods subtracted from the triangles in one call; the result must stand. `answer` is what the
// record knows of whether the mesh passes through itself, and takes what the boolean works out.
std::optional<Outcome> cut_mesh(const doc::Body& body, const std::string& id, const mesh::ShelledMesh& before,
                                const std::vector<feature::DrainHole>& holes, double radius,
                                mesh::SelfIntersection& answer, mesh::Triangles& cut) {
  std::vector<mesh::Triangles> rods;
  rods.reserve(holes.size());
  for (const feature::DrainHole& hole : holes) rods.push_back(feature::drain_tool_mesh(hole, radius));
  // The rods are convex and built here: they pass through nothing.
  std::vector<mesh::SelfIntersection> known(rods.size() + 1, mesh::SelfIntersection::clean);
  // Entry 0 stands for the body and entry i + 1 for rod i, which is why the vector is one longer
  // than the rods. The body's entry must be overwritten here, because the fill above would
  // otherwise claim an answer for it that nobody worked out.
  known[0] = answer;
  mesh::MeshBooleanResult made = mesh::mesh_subtract_tools(*body.mesh_triangles(), rods, known);
  // Read back before the outcome is tested, so what the boolean learned about the body reaches the
  // caller even when the cut is refused.
  answer = known[0];
  if (!made.ok) {
    // Input 0 is the body, so a failure there points to repairing the mesh; a failure on any other
    // input is put down to the holes.
    const MessageTemplate& hint = made.failed_input == 0 ? uncut_repair_hint : uncut_fewer_hint;
    return Outcome::failure(make_error_with_entities(ErrorCode::kernel_op_failed, uncut, hint,
                                                     {{"id", id}, {"reason", made.reason.to_message()}}, {id}));
  }
  // Both forms of an empty result are caught here: no piece at all, and a first piece without
  // vertices. The code below relies on pieces[0] holding a mesh.
  if (made.pieces.empty() || made.pieces[0].positions.empty()) return Outcome::failure(nothing_left, {{"id", id}}, {id});
  const mesh::ShelledMesh after(made.pieces[0]);
  // Outward shells count separate pieces of material, the mesh counterpart of the solid count in
  // cut_exact, and the same rule applies: one that becomes two is refused, two that stay two pass.
  if (const std::uint64_t shells = after.outward_shell_count(); shells > 1 && shells > before.outward_shell_count()) {
    return invalid_argument_with_details(severs_body, {{"name", body.name}, {"id", id}, {"count", shells}}, {id},
                                         {{"reason", "severs"}});
  }
  // Inward shells are the sealed voids. A hole that breaks through joins the void's shell to the
  // outer one, so at least one must have gone.
  if (!(after.inward_shell_count() < before.inward_shell_count())) {
    return Outcome::failure(still_sealed, {{"id", id}}, {id});
  }
  // Moved out last, after the shell counts are taken, so the caller's mesh is written only when
  // the cut stands.
  cut = std::move(made.pieces[0]);
  return std::nullopt;
}

std::string drain_label(std::size_t holes, const std::string& name) {
  if (holes == 1) return "Drain hole in " + name;
  return std::to_string(holes) + " drain holes in " + name;
}

// Common to both paths. The mesh path passes an empty face list and adds its own keys to the
// object afterwards.
json drain_reply(std::uint64_t feature, const std::string& id, json face_ids, double diameter,
                 const std::vector<feature::DrainHole>& holes) {
  json listed = json::array();
  for (const feature::DrainHole& hole : holes) listed.push_back(drain_hole_json(hole));
  return {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
          {"bodyId", id},
          {"faceIds", std::move(face_ids)},
          {"diameter", diameter},
          {"holes", std::move(listed)}};
}

// Checks, probing and cutting all work on copies or new solids, and the geometry in the document
// is replaced as the last step. A refusal on the way therefore leaves the body's shape as it was.
Outcome drill_drain_holes(Context& context) {
  doc::Document& document = *context.document_slot().document;
  const DrainHoleArguments& fields = argument_fields<DrainHoleArguments>();
  const std::string id = fields.body.text(context.args);
  const Found<doc::Body> found = fields.body.resolve(document, context.args);
  if (found.refusal) return *found.refusal;
  const doc::Body* body = found.record;
  // Besides the refusal, check_drain_body fills this for a mesh body and leaves it empty for an
  // exact one. From here on its presence decides which way the holes are cut.
  std::optional<mesh::ShelledMesh> shelled;
  if (std::optional<Outcome> refusal = check_drain_body(document, *body, id, shelled)) return std::move(*refusal);
  const double diameter = fields.diameter.read(context.args);
  const double radius = diameter * 0.5;
  const double reach = feature::drain_reach(body_bounds(*body), radius);

  // Declared outside the block below so the holes survive it, while the geometry built for probing
  // is released before the cutting starts.
  std::vector<feature::DrainHole> holes;
  {
    const std::unique_ptr<feature::DrainGeometry> geometry = drain_geometry(*body, shelled);
    if (std::optional<Outcome> refusal =
            place_drain_holes(*geometry, *body, id, fields.points.list(context.args), diameter, reach, holes)) {
      return std::move(*refusal);
    }
  }
  // Built while the body is still the one that was looked up; both paths record their step under
  // this label.
  const std::string label = drain_label(holes.size(), body->name);
  const Event changed{"geometry.changed", {{"bodyIds", {id}}}};

  if (!shelled) {
    JointResult result;
    if (std::optional<Outcome> refusal = cut_exact(*body, id, holes, radius, result)) return std::move(*refusal);
    std::vector<JointResult> results;
    results.push_back(std::move(result));
    const std::optional<std::uint64_t> feature = record_joint(context, std::move(results), label);
    if (!feature) return Outcome::failure(record_refused, json::object(), {id});
    json face_ids = json::array();
    // The body is looked up again after recording, because the reply lists the faces the drilled
    // body has now. A face can carry several ids, and they are flattened into one list: {a}, {b,
    // c} becomes a, b, c.
    if (const doc::Body* after = document.find(doc::parse_number<doc::BodyNumber>(id))) {
      for (const std::vector<std::string>& face : after->face_ids()) {
        for (const std::string& text : face) face_ids.push_back(text);
      }
    }
    return Outcome::success(drain_reply(*feature, id, std::move(face_ids), diameter, holes), {changed});
  }

  // What the boolean works out of whether the mesh passes through itself is kept on its record when
  // the holes are refused; cut, the mesh passes through nothing.
  const doc::BodyNumber number{body->number};
  // Starts from what the record already knows and is updated by cut_mesh, so the boolean need not
  // begin from nothing and its finding can be stored on a refusal.
  mesh::SelfIntersection answer = body->mesh_self_intersection;
  mesh::Triangles cut;
  if (std::optional<Outcome> refusal = cut_mesh(*body, id, *shelled, holes, radius, answer, cut)) {
    document.keep_mesh_self_intersection(number, answer);
    return std::move(*refusal);
  }
  // The measure and the triangle count are taken here because the mesh is moved into the
  // replacement below and is empty to us after that. Three indices make a triangle, so 36 indices
  // count as 12.
  const kernel::MeshMeasure measure = kernel::mesh_measure(cut.positions, cut.triangles);
  const std::size_t triangles = cut.triangles.size() / 3;
  doc::BodyReplacement replacement;
  replacement.body_number = body->number;
  replacement.mesh = std::move(cut);
  replacement.mesh_self_intersection = mesh::SelfIntersection::clean;
  std::vector<doc::BodyReplacement> replacements;
  replacements.push_back(std::move(replacement));
  // The number is taken before the edit and given to the step, so the feature ID in the reply
  // names the feature that is recorded.
  const std::uint64_t feature = document.next_entity_number();
  doc::EditStep step = context.step<doc::EditStep>(label);
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  // The document takes the new mesh and the step in one call. If it declines, the old mesh is
  // still in place, so the answer worked out for it is stored just as after a refused cut.
  if (!document.replace_bodies(std::move(replacements), std::move(step))) {
    document.keep_mesh_self_intersection(number, answer);
    return Outcome::failure(record_refused, json::object(), {id});
  }
  json reply = drain_reply(feature, id, json::array(), diameter, holes);
  reply["representation"] = "mesh";
  reply["triangles"] = triangles;
  // The volume is optional in the measure; when there is none the reply carries null, so the key
  // is present either way.
  reply["volume"] = measure.volume ? json(*measure.volume) : json();
  reply["closed"] = measure.closed;
  return Outcome::success(std::move(reply), {changed});
}

}  // namespace feature_drain_hole_detail

// The schema is assembled from the same field objects the handler reads. Mesh is named under
// representations because the handler has a path for mesh bodies as well as exact ones.
CommandDef feature_drain_hole() {
  using namespace feature_drain_hole_detail;
  const DrainHoleArguments& fields = argument_fields<DrainHoleArguments>();
  return {
      .name = "feature.drain_hole",
      .summary =
          "Drill drain holes through the wall of a hollowed body into its sealed void, so resin or powder trapped "
          "inside can get out - the step a hollowed part needs before it is printed. Name the body and, for each "
          "hole, a point on the part's OUTSIDE (a point within the hole's radius of the skin is put on the nearest "
          "face). Each hole runs along the skin's inward normal there, straight through the wall and half a "
          "millimetre into the void, never to the far wall: the wall is measured, so there is no depth to give. A "
          "hole must open into the void whole - if its rim would meet the edge of the void rather than open into it, "
          "it is refused by position, as is a point whose wall backs onto the outside rather than onto the void. A "
          "body with no sealed void is refused: hollow it first with feature.hollow. Holes are measured against the "
          "SEALED void, so they go in one call: a body an earlier drain hole already opened is refused naming that "
          "feature (undo it and send every hole together). A hollowed MESH body (a scan feature.hollow sealed) is "
          "drilled by the same rules; an open or inside-out one is refused naming feature.repair_mesh, and its reply "
          "adds representation, triangles, volume and closed. The reply gives each hole's opening, axis and the wall "
          "it crossed. One feature, one undo; the body keeps its ID.",
      .schema = object_schema({fields.body, fields.diameter, fields.points, fields.group}),
      .handler = drill_drain_holes,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
