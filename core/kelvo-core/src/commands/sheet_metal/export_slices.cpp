// export.slices: a solid cut into flat parts of sheet stock - stacked layers, a slotted hash of
// upright sheets, or finger-jointed plates - every part on a layer of its own on ONE DXF sheet.
// Every limit is checked before anything is cut: each guards against a units mistake.
#include <cmath>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"
#include "feature/message_words.hpp"
#include "feature/slice_planning.hpp"
#include "kelvo/messages.hpp"
#include "kernel/cross_section.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/plates.hpp"
#include "kernel/probe.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "plot/dxf_writer.hpp"
#include "sketch/curve_evaluation.hpp"
#include "sketch/geometry_adders.hpp"
#include "sketch/placement.hpp"
#include "sketch/plot_curves.hpp"

namespace kelvo::bus {
namespace export_slices_detail {

using namespace feature;

constexpr MessageTemplate not_exact_solid{"slice_layers.not_exact_solid",
                                          "{id} is not an exact solid, so it has no cross-section to draw."};
constexpr MessageTemplate not_exact_solid_hint{
    "slice_layers.not_exact_solid.hint", "Convert a scan first with body.from_mesh, then slice the solid it makes."};
constexpr MessageTemplate wire_body{"wire_body.slices",
                                    "{id} is a wire body - curves with no faces and no enclosed material. Slicing cuts "
                                    "layers out of material."};
constexpr MessageTemplate sheet_body{"slice_layers.sheet_body", "{id} is a sheet body - it has no material to cut into layers."};
constexpr Refusal field_of_other_mode{
    ErrorCode::invalid_argument, "slice_layers.field_of_other_mode",
    "{field, select, pitch {pitch belongs to mode hash} clearance {clearance belongs to mode hash and mode plates} "
    "other {finger belongs to mode plates}}, and this call asks for mode {mode}.",
    "{field, select, pitch {Leave pitch out, or send mode \"hash\" for interlocking sheets.} clearance {Leave "
    "clearance out, or send mode \"hash\" or \"plates\" for a jointed part.} other {Leave finger out, or send mode "
    "\"plates\" for finger-jointed plates.}}"};
constexpr Refusal hash_needs_pitch{
    ErrorCode::invalid_argument, "slice_layers.hash_needs_pitch",
    "mode hash needs pitch - the distance between neighbouring sheets of one family.",
    "Send pitch in millimetres, e.g. 20 for a sheet every 20 mm."};
constexpr Refusal bad_direction{ErrorCode::invalid_argument, "slice_layers.bad_direction",
                                "direction must be one of +X, -X, +Y, -Y, +Z or -Z.",
                                "Send the axis the layers stack along, e.g. \"+Z\"."};
constexpr Refusal too_many_layers{
    ErrorCode::invalid_argument, "slice_layers.too_many_layers",
    "{id} is {extent} mm along {direction}, and {thickness} mm sheets would need {count} layers - more than 500.",
    "Check thickness is in millimetres (3 mm plywood is 3, not 0.003) and that the body is the size you meant "
    "(query.measure)."};
constexpr Refusal pitch_not_above_slot{
    ErrorCode::invalid_argument, "slice_layers.pitch_not_above_slot",
    "pitch {pitch} mm is not more than the slot width {width} mm (thickness plus clearance), so neighbouring sheets "
    "would collide.",
    "Send a pitch larger than {width} mm - a few sheet thicknesses at least."};
constexpr Refusal too_many_sheets{
    ErrorCode::invalid_argument, "slice_layers.too_many_sheets",
    "{id} at a {pitch} mm pitch would need {count} sheets - more than 500.",
    "Check pitch is in millimetres (20 mm is 20, not 0.02) and that the body is the size you meant (query.measure)."};
constexpr Refusal crossings_unfound{
    ErrorCode::kernel_op_failed, "slices.crossings_unfound",
    "The geometry kernel could not find where the sheets of {body} cross: {reason}",
    "Try a slightly different pitch so no crossing grazes an edge. If this keeps happening, the body may be damaged - "
    "rebuild it from its sketch."};
constexpr Refusal plates_kernel_failed{
    ErrorCode::kernel_op_failed, "slices.plates_kernel_failed",
    "The geometry kernel could not {step, select, read {read the faces of} other {cut the plates of}} {body}: {reason}",
    "Try a slightly different thickness. If this keeps happening, the body may be damaged - rebuild it from its "
    "sketch."};
constexpr Refusal no_flat_face{
    ErrorCode::invalid_argument, "slice_layers.no_flat_face", "{id} has no flat face to make a plate of.",
    "Plates are cut from a part's flat faces - a box, a tray, a case. Cut a rounded part with mode stack or hash "
    "instead."};
constexpr Refusal too_many_plates{
    ErrorCode::invalid_argument, "slice_layers.too_many_plates", "{id} has {count} flat faces - more than 500 plates.",
    "Plates suit a part with a handful of flat walls. A part converted from a scan is faceted; cut it with mode "
    "stack."};
constexpr Refusal corner_not_square{
    ErrorCode::invalid_argument, "slice_layers.corner_not_square",
    "{named, select, yes {{edge}} other {An edge}} joins {first} and {second} at {angle} degrees, and plates are only "
    "jointed where two walls meet square{more, plural, =0 {} one { (# more edge is not square either)} other { (# "
    "more edges are not square either)}}.",
    "Model the corners square (90 degrees), or cut this part with mode stack or hash."};
constexpr Refusal clearance_eats_finger{
    ErrorCode::invalid_argument, "slice_layers.clearance_eats_finger",
    "clearance {clearance} mm leaves no finger on {named, select, yes {{edge}} other {a joint}}, whose fingers are "
    "{step} mm long.",
    "Send a smaller clearance, or a longer finger."};
constexpr Refusal too_many_fingers{
    ErrorCode::invalid_argument, "slice_layers.too_many_fingers",
    "{id} at a {finger} mm finger would need {count} fingers - more than 2000.",
    "Check finger and thickness are in millimetres (a 6 mm finger is 6, not 0.006)."};
constexpr Refusal plates_overlap{
    ErrorCode::invalid_argument, "slice_layers.plates_overlap",
    "{first} and {second} are {gap} mm apart - less than two {thickness} mm sheets - so their plates would overlap.",
    "Send a thinner sheet, or make the part thicker there: the body is the OUTSIDE of the box, and its walls are the "
    "sheets."};
constexpr Refusal plate_not_set_out{ErrorCode::invalid_argument, "slice_layers.plate_not_set_out",
                                    "Kelvo could not set out plate {plate} of {id} to draw.",
                                    "Report this - a flat face's normal is always a unit vector."};
constexpr MessageTemplate cut_failed{"slices.cut_failed", "The geometry kernel could not cut {body} at {at} mm: {reason}"};
constexpr MessageTemplate plate_undrawn{"slices.plate_undrawn",
                                        "The geometry kernel could not draw plate {plate} of {body}: {reason}"};
constexpr MessageTemplate cut_failed_hint_pitch{
    "slices.cut_failed.hint_pitch",
    "Try a slightly different pitch so the cut misses the feature it grazes. If this keeps happening, the body may "
    "be damaged - rebuild it from its sketch."};
constexpr MessageTemplate cut_failed_hint_thickness{
    "slices.cut_failed.hint_thickness",
    "Try a slightly different thickness so the cut misses the feature it grazes. If this keeps happening, the body "
    "may be damaged - rebuild it from its sketch."};
constexpr Refusal plate_not_through{
    ErrorCode::invalid_argument, "slice_layers.plate_not_through",
    "{sheet} (behind {face}) cannot be cut straight through a {thickness} mm sheet: something behind that face is "
    "smaller than the sheet.",
    "Send a thinner sheet, or remove the small step or notch behind that face."};
constexpr Refusal part_unplaced{ErrorCode::kernel_op_failed, "slice_sheet.part_unplaced",
                                "Kelvo could not place part {part} of {body} on the sheet.",
                                "Report this - sliding a curve is exact arithmetic and should not be able to fail."};
constexpr Refusal unwritten{ErrorCode::invalid_argument, "slices.unwritten",
                            "Cannot export the slices of {body}: {reason}.",
                            "Check the body with query.measure - it may have no volume."};

constexpr double kMostFingers = 2000;

json length_schema(const char* description, bool exclusive) {
  json schema = {{"type", "number"}, {"maximum", 10000000}, {"description", description}};
  schema[exclusive ? "exclusiveMinimum" : "minimum"] = 0;
  return schema;
}

enum class SliceMode : std::uint8_t { stack, hash, plates };

struct ExportSlicesArguments {
  TextField body{"bodyId", "The solid to slice, e.g. \"bd:1\". query.tree lists the bodies this document holds.",
                 {.required = true}};
  TextField mode{
      "mode",
      "How the part is cut into flat parts. \"stack\": parallel layers one sheet thick, glued face to face in order. "
      "\"hash\": upright sheets in two families square to each other, slotted halfway where they cross, so they slot "
      "together into a self-supporting grid without glue. \"plates\": the solid is read as the OUTSIDE of a box; "
      "every flat face becomes a plate one sheet thick just inside it, finger-jointed to its neighbours where two "
      "plates meet square.",
      {.choices = {"stack", "hash", "plates"}, .required = true}};
  SchemaField thickness{"thickness",
                        length_schema("The sheet stock's thickness in millimetres, one part per sheet. Measure the "
                                      "real sheet (3 mm plywood is often 2.7 to 3.2): in a stack the error multiplies "
                                      "up the layers, in a hash it is the slot width.",
                                      true),
                        true};
  TextField direction{
      "direction",
      "stack: which way the layers stack, layer 1 at the low end, every layer drawn seen from the direction's "
      "positive end. hash: which way is UP - the sheets stand along it, the slots run along it, up at the top of the "
      "page. plates: which way is UP - every plate is drawn seen from outside with up as far up the page as it goes; "
      "a plate square to it is drawn with the second axis across up the page.",
      {.fallback = "+Z", .choices = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"}}};
  SchemaField pitch{"pitch",
                    length_schema("hash only, and required there: the centre-to-centre distance between neighbouring "
                                  "sheets of one family, in millimetres. Both families use it and each is centred on "
                                  "the part; it must be more than the slot width (thickness plus clearance).",
                                  true)};
  SchemaField clearance{
      "clearance",
      length_schema("hash and plates only: the play a joint is cut with, in millimetres, 0 when left out. In a hash a "
                    "slot is this much wider than the sheet; in plates every notch is this much wider than the finger "
                    "that goes into it. 0.1 to 0.2 lets laser-cut plywood slide together; a craft knife wants more.",
                    false)};
  SchemaField finger{"finger",
                     length_schema("plates only: about how long one finger is along an edge, in millimetres; twice "
                                   "the thickness when left out.",
                                   true)};
  NumberField spacing{"spacing",
                      "The gap in millimetres between neighbouring parts on the sheet. The parts sit in a grid, the "
                      "first at the origin, each in a cell the size of the largest part plus this.",
                      {.minimum = 0.0, .maximum = 10000000.0, .fallback = 5.0}};
  DxfTargetFields target{
      "Absolute path of the DXF to write, ending in .dxf. Required unless preview is true. The folder must exist. If "
      "the file is locked the bytes land in a stamped file beside it and the reply's path says so.",
      "Tell me, do not do it. Everything is sliced and drawn exactly as a real call does and the bytes are thrown "
      "away: the reply carries bytes, the part count and every part's size and place, and no path. Send it without "
      "path."};
};

// One part to cut, and what it became.
struct SlicePart {
  std::string layer;
  double at = 0.0;
  SliceFrame frame;
  char family = 0;
  std::vector<kernel::SlotBox> slots;
  kernel::Shape plate;
  Vec3 plate_origin{};
  double plate_volume = 0.0;
  json faces = json::array();
  Vec3 normal{};
  std::uint64_t joints = 0;

  std::vector<sketch::SketchCurve> curves;
  std::uint64_t pieces = 0;
  double area = 0.0;
  sketch::Bounds2 bounds;
};

struct Slicing {
  const doc::Body* body = nullptr;
  const kernel::Shape* shape = nullptr;
  SliceMode mode = SliceMode::stack;
  std::string direction;
  SliceFrame frame;
  double thickness = 0.0;
  Box box;
  json reply;
  std::vector<SlicePart> parts;
};

json count_json(double count) {
  return count <= 9007199254740992.0 ? json(static_cast<std::uint64_t>(count)) : json(count);
}

json face_ids(const doc::Body& body, const std::vector<std::uint64_t>& faces) {
  json ids = json::array();
  for (const std::uint64_t face : faces) ids.push_back(body.face_id(face));
  return ids;
}

std::vector<std::string> texts_of(const json& ids) {
  std::vector<std::string> texts;
  for (const json& id : ids) texts.push_back(id.get<std::string>());
  return texts;
}

json vector_json(const Vec3& v) { return json::array({v.x, v.y, v.z}); }

std::optional<Outcome> plan_stack(Slicing& s) {
  const int axis = s.frame.axis;
  const LayerPlan plan = plan_stack_layers(coordinate(s.box.min, axis), coordinate(s.box.max, axis), s.thickness, s.frame);
  if (plan.count > kMostParts) {
    return Outcome::failure(too_many_layers,
                            {{"id", s.body->id},
                             {"extent", feature::format_number_6dp(plan.extent)},
                             {"direction", s.direction},
                             {"thickness", format_number(s.thickness)},
                             {"count", count_json(plan.count)}},
                            {s.body->id});
  }
  for (std::size_t i = 0; i < plan.layers.size(); ++i) {
    SlicePart part;
    part.layer = slice_layer_name(i);
    part.at = plan.layers[i].at;
    part.frame = s.frame;
    s.parts.push_back(std::move(part));
  }
  s.reply["extent"] = plan.extent;
  s.reply["overhang"] = plan.overhang;
  return std::nullopt;
}

std::optional<Outcome> plan_hash(Slicing& s, const json& args) {
  const ExportSlicesArguments& fields = argument_fields<ExportSlicesArguments>();
  const double pitch = fields.pitch.find(args)->get<double>();
  const json* given_clearance = fields.clearance.find(args);
  const double clearance = given_clearance && given_clearance->is_number() ? given_clearance->get<double>() : 0.0;
  const double w = s.thickness + clearance;
  if (!(pitch > w)) {
    return Outcome::failure(pitch_not_above_slot, {{"pitch", format_number(pitch)}, {"width", format_number(w)}});
  }
  const HashFrame hash = *hash_frame_for(s.direction);
  const SheetPositions a = sheet_positions(coordinate(s.box.min, hash.a_axis), coordinate(s.box.max, hash.a_axis), pitch);
  const SheetPositions b = sheet_positions(coordinate(s.box.min, hash.b_axis), coordinate(s.box.max, hash.b_axis), pitch);
  if (a.count + b.count > kMostParts) {
    return Outcome::failure(too_many_sheets,
                            {{"id", s.body->id}, {"pitch", format_number(pitch)}, {"count", count_json(a.count + b.count)}},
                            {s.body->id});
  }

  const CrossingProbes probes = crossing_probes(hash, s.box, a, b, w);
  std::vector<std::vector<kernel::ProbeSpan>> probed;
  if (!probes.rays.empty()) {
    kernel::KernelError error;
    probed = kernel::probe(*s.shape, probes.rays, error);
    if (error.reports_failure()) {
      return Outcome::failure(crossings_unfound, {{"body", s.body->id}, {"reason", kernel_error_message(error)}},
                              {s.body->id});
    }
  }
  HashSlots slots = hash_slots(hash, a, b, probes, probed, pitch, s.thickness, w);
  std::vector<SlicePart> a_parts(a.positions.size()), b_parts(b.positions.size());
  for (std::size_t i = 0; i < a_parts.size(); ++i) a_parts[i].slots = std::move(slots.a[i]);
  for (std::size_t j = 0; j < b_parts.size(); ++j) b_parts[j].slots = std::move(slots.b[j]);
  for (std::size_t i = 0; i < a_parts.size(); ++i) {
    a_parts[i].layer = hash_layer_name('A', i);
    a_parts[i].at = a.positions[i];
    a_parts[i].frame = hash.a_sheet;
    a_parts[i].family = 'a';
    s.parts.push_back(std::move(a_parts[i]));
  }
  for (std::size_t j = 0; j < b_parts.size(); ++j) {
    b_parts[j].layer = hash_layer_name('B', j);
    b_parts[j].at = b.positions[j];
    b_parts[j].frame = hash.b_sheet;
    b_parts[j].family = 'b';
    s.parts.push_back(std::move(b_parts[j]));
  }
  s.reply["pitch"] = pitch;
  s.reply["clearance"] = clearance;
  s.reply["slotWidth"] = w;
  s.reply["families"] = {{"a", {{"axis", axis_name(hash.a_axis)}, {"count", count_json(a.count)}}},
                         {"b", {{"axis", axis_name(hash.b_axis)}, {"count", count_json(b.count)}}}};
  return std::nullopt;
}

Outcome refuse_plates_kernel(const Slicing& s, std::string_view step, const kernel::KernelError& error) {
  return Outcome::failure(plates_kernel_failed,
                          {{"step", step}, {"body", s.body->id}, {"reason", kernel_error_message(error)}},
                          {s.body->id});
}

std::optional<Outcome> plan_plates(Slicing& s, const json& args) {
  const ExportSlicesArguments& fields = argument_fields<ExportSlicesArguments>();
  const json* given_finger = fields.finger.find(args);
  const double finger = given_finger && given_finger->is_number() ? given_finger->get<double>() : 2.0 * s.thickness;
  const json* given_clearance = fields.clearance.find(args);
  const double clearance = given_clearance && given_clearance->is_number() ? given_clearance->get<double>() : 0.0;
  const doc::Body& body = *s.body;

  kernel::KernelError error;
  const kernel::PlateLayout layout = kernel::plate_layout(*s.shape, error);
  if (error.reports_failure()) return refuse_plates_kernel(s, "read", error);
  if (layout.plates.empty()) return Outcome::failure(no_flat_face, {{"id", body.id}}, {body.id});
  if (layout.plates.size() > kMostParts) {
    return Outcome::failure(too_many_plates, {{"id", body.id}, {"count", layout.plates.size()}}, {body.id});
  }
  std::vector<json> plate_faces;
  for (const kernel::Plate& plate : layout.plates) plate_faces.push_back(face_ids(body, plate.faces));
  const auto edge_ids = [&](const kernel::PlateJoint& joint) {
    json ids = json::array();
    for (const std::uint64_t edge : joint.edges) ids.push_back(body.edge_id(edge));
    return ids;
  };
  const auto joint_entities = [&](const kernel::PlateJoint& joint, bool with_faces) {
    std::vector<std::string> entities = texts_of(edge_ids(joint));
    if (with_faces) {
      for (const std::uint64_t plate : {joint.first, joint.second}) {
        for (const std::string& face : texts_of(plate_faces[plate])) entities.push_back(face);
      }
    }
    return entities;
  };
  const auto named_edge = [&](const kernel::PlateJoint& joint, json& args_out) {
    const json edges = edge_ids(joint);
    args_out["named"] = edges.empty() ? "no" : "yes";
    args_out["edge"] = edges.empty() ? "" : edges[0].get<std::string>();
  };

  if (!layout.other_joints.empty()) {
    const kernel::PlateJoint& joint = layout.other_joints.front();
    json refused = {{"first", plate_faces[joint.first][0]},
                    {"second", plate_faces[joint.second][0]},
                    {"angle", feature::format_number_6dp(joint.angle)},
                    {"more", layout.other_joints.size() - 1}};
    named_edge(joint, refused);
    return Outcome::failure(corner_not_square, std::move(refused), joint_entities(joint, true));
  }
  std::vector<FingerPlan> plans;
  double total = 0.0;
  for (const kernel::PlateJoint& joint : layout.square_joints) {
    FingerPlan plan = plan_fingers(joint.length, finger, clearance);
    if (plan.count > 1 && !(plan.step > clearance / 2.0)) {
      json refused = {{"clearance", format_number(clearance)}, {"step", feature::format_number_6dp(plan.step)}};
      named_edge(joint, refused);
      return Outcome::failure(clearance_eats_finger, std::move(refused), joint_entities(joint, false));
    }
    total += static_cast<double>(plan.count);
    plans.push_back(std::move(plan));
  }
  if (total > kMostFingers) {
    return Outcome::failure(too_many_fingers,
                            {{"id", body.id}, {"finger", format_number(finger)}, {"count", count_json(total)}},
                            {body.id});
  }
  std::vector<kernel::JointFingers> fingers;
  const auto spans = [](const std::vector<Interval>& intervals) {
    std::vector<kernel::FingerSpan> out;
    for (const Interval& i : intervals) out.push_back({i.lo, i.hi});
    return out;
  };
  for (const FingerPlan& plan : plans) fingers.push_back({spans(plan.first), spans(plan.second), spans(plan.gaps)});
  const kernel::PlateSet cut = kernel::cut_plates(*s.shape, s.thickness, fingers, error);
  if (error.reports_failure()) return refuse_plates_kernel(s, "cut", error);
  if (cut.overlap.found) {
    std::vector<std::string> entities = texts_of(plate_faces[cut.overlap.first]);
    for (const std::string& face : texts_of(plate_faces[cut.overlap.second])) entities.push_back(face);
    return Outcome::failure(plates_overlap,
                            {{"first", plate_faces[cut.overlap.first][0]},
                             {"second", plate_faces[cut.overlap.second][0]},
                             {"gap", feature::format_number_6dp(cut.overlap.gap)},
                             {"thickness", format_number(s.thickness)}},
                            std::move(entities));
  }

  std::vector<std::uint64_t> joint_counts(layout.plates.size(), 0);
  json joints = json::array();
  for (std::size_t i = 0; i < layout.square_joints.size(); ++i) {
    const kernel::PlateJoint& joint = layout.square_joints[i];
    ++joint_counts[joint.first];
    ++joint_counts[joint.second];
    joints.push_back({{"plates", {joint.first + 1, joint.second + 1}},
                      {"edges", edge_ids(joint)},
                      {"fingers", plans[i].count},
                      {"fingerWidth", plans[i].step},
                      {"concave", joint.concave}});
  }
  s.reply["joints"] = std::move(joints);
  s.reply["openFaces"] = face_ids(body, layout.curved_faces);
  s.reply["finger"] = finger;
  s.reply["clearance"] = clearance;

  for (std::size_t i = 0; i < layout.plates.size(); ++i) {
    const kernel::Plate& plate = layout.plates[i];
    const std::optional<SliceFrame> frame = set_out_plate(plate.normal, s.direction);
    if (!frame) return Outcome::failure(plate_not_set_out, {{"plate", i + 1}, {"id", body.id}}, {body.id});
    SlicePart part;
    part.layer = plate_layer_name(i);
    part.frame = *frame;
    part.plate = i < cut.plates.size() ? cut.plates[i] : kernel::Shape();
    const double half = s.thickness / 2.0;
    part.plate_origin = {plate.centroid.x - plate.normal.x * half, plate.centroid.y - plate.normal.y * half,
                         plate.centroid.z - plate.normal.z * half};
    part.plate_volume = i < cut.volumes.size() ? cut.volumes[i] : 0.0;
    part.faces = plate_faces[i];
    part.normal = plate.normal;
    part.joints = joint_counts[i];
    s.parts.push_back(std::move(part));
  }
  return std::nullopt;
}

std::optional<Outcome> cut_parts(Slicing& s) {
  for (std::size_t i = 0; i < s.parts.size(); ++i) {
    SlicePart& part = s.parts[i];
    const bool plate = s.mode == SliceMode::plates;
    PlaneFrame plane{plate ? part.plate_origin : Vec3{}, part.frame.page_x, part.frame.page_y, part.frame.normal};
    if (!plate) set_coordinate(plane.origin, part.frame.axis, part.at);
    kernel::KernelError error;
    const kernel::CrossSection drawn = plate ? kernel::cross_section(part.plate, plane, error)
                                             : kernel::cross_section(*s.shape, plane, part.slots, error);
    if (error.reports_failure()) {
      const MessageTemplate& hint = s.mode == SliceMode::hash ? cut_failed_hint_pitch : cut_failed_hint_thickness;
      return Outcome::failure(make_error_with_entities(ErrorCode::kernel_op_failed, plate ? plate_undrawn : cut_failed,
                                                       hint,
                                                       {{"plate", i + 1},
                                                        {"body", s.body->id},
                                                        {"at", feature::format_number_6dp(part.at)},
                                                        {"reason", kernel_error_message(error)}},
                                                       {s.body->id}));
    }
    if (plate && std::fabs(part.plate_volume - drawn.area * s.thickness) > std::max(part.plate_volume, 1.0) * 1e-6) {
      return Outcome::failure(plate_not_through,
                              {{"sheet", part.layer}, {"face", part.faces[0]}, {"thickness", format_number(s.thickness)}},
                              texts_of(part.faces));
    }
    for (const kernel::Curve2d& curve : drawn.curves) part.curves.push_back(sketch::sketch_curve_from_edge(curve));
    part.pieces = drawn.face_count;
    part.area = drawn.area;
    part.bounds = sketch::curves_bounds(part.curves);
  }
  return std::nullopt;
}

Vec2 size_of(const SlicePart& part) {
  if (part.curves.empty() || !part.bounds.valid) return {0.0, 0.0};
  return {part.bounds.max_x - part.bounds.min_x, part.bounds.max_y - part.bounds.min_y};
}

// Places every part in its cell and answers the sheet's size, or the refusal of a curve that would not move.
std::optional<Outcome> place_parts(Slicing& s, double spacing, std::vector<Vec2>& corners, Vec2& sheet) {
  std::vector<Vec2> sizes;
  for (const SlicePart& part : s.parts) sizes.push_back(size_of(part));
  corners = lay_out_grid(sizes, spacing);
  for (std::size_t i = 0; i < s.parts.size(); ++i) {
    SlicePart& part = s.parts[i];
    if (part.curves.empty()) continue;
    const sketch::Placement2d move =
        sketch::translation2d(corners[i].x - part.bounds.min_x, corners[i].y - part.bounds.min_y);
    for (sketch::SketchCurve& curve : part.curves) {
      if (!sketch::curve_transform(curve, move)) {
        return Outcome::failure(part_unplaced, {{"part", std::to_string(i + 1)}, {"body", s.body->id}}, {s.body->id});
      }
    }
    sheet.x = std::max(sheet.x, corners[i].x + sizes[i].x);
    sheet.y = std::max(sheet.y, corners[i].y + sizes[i].y);
  }
  return std::nullopt;
}

json part_entry(const Slicing& s, std::size_t i, const Vec2& corner) {
  const SlicePart& part = s.parts[i];
  const Vec2 size = size_of(part);
  json entry = {{"index", i + 1},
                {"layer", part.layer},
                {"pieces", part.pieces},
                {"area", part.area},
                {"size", {size.x, size.y}},
                {"position", {corner.x, corner.y}}};
  if (s.mode != SliceMode::plates) entry["at"] = part.at;
  if (s.mode == SliceMode::hash) {
    entry["family"] = std::string(1, part.family);
    entry["axis"] = axis_name(part.frame.axis);
    entry["slots"] = part.slots.size();
  }
  if (s.mode == SliceMode::plates) {
    entry["faces"] = part.faces;
    entry["normal"] = vector_json(part.normal);
    entry["joints"] = part.joints;
  }
  return entry;
}

// The body must be an exact solid with material in it: a scan, a curve or a sheet has nothing to cut.
std::optional<Outcome> check_sliceable(const doc::Body& body) {
  const kernel::Solid* solid = body.find_brep_solid();
  if (!solid) return invalid_argument_for_entity(body.id, not_exact_solid, not_exact_solid_hint, json::object());
  if (solid->empty() || solid->shape.solidity() == kernel::Solidity::no_faces) {
    return invalid_argument_for_entity(body.id, wire_body, wire_body_hint, json::object());
  }
  if (solid->shape.is_sheet()) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, sheet_body, sheet_body_hint,
                                                     {{"id", body.id}}, {body.id}));
  }
  return std::nullopt;
}

// The first of pitch, clearance and finger that the mode does not take, by the key's presence alone.
std::optional<Outcome> check_mode_fields(const json& args, SliceMode mode, std::string_view mode_word) {
  const ExportSlicesArguments& fields = argument_fields<ExportSlicesArguments>();
  const struct {
    const SchemaField& field;
    bool taken;
  } checks[] = {{fields.pitch, mode == SliceMode::hash},
                {fields.clearance, mode != SliceMode::stack},
                {fields.finger, mode == SliceMode::plates}};
  for (const auto& check : checks) {
    if (!check.taken && check.field.present(args)) {
      return Outcome::failure(field_of_other_mode, {{"field", check.field.name()}, {"mode", mode_word}});
    }
  }
  return std::nullopt;
}

Outcome export_slices(Context& context) {
  const ExportSlicesArguments& fields = argument_fields<ExportSlicesArguments>();
  const json& args = context.args;
  Slicing s;
  const std::string body_id = fields.body.read(args);
  s.body = context.document_slot().document->find(doc::parse_number<doc::BodyNumber>(body_id));
  if (!s.body) {
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message,
                                                     unknown_body_hint, {{"id", body_id}}, {body_id}));
  }
  if (std::optional<Outcome> refused = check_sliceable(*s.body)) return std::move(*refused);
  s.shape = &s.body->find_brep_solid()->shape;
  const std::string mode_word = fields.mode.find(args).value_or("stack");
  s.mode = mode_word == "hash" ? SliceMode::hash : mode_word == "plates" ? SliceMode::plates : SliceMode::stack;
  if (std::optional<Outcome> refused = check_mode_fields(args, s.mode, mode_word)) return std::move(*refused);
  if (s.mode == SliceMode::hash && !fields.pitch.present(args)) return Outcome::failure(hash_needs_pitch);
  s.direction = fields.direction.read(args);
  const std::optional<SliceFrame> frame = parse_slice_direction(s.direction);
  if (!frame) return Outcome::failure(bad_direction);
  s.frame = *frame;
  s.thickness = fields.thickness.find(args)->get<double>();
  const double spacing = fields.spacing.read(args);
  s.box = kernel::bounding_box_or_zero(*s.shape);
  s.reply = {{"bodyId", s.body->id}, {"mode", mode_word}, {"direction", s.direction}, {"thickness", s.thickness}};

  std::optional<Outcome> refused = s.mode == SliceMode::hash     ? plan_hash(s, args)
                                   : s.mode == SliceMode::plates ? plan_plates(s, args)
                                                                 : plan_stack(s);
  if (refused) return std::move(*refused);
  if ((refused = cut_parts(s))) return std::move(*refused);
  std::vector<Vec2> corners;
  Vec2 sheet{0.0, 0.0};
  if ((refused = place_parts(s, spacing, corners, sheet))) return std::move(*refused);

  const DxfTarget target = read_dxf_target(args, fields.target);
  if (target.refusal) return std::move(*target.refusal);
  json entries = json::array();
  for (std::size_t i = 0; i < s.parts.size(); ++i) entries.push_back(part_entry(s, i, corners[i]));
  std::vector<plot::CurveLayer> layers;
  for (const SlicePart& part : s.parts) layers.push_back({part.layer, sketch::plot_curves(part.curves)});
  Reason reason;
  const std::string bytes = plot::write_layers_dxf(layers, reason);
  if (!reason.empty()) {
    return Outcome::failure(unwritten, {{"body", s.body->id}, {"reason", reason.to_message()}}, {s.body->id});
  }
  s.reply["count"] = s.parts.size();
  s.reply["sheet"] = {sheet.x, sheet.y};
  s.reply["bytes"] = bytes.size();
  s.reply["layers"] = std::move(entries);
  if (target.preview) s.reply["preview"] = true;
  return finish_dxf_export(target, bytes, std::move(s.reply));
}

}  // namespace export_slices_detail

CommandDef export_slices() {
  using namespace export_slices_detail;
  const ExportSlicesArguments& fields = argument_fields<ExportSlicesArguments>();
  return {
      .name = "export.slices",
      .summary =
          "Slice a solid into flat parts for sheet stock and write every part to ONE DXF sheet - the "
          "slice-for-assembly route: cut the parts from plywood, acrylic or card on a laser (or by hand) and the part "
          "is rebuilt at full size. mode stack: layers each thickness thick, along direction (+Z by default, "
          "bottom-up). There are ceil(height / thickness) layers starting flush with the part's low face, so the "
          "stack is never short; when the height is not a whole number of sheets the last sheet stands proud and "
          "overhang says by how much. Each layer is the cross-section at the middle of the material it stands for, "
          "holes and separate pieces included, drawn exactly (lines, arcs, circles, splines - nothing sampled); layers "
          "are named SLICE_001, SLICE_002 and so on. mode hash: upright sheets in two families pitch apart and centred "
          "on the part; A is slotted from its top down to the middle, B from its bottom up, each slot thickness plus "
          "clearance wide, so the B sheets drop onto the A sheets; named SLICE_A001 and SLICE_B001 upward. mode "
          "plates: the solid is the OUTSIDE of a box and every flat face a plate one sheet thick just inside it; flat "
          "neighbours in one plane are one face; each joint is cut into an odd number of fingers about finger long "
          "(twice the thickness by default) that interleave, the lower-numbered plate taking both ends. A curved face "
          "(a fillet, a bore) gets no plate and is listed in openFaces; two plates meeting at any angle but square are "
          "refused by name, and so are two walls closer than two sheets; plates are named PLATE_001 upward in the "
          "body's face order. In every mode the parts sit in a grid on the sheet, the first at the origin, each in a "
          "cell the size of the largest plus spacing. A part the plane finds no material in is listed with pieces 0 "
          "and keeps its cell. Only an exact solid slices - a sheet or a curve has nothing to cut, and a scan (mesh "
          "body) is not sliced yet. More than 500 parts is refused: that is a units mistake. Exporting changes "
          "nothing and cannot be undone; the file is written atomically and the reply says where the bytes landed. "
          "Set preview true to see the plan without writing anything.",
      .schema = object_schema({fields.body, fields.mode, fields.thickness, fields.direction, fields.pitch,
                               fields.clearance, fields.finger, fields.spacing, fields.target.path,
                               fields.target.preview, fields.target.open}),
      .readOnly = true,
      .handler = export_slices_detail::export_slices,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
