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
#include "feature/slice_parts.hpp"
#include "feature/slice_planning.hpp"
#include "kelvo/messages.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "plot/dxf_writer.hpp"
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
// `field` is the argument's own name as check_mode_fields passes it, and anything but pitch or
// clearance gets the finger wording. Another field tied to a mode needs its own branch in both
// texts.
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
// Typical of a unit slip: 100 mm of height with 0.003 mm sheets needs ceil(100 / 0.003) = 33334
// layers.
constexpr Refusal too_many_layers{
    ErrorCode::invalid_argument, "slice_layers.too_many_layers",
    "{id} is {extent} mm along {direction}, and {thickness} mm sheets would need {count} layers - more than 500.",
    "Check thickness is in millimetres (3 mm plywood is 3, not 0.003) and that the body is the size you meant "
    "(query.measure)."};
// Equality is refused too. With 3 mm sheets and 0.2 mm clearance a slot is 3.2 mm wide, so a pitch
// of 3.2 leaves nothing between neighbouring slots.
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
// `step` is "read" or "cut", supplied by kernel_refusal in refuse_slices; a word other than "read"
// is worded as cutting.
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
// `more` counts the further edges with the same trouble and has to reach the template as a number:
// 0 adds nothing, 1 takes the singular and 2 the plural.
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
// Two facing walls take one sheet each out of the space between them, so 3 mm stock needs at least
// 6 mm: a gap of 5 is refused.
constexpr Refusal plates_overlap{
    ErrorCode::invalid_argument, "slice_layers.plates_overlap",
    "{first} and {second} are {gap} mm apart - less than two {thickness} mm sheets - so their plates would overlap.",
    "Send a thinner sheet, or make the part thicker there: the body is the OUTSIDE of the box, and its walls are the "
    "sheets."};
constexpr Refusal plate_not_set_out{ErrorCode::invalid_argument, "slice_layers.plate_not_set_out",
                                    "Kelvo could not set out plate {plate} of {id} to draw.",
                                    "Report this - a flat face's normal is always a unit vector."};
// cut_failed and plate_undrawn answer the same fault. refuse_slices chooses by mode, since a
// cutting position means something for layers and sheets, while a plate is known by its number.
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

// `exclusive` decides whether zero itself is allowed: clearance passes false because a joint may
// be cut without play, while thickness, pitch and finger pass true and must be above zero.
json length_schema(const char* description, bool exclusive) {
  json schema = {{"type", "number"}, {"maximum", 10000000}, {"description", description}};
  schema[exclusive ? "exclusiveMinimum" : "minimum"] = 0;
  return schema;
}

// The handler, check_mode_fields and the CommandDef share these declarations. Rules that hold
// between fields, such as pitch being needed for hash, cannot be expressed in a single field and
// are enforced when the command runs.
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
  // Not marked required, because stack and plates refuse it; the handler asks for it once it knows
  // the mode is hash.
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
  // No fallback is declared here, since the default depends on another argument, the thickness;
  // export_slices works it out.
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

// Counts arrive as doubles and can be enormous when a length is tiny. Up to 2^53, where doubles
// still hold each whole number exactly, they are written as integers, so 33334.0 becomes 33334.
// Beyond that they stay doubles, because converting a value too large for uint64_t is undefined
// behaviour; a NaN fails the comparison and avoids the conversion too.
json count_json(double count) {
  return count <= 9007199254740992.0 ? json(static_cast<std::uint64_t>(count)) : json(count);
}

// Plans speak of faces by position in the body, and callers by id text; this keeps the order, so
// the first id belongs to the first position.
json face_ids(const doc::Body& body, const std::vector<std::uint64_t>& faces) {
  json ids = json::array();
  for (const std::uint64_t face : faces) ids.push_back(body.face_id(face));
  return ids;
}

json edge_ids(const doc::Body& body, const std::vector<std::uint64_t>& edges) {
  json ids = json::array();
  for (const std::uint64_t edge : edges) ids.push_back(body.edge_id(edge));
  return ids;
}

// Refusals take their entities as plain strings. Meant for the arrays that face_ids and edge_ids
// build, as get<std::string> throws on an element of another JSON type.
std::vector<std::string> texts_of(const json& ids) {
  std::vector<std::string> texts;
  for (const json& id : ids) texts.push_back(id.get<std::string>());
  return texts;
}

json vector_json(const Vec3& v) { return json::array({v.x, v.y, v.z}); }

// A joint's refusal names its edge when it has one.
void name_edge(const json& edges, json& args) {
  // The templates select on `named`, so a joint with no edge reads "An edge" or "a joint" and
  // `edge` is not shown. With several edges the first is the one quoted.
  args["named"] = edges.empty() ? "no" : "yes";
  args["edge"] = edges.empty() ? "" : edges[0].get<std::string>();
}

// Words the plan's refusal for the caller. SliceRefusal is one record shared by the faults, and
// each case reads the members its fault is about. Faults about plates or their joints index into
// `plan`, so a refused plan must still hold the plates and parts its refusal points at.
Outcome refuse_slices(const SliceRefusal& refusal, const SliceRequest& request, const SlicePlan& plan,
                      const doc::Body& body) {
  const std::string& id = body.id;
  const auto plate_faces = [&](std::uint64_t plate) { return face_ids(body, plan.plates[plate].faces); };
  // Needs a plate with at least one face. The lambda returns by value, so the id is copied out
  // before the temporary array is gone.
  const auto first_face = [&](std::uint64_t plate) { return plate_faces(plate)[0]; };
  const auto kernel_refusal = [&](std::string_view step) {
    return Outcome::failure(plates_kernel_failed,
                            {{"step", step}, {"body", id}, {"reason", kernel_error_message(refusal.error)}}, {id});
  };
  const SliceJoint& joint = refusal.joint;
  switch (refusal.fault) {
    case SliceFault::too_many_layers:
      return Outcome::failure(too_many_layers,
                              {{"id", id},
                               {"extent", feature::format_number_6dp(refusal.extent)},
                               {"direction", request.direction},
                               {"thickness", format_number(request.thickness)},
                               {"count", count_json(refusal.count)}},
                              {id});
    case SliceFault::pitch_not_above_slot:
      // No entity is attached, because pitch and slot width come from the arguments and not from
      // the body.
      return Outcome::failure(pitch_not_above_slot,
                              {{"pitch", format_number(request.pitch)}, {"width", format_number(refusal.width)}});
    case SliceFault::too_many_sheets:
      return Outcome::failure(
          too_many_sheets, {{"id", id}, {"pitch", format_number(request.pitch)}, {"count", count_json(refusal.count)}},
          {id});
    case SliceFault::crossings_unfound:
      return Outcome::failure(crossings_unfound, {{"body", id}, {"reason", kernel_error_message(refusal.error)}}, {id});
    case SliceFault::plates_unread: return kernel_refusal("read");
    case SliceFault::no_flat_face: return Outcome::failure(no_flat_face, {{"id", id}}, {id});
    case SliceFault::too_many_plates:
      return Outcome::failure(too_many_plates, {{"id", id}, {"count", static_cast<std::uint64_t>(refusal.count)}}, {id});
    // Quotes one face per plate in the message but lists the faces of both plates as entities,
    // after the edges. A plate can cover several faces, since flat neighbours in one plane count
    // as one.
    case SliceFault::corner_not_square: {
      const json edges = edge_ids(body, joint.edges);
      json refused = {{"first", first_face(joint.first)},
                      {"second", first_face(joint.second)},
                      {"angle", feature::format_number_6dp(refusal.angle)},
                      {"more", refusal.more}};
      name_edge(edges, refused);
      std::vector<std::string> entities = texts_of(edges);
      for (const std::uint64_t plate : {joint.first, joint.second}) {
        for (const std::string& face : texts_of(plate_faces(plate))) entities.push_back(face);
      }
      return Outcome::failure(corner_not_square, std::move(refused), std::move(entities));
    }
    // Here the entities are the joint's edges alone, which leaves the list empty for a joint
    // without one; the message then speaks of "a joint".
    case SliceFault::clearance_eats_finger: {
      const json edges = edge_ids(body, joint.edges);
      json refused = {{"clearance", format_number(request.clearance)},
                      {"step", feature::format_number_6dp(refusal.step)}};
      name_edge(edges, refused);
      return Outcome::failure(clearance_eats_finger, std::move(refused), texts_of(edges));
    }
    case SliceFault::too_many_fingers:
      return Outcome::failure(too_many_fingers,
                              {{"id", id}, {"finger", format_number(request.finger)}, {"count", count_json(refusal.count)}},
                              {id});
    case SliceFault::plates_uncut: return kernel_refusal("cut");
    // The message is about two walls and not an edge, so the faces of both plates serve as
    // entities.
    case SliceFault::plates_overlap: {
      std::vector<std::string> entities = texts_of(plate_faces(joint.first));
      for (const std::string& face : texts_of(plate_faces(joint.second))) entities.push_back(face);
      return Outcome::failure(plates_overlap,
                              {{"first", first_face(joint.first)},
                               {"second", first_face(joint.second)},
                               {"gap", feature::format_number_6dp(refusal.gap)},
                               {"thickness", format_number(request.thickness)}},
                              std::move(entities));
    }
    case SliceFault::plate_not_set_out:
      // Parts are counted from 0 in the plan and from 1 in messages, so part 0 is reported as
      // plate 1.
      return Outcome::failure(plate_not_set_out, {{"plate", refusal.part + 1}, {"id", id}}, {id});
    case SliceFault::cut_failed: {
      // Stack gives the cut_failed message with the thickness hint, hash the same message with the
      // pitch hint, and plates the plate_undrawn message with the thickness hint. One set of
      // arguments serves both messages, so `plate` is filled in stack mode and `at` in plates mode
      // even though the chosen text does not use it.
      const bool plate = request.mode == SliceMode::plates;
      const MessageTemplate& hint = request.mode == SliceMode::hash ? cut_failed_hint_pitch : cut_failed_hint_thickness;
      return Outcome::failure(make_error_with_entities(ErrorCode::kernel_op_failed, plate ? plate_undrawn : cut_failed,
                                                       hint,
                                                       {{"plate", refusal.part + 1},
                                                        {"body", id},
                                                        {"at", feature::format_number_6dp(refusal.at)},
                                                        {"reason", kernel_error_message(refusal.error)}},
                                                       {id}));
    }
    case SliceFault::plate_not_through: {
      // Two steps of indexing: the refusal names a part, and the part names its plate, whose faces
      // are then looked up. A part's position is not used as a plate number here.
      const SlicedPart& part = plan.parts[refusal.part];
      const json faces = plate_faces(part.plate);
      return Outcome::failure(plate_not_through,
                              {{"sheet", part.layer}, {"face", faces[0]}, {"thickness", format_number(request.thickness)}},
                              texts_of(faces));
    }
    // Takes whatever has no case above, so a newly added SliceFault is reported as a part that
    // could not be placed until it gets its own case.
    default:
      return Outcome::failure(part_unplaced, {{"part", std::to_string(refusal.part + 1)}, {"body", id}}, {id});
  }
}

// Builds the reply's record for one part. The first six keys are common to the modes and the rest
// depend on `mode`, so a key that a mode does not use is absent instead of null.
json part_entry(const SlicePlan& plan, SliceMode mode, std::size_t i, const doc::Body& body) {
  const SlicedPart& part = plan.parts[i];
  json entry = {{"index", i + 1},
                {"layer", part.layer},
                {"pieces", part.pieces},
                {"area", part.area},
                {"size", {part.size.x, part.size.y}},
                {"position", {part.corner.x, part.corner.y}}};
  // A plate is described by its normal and faces further down, so the cutting position is given
  // for layers and upright sheets alone.
  if (mode != SliceMode::plates) entry["at"] = part.at;
  if (mode == SliceMode::hash) {
    // `family` is a single character; put into JSON directly it would become a number, so it is
    // made a one-letter string.
    entry["family"] = std::string(1, part.family);
    entry["axis"] = axis_name(part.frame.axis);
    entry["slots"] = part.slots;
  }
  if (mode == SliceMode::plates) {
    const SlicePlate& plate = plan.plates[part.plate];
    entry["faces"] = face_ids(body, plate.faces);
    entry["normal"] = vector_json(plate.normal);
    entry["joints"] = plate.joints;
  }
  return entry;
}

// What each mode adds to the reply.
void add_mode_report(const SliceRequest& request, const SlicePlan& plan, const doc::Body& body, json& reply) {
  if (request.mode == SliceMode::stack) {
    reply["extent"] = plan.extent;
    // For a 10 mm high part and 3 mm sheets the stack has ceil(10 / 3) = 4 layers, 12 mm in all,
    // so the last sheet stands 2 mm proud.
    reply["overhang"] = plan.overhang;
  } else if (request.mode == SliceMode::hash) {
    reply["pitch"] = request.pitch;
    reply["clearance"] = request.clearance;
    reply["slotWidth"] = plan.slot_width;
    reply["families"] = {{"a", {{"axis", axis_name(plan.a_axis)}, {"count", count_json(plan.a_count)}}},
                         {"b", {{"axis", axis_name(plan.b_axis)}, {"count", count_json(plan.b_count)}}}};
  } else {
    json joints = json::array();
    for (const SliceJoint& joint : plan.joints) {
      // Plates are stored from 0 and reported from 1, in step with layer names that start at
      // PLATE_001: a joint of 0 and 2 is written as [1, 3].
      joints.push_back({{"plates", {joint.first + 1, joint.second + 1}},
                        {"edges", edge_ids(body, joint.edges)},
                        {"fingers", joint.fingers},
                        {"fingerWidth", joint.finger_width},
                        {"concave", joint.concave}});
    }
    reply["joints"] = std::move(joints);
    reply["openFaces"] = face_ids(body, plan.open_faces);
    // The value actually used, so a call that left finger out learns the default worked out for
    // it.
    reply["finger"] = request.finger;
    reply["clearance"] = request.clearance;
  }
}

// The body must be an exact solid with material in it: a scan, a curve or a sheet has nothing to cut.
std::optional<Outcome> check_sliceable(const doc::Body& body) {
  const kernel::Solid* solid = body.find_brep_solid();
  // A null solid has to be turned away first, because the tests below dereference the pointer.
  if (!solid) return invalid_argument_for_entity(body.id, not_exact_solid, not_exact_solid_hint, json::object());
  // `empty` is asked first, so `solidity` is not called on an empty solid.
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
  // Table order decides which field is named when several are misplaced: in stack mode a call with
  // both pitch and finger hears about pitch. The entries refer to the shared field declarations,
  // so no field is copied.
  const struct {
    const SchemaField& field;
    bool taken;
  } checks[] = {{fields.pitch, mode == SliceMode::hash},
                {fields.clearance, mode != SliceMode::stack},
                {fields.finger, mode == SliceMode::plates}};
  for (const auto& check : checks) {
    // A misplaced field is refused even at its default: clearance 0 in stack mode is turned down
    // although 0 is what leaving it out means.
    if (!check.taken && check.field.present(args)) {
      return Outcome::failure(field_of_other_mode, {{"field", check.field.name()}, {"mode", mode_word}});
    }
  }
  return std::nullopt;
}

// A length field the schema allows only as a number, or the fallback when it is left out.
double length_or(const SchemaField& field, const json& args, double fallback) {
  // `find` gives a pointer to the value or null. A value present but not numeric takes the
  // fallback as well, without a refusal from here.
  const json* given = field.find(args);
  return given && given->is_number() ? given->get<double>() : fallback;
}

// Runs in a fixed order: find the body, test that it can be cut, check the fields against the
// mode, fill the SliceRequest, plan, then draw and write. plan_slices does the geometry; this
// function turns arguments into its request, and its plan into a reply and a drawing. A refusal
// along the way ends the call before finish_dxf_export is reached.
Outcome export_slices(Context& context) {
  const ExportSlicesArguments& fields = argument_fields<ExportSlicesArguments>();
  const json& args = context.args;
  const std::string body_id = fields.body.read(args);
  const doc::Body* body = context.document_slot().document->find(doc::parse_number<doc::BodyNumber>(body_id));
  if (!body) {
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message,
                                                     unknown_body_hint, {{"id", body_id}}, {body_id}));
  }
  // Has to come before `request.shape` is set: that line dereferences find_brep_solid() without a
  // test of its own.
  if (std::optional<Outcome> refused = check_sliceable(*body)) return std::move(*refused);
  SliceRequest request;
  // Points into the body held by the document, so the body has to outlive the request.
  request.shape = &body->find_brep_solid()->shape;
  const std::string mode_word = fields.mode.find(args).value_or("stack");
  // Anything that is not hash or plates becomes stack, so a new word among the choices needs its
  // own test here.
  request.mode = mode_word == "hash" ? SliceMode::hash : mode_word == "plates" ? SliceMode::plates : SliceMode::stack;
  if (std::optional<Outcome> refused = check_mode_fields(args, request.mode, mode_word)) return std::move(*refused);
  // Guards the unchecked dereference of pitch further down. It follows check_mode_fields, so a
  // stray field is reported ahead of the missing pitch.
  if (request.mode == SliceMode::hash && !fields.pitch.present(args)) return Outcome::failure(hash_needs_pitch);
  request.direction = fields.direction.read(args);
  const std::optional<SliceFrame> frame = parse_slice_direction(request.direction);
  if (!frame) return Outcome::failure(bad_direction);
  request.frame = *frame;
  // Dereferenced without a test, so the call must already have been held to the schema, where
  // thickness is a required number.
  request.thickness = fields.thickness.find(args)->get<double>();
  request.spacing = fields.spacing.read(args);
  if (request.mode == SliceMode::hash) request.pitch = fields.pitch.find(args)->get<double>();
  request.clearance = length_or(fields.clearance, args, 0.0);
  // With 3 mm stock and no finger given, this asks for fingers of about 6 mm. It is filled in for
  // stack and hash too, where check_mode_fields has made sure the caller sent none.
  request.finger = length_or(fields.finger, args, 2.0 * request.thickness);

  const SlicePlan plan = plan_slices(request);
  // The plan is handed over together with its refusal, since the wording needs the plates and
  // parts it holds.
  if (plan.refusal) return refuse_slices(*plan.refusal, request, plan, *body);

  json reply = {{"bodyId", body->id}, {"mode", mode_word}, {"direction", request.direction},
                {"thickness", request.thickness}};
  add_mode_report(request, plan, *body, reply);
  // The target is looked at after planning, so trouble with the body or the sizes is reported
  // ahead of a bad path.
  const DxfTarget target = read_dxf_target(args, fields.target);
  if (target.refusal) return std::move(*target.refusal);
  json entries = json::array();
  // Entries and layers are both built by walking plan.parts in order, so entry n describes layer
  // n. Leaving out a part in one loop would break that match.
  for (std::size_t i = 0; i < plan.parts.size(); ++i) entries.push_back(part_entry(plan, request.mode, i, *body));
  std::vector<plot::CurveLayer> layers;
  for (const SlicedPart& part : plan.parts) layers.push_back({part.layer, sketch::plot_curves(part.curves)});
  Reason reason;
  const std::string bytes = plot::write_layers_dxf(layers, reason);
  // The bytes are of use only while `reason` is empty; the reply is completed after this test.
  if (!reason.empty()) {
    return Outcome::failure(unwritten, {{"body", body->id}, {"reason", reason.to_message()}}, {body->id});
  }
  reply["count"] = plan.parts.size();
  reply["sheet"] = {plan.sheet.x, plan.sheet.y};
  reply["bytes"] = bytes.size();
  // In the reply `layers` holds the part records, which are moved here; `entries` must not be read
  // afterwards.
  reply["layers"] = std::move(entries);
  // Set only when true, so a real export carries no such key from here.
  if (target.preview) reply["preview"] = true;
  return finish_dxf_export(target, bytes, std::move(reply));
}

}  // namespace export_slices_detail

// The handler is qualified because it has the same name as this function. A field missing from the
// object_schema list is not offered to callers, even though the handler reads it.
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
