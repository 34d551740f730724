/*
 * Turns a canvas and a command's arguments into a sampled height field, and a height field into a
 * mesh body in the document. Control runs from `read_lithophane_request`, which finds the canvas
 * and fills the parameters, to `build_lithophane`, which counts triangles before it decodes the
 * picture, and for a body on to `lithophane_mesh` and `add_picture_body`. Refusals travel inside
 * the returned structs, so a caller must look at `refusal` before using the canvas or the field.
 * Nothing is kept between calls, and the document changes only in the last step.
 */
#include "lithophane_commands.hpp"

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "canvas_trace_forms.hpp"
#include "document/recipe_json.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kelvo/number_text.hpp"

namespace kelvo::bus {

namespace lithophane_shared_detail {

constexpr Refusal angle_bends_cylinder_dome{
    ErrorCode::invalid_argument, "lithophane.angle_bends_cylinder_dome",
    "angle bends a cylinder or a dome, and this lithophane is flat.",
    "Send shape \"cylinder\" or \"dome\" with it, or leave angle out for a flat plate."};
constexpr Refusal dome_angle_over_half{
    ErrorCode::invalid_argument, "lithophane.dome_angle_over_half",
    "A dome's angle is at most 180 degrees, a hemisphere; {angle} would curl the shell in over its own rim.",
    "Send angle 180 or less - or leave it out for a hemisphere."};
constexpr Refusal thickness_max_not_above_min{
    ErrorCode::invalid_argument, "lithophane.thickness_max_not_above_min",
    "maxThickness ({maximum} mm) must be more than minThickness ({minimum} mm).",
    "The difference between the two is what draws the picture: 0.8 and 3.0 are the usual pair."};
// One template covers every case by its selects: a dome is given by its diameter, other shapes by
// width and height, and any `what` but "relief" reads as "lithophane". `build_lithophane` supplies
// all the values, including those the chosen branch does not print.
constexpr Refusal too_many_triangles{
    ErrorCode::invalid_argument, "lithophane.too_many_triangles",
    "A {dome, select, yes {{diameter} mm round} other {{width} x {height} mm}} {what, select, relief {relief} other "
    "{lithophane}} at {resolution} mm resolution would be {triangles} triangles, more than the {limit} {noun, select, "
    "body {one body} other {one file}} may hold.",
    "Send resolution {fits} or coarser, or a smaller width - no printer resolves finer than that at this size."};

constexpr const char* kShapeDescription =
    "flat (the default): a plate lying on the build plate, relief up. cylinder: the same plate rolled so that its back "
    "is a vertical cylinder standing on the build plate - a lamp shade at angle 360, a curved panel below it - relief "
    "facing out and reading the right way round from outside; the plate's full width with frame is the arc its back "
    "is bent through and the height runs up the axis. dome: a round picture (the largest circle centred on the "
    "picture, its diameter the smaller of width and height, the corners left out) on a hollow spherical cap standing "
    "on a flat rim, relief facing out and reading the right way round from above; a frame is a ring round it, and "
    "the disc's full diameter with frame is the arc its back is bent through.";
constexpr const char* kAngleDescription =
    "Only with shape cylinder or dome: the degrees the plate is bent through. A cylinder bends its full width: 360 "
    "(what leaving it out means) closes a tube whose inside circumference is the plate's width, less makes a curved "
    "panel. A dome bends its full diameter and takes at most 180: 180 (what leaving it out means) is a hemisphere, "
    "less a shallower cap. The reply's radius is the back's.";

}  // namespace lithophane_shared_detail

// The header declares this and the next constant `extern`, which gives them external linkage;
// without that declaration in sight, a const at namespace scope would be visible in this source
// alone.
const char* const picture_width_description =
    "The picture's width in millimetres, frame excluded. The height always follows the picture's own proportions. "
    "Leave it out to use the canvas's calibrated width - query.canvas reports it as widthMm - which for a photo nobody "
    "calibrated is 1 mm a pixel and almost certainly not what you want.";
const char* const picture_resolution_description =
    "The greatest distance in millimetres between two sampled points - smaller is finer and bigger. Independent of the "
    "photo's pixel count. Defaults to 0.2, half a common nozzle.";

// The fallback appears in the schema only when given, so a field whose absence has a meaning of
// its own, such as `width`, shows no default.
json positive_number_schema(std::string_view description, std::optional<double> fallback) {
  json schema = {{"type", "number"}, {"exclusiveMinimum", 0}, {"description", description}};
  if (fallback) schema["default"] = *fallback;
  return schema;
}

// `what` is a phrase that ends on its preposition: "make a lithophane of" gives "The canvas whose
// picture to make a lithophane of (cv:N)."
std::string picture_canvas_description(std::string_view what) {
  return "The canvas whose picture to " + std::string(what) +
         " (cv:N). Import a photo with import.png or import.jpeg first; query.tree's Reference folder lists every "
         "canvas.";
}

// Neither `width` nor `angle` has a default, because leaving them out means something that depends
// on the canvas or the shape. They are read with `find`, the others with `read`.
LithophaneFields::LithophaneFields()
    : canvas("canvas", picture_canvas_description("make a lithophane of")),
      width("width", positive_number_schema(picture_width_description), false),
      min_thickness("minThickness",
                    positive_number_schema("The plate's thickness in millimetres where the picture is pure white - the "
                                           "thinnest and brightest point. Defaults to 0.8, about two nozzle widths, "
                                           "the thinnest wall most printers make solid.",
                                           0.8),
                    false),
      max_thickness("maxThickness",
                    positive_number_schema("The plate's thickness in millimetres where the picture is pure black - the "
                                           "thickest and darkest point, and the frame's thickness. Must be more than "
                                           "minThickness. Defaults to 3.0.",
                                           3.0),
                    false),
      resolution("resolution", positive_number_schema(picture_resolution_description, 0.2), false),
      frame("frame",
            {{"type", "number"},
             {"minimum", 0},
             {"default", 0},
             {"description",
              "A solid border in millimetres around every side of the picture, at maxThickness - what holds a "
              "lithophane in a stand or a lamp. Defaults to 0, no frame."}},
            false),
      shape("shape", lithophane_shared_detail::kShapeDescription,
            {{"flat", picture::lithophane_flat},
             {"cylinder", picture::lithophane_cylinder},
             {"dome", picture::lithophane_dome}},
            picture::lithophane_flat),
      angle("angle",
            {{"type", "number"},
             {"exclusiveMinimum", 0},
             {"maximum", 360},
             {"description", lithophane_shared_detail::kAngleDescription}},
            false) {}

// A canvas of 4000 by 3000 pixels sent width 100 gets height 3000 * 100 / 4000 = 75. With no width
// sent and 0.05 mm a pixel it is 200 by 150. The canvas's pixel width must not be zero, as the
// height is divided by it.
void lithophane_size(std::optional<double> width, const doc::Canvas& canvas, picture::LithophaneParams& params) {
  params.width = width.value_or(canvas.width_px * canvas.placement.mm_per_pixel);
  params.height = canvas.height_px * params.width / canvas.width_px;
}

std::optional<Outcome> read_lithophane_params(const LithophaneFields& fields, const json& args,
                                              const doc::Canvas& canvas, picture::LithophaneParams& params) {
  using namespace lithophane_shared_detail;
  // Cleared first, so nothing from an earlier use of the caller's struct survives. After a refusal
  // the struct is only partly filled and should not be used.
  params = {};
  params.minThickness = fields.min_thickness.read(args);
  params.maxThickness = fields.max_thickness.read(args);
  params.resolution = fields.resolution.read(args);
  params.frame = fields.frame.read(args);
  params.shape = fields.shape.read(args);
  // A dome's own default, set before the sent angle is read so that a sent one replaces it: no
  // angle gives a hemisphere, 90 gives a shallower cap.
  if (params.shape == picture::lithophane_dome) params.angle = 180;
  if (const std::optional<double> angle = fields.angle.find(args)) {
    // Any angle sent with a flat plate is refused and not ignored, so a caller who forgot `shape`
    // learns of it. A dome takes 180 itself, while 180.5 is refused.
    if (params.shape == picture::lithophane_flat) return Outcome::failure(angle_bends_cylinder_dome);
    params.angle = *angle;
    if (params.shape == picture::lithophane_dome && params.angle > 180) {
      return Outcome::failure(dome_angle_over_half, {{"angle", format_fixed4(params.angle)}});
    }
  }
  // Written as a negated less-than so that equal thicknesses are refused as well: 0.8 and 0.8
  // would leave no relief to draw the picture with.
  if (!(params.minThickness < params.maxThickness)) {
    return Outcome::failure(thickness_max_not_above_min, {{"maximum", format_fixed4(params.maxThickness)},
                                                          {"minimum", format_fixed4(params.minThickness)}});
  }
  lithophane_size(fields.width.find(args), canvas, params);
  return std::nullopt;
}

LithophaneRequest read_lithophane_request(Context& context, const LithophaneFields& fields) {
  LithophaneRequest request;
  const json& args = context.args;
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) {
    request.refusal = refuse_no_document_short();
    return request;
  }
  // The id is kept as the caller sent it, for later replies and refusals to name the canvas by.
  request.canvas_id = fields.canvas.text(args);
  Found<doc::Canvas> found = fields.canvas.resolve(*slot.document, args);
  if (!found.record) {
    request.refusal = std::move(found.refusal);
    return request;
  }
  // Assigns and tests in one step: the refusal, if there is one, is already in the request when it
  // is returned. The canvas is set only after this, which keeps its promise of being set exactly
  // when nothing was refused.
  if ((request.refusal = read_lithophane_params(fields, args, *found.record, request.params))) return request;
  request.canvas = found.record;
  return request;
}

// Returns either a refusal with an empty field or a filled field with no refusal.
BuiltLithophane build_lithophane(std::string_view canvas_id, const doc::Canvas& canvas,
                                 const picture::LithophaneParams& params, std::string_view noun, std::string_view what) {
  using namespace lithophane_shared_detail;
  BuiltLithophane built;
  const std::string id(canvas_id);
  // Counted from the parameters alone: a request far too fine costs nothing to refuse.
  const std::uint64_t triangles = picture::triangle_count(params);
  if (triangles > picture::max_lithophane_triangles) {
    const bool dome = params.shape == picture::lithophane_dome;
    // The frame goes round both sides, so it counts twice: a picture of 100 by 75 mm with a 3 mm
    // frame makes a dome 81 mm round, or a plate of 106 by 81.
    const double diameter = std::min(params.width, params.height) + 2 * params.frame;
    built.refusal = Outcome::failure(too_many_triangles,
                                     {{"dome", dome ? "yes" : "no"},
                                      {"diameter", diameter},
                                      {"width", params.width + 2 * params.frame},
                                      {"height", params.height + 2 * params.frame},
                                      {"resolution", format_fixed4(params.resolution)},
                                      {"fits", format_fixed4(picture::fits_resolution(params))},
                                      {"what", what},
                                      {"triangles", triangles},
                                      {"limit", picture::max_lithophane_triangles},
                                      {"noun", noun == "one body" ? "body" : "file"}},
                                     {id});
    return built;
  }
  // The decoder's refusal is written straight into `built`, so returning `built` as it stands
  // hands the reason on.
  const std::optional<picture::DecodedPicture> grey = decode_canvas_grey(canvas, id, built.refusal);
  if (!grey) return built;
  // The order matters: the grid is laid out from the parameters first, and then the grey picture
  // is sampled into that grid's thicknesses.
  built.field = picture::build_height_field(params);
  picture::sample_thickness(built.field, params, *grey);
  return built;
}

// Takes the field by value so it can be released as soon as the bytes exist, which keeps the
// field, the bytes and the mesh from all being in memory at once; a caller should move its field
// in. Passing through STL also rounds coordinates to the single precision that format stores.
mesh::Triangles lithophane_mesh(picture::HeightField field) {
  std::string bytes = picture::write_lithophane_stl(field);
  field = {};
  mesh::Triangles mesh = picture::read_binary_stl(bytes);
  // Swapping with an empty string gives the memory back, where `clear` may keep the capacity.
  std::string().swap(bytes);
  return mesh;
}

// Expects an open document and dereferences it without a check, so the caller must have refused a
// missing one already, as `read_lithophane_request` does.
Outcome add_picture_body(Context& context, std::string_view kind, std::string name, mesh::Triangles mesh, json reply) {
  doc::Document& document = *context.document_slot().document;
  // Three indices make a triangle, so 36 entries are 12 triangles. The count and the bounding box
  // are both taken here because the mesh is moved into the draft below.
  const std::uint64_t triangles = mesh.triangles.size() / 3;
  json box = mesh_bounding_box_json(mesh);
  doc::BodyDraft draft = context.step<doc::BodyDraft>();
  draft.shape_text = std::string(kind);
  draft.name = std::move(name);
  draft.mesh = std::move(mesh);
  draft.feature_number = document.next_entity_number();
  draft.args = doc::recorded(context.args);
  const doc::Body& made = document.create_body(std::move(draft));
  json result = {{"bodyId", made.id},
                 {"name", made.name},
                 {"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, made.feature_number))},
                 {"representation", made.representation}};
  // The caller's members go over those above, so one with the same key replaces it. `triangles`
  // and `boundingBox` are set afterwards, so they always describe the mesh that was added.
  for (auto& [key, value] : reply.items()) result[key] = std::move(value);
  result["triangles"] = triangles;
  result["boundingBox"] = std::move(box);
  return Outcome::success(std::move(result), {Event{"geometry.changed", {{"bodyIds", {made.id}}}}});
}

}  // namespace kelvo::bus
