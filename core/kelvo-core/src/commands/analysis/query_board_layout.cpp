// query.board_layout: a circuit board body read as the geometry a case is built around - its
// faces, frame, plan size, through holes, the parts on it, the ports near its edges and the
// envelope of them all.
#include <optional>
#include <set>
#include <string>

#include "analysis/board_layout.hpp"
#include "analysis_commands.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "feature/message_words.hpp"
#include "kelvo/step_snap.hpp"
#include "modelling/new_body_reply.hpp"
#include "mounting_replies.hpp"

namespace kelvo::bus {
namespace query_board_layout_detail {

using analysis::FrameBox;

// The wire-body wording comes in two pairs, one for the board and one for a part, because
// find_faced_body makes the same test for both and takes the words from its caller.
constexpr MessageTemplate wire_board{
    "wire_body.board_layout.board",
    "{id} is a wire body - curves with no faces and no enclosed material. A curve is not a board."};
constexpr MessageTemplate wire_board_hint{"wire_body_hint.board_layout.board",
                                          "Name the board's solid. query.tree lists the bodies this document holds."};
constexpr MessageTemplate wire_part{
    "wire_body.board_layout.part",
    "{id} is a wire body - curves with no faces and no enclosed material. A curve takes up no room on a board."};
constexpr MessageTemplate wire_part_hint{"wire_body_hint.board_layout.part", "Leave curves out of parts."};
constexpr Refusal board_is_sheet{ErrorCode::invalid_argument, "board_layout.board_is_sheet",
                                 "{id} is a surface with no thickness, and a board is a solid.",
                                 "Name the board's solid. A board imported from KiCad is one."};
constexpr Refusal board_in_parts{ErrorCode::invalid_argument, "board_layout.board_in_parts",
                                 "{id} is the board, so it cannot also be a part on it.", "Leave the board out of parts."};
constexpr Refusal part_named_twice{ErrorCode::invalid_argument, "board_layout.part_named_twice",
                                   "{id} is named twice in parts.", "Name each part once."};
constexpr MessageTemplate no_opposite_faces{
    "board_layout.no_opposite_faces",
    "{id} is not a board: it has no two flat faces facing opposite ways a thickness apart."};
constexpr MessageTemplate not_thin{"board_layout.not_thin",
                                   "{id} is not a board: it is {thickness} mm thick and only {across} mm across."};
// Shared by both not-a-board messages: whichever test failed, the caller's next step is to name
// another body.
constexpr MessageTemplate not_a_board_hint{"board_layout.not_a_board.hint",
                                           "Name the board's own solid - the thin flat body."};

// The handler reads its values through these same fields, so the defaults stated in the schema and
// the ones used in the read come from one place.
struct BoardLayoutArguments {
  TextField board{"board",
                  "The circuit board, e.g. \"bd:1\" - a solid: after import.step of a KiCad board it is the thin flat "
                  "body. query.tree lists the bodies this document holds.",
                  {.required = true}};
  TextListField parts{"parts",
                      "The components on the board, as body ids. Leave it out for every other solid the same "
                      "timeline feature made - one import.step of a board brings the board and its components in "
                      "together, so they are exactly the parts. Name them when the board was built another way.",
                      false,
                      {.max_items = 2000}};
  // Zero is allowed here, and then leaves only parts that reach an edge or pass it. The tolerance
  // below must be above zero.
  NumberField port_gap{"portGap",
                       json{{"type", "number"},
                            {"minimum", 0},
                            {"default", 1.0},
                            {"description",
                             "How close, in millimetres, a part must come to an edge of the board's outline to be a "
                             "PORT - a connector, a switch, an LED the case has to open for. Negative gaps (a part "
                             "reaching past the edge) always count. Leave it out for 1 mm; the reply says what was "
                             "used."}},
                       false};
  NumberField tolerance{"tolerance",
                        json{{"type", "number"},
                             {"exclusiveMinimum", 0},
                             {"default", 0.01},
                             {"description",
                              "How far, in millimetres, two sizes or positions may differ and still count as equal - "
                              "the board's two faces being apart at all, a hole's end on a face. Leave it out for 0.01 "
                              "mm."}},
                        false};
};

// INVALID_ARGUMENT about the board, in the words given, with the details a caller can branch on.
Outcome not_a_board(const MessageTemplate& message, std::string id, json args, json details) {
  // The id is filled in here for both the message and the entity list, so callers pass only the
  // other placeholders their message uses. The details stay separate from the message arguments
  // and keep their numbers as numbers.
  args["id"] = id;
  return Outcome::failure(with_details(
      make_error_with_entities(ErrorCode::invalid_argument, message, not_a_board_hint, std::move(args), {id}),
      std::move(details)));
}

// The corners are in the board's frame, not in world coordinates, and are written without
// conversion.
json box_json(const FrameBox& box) {
  return {{"min", point3_to_json_snapped(box.min, 1e-9)}, {"max", point3_to_json_snapped(box.max, 1e-9)}};
}

json snapped(double value) { return snap_to_step(value, 1e-9); }

// The parts the caller named, or the other solids of the board's feature; or the refusal.
struct PartList {
  // The order matters: the analysis refers to a part by its index in this list. The pointers are
  // borrowed from the document and are good only while its bodies stay in place.
  std::vector<const doc::Body*> bodies;
  // Holds one of the literals given, sameFeature or none, which live as long as the program, so a
  // view is enough.
  std::string_view from;
  // When this is set the body list may be half filled, so it has to be tested before the bodies
  // are used.
  std::optional<Outcome> refusal;
};

// Uses the caller's list when there is one and otherwise gathers the bodies that share the board's
// feature number. An empty list is not the same as no list: it gives no parts and reports given.
// Named parts are checked strictly and the first bad one ends the read, while gathered bodies that
// cannot be used are passed over.
PartList resolve_parts(const doc::Document& document, const doc::Body& board, const json* named) {
  PartList found;
  if (named) {
    found.from = "given";
    std::set<std::string> seen;
    for (const json& entry : *named) {
      // An entry that is not a string is not converted, which would throw; it gets an empty id and
      // goes through the same checks as the others.
      const std::string id = entry.is_string() ? entry.get<std::string>() : std::string();
      // Tested before the duplicate check, so a board listed among its own parts is always
      // reported as the board.
      if (id == board.id) {
        found.refusal = invalid_argument_with_details(board_in_parts, {{"id", id}}, {id});
        return found;
      }
      // insert reports false for an id already in the set, so bd:2, bd:3, bd:2 is refused at the
      // third entry. Without this the part would get two rows and its ports would be listed twice.
      if (!seen.insert(id).second) {
        found.refusal = invalid_argument_with_details(part_named_twice, {{"id", id}}, {id});
        return found;
      }
      // The refusal is written straight into the result, so returning `found` on a null is enough
      // to pass it on.
      const doc::Body* part = find_faced_body(document, id, wire_part, wire_part_hint, found.refusal);
      if (!part) return found;
      found.bodies.push_back(part);
    }
    return found;
  }
  // A board with feature number 0 gets no automatic parts. Without this stop, every other body
  // numbered 0 would match it below and be taken for a component.
  if (board.feature_number == 0) {
    found.from = "none";
    return found;
  }
  found.from = "sameFeature";
  for (const doc::Body& body : document.bodies()) {
    if (body.id == board.id || body.feature_number != board.feature_number) continue;
    const kernel::Solid* shape = body.find_brep_solid();
    // The pointer, then the shape, then its faces are tested, each needed before the next can be
    // asked. The caller did not name these bodies, so one without a usable shape is skipped and
    // does not fail the read.
    if (!shape || !shape->shape || shape->shape.solidity() == kernel::Solidity::no_faces) continue;
    found.bodies.push_back(&body);
  }
  return found;
}

// Settles the board first, then its parts, then hands the shapes to the analysis, and turns the
// layout into a reply only after each kind of failure has been ruled out. The analysis function
// has the same name as this one, so the call to it must stay qualified.
Outcome read_board_layout(Context& context) {
  const BoardLayoutArguments& fields = argument_fields<BoardLayoutArguments>();
  const doc::Document& document = *context.document_slot().document;
  const json& args = context.args;
  const std::string id = fields.board.find(args).value_or("");
  std::optional<Outcome> refusal;
  const doc::Body* board = find_faced_body(document, id, wire_board, wire_board_hint, refusal);
  if (!board) return std::move(*refusal);
  // find_faced_body lets a sheet through because it has faces, but a board needs a thickness
  // between two of them.
  if (board->brep_solid().shape.solidity() == kernel::Solidity::sheet) {
    return invalid_argument_with_details(board_is_sheet, {{"id", id}}, {id});
  }
  const double tolerance = fields.tolerance.read(args);
  const double port_gap = fields.port_gap.read(args);
  // Comes after the board checks because the choice of parts needs the board's id and feature
  // number.
  PartList parts = resolve_parts(document, *board, fields.parts.find(args));
  if (parts.refusal) return std::move(*parts.refusal);

  std::vector<const kernel::Solid*> shapes;
  // Built in step with parts.bodies, so an index the analysis returns fits both lists. Sorting or
  // filtering one alone would put the wrong body id on a row.
  for (const doc::Body* part : parts.bodies) shapes.push_back(&part->brep_solid());
  analysis::BoardLayout layout;
  kernel::KernelError error;
  // There are two levels of failure. A false return is a kernel error; a true return can still
  // carry a reason in layout.failure, meaning that the shape was read but is not a board.
  if (!analysis::read_board_layout(board->brep_solid(), shapes, tolerance, port_gap, layout, error)) {
    return refuse_kernel_error(error);
  }
  // Has to come before the general test below, which would report a thick block as having no
  // opposite faces. The smaller plan side is the one quoted: a block 25 mm thick with a plan of 20
  // by 30 is described as only 20 mm across. The message gets the numbers as text, the details get
  // them unrounded.
  if (layout.failure == "notThin") {
    const double across = std::min(layout.width, layout.depth);
    return not_a_board(
        not_thin, id, {{"thickness", feature::format_number_6dp(layout.faces.thickness)}, {"across", feature::format_number_6dp(across)}},
        {{"reason", "notThin"}, {"thickness", layout.faces.thickness}, {"across", across}});
  }
  if (!layout.failure.empty()) {
    return not_a_board(no_opposite_faces, id, json::object(), {{"reason", layout.failure}});
  }

  const PlaneFrame& frame = layout.frame;
  json holes = json::array();
  for (const analysis::BoardHole& hole : layout.holes) {
    // The hole's position is in world coordinates and is turned into the frame for the plan. With
    // the frame's origin at (100, 50, 0) and its axes along the world's, a hole at x 103, y 54 has
    // plan x 3, y 4. The frame's z is left out.
    const Vec3 plan = analysis::point_to_frame(hole.at, frame);
    holes.push_back({{"face", board->face_id(hole.face)},
                     {"diameter", snapped(hole.diameter)},
                     {"at", point3_to_json_snapped(hole.at, 1e-9)},
                     {"plan", {{"x", snapped(plan.x)}, {"y", snapped(plan.y)}}}});
  }
  json rows = json::array();
  for (const analysis::BoardPart& part : layout.parts.parts) {
    // part.part is an index into parts.bodies, not a body number.
    rows.push_back({{"body", parts.bodies[part.part]->id},
                    {"side", part.top ? "top" : "bottom"},
                    {"height", snapped(part.height)},
                    {"box", box_json(part.box)},
                    {"gaps",
                     {{"minX", snapped(part.gaps[0])},
                      {"maxX", snapped(part.gaps[1])},
                      {"minY", snapped(part.gaps[2])},
                      {"maxY", snapped(part.gaps[3])}}}});
  }
  json ports = json::array();
  for (const analysis::BoardPort& port : layout.parts.ports) {
    // These two flags reduce the four sides to an axis and an end: across_x says that the opening
    // faces along the frame's x, and high that it is on the far side of the board. The edge, the
    // centre and the normal all follow from them.
    const bool across_x = port.side == analysis::BoardSide::min_x || port.side == analysis::BoardSide::max_x;
    const bool high = port.side == analysis::BoardSide::max_x || port.side == analysis::BoardSide::max_y;
    const double along = (port.along_from + port.along_to) / 2;
    const double middle_z = (port.z_from + port.z_to) / 2;
    // The near sides lie at 0 and the far ones at the board's width or depth. On an 80 by 50
    // board, a max_y port spanning x 10 to 22 and z 1.6 to 4.6 has its edge at 50, so its centre
    // in the frame is (16, 50, 3.1), with width 12 and height 3.
    const double edge = across_x ? (high ? layout.width : 0.0) : (high ? layout.depth : 0.0);
    // The centre is placed on the outline's side, not on the part's own end, so a connector that
    // overhangs still gives a point on the board's edge. It is then taken from the frame to world
    // coordinates.
    const Vec3 centre = analysis::point_from_frame(across_x ? Vec3{edge, along, middle_z} : Vec3{along, edge, middle_z}, frame);
    const Vec3 axis = across_x ? frame.x_axis : frame.y_axis;
    ports.push_back({{"body", parts.bodies[port.part]->id},
                     {"side", analysis::board_side_word(port.side)},
                     {"gap", snapped(port.gap)},
                     {"centre", point3_to_json_snapped(centre, 1e-9)},
                     {"normal", point3_to_json_snapped(high ? axis : scale3(axis, -1.0), 1e-12)},
                     {"width", snapped(port.along_to - port.along_from)},
                     {"height", snapped(port.z_to - port.z_from)},
                     {"along", {{"from", snapped(port.along_from)}, {"to", snapped(port.along_to)}}},
                     {"z", {{"from", snapped(port.z_from)}, {"to", snapped(port.z_to)}}}});
  }
  // The reply mixes two coordinate systems. The frame itself, each hole's `at` and each port's
  // centre and normal are in world coordinates, while plans, boxes, spans and the envelope are in
  // the frame. Tolerance and portGap are returned as they were used, defaults included, and are
  // not snapped.
  return Outcome::success({{"board", id},
                           {"units", "mm"},
                           {"tolerance", tolerance},
                           {"portGap", port_gap},
                           {"partsFrom", parts.from},
                           {"top", board->face_id(layout.faces.top)},
                           {"bottom", board->face_id(layout.faces.bottom)},
                           {"thickness", snapped(layout.faces.thickness)},
                           {"frame",
                            {{"origin", point3_to_json_snapped(frame.origin, 1e-9)},
                             {"x", point3_to_json_snapped(frame.x_axis, 1e-12)},
                             {"y", point3_to_json_snapped(frame.y_axis, 1e-12)},
                             {"z", point3_to_json_snapped(frame.normal, 1e-12)}}},
                           {"outline", {{"width", snapped(layout.width)}, {"depth", snapped(layout.depth)}}},
                           {"holes", std::move(holes)},
                           {"parts", std::move(rows)},
                           {"ports", std::move(ports)},
                           {"envelope", box_json(layout.parts.envelope)}});
}

}  // namespace query_board_layout_detail

// Both this definition and the handler take their fields from argument_fields, so a new argument
// goes into the struct and into the schema list here. Designated initialisers must follow the
// order in which CommandDef declares its members.
CommandDef query_board_layout() {
  using namespace query_board_layout_detail;
  const BoardLayoutArguments& fields = argument_fields<BoardLayoutArguments>();
  return {
      .name = "query.board_layout",
      .summary =
          "Read a circuit board as GEOMETRY, for building a case around it: the board's two faces (top and bottom, by "
          "face id) and thickness, its FRAME (origin, x, y, z: z points out of the top face, and the board fills "
          "0..width by 0..depth by 0..thickness in it, so every number below is a size), its outline's width and "
          "depth (the plan box - a notched or round board is read as its box; the top face's edges are the true "
          "outline), its through HOLES largest first (diameter, at - the centre on the top face in world coordinates, "
          "plan - the same in the frame; mounting holes are usually the largest), every PART on it (body, side top or "
          "bottom - where most of its height is, so a through-hole part with pins below is top - height above that "
          "face, its box in the frame, and its gaps to the four outline sides minX, maxX, minY, maxY, negative when it "
          "overhangs), the PORTS - one row per part and side it comes within portGap of, with the opening's centre and "
          "outward normal in world coordinates, its width along the side and height, and the same span in the frame - "
          "and the ENVELOPE, the box the board and its parts fill in the frame (a case's inside must hold it). parts "
          "defaults to every other solid the same feature made: one import.step of a KiCad board brings the board and "
          "its components in together, and partsFrom says which rule chose them (given, sameFeature, none). Nothing "
          "here knows what a part IS - a port is a part near an edge. Refused: a body that is not a solid, one with no "
          "two opposite flat faces, and one thicker than it is narrow. Lengths are millimetres, Z-up. Nothing is "
          "changed, nothing is recorded: this is a read.",
      .schema = object_schema({fields.board, fields.parts, fields.port_gap, fields.tolerance}),
      .readOnly = true,
      .handler = read_board_layout,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
