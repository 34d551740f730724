// feature.bend and feature.jog: a flat wall of a sheet-metal body folded about a straight sketch
// line drawn over it (one bend), or stepped about it (two bends and a run between them). The line
// is the centre of the flat the fold consumes; everything on the moving side is carried round on
// the end of the fold, and the whole change is one cut and one fuse of the body.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"
#include "document/naming_builders.hpp"
#include "feature/line_fold.hpp"
#include "feature/message_words.hpp"
#include "feature/vectors.hpp"
#include "kernel/combine.hpp"
#include "kernel/solid.hpp"
#include "modelling/curve_chains.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/geometry_arguments.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {
namespace feature_bend_detail {

// Shared by zero and negative angles. fold_bend sends `which` as "yes" for a negative angle, which
// selects the word backwards, and as "other" for exactly zero, which selects 0.
constexpr Refusal bend_turns_nothing{
    ErrorCode::invalid_argument, "sketch.bend_turns_degrees_fold",
    "A bend that turns {which, select, yes {backwards} other {0}} degrees does not fold anything.",
    "Send an angle greater than 0 and less than 180 \u2014 90 is a right-angle fold. To fold the other way from the "
    "same line, send direction \"down\"."};
// Starts at 180 itself, so 179.9 still goes on to the geometry while 180 stops here.
constexpr Refusal bend_turns_too_far{
    ErrorCode::invalid_argument, "sketch.bend_turns_degrees_more",
    "A bend that turns 180 degrees or more folds the moving side back onto the fixed one.",
    "Send an angle less than 180. A fold that closes onto the metal it came from is a hem, which is made at an EDGE "
    "with feature.hem rather than from the middle of a sheet."};
// The jog's counterpart of bend_turns_nothing, with the same `which` switch between a negative
// angle and zero.
constexpr Refusal jog_turns_nothing{
    ErrorCode::invalid_argument, "sketch.jog_whose_bends_turn_2",
    "A jog whose bends turn {which, select, yes {backwards} other {0}} degrees does not step anything.",
    "Send an angle greater than 0 and at most 90 \u2014 90 is a square step and anything less is a ramp. To step the "
    "other way from the same line, send direction \"down\"."};
// Applies strictly above 90: a square step of exactly 90 degrees is accepted, while 90.5 is
// refused with the number echoed back.
constexpr Refusal jog_turns_too_far{
    ErrorCode::invalid_argument, "sketch.jog_whose_bends_turn",
    "A jog whose bends turn {degrees} degrees would lean the run back over the wall it came from.",
    "Send an angle of 90 or less. Past 90 the metal between the two bends travels backwards, so the moving side would "
    "end up on top of the fixed one rather than beside it; to fold a wall right over, use feature.bend twice."};
// Catches zero and negative heights. A negative height is not taken as a step the other way, since
// `direction` carries that choice.
constexpr Refusal jog_steps_nothing{
    ErrorCode::invalid_argument, "sketch.jog_steps_mm_step", "A jog that steps {height} mm does not step anything.",
    "Send a height greater than 0 \u2014 it is how far the moving side ends up off the wall it came from. To fold "
    "the wall rather than step it, use feature.bend."};
// The floor is the offset the two arcs make with no flat between them, (2 × radius + thickness) ×
// (1 − cos angle). With a 2 mm radius and 1 mm stock that is 5 mm at 90 degrees and 2.5 mm at 60,
// which is why a smaller radius or a shallower angle lowers it.
constexpr Refusal jog_below_floor{
    ErrorCode::invalid_argument, "sketch.jog_smaller_than_bends",
    "A jog of {height} mm is smaller than the two bends of {body} make on their own, which is {floor} mm at {degrees} "
    "degrees and a {radius} mm radius.",
    "Step further than {floor} mm, or send a smaller bendRadius or a shallower angle \u2014 both of them lower that "
    "floor. A step the bends already exceed has no flat left between them, which is not a jog any brake makes."};

// Used by the line_not_straight refusal of both word sets, so its wording has to suit a bend and a
// jog alike.
constexpr const char* kStraightLineHint =
    "Name a straight sketch line. A press brake folds about one axis, which a curved line does not give it; to roll a "
    "curved wall, draw the section with feature.contour_flange instead.";

// What a bend and a jog each call the same failures.
struct LineFoldWords {
  // Goes to the curve chain helpers, so their own refusals can speak of a bend line or a jog line
  // too.
  ChainRole role;
  // The refusals from here on are filled by position in bend_words and jog_words. Many neighbours
  // share a type, so swapping two of them still compiles and gives the wrong message for a
  // failure; a reordering here has to be repeated in both tables.
  Refusal needs_flat_wall;
  Refusal line_is_edge;
  Refusal line_not_straight;
  Refusal line_no_length;
  Refusal line_not_parallel;
  Refusal line_meets_nothing;
  Refusal line_stops_short;
  Refusal metal_not_plain;
  // Has to match the placeholder in this table's own hint: "allowance" for the bend and
  // "developed" for the jog. refuse_fold uses it as the key for the strip's width, so a mismatch
  // leaves the number out of the sentence.
  const char* strip_word;  // the argument naming the strip's width in `metal_not_plain`
  Refusal nothing_moves;
  Refusal not_combined;
  const char* shape_word;
  const char* command;
  // Handed to the fold by address rather than copied, so the list has to live at least as long as
  // the fold call. The static tables below see to that.
  std::vector<std::string> tool_names;
  // This hint and the next go to apply_sheet_tool for failures found while the body is being
  // changed, after the fold's own checks have passed.
  MessageTemplate meets_nothing_hint;
  MessageTemplate leaves_nothing_hint;
};

// Supplies the bend's side of the shared fold code. fold_bend picks this table once and passes it
// down, so read_fold_wall, read_fold_line, refuse_fold and fold_about_line need no test for which
// command is running.
const LineFoldWords& bend_words() {
  // A function-local static is built on the first call and then kept for the life of the program,
  // so the returned reference and the pointer taken to tool_names stay valid. The table is const
  // and shared between calls; nothing specific to one call belongs in it.
  static const LineFoldWords words{
      {"Bend line", "bend line", "bend"},
      {ErrorCode::invalid_argument, "sketch.bend_needs_flat_wall",
       "Face {face} is {surface}, and a bend folds a FLAT wall.",
       "Name a flat face of the sheet \u2014 the fold is measured square to it, and a curved wall has no one direction "
       "to measure from. query.measure reports each face's surface."},
      {ErrorCode::invalid_argument, "sketch.bend_line_sketch_curve",
       "A bend line is a sketch curve in this build, and \"{line}\" is a body edge.",
       "Draw the line you want to fold about on a sketch and name it \u2014 query.sketch lists a sketch's curves. To "
       "fold at an edge of the sheet rather than across it, use feature.edge_flange, which takes the edge itself."},
      {ErrorCode::invalid_argument, "sketch.bend_line_straight_single",
       "Bend line {line} is not straight, so there is no single axis to fold about.", kStraightLineHint},
      {ErrorCode::invalid_argument, "sketch.bend_line_length", "Bend line {line} has no length.",
       "Draw a line across the wall you want to fold \u2014 its two ends are what say which way the fold runs and "
       "which side is on the left of it."},
      {ErrorCode::invalid_argument, "sketch.bend_line_parallel_face",
       "Bend line {line} is not parallel to face {face}.",
       "Draw the line on the wall you are folding, or on a plane parallel to it. A line running into the face has no "
       "one place to be projected to, and a fold about it would not be the fold you drew."},
      {ErrorCode::invalid_argument, "sketch.bend_line_run_through",
       "Bend line {line} does not run through any metal of {body}.",
       "Draw the line across the wall you are folding. A bend line outside the part has nothing to consume and "
       "nothing to fold."},
      {ErrorCode::invalid_argument, "sketch.bend_line_stops_short",
       "Bend line {line} stops short of the metal it crosses: the wall runs {span} mm along the fold and the line "
       "covers {covered} mm of it.",
       "Draw the line right the way across the wall, or past both sides of it. A press brake folds the whole width of "
       "what is between its dies, so a line that stops half way would be a fold this build made up rather than the "
       "one you drew."},
      {ErrorCode::invalid_argument, "sketch.metal_bend_line_runs",
       "The metal bend line {line} runs through is not a plain rectangle of {body}'s stock, so there is nothing this "
       "build can bend into an arc.",
       "The bend consumes a strip {allowance} mm wide, half either side of the line, and everything in that strip has "
       "to be one flat run of the part's own thickness. Move the line clear of any hole, slot or other wall inside "
       "that strip, make sure it crosses the wall right the way across, or fold at an edge with feature.edge_flange."},
      "allowance",
      {ErrorCode::invalid_argument, "sketch.metal_moving_side_bend",
       "There is no metal on the moving side of bend line {line}.",
       "The whole part is on the side `fixedSide` holds still, so this fold would move nothing. Send the other "
       "`fixedSide`, or move the line so that it crosses the wall with metal on both sides of it."},
      Refusal::of(
          ErrorCode::result_invalid, bend_not_combined,
          {"sketch.bend_metal_carries_combined.hint",
           "Use a larger bendRadius, or a shallower angle. A fold that closes the moving side onto the fixed one "
           "is refused rather than built into a solid that is not one."}),
      "bend",
      "feature.bend",
      {"bend:seam", "bend:far", "bend:beyond", "bend:back"},
      {"sweep_operation.bend_meets_nothing.hint",
       "A bend folds the wall its line is drawn over, so this is a fact about the geometry rather than about "
       "`targets`: check that the face named is still on that body and that the line still crosses it."},
      {"sweep_operation.bend_leaves_nothing.hint",
       "Use a larger bendRadius or a shallower angle. A bend that consumes the wall it folds is refused rather than "
       "built into a solid that is not one."},
  };
  return words;
}

// Supplies the same slots in the same order as bend_words, worded for a step. The hints differ
// where the remedy does: a jog can also be rescued by changing its height, an argument a bend does
// not have.
const LineFoldWords& jog_words() {
  static const LineFoldWords words{
      {"Jog line", "jog line", "jog"},
      {ErrorCode::invalid_argument, "sketch.jog_needs_flat_wall", "Face {face} is {surface}, and a jog steps a FLAT wall.",
       "Name a flat face of the sheet \u2014 the step is measured square to it, and a curved wall has no one direction "
       "to measure from. query.measure reports each face's surface."},
      {ErrorCode::invalid_argument, "sketch.jog_line_sketch_curve",
       "A jog line is a sketch curve in this build, and \"{line}\" is a body edge.",
       "Draw the line you want to step about on a sketch and name it \u2014 query.sketch lists a sketch's curves. To "
       "fold at an edge of the sheet rather than step across it, use feature.edge_flange, which takes the edge "
       "itself."},
      {ErrorCode::invalid_argument, "sketch.jog_line_straight_single",
       "Jog line {line} is not straight, so there is no single axis to fold about.", kStraightLineHint},
      {ErrorCode::invalid_argument, "sketch.jog_line_length", "Jog line {line} has no length.",
       "Draw a line across the wall you want to step \u2014 its two ends are what say which way the step runs and "
       "which side is on the left of it."},
      {ErrorCode::invalid_argument, "sketch.jog_line_parallel_face", "Jog line {line} is not parallel to face {face}.",
       "Draw the line on the wall you are stepping, or on a plane parallel to it. A line running into the face has no "
       "one place to be projected to, and a step about it would not be the step you drew."},
      {ErrorCode::invalid_argument, "sketch.jog_line_run_through", "Jog line {line} does not run through any metal of {body}.",
       "Draw the line across the wall you are stepping. A jog line outside the part has nothing to consume and "
       "nothing to step."},
      {ErrorCode::invalid_argument, "sketch.jog_line_stops_short",
       "Jog line {line} stops short of the metal it crosses: the wall runs {span} mm along the step and the line "
       "covers {covered} mm of it.",
       "Draw the line right the way across the wall, or past both sides of it. A press brake folds the whole width of "
       "what is between its dies, so a line that stops half way would be a step this build made up rather than the "
       "one you drew."},
      {ErrorCode::invalid_argument, "sketch.metal_jog_line_runs",
       "The metal jog line {line} runs through is not a plain rectangle of {body}'s stock, so there is nothing this "
       "build can step.",
       "The jog consumes a strip {developed} mm wide, half either side of the line, and everything in that strip has "
       "to be one flat run of the part's own thickness. Move the line clear of any hole, slot or other wall inside "
       "that strip, make sure it crosses the wall right the way across, or use a shallower angle or a smaller "
       "height, both of which make the strip narrower."},
      "developed",
      {ErrorCode::invalid_argument, "sketch.metal_moving_side_jog",
       "There is no metal on the moving side of jog line {line}.",
       "The whole part is on the side `fixedSide` holds still, so this step would move nothing. Send the other "
       "`fixedSide`, or move the line so that it crosses the wall with metal on both sides of it."},
      {ErrorCode::result_invalid, "sketch.jog_metal_carries_combined",
       "The jog and the metal it carries could not be combined into one solid.",
       "Use a larger height, a smaller bendRadius or a shallower angle. A step that closes the moving side onto the "
       "fixed one is refused rather than built into a solid that is not one."},
      "jog",
      "feature.jog",
      {"jog:seam", "jog:far", "jog:beyond", "jog:back"},
      {"sweep_operation.jog_meets_nothing.hint",
       "A jog steps the wall its line is drawn over, so this is a fact about the geometry rather than about "
       "`targets`: check that the face named is still on that body and that the line still crosses it."},
      {"sweep_operation.jog_leaves_nothing.hint",
       "Use a larger height, a smaller bendRadius or a shallower angle. A jog that consumes the wall it steps is "
       "refused rather than built into a solid that is not one."},
  };
  return words;
}

constexpr double kPi = 3.141592653589793;

// Names the side that stays still, not the side that moves. fold_about_line reduces it to the
// single flag fixed_right, so a third value would be treated as left there.
enum class FixedSide : std::uint8_t { left, right };

// The wall a fold is made on: its face, its body and the stock the fold is made of.
struct FoldWall {
  // Kept as the caller sent it, because the refusals name the face by this text.
  std::string face_text;
  kernel::Face face;
  // Points at a body owned by the document and owns nothing. It is null until read_fold_wall has
  // looked the body up, and a FoldWall must not be kept past a change to the document.
  const doc::Body* body = nullptr;
  std::string body_id;
  // Comes from the body's rule with no override, since one part is cut from one sheet. The radius
  // and the K-factor below can differ from the rule for a single call.
  double thickness = 0.0;
  double radius = 0.0;
  double k_factor = 0.0;
};

// The face read, checked flat and sheet metal, and the stock with this call's overrides.
std::optional<Outcome> read_fold_wall(const doc::Document& document, std::string face_text,
                                      std::optional<double> radius, std::optional<double> k_factor,
                                      const LineFoldWords& words, FoldWall& wall) {
  // Fills `wall` step by step and returns nothing on success. On a refusal the wall may be half
  // filled, with `body` possibly still null, so callers have to leave at once, as fold_bend and
  // fold_jog do.
  wall.face_text = std::move(face_text);
  Outcome refusal;
  if (!read_face_argument(document, wall.face_text, wall.face, refusal)) return refusal;
  // A plane with no normal is refused as well as a curved face: the normal is passed on to the
  // fold, where it decides which way is up and which side of the line is left.
  if (wall.face.surface != "plane" || !wall.face.has_normal) {
    return Outcome::failure(words.needs_flat_wall,
                            {{"face", wall.face_text}, {"surface", surface_kind_message(wall.face)}}, {wall.face_text});
  }
  // Wanted by the lookup's signature and not used afterwards.
  std::uint64_t index = 0;
  if (!lookup_body_of_entity(document, wall.face_text, wall.body, index, refusal)) return refusal;
  wall.body_id = wall.body->id;
  // Has to come before the dereference just below. A plain body has no thickness, radius or
  // K-factor to fold by, even when the call overrides the last two.
  if (!wall.body->sheet_metal_rule) return refuse_not_sheet_metal(wall.body_id);
  const doc::SheetMetalRule& rule = *wall.body->sheet_metal_rule;
  wall.thickness = rule.thickness;
  // An omitted argument arrives as an empty optional and falls back to the rule. With a rule
  // radius of 2 mm, sending 3 folds at 3 and sending nothing folds at 2; the rule itself is left
  // as it was.
  wall.radius = radius.value_or(rule.bendRadius);
  wall.k_factor = k_factor.value_or(rule.kFactor);
  return std::nullopt;
}

// How one fold is shaped once its wall and stock are known.
using FoldShape = feature::LineFoldShape;

// The line argument as one straight sketch line; its two ends in document coordinates.
std::optional<Outcome> read_fold_line(const doc::Document& document, const std::string& sent,
                                      const LineFoldWords& words, std::string& line_text, Vec3& start, Vec3& end) {
  // The single argument is wrapped in an array so that it passes through the general chain
  // resolver. That resolver can accept more than this command does, so the checks below narrow the
  // result to one straight sketch segment.
  feature::CurveChain chain;
  if (auto refusal = resolve_curve_chain(document, json::array({sent}), words.role, chain)) return refusal;
  // Takes the resolver's own text for the curve when there is one, so later refusals name the
  // member found; with no members the sent text stands in.
  line_text = chain.members.empty() ? sent : chain.members.front().text;
  // Body edges are turned away before their geometry is looked at, so an edge gets the advice to
  // use feature.edge_flange. The plane used at the end is read from chain.sketch, which is why the
  // edge case must have left by then.
  if (chain.along_model) return Outcome::failure(words.line_is_edge, {{"line", sent}}, {line_text});
  std::vector<CurveGeometry> segments;
  if (auto refusal = check_chain_travellable(chain, words.role, segments)) return refusal;
  // Two conditions in one refusal: more or fewer than one segment, and one segment that is not a
  // line. The size test comes first, which keeps front() from being called on an empty list.
  if (segments.size() != 1 || segments.front().kind != CurveGeometryKind::line) {
    return Outcome::failure(words.line_not_straight, {{"line", line_text}}, {line_text});
  }
  const CurveGeometry& segment = segments.front();
  // The ends are swapped when the segment is travelled against its stored direction. This matters
  // beyond tidiness, because left and right are read walking from start to end: a segment stored
  // from (0, 0) to (10, 0) but not forward has to start at (10, 0), or `fixedSide` would hold the
  // wrong half still.
  const Vec2 a = segment.forward ? segment.start : segment.end;
  const Vec2 b = segment.forward ? segment.end : segment.start;
  // Sketch points are two-dimensional, so both ends are lifted through the sketch's own plane.
  // That plane may be offset from the wall; the fold later projects the line onto the face.
  const PlaneFrame& plane = chain.sketch->support.frame;
  start = feature::plane_point(plane, a.x, a.y);
  end = feature::plane_point(plane, b.x, b.y);
  return std::nullopt;
}

// The fold's refusal in the words of the bend or the jog.
Outcome refuse_fold(const feature::LineFold& fold, const LineFoldWords& words, const FoldWall& wall,
                    const std::string& line, double width) {
  // The full list of what a failure is about. Some cases below send a shorter list because the
  // trouble lies in the line alone, or in the line and one other entity.
  const std::vector<std::string> entities{line, wall.face_text, wall.body_id};
  switch (fold.status) {
    // Both fall through to the kernel error at the end. fold_about_line does not call this for a
    // successful fold, so `folded` is listed to keep the switch complete without a default, and a
    // compiler can then point out a status added later.
    case feature::LineFoldStatus::folded:
    case feature::LineFoldStatus::kernel_failed: break;
    case feature::LineFoldStatus::line_no_length:
      return Outcome::failure(words.line_no_length, {{"line", line}}, {line});
    case feature::LineFoldStatus::line_not_parallel:
      return Outcome::failure(words.line_not_parallel, {{"line", line}, {"face", wall.face_text}},
                              {line, wall.face_text});
    case feature::LineFoldStatus::line_meets_nothing:
      return Outcome::failure(words.line_meets_nothing, {{"line", line}, {"body", wall.body_id}}, entities);
    // Both numbers are sent so the caller can see the gap: a wall running 80 mm along the fold
    // under a line covering 60 of it leaves 20 mm uncovered.
    case feature::LineFoldStatus::line_stops_short:
      return Outcome::failure(
          words.line_stops_short,
          {{"line", line}, {"span", format_number(fold.span)}, {"covered", format_number(fold.covered)}}, entities);
    // The key is picked at run time, so the same width fills {allowance} in the bend's hint and
    // {developed} in the jog's.
    case feature::LineFoldStatus::metal_not_plain:
      return Outcome::failure(words.metal_not_plain,
                              {{"line", line}, {"body", wall.body_id}, {words.strip_word, format_number(width)}},
                              entities);
    case feature::LineFoldStatus::nothing_moves:
      return Outcome::failure(words.nothing_moves, {{"line", line}}, {line, wall.body_id});
    // Has no placeholders to fill, hence the empty object; the entities still say which line, face
    // and body were involved.
    case feature::LineFoldStatus::not_combined: return Outcome::failure(words.not_combined, json::object(), entities);
  }
  return refuse_kernel_error(fold.error);
}

// Steps 9 on of both folds: the line read and projected, the strip checked, the moving side carried
// to the end of the fold and everything applied to the body at once.
Outcome fold_about_line(Context& context, const LineFoldWords& words, const FoldWall& wall, const FoldShape& shape,
                        const std::string& line_sent, FixedSide fixed, bool down) {
  // From here on a bend and a jog differ only in `words` and `shape`. The fold is worked out in
  // full first and the body changed last, so a refused line or strip ends the call before
  // apply_sheet_tool is reached.
  doc::Document& document = *context.document_slot().document;
  std::string line;
  Vec3 a, b;
  // The line is read after the wall has passed its checks, so a call with both a bad face and a
  // bad line is told about the face.
  if (auto refusal = read_fold_line(document, line_sent, words, line, a, b)) return std::move(*refusal);
  // Borrowed from the document's body, not copied. The fold gets its address, so the body has to
  // stay unchanged until the fold has returned.
  const kernel::Solid& body = wall.body->brep_solid();
  // The geometry and its checks happen in this one call, which reports through `status` and hands
  // back two solids: `tool`, to be cut from the body, and `carried`, to be added to it in its new
  // place.
  feature::LineFold fold = feature::fold_about_line({.body = &body,
                                                     .body_names = feature::body_element_names(*wall.body),
                                                     .face_normal = wall.face.normal,
                                                     .face_centroid = wall.face.centroid,
                                                     .line_start = a,
                                                     .line_end = b,
                                                     .fixed_right = fixed == FixedSide::right,
                                                     .down = down,
                                                     .thickness = wall.thickness,
                                                     .shape = shape,
                                                     .tool_names = &words.tool_names});
  // Nothing in `fold` other than its status and its failure details may be relied on until this
  // test has passed. shape.width goes along because the refusal quotes how wide the consumed strip
  // is.
  if (fold.status != feature::LineFoldStatus::folded) return refuse_fold(fold, words, wall, line, shape.width);
  // The cut is the main operation and the fuse of the carried metal rides along as a second tool,
  // so both belong to one change of the body. Split into two commands, the first would leave a
  // part with its moving side missing. The solids and names are moved out, so `fold` is spent
  // after this.
  return apply_sheet_tool(context, document, *wall.body, BodyOperation::cut, std::move(fold.tool), words.shape_word,
                          words.meets_nothing_hint, words.leaves_nothing_hint,
                          SecondTool{std::move(fold.carried.solid), std::move(fold.carried.names),
                                     kernel::combine_fuse});
}

// Gives the schema its words and the reader its mapping from one list, for both commands. A word
// must keep its meaning, since kFixedSideDescription explains left and right to callers.
std::vector<ChoiceField<FixedSide>::Word> fixed_side_words() {
  return {{"left", FixedSide::left}, {"right", FixedSide::right}};
}

// Both limits are exclusive: 0 would put the neutral fibre on one face of the stock and 1 on the
// other. A value such as 0.4 puts it four tenths of the way through the thickness.
json k_factor_schema(const std::string& description) {
  return {{"type", "number"}, {"description", description}, {"exclusiveMinimum", 0}, {"exclusiveMaximum", 1}};
}

// Shared word for word by feature.bend and feature.jog, which both pass the choice to
// fold_about_line and so read the sides the same way.
constexpr const char* kFixedSideDescription =
    "Which side of the line does NOT move: standing outside the picked face, looking at it and walking the line from "
    "its start point to its end point, \"left\" is the side on the left. The other side is carried round the fold. "
    "It flips by sending the other word, never by redrawing the line.";

// The fields feature_bend publishes and fold_bend reads. bendRadius and kFactor carry no fallback
// because the default belongs to the body's rule, which is unknown until the face has been looked
// up.
struct FeatureBendArguments {
  TextField face{"face",
                 "The flat wall to fold, e.g. \"fc:1.5\": a planar face of a sheet-metal body. It "
                 "says WHICH body is bent, which side of the sheet \"up\" is measured from, and "
                 "which face \"left\" and \"right\" are read from; query.measure reports a body's "
                 "faces; a curved face is refused.",
                 {.required = true}};
  TextField line{"line",
                 "The bend line, e.g. \"cu:2.0\": ONE straight sketch curve, parallel to the face "
                 "(drawn on it or on a plane offset from it), projected onto the face. It is the "
                 "bend's centre line, so the flat the bend consumes straddles it. Construction "
                 "lines and centerlines count; body edges are not accepted (to fold at an edge, "
                 "feature.edge_flange).",
                 {.required = true}};
  // The bounds are inclusive while the handler refuses both ends. That lets 0 and 180 reach
  // fold_bend and get its fuller messages, one of which points to feature.hem. Tightening the
  // schema would make those two cases a plain range error.
  NumberField angle{"angle",
                    "How far the moving side TURNS, in degrees; 90 is a right-angle fold. It is the turn, not the "
                    "angle left between the two sides, so a bigger number is always a tighter fold. 0 and 180 are "
                    "refused: 0 folds nothing, and 180 lands the moving side back on the fixed one.",
                    {.minimum = 0, .maximum = 180, .fallback = 90}};
  ChoiceField<FoldDirection> direction{
      "direction",
      "Which way the moving side goes: \"up\" is toward the side of the sheet the picked face is on (picking the top "
      "face and folding up lifts the moving side); \"down\" folds it the other way. The bend's inside is whichever "
      "face ends up concave, and the inside radius is measured there.",
      fold_direction_words(), FoldDirection::up};
  ChoiceField<FixedSide> fixed_side{"fixedSide", kFixedSideDescription, fixed_side_words(), FixedSide::left};
  // Read with find rather than read, so an absent value stays distinguishable from a sent one and
  // the rule's radius can take its place.
  NumberField bend_radius{"bendRadius",
                          positive_length_schema(
                              "Inside bend radius for THIS bend only, overriding the body's sheet-metal rule; omitting "
                              "it folds at the rule's radius, so a change of stock re-folds the part. The thickness is "
                              "not overridable: one part is cut from one sheet."),
                          false};
  // Worked through for 90 degrees, a 2 mm radius, 1 mm stock and a K-factor of 0.4: 1.571 × (2 +
  // 0.4 × 1) is about 3.77 mm of flat consumed, so about 1.885 mm on each side of the line.
  NumberField k_factor{"kFactor",
                       k_factor_schema("The K-factor for THIS bend only: where the neutral fibre sits across the "
                                       "stock, as a fraction of the thickness. The bend READS it: the flat it "
                                       "consumes is angle \u00d7 (bendRadius + kFactor \u00d7 thickness), so it "
                                       "decides how much of the wall becomes the arc and where the moving side ends "
                                       "up. Meant for matching a measured press brake."),
                       false};
  SchemaField group{"group", group_schema()};
  // Not read in fold_bend itself; the context that holds the arguments is passed on to
  // apply_sheet_tool. The jog's fields have no counterpart to it.
  FlagField preview = preview_field();
};

// Checks run from cheap to costly: the angle on its own, then the face, body and stock, then the
// line and the geometry. The first failure is the one reported.
Outcome fold_bend(Context& context) {
  const FeatureBendArguments& fields = argument_fields<FeatureBendArguments>();
  const json& args = context.args;
  const LineFoldWords& words = bend_words();
  const double degrees = fields.angle.read(args);
  // Less than or equal, so zero is caught together with negative angles; the select word then
  // tells the two apart in the message.
  if (degrees <= 0) return Outcome::failure(bend_turns_nothing, {{"which", degrees < 0 ? "yes" : "other"}});
  if (degrees >= 180) return Outcome::failure(bend_turns_too_far);
  // The shape functions take radians while the messages speak in degrees, so `degrees` stays as
  // sent and the conversion gets its own name: 90 becomes about 1.5708.
  const double theta = degrees * kPi / 180;

  FoldWall wall;
  if (auto refusal = read_fold_wall(*context.document_slot().document, fields.face.read(args),
                                    fields.bend_radius.find(args), fields.k_factor.find(args), words, wall)) {
    return std::move(*refusal);
  }
  // Uses the wall's radius and K-factor, which already include this call's overrides; reading them
  // from the rule again here would drop those. A bend has no smallest size to check, so the shape
  // comes back directly rather than as an optional.
  const FoldShape shape = feature::bend_shape(wall.thickness, wall.radius, wall.k_factor, theta);
  return fold_about_line(context, words, wall, shape, fields.line.read(args), fields.fixed_side.read(args),
                         fields.direction.read(args) == FoldDirection::down);
}

// Mirrors the bend's fields and adds `height`. The angle applies to both bends alike, which is
// what brings the moving side back parallel to the wall it left.
struct FeatureJogArguments {
  TextField face{"face",
                 "The flat wall to step, e.g. \"fc:1.5\": a planar face of a sheet-metal body; it "
                 "says WHICH body is jogged, which side of the sheet the step rises toward, and "
                 "which face \"left\" and \"right\" are read from; a curved face is refused.",
                 {.required = true}};
  TextField line{"line",
                 "The jog line, e.g. \"cu:2.0\": ONE straight sketch curve parallel to the face, "
                 "projected onto it; the jog's centre line, so the flat that the two bends and the "
                 "run between them consume straddles it. Construction lines and centerlines "
                 "count; body edges are not accepted.",
                 {.required = true}};
  // Written out as raw JSON because the lower bound is exclusive and the upper one inclusive,
  // unlike the bend's angle. fold_jog tests the same limits again, so a change to one has to be
  // made in both places.
  NumberField angle{"angle",
                    json{{"type", "number"},
                         {"description",
                          "How far EACH of the two bends turns, in degrees; 90 is a square step, and a smaller angle "
                          "is a ramp between the two walls, gentler to form and taking more room along the wall. "
                          "Above 90 the run would lean back over the metal it came from, so it is refused rather "
                          "than built."},
                         {"exclusiveMinimum", 0},
                         {"maximum", 90},
                         {"default", 90}},
                    false};
  ChoiceField<FoldDirection> direction{
      "direction",
      "Which way the step goes: \"up\" is toward the side of the sheet the picked face is on (picking the top face "
      "and stepping up lifts the moving side clear of the wall); \"down\" steps the other way.",
      fold_direction_words(), FoldDirection::up};
  ChoiceField<FixedSide> fixed_side{"fixedSide", kFixedSideDescription, fixed_side_words(), FixedSide::left};
  // Required, because there is no sensible step to assume. The schema can ask for a positive
  // number but cannot state the real minimum, which depends on the body's stock and the angle;
  // fold_jog checks that once both are known.
  NumberField height{"height",
                     positive_length_schema(
                         "How far the moving side steps: the perpendicular offset between the named wall and where "
                         "the rest of it ends up, the same measured from either face. It has to be more than the two "
                         "bends need on their own, (2 \u00d7 bendRadius + thickness) \u00d7 (1 \u2212 cos angle); a "
                         "smaller step is refused with both numbers."),
                     true};
  NumberField bend_radius{"bendRadius",
                          positive_length_schema("Inside bend radius for BOTH bends of this jog, overriding the rule; "
                                                 "the thickness is not overridable."),
                          false};
  // With 90 degrees, a 2 mm radius, 1 mm stock, a K-factor of 0.4 and a 10 mm height, the two arcs
  // take about 3.77 mm each and account for 5 mm of the height. The remaining 5 mm is the flat
  // run, so about 12.54 mm of wall is consumed.
  NumberField k_factor{"kFactor",
                       k_factor_schema("The K-factor for this jog only. A jog READS it as feature.bend does: the flat "
                                       "it consumes is twice angle \u00d7 (bendRadius + kFactor \u00d7 thickness) "
                                       "plus the run between the bends."),
                       false};
  SchemaField group{"group", group_schema()};
};

// Follows fold_bend's order, with the height tested before the wall is read and once more
// afterwards, against the floor that the stock sets.
Outcome fold_jog(Context& context) {
  const FeatureJogArguments& fields = argument_fields<FeatureJogArguments>();
  const json& args = context.args;
  const LineFoldWords& words = jog_words();
  const double degrees = fields.angle.read(args);
  if (degrees <= 0) return Outcome::failure(jog_turns_nothing, {{"which", degrees < 0 ? "yes" : "other"}});
  // The angle is echoed through format_number, so the caller sees the value that was refused
  // rather than the limit alone.
  if (degrees > 90) return Outcome::failure(jog_turns_too_far, {{"degrees", format_number(degrees)}});
  const double height = fields.height.read(args);
  if (height <= 0) return Outcome::failure(jog_steps_nothing, {{"height", format_number(height)}});
  const double theta = degrees * kPi / 180;

  FoldWall wall;
  if (auto refusal = read_fold_wall(*context.document_slot().document, fields.face.read(args),
                                    fields.bend_radius.find(args), fields.k_factor.find(args), words, wall)) {
    return std::move(*refusal);
  }
  // Returns either a shape or the floor that the height failed to clear. The radius and K-factor
  // passed in are those of this call, so an override of bendRadius moves the floor as well.
  const feature::JogShape jog = feature::jog_shape(wall.thickness, wall.radius, wall.k_factor, theta, height);
  // An empty shape means the two bends already reach the requested step by themselves. This has to
  // be tested before the dereference below.
  if (!jog.shape) {
    return Outcome::failure(jog_below_floor,
                            {{"height", format_number(height)},
                             {"body", wall.body_id},
                             {"floor", feature::format_number_6dp(jog.floor)},
                             {"degrees", format_number(degrees)},
                             {"radius", format_number(wall.radius)}},
                            {wall.face_text, wall.body_id});
  }
  // Refers into `jog`, so that variable has to stay in scope until the fold is done.
  const FoldShape& shape = *jog.shape;
  return fold_about_line(context, words, wall, shape, fields.line.read(args), fields.fixed_side.read(args),
                         fields.direction.read(args) == FoldDirection::down);
}

}  // namespace feature_bend_detail

// Hands out the definition alone; the work happens when the bus calls the handler. `recorded` and
// `needs_document` are set, and fold_bend dereferences the document slot without testing it, so
// the second of these has to stay.
CommandDef feature_bend() {
  using namespace feature_bend_detail;
  // The same argument type that fold_bend asks argument_fields for, so the published schema and
  // the reading code agree on names, fallbacks and words.
  const FeatureBendArguments& fields = argument_fields<FeatureBendArguments>();
  return {
      .name = "feature.bend",
      .summary =
          "Fold a flat wall of a sheet-metal body about a straight line drawn over it in a sketch: the cross-brake in "
          "a panel, any fold that is not at an edge. The line is the fold's CENTRE LINE: the flat the fold consumes "
          "straddles it, half each side, and everything on the moving side (flanges, holes and all) is carried round "
          "on the end of the fold. `fixedSide` says which side of the line stays put, read walking the line from its "
          "start to its end seen from outside the face; `direction` \"up\" folds toward the side the picked face is "
          "on. The stock, the radius and the K-factor come from the BODY's rule; `bendRadius` and `kFactor` override "
          "them for this fold, the thickness never. The metal the line runs through has to be a plain rectangle of "
          "the stock, or the bend is refused and says so. A body edge is not a bend line (folding at an edge is "
          "feature.edge_flange), and a curved line is refused. One undo step.",
      .schema = object_schema({fields.face, fields.line, fields.angle, fields.direction, fields.fixed_side,
                               fields.bend_radius, fields.k_factor, fields.group, fields.preview}),
      .handler = fold_bend,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

// Lists `height` where feature_bend does not, and has no preview. A new member of
// FeatureJogArguments becomes part of the published schema once it is added to the list here.
CommandDef feature_jog() {
  using namespace feature_bend_detail;
  const FeatureJogArguments& fields = argument_fields<FeatureJogArguments>();
  return {
      .name = "feature.jog",
      .summary =
          "Step a flat wall of a sheet-metal body sideways about a straight line drawn over it in a sketch: TWO "
          "bends, one turning the metal off the wall by `angle`, a flat run carrying it across and a second turning "
          "it back, so the moving side ends up parallel to the wall it came from and `height` off it (the offset in "
          "a bracket, the lap in a panel). The line is the jog's CENTRE LINE: the flat the two bends and the run "
          "consume straddles it, and everything on the moving side is carried across. `fixedSide` and `direction` "
          "are read as for feature.bend. The stock, the radius and the K-factor come from the BODY's rule; "
          "`bendRadius` and `kFactor` override them for this jog, the thickness never. The metal the line runs "
          "through has to be a plain rectangle of the stock, or the jog is refused and says so. One undo step.",
      .schema = object_schema({fields.face, fields.line, fields.angle, fields.direction, fields.fixed_side,
                               fields.height, fields.bend_radius, fields.k_factor, fields.group}),
      .handler = fold_jog,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
