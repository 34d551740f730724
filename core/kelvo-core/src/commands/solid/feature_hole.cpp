// feature.hole: plain, counterbored or countersunk holes drilled at points of one sketch, every
// hole a full turn of its half-section about its own axis, all of them one tool that is cut from
// the bodies it meets.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "feature/hole.hpp"
#include "feature/tool_origins.hpp"
#include "feature/vectors.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/tolerance.hpp"
#include "kernel/revolve.hpp"
#include "modelling/feature_operation.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/point_references.hpp"
#include "modelling/tool_application.hpp"
#include "modelling/tool_solids.hpp"
#include "sketch/curve_views.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {
namespace feature_hole_detail {

// {sketch} is the sketch of the first point in the call and {owner} that of the first point that
// departs from it.
constexpr Refusal hole_other_sketch{
    ErrorCode::invalid_argument, "sketch.point_points_before",
    "Point {text} is in {owner}, and the points before it are in {sketch}.",
    "Every point in one feature.hole must be in the same sketch — the sketch is what supplies the entry plane and the "
    "axis. Send one call per sketch."};
constexpr Refusal hole_point_twice{
    ErrorCode::invalid_argument, "sketch.point_named_twice_points", "Point {text} is named twice in `points`.",
    "Name each point at most once: two holes in one place is one hole, and asking for it twice is a mistake worth "
    "reporting rather than absorbing."};
constexpr Refusal hole_no_curve{ErrorCode::unknown_entity, "sketch.curve_exists_2",
                                "No curve {text} exists in {sketch}.", "Call query.sketch for the curves that do."};
// The select arms must match the words curve_kind_name returns. A kind without an arm falls to the
// last one, which prints the raw word.
constexpr Refusal hole_not_point{
    ErrorCode::invalid_argument, "sketch.hole_needs_point",
    "Curve {id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} "
    "spline {a spline} other {a {kind}}}, and a hole is placed at a point.",
    "Draw a point where the hole goes — sketch.draw type \"point\" — and name that. A circle's centre is not an entity "
    "of its own, so it is not something a hole can hang on."};
// Raised for every depth whose magnitude is under the minimum, not just for an exact zero.
constexpr Refusal hole_depth_zero{
    ErrorCode::invalid_argument, "sketch.hole_depth_zero", "`depth` is zero, so the hole has no depth at all.",
    "Give it at least {minimum} mm. The sign is the direction: positive drills along the sketch plane's normal, "
    "negative against it."};
// {head} carries the word the caller chose, and the hint branches on it. Head "none" has no arm of
// its own and is served by the last one.
constexpr Refusal hole_stray_field{
    ErrorCode::invalid_argument, "sketch.hole_key_other_head",
    "`{stray}` does not belong to a hole with head \"{head}\".",
    "{head, select, counterbore {A counterbore is a flat-bottomed cylinder: it takes `headDiameter` and `headDepth`. "
    "`headAngle` belongs to head \"countersink\".} countersink {A countersink is a cone: it takes `headDiameter` and "
    "`headAngle`, and its depth is derived from them. `headDepth` belongs to head \"counterbore\".} other {A plain "
    "drilled hole has no head at all. Drop the field, or ask for head \"counterbore\" or \"countersink\".}}"};
// Two arms are enough here: head "none" needs no fields, so apart from counterbore only
// countersink can reach this message.
constexpr Refusal hole_missing_field{
    ErrorCode::invalid_argument, "sketch.hole_head_needs_key", "A hole with head \"{head}\" needs `{missing}`.",
    "{head, select, counterbore {Give `headDiameter` — how wide the bore at the entry plane is — and `headDepth`, where "
    "its flat floor sits.} other {Give `headDiameter` — how wide the cone's rim is — and `headAngle`, its included "
    "angle in degrees (90 for the common metric screw).}}"};
constexpr Refusal hole_bad_diameter{ErrorCode::invalid_argument, "sketch.hole_bad_diameter",
                                    "`diameter` is not a usable size for a drilled shank.",
                                    "Give it at least {minimum} mm."};
constexpr Refusal hole_bad_depth{ErrorCode::invalid_argument, "sketch.hole_bad_depth",
                                 "`depth` is not a usable distance.",
                                 "Give it at least {minimum} mm of magnitude; its sign is the drilling "
                                 "direction."};
constexpr Refusal hole_bad_tip{
    ErrorCode::invalid_argument, "sketch.tipangle_usable_drill_point", "`tipAngle` is not a usable drill point.",
    "It is the INCLUDED angle at the tip, in degrees: 0 for a flat bottom, 118 for a standard twist drill, and always "
    "under 180."};
constexpr Refusal hole_narrow_head{ErrorCode::invalid_argument, "sketch.headdiameter_wider_diameter",
                                   "`headDiameter` is not wider than `diameter`.",
                                   "A head no wider than the shank is not a head. Widen it, or ask for head \"none\"."};
constexpr Refusal hole_deep_head{
    ErrorCode::invalid_argument, "sketch.headdepth_shallower_depth", "`headDepth` is not shallower than `depth`.",
    "A counterbore level with the shoulder leaves no shank at all, which is a spotface and a different feature. Both "
    "are measured from the sketch plane, so make the counterbore shallower or the hole deeper."};
constexpr Refusal hole_bad_cone{
    ErrorCode::invalid_argument, "sketch.headangle_describe_cone_hole",
    "`headAngle` does not describe a cone this hole can carry.",
    "It is the countersink's INCLUDED angle in degrees — 90 for the common metric screw, 82 for the imperial one — and "
    "the cone it makes must not eat the whole shank. Widen the angle, or narrow `headDiameter`."};
// Also the answer to any section status that hole_section_refusal has no case for.
constexpr Refusal hole_no_axis{
    ErrorCode::invalid_argument, "sketch.sketch_plane_names_axis", "The sketch's plane names no axis to drill along.",
    "Its stored support has no usable normal. Point the sketch at a plane or face that still exists with "
    "sketch.reattach."};
constexpr Refusal hole_union_empty{
    ErrorCode::result_invalid, "sketch.holes_combined_into_tool",
    "The holes could not be combined into one tool solid.",
    "Move the points further apart, or narrow `diameter` — holes that lie almost exactly on top of each other can "
    "defeat the kernel's tolerances."};
// This hint and the next one are not raised in this command directly; run_feature_hole hands them
// to the cutting step along with the tool.
constexpr MessageTemplate hole_meets_nothing_hint{
    "sweep_operation.hole_meets_nothing.hint",
    "Move the points, deepen the hole, or flip `depth`'s sign — a sketch made on a FACE has its normal pointing out of "
    "the body, so drilling into that body is a negative depth. `targets` defaults to every body in the document."};
constexpr MessageTemplate hole_leaves_nothing_hint{
    "sweep_operation.hole_leaves_nothing.hint",
    "Make the hole narrower or shallower, or drill it somewhere else. A body reduced to nothing is refused rather than "
    "deleted, because deletion is a decision and not an arithmetic outcome."};

// This is 180 divided by pi, so degrees are divided by it to give radians: 118 / 57.29578 is about
// 2.0595.
constexpr double kHoleDegreesPerRadian = 57.29577951308232;
constexpr double kHoleFullTurn = 6.283185307179586;
// Small lengths travel as text so that a client shows exactly the figure the check used.
constexpr std::string_view kHoleMinimumText = "0.000001";

// index is the position in the call's `points` list, counted from zero, and not the curve's index
// in the sketch: the fourth point gives "point:000003". Naming the same points in another order
// therefore changes the names on the faces. Indexes above 999999 simply print more digits, and 32
// bytes hold even the longest 64-bit value.
std::string hole_point_name(std::uint64_t index) {
  char text[32];
  std::snprintf(text, sizeof text, "point:%06llu", static_cast<unsigned long long>(index));
  return text;
}

// A point is a curve of a sketch; a text that reads as an id of another kind is named as an entity.
struct HolePointIds : OfKind<doc::EntityKind::sketch_curve> {
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(point_not_curve_id, {{"point", text}}, id_entities(text, is_an_id));
  }
};
using HolePointsField = IdsField<IdListField, HolePointIds>;

// x and y are coordinates in the sketch plane, lifted into space only when the tool is built. text
// keeps the ID as sent, for the duplicate test and for messages.
struct HolePoint {
  std::string text;
  double x = 0.0;
  double y = 0.0;
};

// Every point of `points` in order, all of one sketch, each a point curve of it.
std::optional<Outcome> resolve_hole_points(const doc::Document& document, const HolePointsField& field,
                                           const json& points, const sketch::Sketch*& sketch,
                                           std::vector<HolePoint>& resolved) {
  // Set together with sketch by the first point and unchanged afterwards; later points are
  // measured against it.
  std::string call_sketch;
  for (const json& entry : points) {
    const SentId sent = field.read_entry(entry);
    // Has to come before the ID is used, because the lines below dereference id and its owner
    // without a test.
    if (sent.refusal) return sent.refusal;
    const std::string& text = sent.text;
    const std::optional<doc::EntityId>& id = sent.id;
    const std::string owner = doc::format_entity_id(*id->owner_id());
    // The document is searched only for the first point. Later points just compare their owner's
    // text with call_sketch, so the sketch pointer never changes once it is found.
    if (!sketch) {
      sketch = document.find(doc::SketchNumber{*id->owner});
      if (!sketch) {
        return feature_refusal(unknown_sketch_message, unknown_sketch_listed_hint, {{"id", owner}}, {owner},
                               ErrorCode::unknown_entity);
      }
      call_sketch = owner;
    } else if (owner != call_sketch) {
      return Outcome::failure(hole_other_sketch, {{"text", text}, {"owner", owner}, {"sketch", call_sketch}},
                              {text, owner, call_sketch});
    }
    // Duplicates are found by ID text, not by position, so two different sketch points at the same
    // coordinates both pass. Every point is compared with all earlier ones, which makes the cost
    // grow with the square of the list.
    for (const HolePoint& earlier : resolved) {
      if (earlier.text == text) return Outcome::failure(hole_point_twice, {{"text", text}}, {text});
    }
    const sketch::SketchCurve* curve = sketch->find_curve(id->index);
    if (!curve) {
      return Outcome::failure(hole_no_curve, {{"text", text}, {"sketch", call_sketch}}, {text});
    }
    // The size test refuses a point curve that lacks a coordinate pair before PointView is asked
    // for one.
    if (curve->kind != sketch::CurveKind::point || curve->params.size() < 2) {
      return Outcome::failure(hole_not_point,
                              {{"id", text}, {"kind", std::string(sketch::curve_kind_name(curve->kind))}}, {text});
    }
    const Vec2 at = sketch::PointView{*curve}.at();
    // Order matters: the place a point takes in this list becomes the number in its hole's face
    // and edge names.
    resolved.push_back({text, at.x, at.y});
  }
  return std::nullopt;
}

// The minimum is a parameter because depth is signed and passes -10000000.0, whereas the other
// lengths start at the smallest feature size. The upper bound is the same for all.
json hole_length_schema(const char* description, double minimum) {
  return {{"type", "number"}, {"minimum", minimum}, {"maximum", 10000000.0}, {"description", description}};
}

// The head fields are optional in the schema because whether they are needed depends on `head`.
// That rule is enforced by check_hole_head_fields after the schema has had its say.
struct FeatureHoleArguments {
  HolePointsField points{
      "points",
      "Where the holes go: sketch point IDs, e.g. [\"cu:1.0\", \"cu:1.1\"], every one of them in the SAME sketch. "
      "That sketch is the entry surface — its plane is what every length here is measured from and its normal is "
      "the drilling axis — which is why this command takes no direction of its own. Construction points count, "
      "so a bolt circle is sketch.pattern over one point and every copy it made is a hole.",
      "Sketch point entity ID, e.g. \"cu:1.0\".",
      {.required = true}};
  NumberField diameter{"diameter",
                       hole_length_schema("The drilled shank's diameter, in millimetres.", tolerance::kMinimumFeature),
                       true};
  // The range runs through zero, so the schema cannot refuse a depth that is too small;
  // run_feature_hole tests the magnitude itself. For the tip formula in this text, a 10 mm hole
  // with depth 20 and a 118 degree tip reaches 20 + 5 / tan(59°), about 23.0 mm.
  NumberField depth{
      "depth",
      hole_length_schema(
          "Where the full-diameter bore ENDS, measured from the sketch plane along the axis, signed. The sign is the "
          "direction and there is no flip: positive drills along the sketch plane's normal — the way a positive "
          "extrude sweeps — and negative against it. A sketch made on a FACE has its normal pointing out of the body, "
          "so drilling into that body is a negative depth. This is the shoulder and not the tip: a `tipAngle` cone "
          "hangs below it, and the hole reaches depth plus half the diameter over the tangent of half that angle. For a "
          "hole all the way through, send more than the body is thick — a section that runs past the far face cuts "
          "the same solid as one stopping exactly at it.",
          -10000000.0),
      true};
  // Whole-number bounds and default, as recorded calls already carry them.
  NumberField tip_angle{
      "tipAngle",
      {{"type", "number"},
       {"minimum", 0},
       {"maximum", 180},
       {"default", 0},
       {"description",
        "The drill point's INCLUDED angle in degrees — the whole angle at the tip, so a standard twist drill is 118 "
        "and a flat bottom is 0, which is the default. Less than 180: at 180 the point is the flat bottom 0 already "
        "means. The cone hangs below `depth` rather than being counted inside it, because `depth` is what a drawing "
        "carries."}},
      false};
  // The words in this list are used again in refusals through fields.head.word, where the message
  // selects branch on them, so renaming one means changing the selects too.
  ChoiceField<feature::HoleHead> head{
      "head",
      "What the hole opens with at the entry plane. none is a plain drilled hole. counterbore is a flat-bottomed "
      "cylindrical enlargement, `headDiameter` wide and `headDepth` deep, with the shank running on below it. "
      "countersink is a cone, `headDiameter` across the rim, narrowing to the shank at the included angle "
      "`headAngle` — its depth is DERIVED from those three numbers and is deliberately not a field, because a cone "
      "whose rim, throat and angle are all stated is over-determined and a fourth number would be one you could "
      "contradict.",
      {{"none", feature::HoleHead::none},
       {"counterbore", feature::HoleHead::counterbore},
       {"countersink", feature::HoleHead::countersink}},
      feature::HoleHead::none};
  NumberField head_diameter{
      "headDiameter",
      hole_length_schema("For head counterbore and countersink: the diameter at the entry plane, in millimetres. Must "
                         "be wider than `diameter` — a head no wider than the shank is not a head. Refused with head "
                         "\"none\".",
                         tolerance::kMinimumFeature),
      false};
  // Unsigned even for a hole with negative depth: it is measured along the drilling direction,
  // which already carries the sign.
  NumberField head_depth{
      "headDepth",
      hole_length_schema("For head counterbore only: where its flat floor sits, measured from the sketch plane. Always "
                         "positive — `depth`'s sign already carries the direction, and every length in this command is "
                         "a distance from the one datum — and shallower than `depth`. Refused with any other head.",
                         tolerance::kMinimumFeature),
      false};
  // The schema bounds include 0 and 180 although the text excludes both. Angles that make no cone
  // are caught later, through the status of the half-section.
  NumberField head_angle{
      "headAngle",
      {{"type", "number"},
       {"minimum", 0},
       {"maximum", 180},
       {"description",
        "For head countersink only: the cone's INCLUDED angle in degrees — 90 for the common metric screw, 82 for "
        "the imperial one. More than 0 and less than 180. Refused with any other head."}},
      false};
  IdListField targets = targets_field(
      "Which bodies these holes may cut, e.g. [\"bd:1\"]. Omit for every body in the document. A "
      "body no hole reaches is left alone and is not an error; if none is reached at all, the call "
      "is refused with NOTHING_TO_MEET.");
  SchemaField group{"group", group_schema()};
  FlagField preview = preview_field();
};

// The head fields the arguments carry must be exactly the ones the head takes.
std::optional<Outcome> check_hole_head_fields(const json& args, feature::HoleHead head) {
  // Looks only at whether a field was sent, not at its value, so even a zero counts as sent.
  // Whether the sizes fit together is judged later by feature::hole_region.
  const FeatureHoleArguments& fields = argument_fields<FeatureHoleArguments>();
  std::vector<const NumberField*> stray;
  std::vector<const NumberField*> needed;
  if (head == feature::HoleHead::counterbore) {
    stray = {&fields.head_angle};
    needed = {&fields.head_diameter, &fields.head_depth};
  } else if (head == feature::HoleHead::countersink) {
    stray = {&fields.head_depth};
    needed = {&fields.head_diameter, &fields.head_angle};
  } else {
    // A plain hole leaves needed empty, so the second loop does nothing for it.
    stray = {&fields.head_diameter, &fields.head_depth, &fields.head_angle};
  }
  const char* word = fields.head.word(head);
  // Stray fields are reported before missing ones. A countersink sent with `headDiameter` and
  // `headDepth` but no `headAngle` is told that `headDepth` does not belong, and hears of the
  // missing angle only on the next call. Each call reports one field at most.
  for (const NumberField* field : stray) {
    if (field->present(args)) {
      return Outcome::failure(hole_stray_field, {{"stray", field->name()}, {"head", word}});
    }
  }
  for (const NumberField* field : needed) {
    if (!field->present(args)) {
      return Outcome::failure(hole_missing_field, {{"head", word}, {"missing", field->name()}});
    }
  }
  return std::nullopt;
}

// Must be called only with a status other than kHoleUsable, since the switch has no case for
// success and would answer it with the refusal about the axis.
Outcome hole_section_refusal(int status) {
  // Only the diameter and depth messages have a {minimum} to fill; the others take no arguments.
  const json minimum{{"minimum", kHoleMinimumText}};
  switch (status) {
    case feature::kHoleBadDiameter:
      return Outcome::failure(hole_bad_diameter, minimum);
    case feature::kHoleBadDepth:
      return Outcome::failure(hole_bad_depth, minimum);
    case feature::kHoleBadTipAngle:
      return Outcome::failure(hole_bad_tip);
    case feature::kHoleBadHeadDiameter:
      return Outcome::failure(hole_narrow_head);
    case feature::kHoleBadHeadDepth:
      return Outcome::failure(hole_deep_head);
    case feature::kHoleBadHeadAngle:
      return Outcome::failure(hole_bad_cone);
    default:
      return Outcome::failure(hole_no_axis);
  }
}

// The origins name the faces and edges of exactly this solid, so the two have to be moved and
// replaced together.
struct HoleTool {
  kernel::Solid solid;
  feature::ToolOriginLists origins;
};

// One hole turned from its half-section, its faces and edges named after the segments that made
// them and after its point.
std::optional<Outcome> drill_one_hole(const feature::HoleForm& hole_shape, const Vec3& entry,
                                      const Vec3& direction, std::uint64_t index, HoleTool& hole) {
  // hole_region reports failure through status, which is why it is tested before the section goes
  // to the kernel. tags receives the segment names that later become the face names.
  int status = feature::kHoleUsable;
  std::vector<std::string_view> tags;
  const SketchRegion section = feature::hole_region(hole_shape, entry, direction, status, &tags);
  if (status != feature::kHoleUsable) return hole_section_refusal(status);
  kernel::KernelError error;
  kernel::NamingHistory history;
  // The axis runs through the entry point along the drilling direction, and the section is turned
  // from 0 to 2 pi. history records what each segment became, which the naming below needs.
  hole.solid = kernel::revolve(section, entry, direction, 0.0, kHoleFullTurn, error, &history);
  // Failure is judged by the empty solid, and error then supplies the reason.
  if (hole.solid.empty()) return refuse_kernel_error(error);
  // The tags are string views, so they are copied into strings of their own before being handed
  // over.
  hole.origins = feature::name_cap_faces(hole.solid, &history, std::vector<std::string>(tags.begin(), tags.end()));
  const std::string point = hole_point_name(index);
  // All holes of a call share one form and so the same segment names. Adding the point to each
  // list is what tells the wall of the first hole from the wall of the second once they are fused.
  for (auto* lists : {&hole.origins.faces, &hole.origins.edges}) {
    for (std::vector<std::string>& names : *lists) {
      // A face or edge without any name stays without one; a point alone would say which hole it
      // is in but not what made it.
      if (!names.empty()) names.push_back(point);
    }
  }
  return std::nullopt;
}

// Every hole drilled on its own, then all of them fused in one boolean.
std::optional<Outcome> build_hole_tool(const feature::HoleForm& hole_shape, const PlaneFrame& plane,
                                       const Vec3& direction, const std::vector<HolePoint>& points, HoleTool& tool) {
  // tool is written only by the final union, so a hole that fails on the way leaves it as it was.
  ToolPieces pieces;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Converts the sketch coordinates into a point in space on the sketch plane, where the hole
    // begins.
    const Vec3 entry = feature::plane_point(plane, points[i].x, points[i].y);
    HoleTool hole;
    // The first hole that cannot be made ends the whole call; the pieces finished before it are
    // dropped and no partial tool is returned.
    if (auto refusal = drill_one_hole(hole_shape, entry, direction, i, hole)) return refusal;
    pieces.add(std::move(hole.solid), std::move(hole.origins));
  }
  // unite is called on an rvalue, so pieces is given up here and must not be used afterwards.
  // hole_union_empty goes along as the refusal for a union that fails.
  return std::move(pieces).unite(tool.solid, tool.origins, hole_union_empty);
}

// Resolves the points, checks depth and head, builds the complete tool and only then looks up the
// target bodies. An error in the hole itself is therefore reported before one in `targets`, and
// nothing up to the last line changes the document.
Outcome run_feature_hole(Context& context) {
  std::optional<doc::Document>& slot = context.document_slot().document;
  doc::Document& document = *slot;
  const json& args = context.args;
  const FeatureHoleArguments& fields = argument_fields<FeatureHoleArguments>();

  const sketch::Sketch* sketch = nullptr;
  std::vector<HolePoint> points;
  if (auto refusal = resolve_hole_points(document, fields.points, fields.points.list(args), sketch, points)) {
    return std::move(*refusal);
  }

  const double depth = fields.depth.read(args);
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // as well.
  if (!(std::abs(depth) >= tolerance::kMinimumFeature)) {
    return Outcome::failure(hole_depth_zero, {{"minimum", kHoleMinimumText}});
  }
  // A reference into the sketch held by the document, so it is used up here, before the document
  // goes to the step that cuts.
  const PlaneFrame& plane = sketch->support.frame;
  // The sign moves from the depth into the direction, and the form keeps only the magnitude. With
  // depth -12 and normal (0, 0, 1) the hole runs along (0, 0, -1) with depth 12.
  const double sign = depth < 0.0 ? -1.0 : 1.0;
  const Vec3 direction{sign * plane.normal.x, sign * plane.normal.y, sign * plane.normal.z};

  feature::HoleForm hole_shape;
  hole_shape.head = fields.head.read(args);
  // Has to run before the head sizes are read, because those reads turn an absent field into 0.
  if (auto refusal = check_hole_head_fields(args, hole_shape.head)) return std::move(*refusal);
  hole_shape.diameter = fields.diameter.read(args);
  hole_shape.depth = std::abs(depth);
  // An omitted tip angle reads as its default of 0 and stays 0 in radians, which means a flat
  // bottom.
  hole_shape.tip_angle = fields.tip_angle.read(args) / kHoleDegreesPerRadian;
  // After the field check, a 0 from value_or can only belong to a size this head does not take. A
  // size the head needs is known to have been sent.
  hole_shape.head_diameter = fields.head_diameter.find(args).value_or(0.0);
  hole_shape.head_depth = fields.head_depth.find(args).value_or(0.0);
  hole_shape.head_angle = fields.head_angle.find(args).value_or(0.0) / kHoleDegreesPerRadian;

  HoleTool tool;
  // direction is the same for all points, so every hole of a call is drilled the same way; only
  // the entry differs.
  if (auto refusal = build_hole_tool(hole_shape, plane, direction, points, tool)) return std::move(*refusal);

  ToolApplication application;
  if (auto refusal = resolve_feature_targets(document, args, application.candidates)) return std::move(*refusal);
  // Fixed, with no argument behind it: a hole only removes material.
  application.operation = BodyOperation::cut;
  // The solid and its origins are moved out together, and tool must not be read after this.
  application.tool = std::move(tool.solid);
  application.origins = std::move(tool.origins);
  application.shape_word = "hole";
  application.meets_nothing_hint = hole_meets_nothing_hint;
  application.leaves_nothing_hint = hole_leaves_nothing_hint;
  // From here the cutting step decides what happens to the candidate bodies. The hints set above
  // cover its two refusals for a tool that meets no body and a body with nothing left.
  return apply_extrude_operation(context, document, application);
}

}  // namespace feature_hole_detail

// The handler reads the same FeatureHoleArguments instance the schema is built from. A new field
// must be listed in the schema here as well as declared, and a new head field also needs its place
// in check_hole_head_fields.
CommandDef feature_hole() {
  using namespace feature_hole_detail;
  const FeatureHoleArguments& fields = argument_fields<FeatureHoleArguments>();
  return {
      .name = "feature.hole",
      .summary =
          "Drill holes — plain, counterbored or countersunk — at named sketch points, and cut them out of the bodies "
          "they meet. The sketch those points belong to is the entry surface: its plane is the one datum every length "
          "is measured from and its normal is the axis, so `depth`'s sign is the only direction there is. All the "
          "holes act as ONE tool, so a body only some of them reach is still cut by those. A hole only ever removes "
          "material, which is why there is no operation to choose.",
      .schema = object_schema({fields.points, fields.diameter, fields.depth, fields.tip_angle, fields.head,
                               fields.head_diameter, fields.head_depth, fields.head_angle, fields.targets, fields.group,
                               fields.preview}),
      .handler = run_feature_hole,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .beside = beside_when_large,
  };
}

}  // namespace kelvo::bus
