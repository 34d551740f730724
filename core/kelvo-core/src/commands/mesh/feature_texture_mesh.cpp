// feature.texture_mesh: a knurl, ribs, scales, a leather grain or a canvas's picture pressed into a
// mesh body where it stands, its surface evened out first when asked, as one undo step; or worked
// out and answered without a change (a preview, or nothing moved).
#include <algorithm>
#include <memory>
#include <utility>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "document/construction.hpp"
#include "document/document.hpp"
#include "mesh/remesh.hpp"
#include "mesh/surface_texture.hpp"
#include "mesh/texture.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/record_json.hpp"
#include "picture/picture_decoding.hpp"

namespace kelvo::bus {
namespace feature_texture_mesh_detail {

// The three refusals shared by the find, refuse and finish helpers: texture_mesh passes this to
// find_mesh_body, and texture_outcome passes it to refuse_broken_mesh and finish_mesh_change. The
// field names choose the case, so the wording can change freely as long as each text keeps the
// placeholders those helpers fill.
constexpr MeshCommandWords texture_words{
    .exact_body = {ErrorCode::invalid_argument, "texture.body_exact_geometry_representation",
                   "Body {text} is exact geometry (representation \"{representation}\"), and feature.texture_mesh "
                   "moves a mesh body's corners.",
                   "Turn it into a mesh first with body.to_mesh on {text}, then texture that mesh body."},
    .broken_mesh = {ErrorCode::kernel_op_failed, "texture.body_triangles_name_corner",
                    "Body {text}'s triangles name a corner its own corner list does not have, so there is no surface "
                    "to texture.",
                    "Make the body again from its reference mesh with body.from_reference_mesh, and report this - "
                    "the importers validate every index."},
    .record_refused = {ErrorCode::kernel_op_failed, "texture.document_refused_record_texture",
                       "The document refused to record that texture.",
                       "Call query.tree and try again -- the body this texture was about is no longer in the "
                       "document."}};

// The names listed here are also spelled in the patterns table, in the choices of the pattern
// argument and in texture_phrase. A new pattern has to be added to all of them, or the command
// would offer a name that it then refuses.
constexpr Refusal pattern_unknown{ErrorCode::invalid_argument, "texture.pattern_unknown",
                                  "\"{pattern}\" is not a texture.",
                                  "pattern is one of knurl, ribs, scales, leather and image."};
constexpr Refusal mapping_unknown{ErrorCode::invalid_argument, "texture.mapping_unknown",
                                  "\"{mapping}\" is not a mapping.", "mapping is one of box, cylinder and plane."};
constexpr Refusal box_takes_no_axis{
    ErrorCode::invalid_argument, "texture.box_takes_no_axis",
    "mapping box lays the pattern on from whichever side each part of the surface faces, and takes no axis.",
    "Leave axis out, or choose mapping cylinder (wrap round the axis) or plane (project along it)."};
// One text serves both mappings: the select picks the verb from the same mapping value, so plane
// reads "needs the axis to project along" and cylinder reads "wrap round". The apostrophes around
// the braces in the hint make them literal text; without them {x:0, y:0, z:1} would be taken for a
// placeholder.
constexpr Refusal mapping_needs_axis{
    ErrorCode::invalid_argument, "texture.mapping_needs_axis",
    "mapping {mapping} needs the axis to {mapping, select, cylinder {wrap round} other {project along}}, and none was "
    "given.",
    "Pass axis: '{direction, origin}' - for a cylinder, the body''s own axis, e.g. direction '{x:0, y:0, z:1}' "
    "through its centre."};
constexpr Refusal axis_no_length{
    ErrorCode::invalid_argument, "texture.axis_no_length", "`axis.direction` has no length, so it names no axis.",
    "Give a direction with at least one non-zero component, e.g. '{x:0, y:0, z:1}' for the Z axis. Its length does "
    "not matter."};
constexpr Refusal pattern_reads_no_picture{
    ErrorCode::invalid_argument, "texture.pattern_reads_no_picture",
    "pattern {pattern} is drawn by Kelvo and reads no picture.",
    "Leave canvas out, or choose pattern image to press the canvas's picture in."};
constexpr Refusal image_needs_canvas{
    ErrorCode::invalid_argument, "texture.image_needs_canvas",
    "pattern image presses a picture in, and no canvas was given.",
    "Pass canvas: the cv:N of a picture imported with import.png or import.jpeg - query.tree's Reference folder "
    "lists every canvas."};
constexpr Refusal picture_unreadable{
    ErrorCode::invalid_argument, "canvas.picture_unreadable_texture", "{id}'s picture cannot be read: {reason}.",
    "Import the picture again as a new canvas (import.png or import.jpeg) and use that."};
constexpr Refusal region_min_above_max{
    ErrorCode::invalid_argument, "texture.region_min_above_max",
    "region.min.{axis} is above region.max.{axis}, so the box holds nothing.",
    "Give min the box's lowest corner and max its highest - a body's boundingBox in query.tree is spelled the same "
    "way."};
// With size 2 a quarter is 0.5 and an eighth is 0.25, so by this wording an edgeLength of 0.6 is
// refused and 0.25 offered. The suggestion also goes out as a number in the error's details, see
// texture_outcome.
constexpr Refusal edge_coarser_than_texture{
    ErrorCode::invalid_argument, "texture.edge_coarser_than_texture",
    "An edgeLength of {edge} is more than a quarter of the {size} size, so the texture would still be finer than the "
    "triangles.",
    "Give an edgeLength of {suggested} (an eighth of size) or less. Nothing was changed."};
// Carries two lengths: edge is the one that was asked for and fits is the shortest that stays
// within limit. A caller can therefore keep the body whole and coarsen the texture, or keep the
// texture and narrow the region.
constexpr Refusal too_many_triangles{
    ErrorCode::invalid_argument, "texture.too_many_triangles",
    "An edge length of {edge} would need about {triangles} triangles to cover body {body}, and a surface may have at "
    "most {limit}.",
    "A texture this fine is too fine for a body this size: give a larger size (and an edgeLength of {fits} or more), "
    "or texture only part of the body with region. Nothing was changed."};
// The placeholder here is text, where the refusals on either side use body. The names given in
// texture_outcome have to match each text exactly.
constexpr Refusal region_holds_none{
    ErrorCode::invalid_argument, "texture.region_holds_none",
    "The region holds none of body {text}'s surface, so there is nothing to texture.",
    "Compare the region with the body's boundingBox (query.tree), or leave region out to texture the whole body. "
    "Nothing was changed."};
// Answers a call whose surface is too coarse, measured by the mean edge rather than the longest,
// so a mesh with a few long triangles can still pass.
constexpr Refusal triangles_too_coarse{
    ErrorCode::invalid_argument, "texture.triangles_too_coarse",
    "Body {body}'s triangles are {mean} long on average, more than a quarter of the {size} size - the texture is "
    "finer than the triangles and would not show.",
    "Even the surface out in the same step: give an edgeLength of {suggested} (an eighth of size), or remesh it first "
    "with feature.remesh_mesh. Nothing was changed."};

// Turns the sent word into the enum by a linear search in texture_mesh. Order does not matter, but
// each word must match the schema's choices letter for letter.
constexpr std::pair<const char*, mesh::TexturePattern> patterns[] = {{"knurl", mesh::TexturePattern::knurl},
                                                                     {"ribs", mesh::TexturePattern::ribs},
                                                                     {"scales", mesh::TexturePattern::scales},
                                                                     {"leather", mesh::TexturePattern::leather},
                                                                     {"image", mesh::TexturePattern::image}};
constexpr std::pair<const char*, mesh::TextureMapping> mappings[] = {{"box", mesh::TextureMapping::box},
                                                                     {"cylinder", mesh::TextureMapping::cylinder},
                                                                     {"plane", mesh::TextureMapping::plane}};

// Shared by size, depth and edgeLength, so the three have one range: above 0, and up to and
// including 10000000. The handler reads them with no range check of its own, so loosening this
// would let a zero size through to the work.
json size_schema(const char* description) {
  return {{"type", "number"}, {"exclusiveMinimum", 0}, {"maximum", 10000000}, {"description", description}};
}

// The members of `region`.
struct TextureRegionMembers {
  // Both corners are required once a region is sent; there is no half-open box. The same two
  // fields build the schema in region_schema and read the values in texture_mesh, so the names are
  // spelled once.
  PointField min{"min", point3_schema_described("The box's lowest corner, mm."), true};
  PointField max{"max", point3_schema_described("The box's highest corner, mm."), true};
};

json region_schema() {
  const TextureRegionMembers& members = argument_fields<TextureRegionMembers>();
  return object_schema(
      "Texture only the part of the body inside this box, in the document's own axes - a band round a handle, one "
      "face of a panel. Corners outside it are not moved, so the texture ends in a crisp shoulder. Left out, the "
      "whole body is textured.",
      {members.min, members.max});
}

// One set of field objects does two jobs: feature_texture_mesh puts them in the schema and
// texture_mesh reads the arguments through them. A field added here is not offered to callers
// until it is also put in the object_schema list at the end of the file.
struct TextureMeshArguments {
  TextField body{"body",
                 "The mesh body to texture, e.g. \"bd:1\" (query.tree marks it representation \"mesh\"). An exact "
                 "body is refused: turn it into a mesh with body.to_mesh first.",
                 {.required = true}};
  TextField pattern{
      "pattern",
      "The texture. knurl: a diamond knurl, square pyramids between two crossing sets of V-grooves at 45 degrees. "
      "ribs: a straight knurl, V-grooves side by side. scales: overlapping rounded scales in staggered rows, each "
      "free rim standing proud of the one it lies on, the rims facing down the pattern. leather: a pebbled leather "
      "grain, irregular domed cells parted by grooves. image: a canvas's picture (canvas), read as grey with WHITE "
      "the high parts, repeated.",
      {.choices = {"knurl", "ribs", "scales", "leather", "image"}, .required = true}};
  NumberField size{"size",
                   size_schema("One repeat of the pattern across the surface, mm: a knurl's pitch, a scale's width, a "
                               "leather cell, one picture's width (its height follows the picture's proportions). The "
                               "surface's triangles must be at most a quarter of this long on average - give "
                               "edgeLength to even them out first."),
                   true};
  NumberField depth{"depth",
                    size_schema("How deep the texture is from its lowest part to its highest, mm, measured along the "
                                "surface's normal."),
                    true};
  TextField mode{"mode",
                 "raise: the texture stands ON the surface - the surface becomes its floor and material is added. "
                 "cut: the texture is sunk INTO the surface - the surface becomes its top and material is taken "
                 "away, so a knurled handle keeps the diameter it was drawn at.",
                 {.choices = {"raise", "cut"}, .required = true}};
  // Has a fallback, so reading it gives box when the argument is left out. That is why a call with
  // an axis and no mapping is refused with box_takes_no_axis.
  TextField mapping{
      "mapping",
      "How the flat pattern is laid on the body. box: projected onto each part of the surface from the side it faces "
      "most, blended where it slants, each side read the right way round - any shape, no axis. cylinder: wrapped "
      "round axis, a WHOLE number of repeats round so it closes with no seam (the reply says how many) - a handle, a "
      "knob, a grip. plane: projected straight along axis, like a slide projector - a flat panel.",
      {.fallback = "box", .choices = {"box", "cylinder", "plane"}}};
  // Not marked as required, because whether it is needed depends on mapping. The schema cannot say
  // that here, so texture_mesh checks both directions: missing for cylinder or plane, and sent for
  // box.
  AxisField axis{"axis",
                 {.description = "For mapping cylinder or plane (and refused for box): the axis the pattern wraps "
                                 "round or is projected along.",
                  .direction = "Which way the axis points. Its length does not matter. Seen from its far end the "
                               "pattern runs across to the right and up toward world Z.",
                  .origin = "A point the axis passes through. Left out, the centre of the box round the part being "
                            "textured, so a cylinder wraps round the body's own axis; the reply says the point "
                            "used."}};
  TextField canvas{"canvas",
                   "For pattern image (and refused for any other): the canvas whose picture is the texture (cv:N). "
                   "Import a picture with import.png or import.jpeg first; query.tree's Reference folder lists every "
                   "canvas. It is read as the file holds it, before any rotation or flip the canvas has in the model, "
                   "and transparent areas count as white."};
  SchemaField region{"region", region_schema()};
  // Optional, with no fallback: its absence is itself the answer. It stays an empty optional all
  // the way to texture_surface and makes remeshed false in the reply.
  NumberField edge_length{"edgeLength",
                          size_schema("Even the surface out to triangles of about this edge length first, mm, in the "
                                      "same step (feature.remesh_mesh's evening-out) - at most a quarter of size, and "
                                      "an eighth is a good choice. Left out, the body's own triangles are used, and a "
                                      "surface too coarse for the texture is refused naming the length that works."),
                          false};
  FlagField preview{"preview",
                    "Tell me, do not do it. Everything is worked out exactly as a real call does it - the evening-out, "
                    "the texture, what moves - and nothing is changed: the reply carries the plan and no featureId."};
  SchemaField group{"group", group_schema()};
};

// The phrase an undo label ends with: "Texture Body1 with a knurl".
std::string texture_phrase(mesh::TexturePattern pattern, const std::string& canvas_name) {
  switch (pattern) {
    case mesh::TexturePattern::knurl: return "a knurl";
    case mesh::TexturePattern::ribs: return "ribs";
    case mesh::TexturePattern::scales: return "scales";
    case mesh::TexturePattern::leather: return "leather grain";
    // The canvas's name is filled in only on the image path of texture_mesh; for the drawn
    // patterns it is left empty and not used here.
    case mesh::TexturePattern::image: return canvas_name;
  }
  // Reached only by a value outside the listed enumerators, so that the function still returns
  // something on every path. A new pattern without its own case would end up with this vague
  // label.
  return "a texture";
}

// What the handler found and read for the texture, which the work and the rest of the command
// share. The rest runs with the document held still since, so the body it was handed is the one
// found; the work never reads it.
struct TexturePlan {
  // Holds a plain pointer to the picture, which does not keep it alive. Copy or store the settings
  // only together with the picture member below.
  mesh::TextureSettings settings;
  // Keeps the decoded pixels alive for as long as any copy of the plan exists. The work and the
  // rest each hold their own copy, and both share this one image, so the address in
  // settings.picture stays good in each. For a drawn pattern it holds an empty image that
  // settings.picture does not point at.
  std::shared_ptr<const mesh::GreyImage> picture;  // what settings.picture points at, when it does
  std::optional<double> edge_length;
  std::string pattern;
  std::string mapping;
  std::string mode;
  std::string canvas_name;
  // Decides whether the reply has an axis member. It is separate from settings.origin_given, since
  // an axis may be sent with a direction alone.
  bool axis_given = false;
  bool preview = false;
  const doc::Body* body = nullptr;
  std::string body_id;  // as sent
};

// What the texture found beside the command thread, with the measures of the meshes before and
// after it, which take time in their size: the finish only words them and commits.
struct TextureFinding {
  mesh::SurfaceTexture texture;
  // This and the description below stay empty when the texture was refused or a stop was asked
  // for. The finish has to cope with both being absent.
  std::optional<json> volume_before;
  std::optional<MeshDescription> described;
};

// Used both for the description worked out beside the command thread and for the finish, so the
// two agree on which members the reply has. If they differed, the ready-made description might not
// hold what the finish wants to say.
constexpr MeshReplyMembers texture_members{.volume = true};

// Runs off the command thread, so it reads only the copied triangles and the plan, and must not
// follow plan.body into the document. What it finds, refusals included, is left in finding for
// texture_outcome to put into words.
void texture_beside(const mesh::Triangles& input, const TexturePlan& plan, std::stop_token stop, TextureFinding& finding) {
  finding.texture = mesh::texture_surface(input, plan.settings, plan.edge_length, kMostMeshTriangles, stop);
  // A refused texture has no result to measure, and after a stop the measuring would be wasted
  // time. Either way both optionals stay empty.
  if (finding.texture.status != mesh::SurfaceTextureStatus::textured || stop.stop_requested()) return;
  finding.volume_before = mesh_volume_json(input);
  // When the texture hands back no new mesh, the body keeps the triangles it had, so those are
  // what is described.
  finding.described = describe_mesh(finding.texture.textured ? *finding.texture.textured : input, texture_members);
}

// What the texture found, put into the body the handler found, on the command thread: the refusals
// of a texture that could not be made, or the change.
Outcome texture_outcome(Context& context, const TexturePlan& plan, TextureFinding finding) {
  // The finding is taken by value, so its mesh can be moved on to the finish without a copy of
  // what may be a very large surface.
  mesh::SurfaceTexture& texture = finding.texture;
  const doc::Body& body = *plan.body;
  const std::string& id = plan.body_id;
  const mesh::TextureSettings& settings = plan.settings;
  const std::optional<double>& edge_length = plan.edge_length;
  const bool axis = plan.axis_given;
  const double suggested = texture.suggested;
  // Only textured falls out of the switch; every other status returns its refusal there. Code
  // after it can rely on a result being present, and nothing in the document has been touched by
  // then.
  switch (texture.status) {
    case mesh::SurfaceTextureStatus::textured: break;
    case mesh::SurfaceTextureStatus::edge_coarser_than_texture: {
      Error error = make_error_with_entities(edge_coarser_than_texture,
                                             {{"edge", mesh::format_length_mm(*edge_length, settings.size / 4)},
                                              {"size", mesh::format_length_mm(settings.size)},
                                              {"suggested", mesh::format_length_mm(suggested)}},
                                             {id});
      // The message has the length formatted for reading, while the details carry the unformatted
      // number, which a caller can send straight back as edgeLength.
      return Outcome::failure(with_details(std::move(error), {{"edgeLength", suggested}}));
    }
    case mesh::SurfaceTextureStatus::mesh_unusable: return refuse_broken_mesh(context, texture_words);
    case mesh::SurfaceTextureStatus::stopped: return refuse_stopped_mesh_work(context);
    case mesh::SurfaceTextureStatus::too_many_triangles: {
      const mesh::RemeshStats& evened = texture.evened;
      // Worked out from the figures of the evening-out that was turned down, against the same
      // limit texture_surface was given, so the advice and the refusal agree.
      const double fits = mesh::shortest_fitting_edge(evened, kMostMeshTriangles);
      return Outcome::failure(too_many_triangles,
                              {{"edge", mesh::format_length_mm(evened.edge_length)},
                               {"triangles", evened.estimated_triangles},
                               {"body", id},
                               {"limit", kMostMeshTriangles},
                               {"fits", mesh::format_length_mm(fits)}},
                              {id});
    }
    case mesh::SurfaceTextureStatus::region_holds_none:
      return Outcome::failure(region_holds_none, {{"text", id}}, {id});
    case mesh::SurfaceTextureStatus::triangles_too_coarse: {
      Error error = make_error_with_entities(triangles_too_coarse,
                                             {{"body", id},
                                              {"mean", mesh::format_length_mm(texture.result.mean_edge, settings.size / 4)},
                                              {"size", mesh::format_length_mm(settings.size)},
                                              {"suggested", mesh::format_length_mm(suggested)}},
                                             {id});
      return Outcome::failure(
          with_details(std::move(error), {{"edgeLength", suggested}, {"meanEdge", texture.result.mean_edge}}));
    }
  }
  const mesh::TextureResult& result = texture.result;
  // The fallback covers a stop that arrived after the texture was finished: the status is textured
  // but nothing was measured. The volume is then taken here, on the command thread, from the
  // body's unchanged mesh.
  const json volume_before = finding.volume_before ? *finding.volume_before : mesh_volume_json(body.mesh);

  // The measures in result are those of the work, in a preview as in a real call. remeshed says
  // only that an edgeLength was sent, and repeats is null unless the mapping is cylinder, so the
  // key is there either way.
  json reply = {{"pattern", plan.pattern},
                {"mapping", plan.mapping},
                {"mode", plan.mode},
                {"size", settings.size},
                {"depth", settings.depth},
                {"textured", result.textured},
                {"moved", result.moved},
                {"farthest", result.farthest},
                {"meanEdge", result.mean_edge},
                {"remeshed", edge_length.has_value()},
                {"repeats", settings.mapping == mesh::TextureMapping::cylinder ? json(result.repeats) : json()},
                {"volumeBefore", volume_before}};
  // The origin comes from the result and not from the settings, because a caller may leave it out
  // and the work then chooses the point. The direction is the one that was sent, with its length
  // as it was.
  if (axis) reply["axis"] = {{"origin", doc::vec3_json(result.origin)}, {"direction", doc::vec3_json(settings.axis)}};
  std::string label = "Texture " + body.name + " with " + texture_phrase(settings.pattern, plan.canvas_name);
  // A copy, because texture_members is constant and preview differs from call to call.
  MeshReplyMembers members = texture_members;
  members.preview = plan.preview;
  // texture.textured may be empty, which tells the finish there is no new mesh to commit. The
  // description is passed as a pointer, null when it was not worked out; it points into finding,
  // which lives until this call has returned.
  return finish_mesh_change(context, body, texture_words, std::move(reply), std::move(texture.textured),
                            std::move(label), members, mesh::SelfIntersection::unknown,
                            finding.described ? &*finding.described : nullptr);
}

// Checks everything that can be checked cheaply, in the order body, pattern, mapping, axis,
// canvas, region, and returns the first refusal. Nothing is changed here: the arguments become a
// TexturePlan, texture_beside does the long work with it, and texture_outcome refuses or commits.
// Refusals that depend on the triangles can only come from that last step.
Outcome texture_mesh(Context& context) {
  const TextureMeshArguments& fields = argument_fields<TextureMeshArguments>();
  FoundMeshBody found = find_mesh_body(context, texture_words);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  const json& args = context.args;

  mesh::TextureSettings settings;
  const std::string pattern_text = fields.pattern.find(args).value_or("");
  const auto pattern = std::find_if(std::begin(patterns), std::end(patterns),
                                    [&](const auto& entry) { return pattern_text == entry.first; });
  if (pattern == std::end(patterns)) return Outcome::failure(pattern_unknown, {{"pattern", pattern_text}});
  const std::string mapping_text = fields.mapping.read(args);
  const auto mapping = std::find_if(std::begin(mappings), std::end(mappings),
                                    [&](const auto& entry) { return mapping_text == entry.first; });
  if (mapping == std::end(mappings)) return Outcome::failure(mapping_unknown, {{"mapping", mapping_text}});
  settings.pattern = pattern->second;
  settings.mapping = mapping->second;
  settings.size = fields.size.read(args);
  settings.depth = fields.depth.read(args);
  const std::string mode = fields.mode.read(args);
  // Any word other than cut means raise; the schema's choices are what keep other words out. A
  // third mode would need more than this one flag.
  settings.cut = mode == "cut";

  const std::optional<AxisSent> axis = fields.axis.read(args);
  if (settings.mapping == mesh::TextureMapping::box) {
    if (axis) return Outcome::failure(box_takes_no_axis);
  } else {
    if (!axis) return Outcome::failure(mapping_needs_axis, {{"mapping", mapping_text}});
    settings.axis = axis->direction;
    // The flag is needed because the point itself cannot tell: an origin sent as 0, 0, 0 is a real
    // choice, while one left out asks for the centre of the textured part.
    if (axis->origin) {
      settings.origin = *axis->origin;
      settings.origin_given = true;
    }
    // Compares the squared length, so direction 0, 0, 2 gives 4 and passes, and 0, 0, 0 is
    // refused. Written as "not above zero" rather than "equal to zero" so that a NaN component is
    // refused as well.
    if (!(dot3(settings.axis, settings.axis) > 0)) return Outcome::failure(axis_no_length);
  }

  const std::optional<std::string> canvas_id = fields.canvas.find(args);
  std::string canvas_name;
  // Made on the heap so that its address does not change when the plan is copied or moved;
  // settings.picture depends on that.
  auto picture = std::make_shared<mesh::GreyImage>();
  if (settings.pattern != mesh::TexturePattern::image) {
    if (canvas_id) return Outcome::failure(pattern_reads_no_picture, {{"pattern", pattern_text}});
  } else {
    if (!canvas_id) return Outcome::failure(image_needs_canvas);
    const doc::Canvas* canvas =
        context.document_slot().document->find(doc::parse_number<doc::CanvasNumber>(*canvas_id));
    if (!canvas) return unknown_canvas_refusal(*canvas_id);
    Reason reason;
    // Decoded here and not in the work beside, because the canvas belongs to the document and the
    // work must not read it. An unreadable picture is also refused at once, with the decoder's
    // reason in the message.
    std::optional<picture::DecodedPicture> decoded =
        picture::decode_picture_grey(canvas->picture, canvas->width_px, canvas->height_px, reason);
    if (!decoded) {
      return Outcome::failure(picture_unreadable, {{"id", *canvas_id}, {"reason", reason.to_message()}}, {*canvas_id});
    }
    *picture = {decoded->width, decoded->height, std::move(decoded->pixels)};
    // Set after the pixels are in place, and only for pattern image. The plan below takes both
    // this pointer and the shared pointer that owns the image.
    settings.picture = picture.get();
    canvas_name = canvas->name;
  }

  if (const json* region = fields.region.find(args)) {
    const TextureRegionMembers& members = argument_fields<TextureRegionMembers>();
    settings.region_given = true;
    settings.region_min = members.min.read(*region);
    settings.region_max = members.max.read(*region);
    // Stops at the first axis that is the wrong way round: min x 5 with max x 3 is refused naming
    // x, even if y is wrong too. Equal values pass, so a box with no thickness is accepted here.
    for (std::size_t axis_index = 0; axis_index < 3; ++axis_index) {
      if (settings.region_min[axis_index] > settings.region_max[axis_index]) {
        const char* names[] = {"x", "y", "z"};
        return Outcome::failure(region_min_above_max, {{"axis", names[axis_index]}});
      }
    }
  }

  const std::optional<double> edge_length = fields.edge_length.find(args);
  // Filled by position, so the order must follow the members of TexturePlan. Several neighbours
  // are strings, and swapping two of those would compile and merely put the wrong words in the
  // reply.
  TexturePlan plan{settings,     picture, edge_length, pattern_text, mapping_text, mode, std::move(canvas_name),
                   axis.has_value(), fields.preview.read(args), &body, found.text};
  // The evening-out and the texture take seconds on a fine surface: they work on a copy of the
  // triangles while the command thread answers others, and the body changes when they are done.
  return compute_beside(context, [mesh = body.mesh, plan = std::move(plan)](std::stop_token stop) -> BesideRest {
    // Shared between the work that fills it and the rest that reads it, because the work's own
    // frame is gone by the time the rest runs.
    auto finding = std::make_shared<TextureFinding>();
    texture_beside(mesh, plan, stop, *finding);
    // Takes its own copy of the plan, which keeps the picture alive until the outcome is made. The
    // finding is moved out, so the rest can be run only once.
    return [finding, plan](Context& context) { return texture_outcome(context, plan, std::move(*finding)); };
  });
}

}  // namespace feature_texture_mesh_detail

// The name must match the entry in the list of mesh_commands.cpp, which declares this function and
// calls it to register the command.
CommandDef feature_texture_mesh() {
  using namespace feature_texture_mesh_detail;
  // The same fields the handler reads, so the published schema and the reading of the arguments
  // cannot drift apart in names or choices.
  const TextureMeshArguments& fields = argument_fields<TextureMeshArguments>();
  return {
      .name = "feature.texture_mesh",
      .summary =
          "Press a surface texture into a MESH body, where it stands - a knurl, ribs, scales, leather grain or a "
          "picture - by moving every corner of its surface along its own normal by the pattern's height there. size "
          "is one repeat of the pattern and depth its full height; mode raise stands the texture on the surface "
          "(material added) and mode cut sinks it in so the surface is the texture's top (material taken away, the "
          "part keeps its size). mapping box (the default) lays the pattern on any shape from the side each part of "
          "it faces; cylinder wraps it round an axis with a whole number of repeats so it closes with no seam; plane "
          "projects it along an axis. region limits it to a box. A texture needs triangles finer than itself - on "
          "average at most a quarter of size - so give edgeLength to even the surface out first in the same step (an "
          "eighth of size is a good choice); without it a coarse surface is refused, naming the length that works. "
          "Corners in one place move together, so a closed body stays closed unless the texture folds it through "
          "itself, which is not refused - the reply says whether it still closes and its volume. The body keeps its "
          "ID, name, material and appearance; one undo takes the texture back. Refused: an exact body (turn it into "
          "a mesh with body.to_mesh first), an axis missing for cylinder or plane or given for box, a canvas missing "
          "for the image pattern or given for another, a region holding none of the body, and a surface too coarse. "
          "preview: true works it all out and changes nothing. If nothing moved the reply says changed false and "
          "NOTHING is recorded.",
      .schema = object_schema({fields.body, fields.pattern, fields.size, fields.depth, fields.mode, fields.mapping,
                               fields.axis, fields.canvas, fields.region, fields.edge_length, fields.preview,
                               fields.group}),
      .handler = texture_mesh,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
