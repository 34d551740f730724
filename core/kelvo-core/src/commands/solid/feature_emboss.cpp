// feature.emboss: closed sketch regions laid on a flat face or wrapped round a cylindrical one,
// raised off it and joined to its body, or sunk into it and cut out.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "feature/tool_origins.hpp"
#include "kelvo/messages.hpp"
#include "kernel/emboss.hpp"
#include "kernel/kernel.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/feature_operation.hpp"
#include "modelling/profile_arguments.hpp"
#include "modelling/tool_application.hpp"
#include "modelling/tool_solids.hpp"
#include "sketch/region_geometry.hpp"

namespace kelvo::bus {
namespace feature_emboss_detail {

// Answered before the profiles are even read, when the face's surface is neither "plane" nor
// "cylinder". {surface} is a message naming the kind of surface found, not the raw kernel word.
constexpr Refusal emboss_face_kind{
    ErrorCode::invalid_argument, "sketch.emboss_needs_flat_or_cylinder",
    "Face {face} is {surface}, and an emboss lies on a flat or a cylindrical face.",
    "Pick a flat face, or a cylindrical one — the outside of a boss or pin, or the inside of a bore. query.measure "
    "says what kind of surface a face is."};
constexpr Refusal emboss_boundary_unusable{
    ErrorCode::invalid_argument, "sketch.profile_boundary_core_lay",
    "Profile {profile} has a boundary this core cannot lay on a face.",
    "Redraw the region's boundary — a standalone point cannot bound anything — then call query.profiles again."};
constexpr Refusal emboss_not_parallel_axis{
    ErrorCode::invalid_argument, "sketch.sketch_plane_parallel_axis",
    "Sketch {id}'s plane is not parallel to the axis of face {face}, so there is no one way to wrap its picture round "
    "it.",
    "Draw the picture on a plane parallel to the cylinder's axis — a plane tangent to the face is the usual choice (a "
    "construction plane at an offset works too) — then name its profiles again."};
constexpr Refusal emboss_not_parallel_face{
    ErrorCode::invalid_argument, "sketch.sketch_plane_parallel_face",
    "Sketch {id}'s plane is not parallel to face {face}, so there is no one way to lay its picture on the face.",
    "Draw the picture on the face itself, or on a plane parallel to it, then name its profiles again."};
constexpr Refusal emboss_past_half_turn{
    ErrorCode::invalid_argument, "sketch.profile_reaches_more_half",
    "Profile {profile} reaches more than half a turn round face {face} either side of where the sketch faces it, so "
    "it would meet itself round the back.",
    "Make the picture narrower across the axis, or split it between two sketches on opposite sides and emboss each."};
constexpr Refusal emboss_lands_off{
    ErrorCode::invalid_argument, "sketch.part_profile_lands_off",
    "Part of profile {profile} lands off face {face} once wrapped round it, where raising or sinking it would follow "
    "no surface.",
    "Move or shrink the picture in the sketch so all of it lies over the face — the face's rims are where it stops."};
// The select branches are matched against the word that the mode field gives for its boolean, so a
// choice renamed there without changing this text would fall through to the plain "A {mode}"
// wording.
constexpr Refusal emboss_through_axis{
    ErrorCode::invalid_argument, "sketch.wrap_through_axis",
    "{mode, select, emboss {An emboss} deboss {A deboss} other {A {mode}}} of {depth} mm on face {face} would carry "
    "the wrapped wall through the cylinder's axis.",
    "Use a depth smaller than the face's radius."};
constexpr Refusal emboss_fuse_empty{
    ErrorCode::result_invalid, "sketch.profiles_pictures_combined_into",
    "The profiles' pictures could not be combined into one tool solid.",
    "Send one feature.emboss per profile with a shared `group`, or move the profiles apart — regions that lie almost "
    "exactly on top of each other can defeat the kernel's tolerances."};
// {most} has to agree with the test in run_feature_emboss, which measures the whole tool, proud
// part included, against {limit}.
constexpr Refusal deboss_too_deep{
    ErrorCode::invalid_argument, "sketch.deboss_too_deep",
    "A deboss of {depth} mm is deeper than the {most} mm one may sink: its tool also stands a thousandth of its depth "
    "proud of the face, and no tool may reach more than {limit} mm.",
    "Use a depth of {most} mm or less."};
constexpr MessageTemplate emboss_meets_nothing_hint{
    "sweep_operation.emboss_meets_nothing.hint",
    "An emboss stands the picture on the face's own material, and this one lies over nothing it can join — a hole in "
    "the face, air beyond its edge, or a sheet body with no material at all. Move the picture in the sketch so it "
    "lies over the face."};
constexpr MessageTemplate deboss_meets_nothing_hint{
    "sweep_operation.deboss_meets_nothing.hint",
    "A deboss sinks the picture into the face's own material, and this one reaches none — it lies over a hole in the "
    "face, air beyond its edge, or a sheet body with no material at all. Move the picture in the sketch so it lies "
    "over the face."};
constexpr MessageTemplate emboss_leaves_nothing_hint{"sweep_operation.emboss_leaves_nothing.hint",
                                                     "That deboss would leave no material at all. Use a smaller depth."};

// A deboss tool stands this share of its depth proud of the face (at least the floor below), so
// the cut never leaves a skin of the face coincident with the tool's cap.
constexpr double kDebossProudShare = 0.001;
constexpr double kDebossProudFloor = 0.01;

// Where a deboss's tool runs from and to, off the face: an emboss from the face out to its depth.
struct EmbossSpan {
  // Both values are signed distances off the face in millimetres, negative into the material and
  // positive away from it, with start below end for any positive depth.
  double start = 0.0;
  double end = 0.0;
};
// A 3 mm emboss gives {0, 3}. A 3 mm deboss gives {-3, 0.01}, and a 50 mm one {-50, 0.05}. The
// length check and the kernel call both take their span from here, so what is checked is what is
// built.
EmbossSpan emboss_span(bool deboss, double depth) {
  if (!deboss) return {0.0, depth};
  return {-depth, std::max(depth * kDebossProudShare, kDebossProudFloor)};
}

// One declaration serves both sides of the command: feature_emboss lists these fields in the
// schema and run_feature_emboss reads the arguments through them, so names and bounds cannot drift
// apart.
struct FeatureEmbossArguments {
  IdListField profiles{
      "profiles",
      "The regions that make the picture, e.g. [\"pr:4.0\", \"pr:4.1\"], all from one sketch — query.profiles "
      "lists them. A profile already carries its own holes (the inside of an O), so do not name them. Several "
      "profiles are ONE feature and one undo.",
      "Profile entity ID, e.g. \"pr:4.0\".",
      {.required = true}};
  TextField face{
      "face",
      "The face the picture lies on, e.g. \"fc:1.5\" — flat or cylindrical. Its body is the one that is embossed "
      "or debossed; query.measure says what kind of surface a face is.",
      {.required = true}};
  // The minimum above zero keeps the span from having no length. The maximum bounds the depth
  // alone, and a deboss tool is longer than its depth, which is why the handler checks the span
  // again.
  NumberField depth{
      "depth",
      "How far the picture stands off the face (emboss) or sinks into it (deboss), in millimetres, measured "
      "straight out from a flat face and along the radius of a round one.",
      {.minimum = 1e-6, .maximum = 1e7, .required = true}};
  // True sinks the picture in and cuts it out.
  ChoiceField<bool> mode{
      "mode",
      "\"emboss\" raises the picture away from the material and joins it to the body; \"deboss\" sinks it into the "
      "material and cuts it out. There is no default.",
      {{"emboss", false}, {"deboss", true}},
      std::nullopt,
      true};
  SchemaField group{"group", group_schema()};
};

// What the tool builder and its refusals need to know, filled in by run_feature_emboss as each
// argument is resolved. The deboss flag and the depth shape the tool; the two ids and the
// cylindrical flag are there to word refusals.
struct EmbossRequest {
  std::string face;  // the id as sent
  std::string sketch_id;
  bool deboss = false;
  double depth = 0.0;
  // False means a flat face, because every other kind of surface has been refused by the time this
  // is used. It picks the wording of the not-parallel refusal and does not steer the geometry.
  bool cylindrical = false;
};

// Why the kernel could not lay this profile, in the command's words; the kernel checks one thing
// at a time, and when more than one flag is up the earlier check in this order answers.
Outcome refuse_emboss_diagnosis(const kernel::EmbossDiagnosis& diagnosis, const kernel::KernelError& error,
                                const EmbossRequest& request, const std::string& profile) {
  std::vector<std::string> entities{profile, request.face, request.sketch_id};
  // This is a fault of the sketch's plane and not of one profile, so the message names the sketch
  // and the face. The profile still goes out in the entity list.
  if (diagnosis.not_parallel) {
    const json args{{"id", request.sketch_id}, {"face", request.face}};
    if (request.cylindrical) {
      return Outcome::failure(emboss_not_parallel_axis, args, std::move(entities));
    }
    return Outcome::failure(emboss_not_parallel_face, args, std::move(entities));
  }
  const json placed{{"profile", profile}, {"face", request.face}};
  if (diagnosis.past_half_turn) {
    return Outcome::failure(emboss_past_half_turn, placed, std::move(entities));
  }
  if (diagnosis.off_face) return Outcome::failure(emboss_lands_off, placed, std::move(entities));
  // The message needs the mode as a word, so the boolean is turned back into "emboss" or "deboss"
  // through the same field that parsed it.
  if (diagnosis.through_axis) {
    return Outcome::failure(emboss_through_axis,
                            {{"mode", argument_fields<FeatureEmbossArguments>().mode.word(request.deboss)},
                             {"depth", format_number(request.depth)},
                             {"face", request.face}},
                            std::move(entities));
  }
  // With no flag raised the kernel failed for a reason outside the diagnosis, so its own error is
  // reported.
  return refuse_kernel_error(error);
}

// The origins describe the faces of this very solid, so the two are filled together by the final
// union and must be passed on together.
struct EmbossTool {
  kernel::Solid solid;
  feature::ToolOriginLists origins;
};

// Every profile's picture as one tool, the pictures fused in one boolean, so that the faces keep
// the names of the curves they were raised from.
std::optional<Outcome> build_emboss_tool(const doc::Body& body, std::uint64_t face_index, const json& profiles,
                                         const ResolvedProfiles& resolved, const EmbossRequest& request,
                                         EmbossTool& tool) {
  // The span depends on the mode and depth alone, so it is worked out once and every profile's
  // piece starts and ends at the same distances.
  const auto [start, end] = emboss_span(request.deboss, request.depth);
  // The lookup may find no exact solid. An empty shape then stands in as the material, and it is
  // declared outside the loop because the reference can stay bound to it for every kernel call.
  const kernel::Solid* exact = body.find_brep_solid();
  const kernel::Shape no_material;
  const kernel::Shape& material = exact ? exact->shape : no_material;
  ToolPieces pieces;
  // Position i in the argument list and in resolved.positions must mean the same profile: the
  // first supplies the id used in messages, the second the index into the sketch's current
  // profiles. With positions {2, 0}, the first id sent is current.profiles[2].
  for (std::size_t i = 0; i < resolved.positions.size(); ++i) {
    const std::string text = profiles.at(i).get<std::string>();
    const sketch::Profile& profile = resolved.current.profiles[resolved.positions[i]];
    // The status comes back beside the region and is tested before the region goes to the kernel,
    // so a boundary that made no region is refused under the id of its profile.
    int status = sketch::kRegionMade;
    const SketchRegion region = listed_profile_region(*resolved.sketch, resolved.current, profile, text, status);
    if (status != sketch::kRegionMade) {
      return Outcome::failure(emboss_boundary_unusable, {{"profile", text}}, {text, request.sketch_id});
    }
    const std::vector<std::string> curve_names = profile_curve_names(*resolved.sketch, resolved.current, profile);

    // Declared afresh for each profile, so that flags or naming records from one piece cannot leak
    // into the refusal or the face names of the next.
    kernel::KernelError error;
    kernel::EmbossDiagnosis diagnosis;
    kernel::NamingHistory record;
    kernel::Solid piece = kernel::emboss(material, face_index, region, start, end, error, diagnosis, record);
    // An empty piece is the failure signal. The first profile that fails ends the command, and the
    // pieces already collected are dropped with the caller's tool still unfilled.
    if (piece.empty()) return refuse_emboss_diagnosis(diagnosis, error, request, text);
    // Naming has to happen here, before the union: the record and the curve names belong to this
    // piece alone, and the piece is moved away on the next line.
    feature::ToolOriginLists origins = feature::name_cap_faces(piece, &record, curve_names);
    pieces.add(std::move(piece), std::move(origins));
  }
  // The union consumes the collected pieces and writes its result through the two references. Its
  // return value is the refusal, or nothing when the tool is ready.
  return std::move(pieces).unite(tool.solid, tool.origins, emboss_fuse_empty);
}

// Settles the face and its body first, then the profiles, then the length of the tool, and builds
// solids only once all of these hold. The body is combined with the tool in the last call, so any
// earlier refusal returns before that operation is applied.
Outcome run_feature_emboss(Context& context) {
  std::optional<doc::Document>& slot = context.document_slot().document;
  // Dereferenced without a test because the command is registered with needs_document set.
  doc::Document& document = *slot;
  const json& args = context.args;
  const FeatureEmbossArguments& fields = argument_fields<FeatureEmbossArguments>();

  EmbossRequest request;
  request.face = fields.face.read(args);
  const doc::Body* body = nullptr;
  std::uint64_t face_index = 0;
  kernel::Face face;
  Outcome refusal;
  // This lookup yields the owning body and the face's index within it, which the kernel call
  // needs. The next one reads the face's geometry, which decides whether the face can be embossed.
  // Both report failure by returning false with the refusal filled in.
  if (!lookup_body_of_entity(document, request.face, body, face_index, refusal)) return refusal;
  if (!read_face_argument(document, request.face, face, refusal)) return refusal;
  request.cylindrical = face.surface == "cylinder";
  if (face.surface != "plane" && !request.cylindrical) {
    return Outcome::failure(emboss_face_kind, {{"face", request.face}, {"surface", surface_kind_message(face)}},
                            {request.face});
  }

  const json& profiles = fields.profiles.list(args);
  ResolvedProfiles resolved;
  if (auto profile_refusal = resolve_profile_list(document, profiles, resolved)) return std::move(*profile_refusal);
  // The sketch is known only through the resolved profiles, so its id cannot be read any earlier.
  request.sketch_id = sketch::sketch_id_text(*resolved.sketch);
  request.depth = fields.depth.read(args);
  request.deboss = fields.mode.read(args);
  // The schema bounds the depth by the kernel's longest length, which a deboss's proud share carries
  // its tool past: the deepest it may sink is asked of the same span the kernel is given.
  if (const EmbossSpan span = emboss_span(request.deboss, request.depth); span.end - span.start > kernel::kMaximumLength) {
    // An emboss span is no longer than its depth, so this answers debosses. The quoted depth is
    // rounded down to a hundredth so that it still fits: a limit of 10000000 mm divided by 1.001
    // is 9990009.990009..., quoted as 9990009.99. Rounding up could quote a depth that is refused
    // again.
    return Outcome::failure(deboss_too_deep,
                            {{"depth", format_number(request.depth)},
                             {"most", format_number(std::floor(kernel::kMaximumLength / (1.0 + kDebossProudShare) * 100) / 100)},
                             {"limit", format_number(kernel::kMaximumLength)}},
                            {request.face});
  }

  EmbossTool tool;
  if (auto tool_refusal = build_emboss_tool(*body, face_index, profiles, resolved, request, tool)) {
    return std::move(*tool_refusal);
  }

  const bool deboss = request.deboss;
  ToolApplication application;
  // The face's own body is the sole candidate, so a picture that also overlaps a neighbouring body
  // does not join or cut that neighbour.
  application.candidates = {body};
  application.operation = deboss ? BodyOperation::cut : BodyOperation::join;
  application.tool = std::move(tool.solid);
  application.origins = std::move(tool.origins);
  application.shape_word = "emboss";
  // The hint follows the mode because the remedy is explained differently: a raised picture found
  // nothing to join, a sunk one reached no material.
  application.meets_nothing_hint = deboss ? deboss_meets_nothing_hint : emboss_meets_nothing_hint;
  application.leaves_nothing_hint = emboss_leaves_nothing_hint;
  return apply_extrude_operation(context, document, application);
}

}  // namespace feature_emboss_detail

// Ties the schema, the help text and the handler together under one command name. The schema is
// built from the same field objects that the handler reads.
CommandDef feature_emboss() {
  using namespace feature_emboss_detail;
  const FeatureEmbossArguments& fields = argument_fields<FeatureEmbossArguments>();
  // Designated initialisers must keep the order in which CommandDef declares its members, so a new
  // entry has to go in at its declared place.
  return {
      .name = "feature.emboss",
      .summary =
          "Raise a picture off one face of a body, or sink it in — a logo on a lid, a name round a mug, a part number "
          "stamped into a bracket. Draw the picture as closed sketch regions (text included) and name them with "
          "`profiles`; name the face with `face`; say how far with `depth` and which way with `mode`: \"emboss\" "
          "raises it away from the material and joins it on, \"deboss\" sinks it in and cuts it out. On a FLAT face "
          "the sketch's plane must be parallel to the face (the face itself is the usual choice) and the picture is "
          "moved straight onto it. On a CYLINDRICAL face — a boss, a pin, or the inside of a bore — the sketch's "
          "plane must be parallel to the axis (a plane tangent to the face is the usual choice) and the picture is "
          "WRAPPED round it: a width drawn across the axis becomes the same length of arc, a height along the axis "
          "stays a height, and the walls stand straight out from the axis. It is centred where the sketch faces the "
          "cylinder, may reach up to half a turn either way, and must lie wholly on the named face. The body keeps "
          "its ID, name and visibility.",
      .schema = object_schema({fields.profiles, fields.face, fields.depth, fields.mode, fields.group}),
      .handler = run_feature_emboss,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
