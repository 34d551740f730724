// body.from_subdiv: a freeform body's limit surface fitted with B-spline patches and sewn into a new
// exact body beside it, which stays as it was.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/number_text.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/spline_patches.hpp"
#include "mesh/limit_fit.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_from_subdiv_detail {

// Sewn patches share their boundary curves exactly, so the sewing needs no slack.
constexpr double kSewingTolerance = 1e-6;

// The fit's time and memory grow with the cage's faces, about two milliseconds and a megabyte
// each; a cage this large takes a few seconds (a sculpted character's cage holds a few hundred).
constexpr std::uint64_t kMostFittedCageFaces = 2400;

// The numbers come from the finest fit tried, so the hint can name tolerances that this cage does
// reach.
constexpr PlainRefusal unmet{
    ErrorCode::result_invalid,
    {"Body {id}'s surface could not be fitted within {tolerance} mm and {angular} degrees: the finest fit tried "
     "({spans} spans a face) stands {deviation} mm off it, and its faces meet at up to {angle} degrees."},
    {"Loosen tolerance to at least {deviation} or angularTolerance to at least {angle}, or use fewer faces and fewer "
     "softened creases in the cage. Nothing was added."}};
constexpr Refusal cage_too_large{
    ErrorCode::invalid_argument, "body.from_subdiv.cage_too_large",
    "Body {id}'s cage has {faces} faces, more than the {limit} body.from_subdiv fits with exact faces.",
    "Nothing was added. Convert a cage of fewer faces: the limit surface of a coarser cage is just as smooth."};
constexpr Refusal cage_refused{ErrorCode::invalid_argument, "body.from_subdiv.cage_refused",
                               "Body {id}'s cage cannot be converted: {reason}.",
                               "Nothing was added. The sentence names what to change in the cage."};
constexpr Refusal unsewn{ErrorCode::result_invalid, "subdiv.fit_unsewn",
                         "Body {body}'s fitted faces did not make a {kind, select, sheet {sheet} other {solid}}: "
                         "{reason}.",
                         "Nothing was added. If it repeats, report it with Help > Copy diagnostics."};
constexpr Refusal unsolved{ErrorCode::result_invalid, "subdiv.fit_unsolved",
                           "Body {body}'s surface could not be fitted: the least-squares system of its fit at "
                           "{spans, plural, one {# span} other {# spans}} a face has no single solution.",
                           "Nothing was added. Move apart cage points that lie on top of one another, then convert "
                           "it again."};

// The arguments as typed fields. The same set builds the published schema and reads the values in
// the handlers, so a name or default is declared once for both uses.
struct FromSubdivArguments {
  TextField body{"body",
                 "The subdiv body to convert, e.g. \"bd:1\". It is kept: the exact solid is a new body beside it.",
                 {.required = true}};
  // The minimum stays above zero because a fit by patches can't be asked for no deviation at all.
  // The default of 0.01 is also written out in this description and in the command's summary, so
  // the three change together.
  NumberField tolerance{"tolerance",
                        json{{"type", "number"},
                             {"description",
                              "The greatest distance, in millimetres, the exact faces may stand off the smooth surface. "
                              "Defaults to 0.01 - five times finer than the mesh exports and well under what a "
                              "printer or a mill resolves."},
                             {"minimum", 0.0001},
                             {"maximum", 1},
                             {"default", 0.01}},
                        false};
  // Judged only where the surface is smooth; a crease is meant to have an angle and isn't held to
  // this limit.
  NumberField angular_tolerance{
      "angularTolerance",
      json{{"type", "number"},
           {"description",
            "The greatest angle, in degrees, between two neighbouring faces' normals along the edge they share where "
            "the surface is smooth - how invisible the seams are. Defaults to 0.5. Along a crease the faces meet at "
            "whatever angle the crease makes."},
           {"minimum", 0.05},
           {"maximum", 10},
           {"default", 0.5}},
      false};
  TextField name{"name", "What to call the exact body. Defaults to the subdiv body's name plus \" (exact)\"."};
  FlagField preview{"preview",
                    "Tell me, do not do it: the fit and the solid are made and measured exactly as a real call makes "
                    "them, the reply carries every number but bodyId, name, faceIds and featureId (and preview true), "
                    "and nothing is added."};
  SchemaField group{"group", group_schema()};
};

// JSON has no infinity or NaN, so a measurement that isn't finite is sent as null.
json number_or_null(double value) { return std::isfinite(value) ? json(value) : json(); }

// Gives the measurements twice: as formatted text inside the sentence, and as plain numbers in the
// error's details, where a program can read them without parsing the message.
Outcome refuse_unmet(const std::string& id, const mesh::SurfaceFitOptions& options, const mesh::SurfaceFit& fit) {
  const std::string deviation = format_fixed4(fit.deviation);
  const std::string angle = format_fixed4(fit.seam_angle);
  Outcome refusal = Outcome::failure(unmet,
                                     {{"id", id},
                                      {"tolerance", format_fixed4(options.tolerance)},
                                      {"angular", format_fixed4(options.angular_tolerance)},
                                      {"spans", std::to_string(fit.spans())},
                                      {"deviation", deviation},
                                      {"angle", angle}},
                                     {id});
  refusal.error.details = {{"deviation", fit.deviation}, {"seamAngle", fit.seam_angle}, {"spans", fit.spans()}};
  return refusal;
}

// What the fit and the sewing made, beside the command thread.
struct FittedCage {
  // Holds the outcome of the fit, including its refusal, singular and met flags. The members below
  // mean something only when those three allowed the sewing to run.
  mesh::SurfaceFit fit;
  kernel::Solid solid;
  kernel::KernelError sewing;
  kernel::MassProperties mass;
  // Stays false when the sewing failed or the mass properties couldn't be computed, so zeros left
  // in mass aren't reported as measurements.
  bool measured = false;
};

// The fitted solid made a body on the command thread, beside the subdiv body found again as it stands.
Outcome fitted_body(Context& context, const mesh::SurfaceFitOptions& options, FittedCage fitted) {
  const FromSubdivArguments& fields = argument_fields<FromSubdivArguments>();
  const json& args = context.args;
  // The body is looked up by its argument a second time because other commands may have run during
  // the fit: it may have been removed or renamed since. No pointer to it is carried over from
  // convert, and if the lookup fails the fit is dropped.
  FoundMeshBody found = find_named_body(context, fields.body);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  const std::string& id = found.text;
  const mesh::SurfaceFit& fit = fitted.fit;
  // These three tests mirror the condition that guards the sewing in convert. Past them the sewing
  // is known to have run, so solid and sewing can be read; a new way for the fit to fail has to be
  // added in both places.
  if (!fit.refusal.empty()) {
    return Outcome::failure(cage_refused, {{"id", id}, {"reason", fit.refusal.to_message()}}, {id});
  }
  if (fit.singular) return Outcome::failure(unsolved, {{"body", id}, {"spans", fit.spans()}}, {id});
  if (!fit.met) return refuse_unmet(id, options, fit);

  kernel::Solid& solid = fitted.solid;
  const kernel::KernelError& sewing = fitted.sewing;
  // Checked before solid is used for its bounds, labels or shape, since a failed sewing leaves
  // nothing to add.
  if (sewing.reports_failure()) {
    return Outcome::failure(unsewn,
                            {{"body", id},
                             {"kind", fit.closed ? "solid" : "sheet"},
                             {"reason", kernel::kernel_error_message(sewing)}},
                            {id});
  }
  // A failed measurement doesn't refuse the conversion: the body is still made, and the reply
  // carries null for volume and area.
  const kernel::MassProperties& mass = fitted.mass;
  const bool measured = fitted.measured;

  // Built while solid is still whole, because its bounds are read here and it is moved into the
  // draft further down. Volume and limitVolume are null for an open surface, which encloses
  // nothing; area is given for both kinds.
  json reply{{"fromBody", id},
             {"representation", "brep"},
             {"faces", fit.faces},
             {"spans", fit.spans()},
             {"deviation", fit.deviation},
             {"seamAngle", fit.seam_angle},
             {"tolerance", options.tolerance},
             {"angularTolerance", options.angular_tolerance},
             {"volume", measured && fit.closed ? number_or_null(mass.volume) : json()},
             {"area", measured ? number_or_null(mass.area) : json()},
             {"limitVolume", fit.closed ? json(fit.limit_volume) : json()},
             {"boundingBox", bounding_box_json(solid.bounds())}};
  if (!fit.closed) reply["sheet"] = true;
  // The preview leaves after every check and measurement but before the document is touched, so it
  // gives the same refusals and numbers as a real call.
  if (fields.preview.read(args)) {
    reply["preview"] = true;
    return Outcome::success(std::move(reply));
  }

  doc::Document& document = *context.document_slot().document;
  doc::BodyDraft draft = context.step<doc::BodyDraft>();
  draft.shape_text = "from_subdiv";
  // The labels are copied before solid is moved from two lines below; in the other order they
  // would be read from a moved-from object.
  draft.face_names = solid.face_labels;
  draft.name = fields.name.find(args).value_or(body.name + " (exact)");
  draft.shape = std::make_shared<const kernel::Solid>(std::move(solid));
  draft.segments = body.segments;
  // Records which body the new one was converted from. The source itself is only read, so its cage
  // stays as it was.
  draft.source_body = body.number;
  draft.feature_number = document.next_entity_number();
  draft.args = doc::recorded(args);
  const doc::Body& made = document.create_body(std::move(draft));
  // Ids exist only once the body is made, which is why they are added here and a preview's reply
  // has none. There is one per face name, in the body's own order.
  json face_ids = json::array();
  for (std::size_t face = 0; face < made.face_names.size(); ++face) face_ids.push_back(made.face_id(face));
  reply["faceIds"] = std::move(face_ids);
  return made_body_reply(made, std::move(reply));
}

// Does the cheap checks and reads the arguments on the command thread, then hands the fit to
// compute_beside. Control comes back through fitted_body, which turns the result into a refusal, a
// preview or a new body.
Outcome convert(Context& context) {
  const FromSubdivArguments& fields = argument_fields<FromSubdivArguments>();
  const json& args = context.args;
  FoundMeshBody found = find_named_body(context, argument_fields<FromSubdivArguments>().body);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  const std::string& id = found.text;
  // A null cage marks a body of another representation; the hint then depends on whether that body
  // is already exact or is a mesh.
  const doc::Cage* stored = body.cage_part();
  if (!stored) {
    return refuse_not_subdiv(body,
                             {"Body {id} is not a subdiv body (representation \"{representation}\"); body.from_subdiv "
                              "converts a subdiv body's cage."},
                             body.representation == "brep" ? "It is already exact - use it as it is."
                                                           : "To make a mesh body exact, use body.from_mesh.");
  }

  // Entries with no corners are left out, so the limit applies to real faces: a list of 2410
  // entries with 15 empty ones counts as 2395 and is accepted.
  const auto faces = static_cast<std::uint64_t>(
      std::count_if(stored->faces.begin(), stored->faces.end(), [](const auto& face) { return !face.empty(); }));
  // Exactly 2400 faces still pass. Testing here refuses a large cage at once, before any work is
  // started. The summary spells out the same number and has to follow a change to the constant.
  if (faces > kMostFittedCageFaces) {
    return Outcome::failure(cage_too_large, {{"id", id}, {"faces", faces}, {"limit", kMostFittedCageFaces}}, {id});
  }
  mesh::SurfaceFitOptions options;
  options.tolerance = fields.tolerance.read(args);
  options.angular_tolerance = fields.angular_tolerance.read(args);
  // Fitting the limit surface and sewing its patches takes seconds on a large cage: it works on a
  // copy of the cage while the command thread answers others, and the body is made when it is done.
  return compute_beside(context, [cage = mesh::cage_from_body(*stored), options](std::stop_token stop) mutable -> BesideRest {
    // Shared between this work and the closure it returns, so the fit and the solid outlive this
    // lambda and reach the command thread without being copied.
    auto fitted = std::make_shared<FittedCage>();
    // Set on the lambda's own copy of options, which is why the lambda is mutable. The fit and the
    // sewing get the same token, so a request to stop can reach either of them.
    options.stop = stop;
    fitted->fit = mesh::fit_cage_surface(cage, options);
    const mesh::SurfaceFit& fit = fitted->fit;
    // Sewing is tried only for a fit that succeeded and met both tolerances. A failed one goes
    // straight back, and fitted_body words the refusal.
    if (fit.refusal.empty() && !fit.singular && fit.met) {
      // A surface with an open border can't bound a volume, so it is sewn into a sheet; the flag
      // that chooses here also chooses the word in the unsewn message and the nulls in the reply.
      fitted->solid = fit.closed
                          ? kernel::sew_patches_into_solid(spline_patches(fit), kSewingTolerance, fitted->sewing, stop)
                          : kernel::sew_patches_into_sheet(spline_patches(fit), kSewingTolerance, fitted->sewing, stop);
      if (!fitted->sewing.reports_failure()) {
        // A separate error object keeps a failure to measure from looking like a failure to sew,
        // which would refuse the whole conversion.
        kernel::KernelError measuring;
        fitted->mass = kernel::mass_properties(fitted->solid.shape, measuring);
        fitted->measured = !measuring.reports_failure();
      }
    }
    // The closure runs later, on the command thread, with a fresh context, the only place where
    // the document is changed. It moves the result out, so it is good for a single call.
    return [fitted, options](Context& context) { return fitted_body(context, options, std::move(*fitted)); };
  });
}

}  // namespace body_from_subdiv_detail

// Rewrites each fitted patch in the kernel's form, one for one and in the same order. The patches
// are square: both directions have the same number of poles and share one knot list.
std::vector<kernel::SplinePatch> spline_patches(const mesh::SurfaceFit& fit) {
  std::vector<kernel::SplinePatch> patches;
  patches.reserve(fit.patches.size());
  for (const mesh::FittedPatch& fitted : fit.patches) {
    kernel::SplinePatch patch;
    patch.u_pole_count = fitted.side();
    patch.v_pole_count = fitted.side();
    // The poles are copied in the order the fit stored them. Since both directions have equal
    // counts, a swap of u and v wouldn't show as a size mismatch, only as a wrongly laid out
    // surface.
    patch.poles = fitted.poles;
    patch.u_knots = fitted.knots;
    patch.v_knots = fitted.knots;
    // Knots are listed once each, with their multiplicities apart. The ends get 4, degree plus one
    // for a cubic, which makes the patch reach its border poles; inner knots get 1, which keeps it
    // smooth across spans. Five knots give 4, 1, 1, 1, 4, a sum of 11, and so 11 - 4 = 7 poles a
    // side, which side() has to match. The list needs at least two knots, for front and back to be
    // different entries.
    patch.u_mults.assign(fitted.knots.size(), 1);
    patch.u_mults.front() = 4;
    patch.u_mults.back() = 4;
    patch.v_mults = patch.u_mults;
    patches.push_back(std::move(patch));
  }
  return patches;
}

// Describes the command to the registry. The limits and defaults in the summary are plain text,
// not taken from the fields or constants, so they have to be edited along with them.
CommandDef body_from_subdiv() {
  using namespace body_from_subdiv_detail;
  const FromSubdivArguments& fields = argument_fields<FromSubdivArguments>();
  return {
      .name = "body.from_subdiv",
      .summary =
          "Convert a SUBDIV body into an EXACT solid - the step that lets a freeform body be filleted, combined, "
          "shelled, drawn and exported to STEP. An OPEN cage (a plane's, or any cage with an edge only one face meets) "
          "has no inside and becomes an exact SHEET instead: the reply says sheet true, with volume and limitVolume "
          "null, and feature.thicken makes a sheet a solid. The smooth limit surface is fitted with one exact B-spline "
          "face per four-sided cage region (a cage face that is not four-sided makes several), every face within "
          "tolerance of the surface (0.01 mm by default) and neighbouring faces meeting within angularTolerance where "
          "the surface is smooth (0.5 degrees by default); the faces are sewn into one closed solid (or one sheet). "
          "The subdiv body stays, and the solid is a new body beside it, born with its material; one undo takes it "
          "away. The reply says how close the fit came (deviation in mm, seamAngle in degrees), how many knot spans "
          "each face needed (spans), and the solid's volume beside the smooth surface's own (limitVolume). Refused, "
          "with the measured numbers: a cage on which the tolerances cannot be met (loosen them); refused too: a body "
          "that is not a subdiv body, and a cage of more than 2400 faces. Set preview true to see the numbers without adding anything.",
      .schema = object_schema({fields.body, fields.tolerance, fields.angular_tolerance, fields.name, fields.preview,
                               fields.group}),
      .handler = convert,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::subdiv,
  };
}

}  // namespace kelvo::bus
