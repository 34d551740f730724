// query.build_orientation: the poses a body may print in, each measured, best first, with the
// rotation that brings the body into it.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "print/build_orientation.hpp"
#include "modelling/print_body.hpp"

namespace kelvo::bus {
namespace query_build_orientation_detail {

// Answered when unit_direction gives no vector: a load of 0, 0, 0 cannot be scaled to length one.
constexpr MessageTemplate zero_load{"orient_load.zero",
                                    "loadDirection has no direction: all three of its numbers are zero."};
constexpr MessageTemplate zero_load_hint{
    "orient_load.zero.hint",
    "Give the way the part is pulled or pushed in use, e.g. '{\"x\": 0, \"y\": 0, \"z\": 1}' - or leave it out and "
    "strength is not ranked."};
// The first text names the body as `id`, the second as `body` with a `reason`. Arguments are
// filled in by name, so these placeholders have to stay as they are.
constexpr PrintBodyWords words{
    {"wire_body.build_orientation",
     "{id} is a wire body - curves with no faces and no enclosed material. A print orientation is about the material "
     "a body holds, and a curve holds none."},
    {"build_orientation.untriangulated",
     "Body {body} could not be triangulated to find its print orientation: {reason}."}};

// The schema and the handler both take these fields from argument_fields, so a name, default or
// limit changed here changes in both.
struct OrientationArguments {
  TextField body{"bodyId",
                 "The body to orient, e.g. \"bd:1\" - a solid exact body or a closed mesh body (a scan). query.tree "
                 "lists the bodies this document holds.",
                 {.required = true}};
  // The range leaves out 0 and stops at 89, so neither an upright wall nor a flat ceiling can be
  // named as the limit.
  NumberField overhang_angle{"overhangAngle",
                             {{"type", "number"},
                              {"description",
                               "The steepest overhang the printer manages without support, in degrees from vertical - "
                               "0 a wall, 90 a ceiling. 45 suits most filament printers; query.design_rules' overhang "
                               "rows carry a shop's own."},
                              {"exclusiveMinimum", 0},
                              {"maximum", 89},
                              {"default", 45}},
                             false};
  // All three numbers are required once the object is sent, so a partial direction is not silently
  // completed with zeros. Leaving out the whole object is the way to say that no load matters.
  SchemaField load_direction{
      "loadDirection",
      {{"type", "object"},
       {"description",
        "The direction the finished part is pulled or pushed in use, in model space, if strength matters. A filament "
        "print is weakest pulled ACROSS its layers, so with this given the poses whose layers lie along the load rank "
        "first. Its length does not matter, but it cannot be zero. Left out, strength is not ranked at all."},
       {"properties", {{"x", {{"type", "number"}}}, {"y", {{"type", "number"}}}, {"z", {{"type", "number"}}}}},
       {"required", {"x", "y", "z"}},
       {"additionalProperties", false}}};
};

// `rank` is the place counted from 1, supplied by the caller, since the pose itself does not carry
// it.
json pose_json(const print::PrintPose& pose, std::size_t rank) {
  // Stays null for a pose that needs no turn. The axis and angle are read only when hasMove is
  // set.
  json move = nullptr;
  if (pose.hasMove) {
    move = {{"type", "rotate"},
            {"axis", {{"direction", xyz_json(pose.moveDirection)}, {"origin", xyz_json(pose.moveOrigin)}}},
            {"angle", pose.moveAngle}};
  }
  // loadAcross is null without a load, because 0 is a real measurement: it means the load lies
  // along the layers.
  return {{"rank", rank},
          {"up", xyz_json(pose.up)},
          {"from", pose.fromFace ? "face" : "axis"},
          {"asModelled", pose.asModelled},
          {"move", std::move(move)},
          {"supportVolume", pose.supportVolume},
          {"overhangArea", pose.overhangArea},
          {"contactArea", pose.contactArea},
          {"height", pose.height},
          {"loadAcross", pose.hasLoadAcross ? json(pose.loadAcross) : json(nullptr)}};
}

// Settles the arguments before it has the body triangulated, so a bad load direction is refused
// without that work. The body is looked up first because the later refusals name it by id.
Outcome orient(Context& context) {
  const OrientationArguments& fields = argument_fields<OrientationArguments>();
  const json& args = context.args;
  const NamedPrintBody named = find_print_body(context, fields.body);
  if (named.refusal) return *named.refusal;
  print::OrientationOptions options;
  options.overhangAngle = fields.overhang_angle.read(args);
  if (const json* direction = fields.load_direction.find(args)) {
    // The length is dropped here: x 0, y 0, z 2 gives the same load as x 0, y 0, z 1.
    const std::optional<Vec3> unit = unit_direction(*direction);
    if (!unit) return refuse_print_body(named.id, zero_load, zero_load_hint, json::object());
    // The vector and its flag are set together; the flag is what tells a given load from none, in
    // the reply below as well.
    options.load = *unit;
    options.hasLoad = true;
  }
  // `words` supplies this command's own sentences for a wire body and for a failed triangulation.
  const PrintBody body = print_body(named, words);
  if (body.refusal) return *body.refusal;
  const print::PoseSearch search = print::search_print_poses(body.triangles(), options);
  // The negated test also catches a volume that is NaN, which `volume <= 0` would miss. A search
  // that found no pose gets the same refusal, so the reply below has at least one.
  if (!(search.volume > 0) || search.poses.empty()) return refuse_no_volume(named.id);

  json poses = json::array();
  // The search's order is kept, so index 0 becomes rank 1, the best pose.
  for (std::size_t i = 0; i < search.poses.size(); ++i) poses.push_back(pose_json(search.poses[i], i + 1));
  // The reply repeats the values actually used: an omitted overhangAngle shows as its default of
  // 45, and loadDirection comes back at length one, not as it was sent. `notCounted` is a fixed
  // list of what the measures leave out.
  return Outcome::success({{"bodyId", named.id},
                           {"units", "mm"},
                           {"representation", body.representation},
                           {"volume", search.volume},
                           {"overhangAngle", options.overhangAngle},
                           {"loadDirection", options.hasLoad ? xyz_json(options.load) : json(nullptr)},
                           {"poses", std::move(poses)},
                           {"notCounted", {"supports landing on the part itself", "bridges", "placement on the bed"}}});
}

}  // namespace query_build_orientation_detail

// KELVO_PRINT_COMMANDS lists this function by name, and register_print_commands calls it once to
// add the command, so a new name has to be entered there too.
CommandDef query_build_orientation() {
  using namespace query_build_orientation_detail;
  const OrientationArguments& fields = argument_fields<OrientationArguments>();
  // Designated initialisers must follow the order in which CommandDef declares its members, so a
  // new entry goes in its declared place and not simply at the end.
  return {
      .name = "query.build_orientation",
      .summary =
          "Which way up a body should print on a filament (FDM) 3D printer. Every candidate pose - the six axis "
          "directions, plus standing on each of the body's largest flat faces - is measured and the list is answered "
          "BEST FIRST: supportVolume (mm3 of support, measured as columns straight down to the plate under every "
          "surface steeper than overhangAngle, so it over-counts where the part itself would catch them), "
          "overhangArea, contactArea (mm2 standing on the plate), height, and with loadDirection loadAcross (1 when "
          "the load pulls the layers apart, 0 when it lies along them). The ranking: least load across the layers "
          "first when a load is named, then least support, then most contact, then lowest - each measure rounded to "
          "a step (a tenth, 1% of the part's volume, 1% of its surface) so near-equal poses fall through to the next. "
          "Each pose's move is feature.move's own arguments (type rotate, axis, angle - a turn in place about the "
          "body's centre) that makes it: send it with bodies: [bodyId] to apply it; the pose as modelled (+Z up) has "
          "move null. Turning about the vertical changes none of these, so where the part sits on the bed is "
          "query.build_fit's question, and its time and filament in a pose are query.print_estimate's with that "
          "pose's up as buildDirection. A mesh body (a scan) must be closed - feature.repair_mesh mends one that is "
          "not; a sheet or a wire is refused. Nothing is changed, nothing is recorded: this is a read.",
      .schema = object_schema({fields.body, fields.overhang_angle, fields.load_direction}),
      .readOnly = true,
      .handler = handled_in_copy(orient),
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
