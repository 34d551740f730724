// query.mirror_planes: the planes a body is a mirror image across, with how much of its surface
// agrees with each, spelled for construct.plane and feature.mirror. A read: nothing changes.
#include <optional>
#include <string>

#include "analysis/body_symmetry.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/document.hpp"
#include "kelvo/step_snap.hpp"
#include "modelling/new_body_reply.hpp"
#include "symmetry_replies.hpp"
#include "tolerance_field.hpp"

namespace kelvo::bus {
namespace query_mirror_planes_detail {

// The four texts one refusal helper needs, for a wire body (message, then hint), a failed
// triangulation and a body without area. They are matched by position, so swapping the first two
// would still compile and put the hint where the message belongs.
constexpr SymmetryRefusals refusals{
    {"wire_body.mirror_planes",
     "{id} is a wire body - curves with no faces and no enclosed material. A mirror image is compared surface to "
     "surface, and a curve has none."},
    {"wire_body_hint.mirror_planes",
     "Ask about a solid or a sheet. A wire body's symmetry is its path's: query.edges lists the curve."},
    {"mirror_planes.untriangulated",
     "Body {body} could not be triangulated to compare it with its mirror image: {reason}."},
    {ErrorCode::invalid_argument, "mirror_planes_refusal.body_surface_area_compare",
     "Body {id} has no surface area to compare with its mirror image.",
     "A body with no area has no shape to be symmetric. query.measure says what it holds."}};

// Read by find_planes() and listed in the schema by query_mirror_planes(), so the help text and
// the behaviour hang on the same two fields. The tolerance has no default here; find_planes()
// passes 0.0 when it is left out.
struct MirrorPlanesArguments {
  TextField body = symmetry_body_field();
  NumberField tolerance = tolerance_field(
      "How far, in millimetres, a point's mirror image may land from the surface and still count as matched. Leave it "
      "out for half a percent of the body's bounding-box diagonal (the reply says what was used); raise it for a "
      "noisy scan, lower it to ask whether a part is symmetric to a machinist's precision.");
};

// The base planes' names by the axis a plane is square to; XZ faces along -Y, so its distances are
// the offsets negated.
constexpr const char* base_plane_names[3] = {"YZ", "XZ", "XY"};

// Writes one plane twice over: as a normal with an offset, which fits any plane, and as a base
// plane with a distance, which fits planes square to an axis.
json plane_json(const analysis::MirrorPlane& plane) {
  json base = nullptr;
  json distance = nullptr;
  // A negative base_plane marks a tilted plane and leaves both fields null. Otherwise the value
  // indexes the three names above, so it must be 0, 1 or 2.
  if (plane.base_plane >= 0) {
    base = base_plane_names[plane.base_plane];
    // Only index 1, XZ, has its sign turned. A plane at y = 5 has offset 5 and gives distance -5,
    // while one at x = 5 has index 0 and gives distance 5. The "offset" field below keeps the
    // unturned sign.
    distance = snap_to_step((plane.base_plane == 1 ? -1.0 : 1.0) * plane.offset, 1e-9);
  }
  // Lengths are snapped to steps of 1e-9 and the unit normal to the finer 1e-12, since its
  // components are at most 1. Coverage, deviation and the two areas are passed on unsnapped.
  return {{"normal", point3_to_json_snapped(plane.normal, 1e-12)},
          {"offset", snap_to_step(plane.offset, 1e-9)},
          {"origin", point3_to_json_snapped(plane.origin, 1e-9)},
          {"coverage", plane.coverage},
          {"deviation", plane.deviation},
          {"matchedArea", plane.matched_area},
          {"unmatchedArea", plane.unmatched_area},
          {"basePlane", std::move(base)},
          {"distance", std::move(distance)}};
}

// Finds the body, runs the analysis, then lets the shared helper decide whether there is an answer
// at all before any of it is written.
Outcome find_planes(Context& context) {
  const MirrorPlanesArguments& fields = argument_fields<MirrorPlanesArguments>();
  const std::string id = fields.body.find(context.args).value_or("");
  std::optional<Outcome> refusal;
  const doc::Body* body = find_symmetry_body(*context.document_slot().document, id, refusal);
  // Relies on find_symmetry_body() filling `refusal` whenever it returns null; dereferencing an
  // empty optional here would be undefined behaviour.
  if (!body) return std::move(*refusal);
  // An omitted tolerance goes in as 0.0, so that number stands for "not given" and the analysis
  // settles the real one. This is why the reply below reports found.tolerance and not the
  // argument.
  const analysis::BodySymmetry<analysis::MirrorPlanesResult> answer =
      analysis::body_mirror_planes(*body, fields.tolerance.find(context.args).value_or(0.0));
  // A reference into `answer`, which therefore has to stay alive until the reply is built.
  const analysis::MirrorPlanesResult& found = answer.result;
  // Comes before the reply because a failed triangulation or a body of zero area leaves no
  // meaningful planes. The area is passed in so that the second case can be told from a body that
  // has no symmetry, which is a success with an empty list.
  if (std::optional<Outcome> refused = refuse_unanalysed(answer.source, answer.failure, found.area, *body, id, refusals)) {
    return std::move(*refused);
  }
  json reply = symmetry_reply_head(id, *body, found.tolerance, found.area, answer.triangles, found.samples);
  json planes = json::array();
  // The planes are written in the order received, with no sorting or cutting here. The best-first
  // order and the limit that the summary promises must therefore already hold in the result, and
  // `truncated` is passed on in the same way.
  for (const analysis::MirrorPlane& plane : found.planes) planes.push_back(plane_json(plane));
  reply["planes"] = std::move(planes);
  reply["truncated"] = found.truncated;
  return Outcome::success(std::move(reply));
}

}  // namespace query_mirror_planes_detail

// Declares mesh bodies as accepted input, which the handler can serve because it compares
// triangles and not exact faces.
CommandDef query_mirror_planes() {
  using namespace query_mirror_planes_detail;
  const MirrorPlanesArguments& fields = argument_fields<MirrorPlanesArguments>();
  return {
      .name = "query.mirror_planes",
      .summary =
          "Which planes is a body a mirror image across - and, for a broken or partly missing part, how much of it "
          "still is? The surface is sampled evenly by area, and a sample counts as matched when its mirror image "
          "lands on the surface within tolerance, facing the same way. Each plane carries coverage, the share of the "
          "surface area that matched (1 is a perfect mirror image; the planes are found from the part that survived, "
          "so the missing piece does not pull them off), deviation, the root mean square gap of the matched points, "
          "and matchedArea and unmatchedArea in square millimetres. Planes covering less than 60% are not reported, "
          "and only the best plane in any one direction is: a whole part cannot be a mirror image across two "
          "parallel planes. Best first, at most 12; truncated says there were more - a ball or a round bar is a "
          "mirror image across every plane through its centre or axis. A plane is its normal (a unit vector, its "
          "largest component positive) and offset, the points with normal . point = offset; origin is a point of "
          "the plane near the middle of the matched surface. A plane square to an axis is reported exactly square "
          "to it: basePlane names the base plane it is parallel to (YZ, XZ or XY) and distance is what "
          "construct.plane with type offset takes from that base plane - XZ's normal points along -Y, so a plane at "
          "y = 5 is distance -5. At distance 0 it is the base plane itself, which feature.mirror takes directly; "
          "basePlane and distance are null for any other plane. To complete a broken part, mirror the body across "
          "the plane and join the image to it. A mesh body is measured off its own triangles whichever way they are "
          "wound, an exact body off a tessellation finer than the tolerance. Nothing is changed, nothing is "
          "recorded: this is a read.",
      .schema = object_schema({fields.body, fields.tolerance}),
      .readOnly = true,
      .handler = find_planes,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
