// query.build_fit: whether a body fits a printer's build volume, turned or not, and where equal cuts
// would make pieces that do.
#include <cstdint>
#include <string>

#include "analysis_reads.hpp"
#include "analysis/build_fit.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kelvo/messages.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace query_build_fit_detail {

// Returned by read_build_fit when the plan reports too many pieces. The placeholders are filled
// there by name: x, y and z from the body's extent, width, depth and height from the volume asked
// for, so renaming one here means renaming its key there.
constexpr Refusal too_many_pieces{
    ErrorCode::invalid_argument, "build_fit.too_many_pieces",
    "{body} is {x} x {y} x {z} mm, and a {width} x {depth} x {height} mm build volume would need more than 1000 "
    "pieces to print it.",
    "Check the volume is in millimetres - a printer's bed is usually 100 to 500 mm a side - and that the body is the "
    "size you meant (query.measure). A part this much bigger than the printer is a scaling question before it is a "
    "splitting one: feature.move resizes a body."};

// All three sides share one rule: exclusiveMinimum 0 turns away 0 and negatives while still
// allowing something like 0.5, and a volume must give all of x, y and z with no other member.
json volume_schema() {
  const json side = {{"type", "number"}, {"exclusiveMinimum", 0}};
  return {{"type", "object"},
          {"description",
           "The printer's USABLE build volume in millimetres: x and y across the bed, z up. Pass what the printer can "
           "really use - less any margin its bed edge, clips or brim need - because a part that fits this to the "
           "micron is reported as fitting."},
          {"properties", {{"x", side}, {"y", side}, {"z", side}}},
          {"required", {"x", "y", "z"}},
          {"additionalProperties", false}};
}

// One set of fields serves both ends: query_build_fit builds the schema from it and plan_fit reads
// the arguments through it, so the names a client is told and the names the handler looks up stay
// the same.
struct BuildFitArguments {
  TextField body{"bodyId",
                 "The body to check, e.g. \"bd:1\" - an exact body or a mesh body (a scan). query.tree lists the "
                 "bodies this document holds.",
                 {.required = true}};
  PointField volume{"volume", volume_schema(), true};
};

// Indexed by BuildCut::axis, as kCutPlanes is, so both arrays must keep the order x, y, z: axis 1
// gives "y" here and "XZ" there.
constexpr const char* kAxisNames[3] = {"x", "y", "z"};
// The base plane a cut of each axis is offset from; XZ's normal points along -Y, so a y cut's
// distance is minus its coordinate.
constexpr const char* kCutPlanes[3] = {"YZ", "XZ", "XY"};

// Spells each cut twice: as an axis and coordinate to read, and as the plane and distance
// construct.plane takes. A cut at y = 40 becomes at 40, plane XZ, distance -40, while one at x =
// 40 has 40 for both.
json cuts_json(const analysis::BuildFitPlan& plan) {
  json cuts = json::array();
  for (const analysis::BuildCut& cut : plan.cuts) {
    const double distance = cut.axis == 1 ? -cut.at : cut.at;
    // Adding 0.0 turns a negative zero into plain zero. Negating a y cut at 0 gives -0.0, which
    // would otherwise be written into the reply as "-0.0".
    cuts.push_back({{"axis", kAxisNames[cut.axis]},
                    {"at", cut.at + 0.0},
                    {"plane", kCutPlanes[cut.axis]},
                    {"distance", distance + 0.0}});
  }
  return cuts;
}

// Only translates between JSON and read_build_fit, which does the lookup, the measuring and the
// refusing. The document is dereferenced without a check, so the handler relies on needs_document
// being set in the command's definition.
Outcome plan_fit(Context& context) {
  const BuildFitArguments& fields = argument_fields<BuildFitArguments>();
  const std::string id = fields.body.find(context.args).value_or("");
  const BuildFitRead read = read_build_fit(*context.document_slot().document, id, fields.volume.read(context.args));
  // Has to come before the reply is built: a refused read may carry no plan at all, or one whose
  // piece counts are too large to be worth reporting.
  if (read.refusal) return *read.refusal;
  const analysis::BuildFitPlan& plan = read.plan;
  // The plan holds its counts as doubles. Casting makes the reply say 3 rather than 3.0, and the
  // refusal above has already turned away plans with too many pieces before any count is cast.
  const auto whole = [](double count) { return static_cast<std::int64_t>(count); };
  return Outcome::success({{"bodyId", id},
                           {"units", "mm"},
                           {"boundingBox", bounding_box_json(read.box)},
                           {"extent", point_json(plan.extent.x, plan.extent.y, plan.extent.z)},
                           {"fits", plan.fits},
                           {"fitsTurned", plan.fits_turned},
                           {"pieces",
                            {{"x", whole(plan.pieces_x)},
                             {"y", whole(plan.pieces_y)},
                             {"z", whole(plan.pieces_z)},
                             {"total", whole(plan.total_pieces())}}},
                           {"cuts", cuts_json(plan)}});
}

}  // namespace query_build_fit_detail

// The read behind the command, kept apart from the handler so that query.design_variants can take
// a body's box from it without going through arguments and JSON. A caller must look at refusal
// first: for a missing body, box and plan are left as they were constructed.
BuildFitRead read_build_fit(const doc::Document& document, const std::string& body_id, const Vec3& volume) {
  using namespace query_build_fit_detail;
  BuildFitRead read;
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(body_id));
  if (!body) {
    read.refusal = refuse_missing_body(body_id, {body_id});
    return read;
  }
  read.box = analysis::build_fit_box(*body);
  // The plan is worked out from the two corners of the box and the volume alone, so the shape
  // inside the box has no say in where the cuts fall.
  read.plan = analysis::plan_build_fit(read.box.min, read.box.max, volume);
  // Here box and plan are already filled in when the refusal is set, and the message takes its
  // sizes from them.
  if (read.plan.too_many_pieces()) {
    const analysis::BuildFitPlan& plan = read.plan;
    read.refusal = Outcome::failure(too_many_pieces,
                                    {{"body", body_id},
                                     {"x", format_number(plan.extent.x)},
                                     {"y", format_number(plan.extent.y)},
                                     {"z", format_number(plan.extent.z)},
                                     {"width", format_number(volume.x)},
                                     {"depth", format_number(volume.y)},
                                     {"height", format_number(volume.z)}},
                                    {body_id});
  }
  return read;
}

// The summary is the text a client plans from, so it has to follow the code: the sign rule it
// gives for y cuts is the one cuts_json applies, and its limit of 1000 pieces is repeated in
// too_many_pieces.
CommandDef query_build_fit() {
  using namespace query_build_fit_detail;
  const BuildFitArguments& fields = argument_fields<BuildFitArguments>();
  return {
      .name = "query.build_fit",
      .summary =
          "Does a body fit a 3D printer's build volume - and if not, where would it have to be cut so that every "
          "piece does? The body stands as modelled, Z up on the printer as in the document, so extent is the part's "
          "size along x, y and z and fits says whether that box is no larger than volume. fitsTurned says whether it "
          "would fit after a quarter turn on the bed (x and y swapped), which prints the same layers - do that with "
          "feature.move and a 90 degree rotation about Z. Laying the part on its side is not tried, nor setting it "
          "diagonally across the bed. When it does not fit, pieces says how many pieces along each axis (and in "
          "total) make every piece fit, and cuts lists the planes that make them, equally spaced along each axis so "
          "no piece is a sliver. Each cut names its axis and coordinate and is spelled for construct.plane with type "
          "offset, plane and distance (XZ's normal points along -Y, so a y cut's distance is minus its coordinate), "
          "then feature.split with that constructionPlane: one split per cut, each piece split again by the cuts "
          "that pass through it; a cut at distance 0 lies on the base plane, which feature.split takes directly. A "
          "mesh body is measured off its own triangles and an exact body off its surfaces. The pieces are plain "
          "cuts, without pins, dovetails or joints. A plan of more than 1000 pieces is refused: that is a "
          "millimetres-versus-metres mistake, not a print. Nothing is changed, nothing is recorded: this is a read.",
      .schema = object_schema({fields.body, fields.volume}),
      .readOnly = true,
      .handler = plan_fit,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = build_fit_representations,
  };
}

}  // namespace kelvo::bus
