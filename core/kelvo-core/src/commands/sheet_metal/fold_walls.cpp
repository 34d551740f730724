// What the folds share: which body and edges a call names, and the walls stood on those edges.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"
#include "feature/fold_wall.hpp"
#include "feature/history_names.hpp"
#include "feature/sheet_metal_sections.hpp"
#include "feature/tool_origins.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/combine.hpp"
#include "kernel/flat_pattern.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/sheet_metal_rule_arguments.hpp"
#include "modelling/tool_application.hpp"

namespace kelvo::bus {
namespace fold_walls_detail {

// Raised through refuse_not_sheet_metal. resolve_fold_edges reaches it only after each edge has
// resolved, and only for a kind whose needs_rule is set, so a rip is let through on a body that
// carries no rule.
constexpr Refusal not_sheet_metal{
    ErrorCode::invalid_argument, "sketch.body_sheet_metal_stock",
    "Body {body} is not sheet metal, so there is no stock to fold and no bend radius to fold it at.",
    "Say what it is folded from first \u2014 doc.set_sheet_metal_rule takes a query.sheet_metal_rules row verbatim "
    "\u2014 or cut the part from a profile with feature.base_flange, which makes a body already carrying its rule. "
    "The thickness and the radius are the BODY's so that changing them re-folds the whole part."};
// The select keys on the kind's noun. A noun without an arm of its own falls to `other`, which
// prints the noun itself, so a new FoldKind still gets a readable sentence without touching this
// text.
constexpr Refusal edges_two_bodies{
    ErrorCode::invalid_argument, "sketch.fold_edges_two_bodies",
    "Edge {edge} belongs to {holder}, and this {fold, select, flange {flange is already folding} hem {hem is already "
    "folding} rip {rip is already ripping} other {{fold} is already working on}} {body}.",
    "Send one {command} per body \u2014 {fold, select, flange {a flange folds the wall it was named on.} hem {a hem "
    "folds the wall it was named on.} rip {a rip cuts the body it was named on.} other {a {fold} works on one body.}}"};
// `same` is "yes" when the repeated entry has the same text as the earlier one, and "no" when two
// different texts resolved to one edge number. In the second case both texts are shown, since the
// caller could not otherwise tell which entries clash.
constexpr Refusal edge_named_twice{
    ErrorCode::invalid_argument, "sketch.fold_edge_named_twice",
    "{same, select, yes {{edge} is named twice.} other {{edge} and {other} are the same edge, named twice.}}",
    "{fold, select, rip {Rip an edge once. Two slits along one edge are one slit, and the second would be cutting "
    "air.} hem {Fold an edge once. Two hems on one edge would be two walls in the same place.} other {Fold an edge "
    "once. Two flanges on one edge would be two walls in the same place.}}"};
// This refusal and the four after it each answer one SeatFault value in check_seat. A new fault
// value needs its own refusal and its own case there.
constexpr Refusal edge_not_straight{
    ErrorCode::invalid_argument, "sketch.fold_edge_not_straight",
    "Edge {edge} is not straight, so there is no single line to fold about.",
    "Name a straight edge. A fold bends about one axis, which a curved edge does not give it; query.edges reports "
    "each edge's curve."};
constexpr Refusal edge_not_two_faces{
    ErrorCode::invalid_argument, "sketch.fold_edge_not_two_faces",
    "Edge {edge} does not lie between two faces, so it is not the edge of a wall.",
    "Name an edge where a flat wall meets the cut rim of the sheet \u2014 the long edge of a blank. A seam, a free "
    "edge of a surface body or an edge where more than two faces meet is not one."};
constexpr Refusal edge_curved{
    ErrorCode::invalid_argument, "sketch.fold_edge_curved",
    "Edge {edge} is on a curved surface, and this build folds flat walls.",
    "Name an edge of a flat wall. Both faces meeting along it have to be planes, because the fold is measured square "
    "to one of them."};
constexpr Refusal edge_not_square{
    ErrorCode::invalid_argument, "sketch.fold_edge_not_square",
    "Edge {edge} is not where a flat wall meets a square-cut rim \u2014 the two faces along it do not meet at a right "
    "angle.",
    "Name an edge of a wall cut square through the sheet. An edge left by a chamfer, a draft or an earlier fold is "
    "not one."};
// Quotes the two figures that disagree: the measured width of the seat's face and the thickness
// taken from the body's rule. Both pass through trimmed_number, so 1.5 reads "1.5" and not
// "1.500000".
constexpr Refusal edge_not_on_rim{
    ErrorCode::invalid_argument, "sketch.fold_edge_not_on_rim",
    "Edge {edge} is not on the rim of the sheet: the face it runs along is {across} mm across it, and {body} is "
    "{thickness} mm thick.",
    "Name an edge on the rim of the sheet \u2014 the edge where a wall's flat face meets the cut edge of the stock "
    "\u2014 rather than one crossing the face. If the part really is a different thickness now, set it with "
    "doc.set_sheet_metal_rule first, which re-folds a part its own flange made."};
constexpr Refusal width_does_not_fit{
    ErrorCode::invalid_argument, "sketch.fold_width_does_not_fit",
    "{fold, select, flange {A flange} hem {A hem} rip {A rip} other {A {fold}}} {width} mm wide does not fit on edge "
    "{edge}, which is {length} mm long.",
    "Send a width of {length} mm or less, or omit `width` to span the whole edge. One width is used on every edge "
    "named in this call, so a call folding edges of different lengths is bounded by the shortest."};
constexpr Refusal reliefs_not_combined{
    ErrorCode::result_invalid, "fold_tool.reliefs_not_combined",
    "Those bend reliefs could not be combined into one tool solid.",
    "Fold fewer edges at once, or send a smaller `relief` \u2014 notches that run into each other can defeat the "
    "kernel's tolerances."};
// A bare template rather than a Refusal, because its hint differs by kind.
// refuse_tools_not_combined pairs it with the kind's own leaves_nothing_hint.
constexpr MessageTemplate tools_not_combined{
    "fold_tool.not_combined",
    "{noun, select, flange {Those flanges} hem {Those hems} rip {Those rips} other {Those {plural}}} could not be "
    "combined into one tool solid."};
// `reach` is half the notch width, the radius of the rounded end. A notch 4 mm wide reaches 2 mm,
// so a depth of 1.5 is refused and a depth of 2 is accepted.
constexpr Refusal round_relief_too_shallow{
    ErrorCode::invalid_argument, "sketch.round_relief_too_shallow",
    "A round bend relief {width} mm wide cannot be only {depth} mm deep: its rounded end alone reaches {reach} mm.",
    "Send a depth of at least half the width, a narrower relief, or a rectangular one."};

// Slack in mm for comparing a requested width with a measured edge length. An edge that measures
// 49.9999999 still takes a width of 50, because the excess of 0.0000001 is below this.
constexpr double kWidthTolerance = 1e-6;

// "%f" without its trailing zeros, nor its point when nothing is left after it.
std::string trimmed_number(double value) {
  // Large enough for any double: the biggest prints 309 digits before the point, and the sign, the
  // point, six decimals and the terminator bring that to 318 characters.
  char text[400];
  std::snprintf(text, sizeof text, "%f", value);
  std::string out(text);
  // Zeros are stripped only when there is a point, so a text without one is left whole. "1.500000"
  // becomes "1.5", while "2.000000" becomes "2." here and loses its point on the next step.
  if (out.find('.') != std::string::npos) {
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  return out;
}

// The seat of one edge checked to be a rim of stock `thickness`; the refusal otherwise.
std::optional<Outcome> check_seat(const kernel::FlangeSeat& seat, const kernel::KernelError& error,
                                  const std::string& edge, const FoldEdges& edges, double thickness) {
  // A kernel failure is reported first, because the seat describes the edge only when the
  // measurement succeeded.
  if (error.reports_failure()) return refuse_kernel_error(error);
  const json args = {{"edge", edge}};
  const std::vector<std::string> entities{edge, edges.body_id};
  // There is no default case. SeatFault::none breaks out to the empty result below, which is how
  // the caller learns that the edge can be folded.
  switch (feature::seat_fault(seat, thickness)) {
    case feature::SeatFault::none:
      break;
    case feature::SeatFault::not_straight:
      return Outcome::failure(edge_not_straight, args, entities);
    case feature::SeatFault::not_two_faces:
      return Outcome::failure(edge_not_two_faces, args, entities);
    case feature::SeatFault::not_flat:
      return Outcome::failure(edge_curved, args, entities);
    case feature::SeatFault::not_square:
      return Outcome::failure(edge_not_square, args, entities);
    case feature::SeatFault::not_on_rim:
      return Outcome::failure(edge_not_on_rim,
                              {{"edge", edge},
                               {"across", trimmed_number(seat.width)},
                               {"body", edges.body_id},
                               {"thickness", trimmed_number(thickness)}},
                              entities);
  }
  return std::nullopt;
}

// Names all the edges of the call, not just the current one, because the failed union holds walls
// from the earlier edges as well.
Outcome refuse_tools_not_combined(const FoldKind& kind, const FoldEdges& edges) {
  return Outcome::failure(make_error_with_entities(ErrorCode::result_invalid, tools_not_combined,
                                                   kind.leaves_nothing_hint,
                                                   {{"noun", kind.noun}, {"plural", kind.plural}}, edges.texts));
}

}  // namespace fold_walls_detail

// The static local is built on the first call and lives until the program ends, so callers may
// keep the reference. The noun doubles as the select key in the messages above and as the shape
// word given to apply_sheet_tool, so changing it changes which arms are chosen. The closing true
// is needs_rule: a flange takes its thickness from the body's rule.
const FoldKind& flange_fold() {
  static const FoldKind kind{
      "flange", "flanges", "feature.edge_flange",
      {"sweep_operation.flange_meets_nothing.hint",
       "A flange stands on the wall it folds from, so this is a fact about the geometry rather than about `targets`: "
       "check that the edges named are still on that body and that `bendRadius` has not grown past what the wall can "
       "carry."},
      {"sweep_operation.flange_leaves_nothing.hint",
       "Use a smaller height or a smaller bendRadius. A flange that consumes the wall it folds from is refused rather "
       "than built into a solid that is not one."},
      true};
  return kind;
}

const FoldKind& hem_fold() {
  static const FoldKind kind{
      "hem", "hems", "feature.hem",
      {"sweep_operation.hem_meets_nothing.hint",
       "A hem stands on the wall it folds from, so this is a fact about the geometry rather than about `targets`: "
       "check that the edges named are still on that body and that `bendRadius` has not grown past what the wall can "
       "carry."},
      {"sweep_operation.hem_leaves_nothing.hint",
       "Use a smaller height or a smaller bendRadius. A hem that consumes the wall it folds from is refused rather "
       "than built into a solid that is not one."},
      true};
  return kind;
}

// needs_rule is false here, so resolve_fold_edges can succeed on a body with no sheet metal rule.
// Code working with this kind must test the rule before reading it; build_fold_walls and
// read_fold_request both dereference it directly.
const FoldKind& rip_fold() {
  static const FoldKind kind{
      "rip", "rips", "feature.rip",
      {"sweep_operation.rip_meets_nothing.hint",
       "A rip cuts the body its edges are on, so this is a fact about the geometry rather than about `targets`: check "
       "that the edges named are still on that body \u2014 query.edges lists the ones that are."},
      {"sweep_operation.rip_leaves_nothing.hint",
       "Send a smaller `gap`, or rip fewer edges at once. A body cut away to nothing is refused rather than deleted, "
       "because deletion is a decision and not an arithmetic outcome."},
      false};
  return kind;
}

// Kept outside the detail namespace so that other commands can give the same refusal. The body id
// is used twice, once in the sentence and once as the entity the failure points at.
Outcome refuse_not_sheet_metal(const std::string& body_id) {
  using namespace fold_walls_detail;
  return Outcome::failure(not_sheet_metal, {{"body", body_id}}, {body_id});
}

// Quotes the text that could not be read as an edge id. The entity list stays empty because such
// text names no entity, and the flag is not used.
Outcome FoldEdge::malformed(const std::string& text, bool) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::invalid_argument, not_edge_id, not_edge_id_hint, {{"text", text}}, {}));
}

// Fills `out` one entry at a time and expects it to start empty. An empty result means success.
// After a refusal, `out` still holds the entries accepted before the bad one, so it must not be
// used then.
std::optional<Outcome> resolve_fold_edges(const doc::Document& document, const FoldEdgesField& field, const json& args,
                                          const FoldKind& kind, FoldEdges& out) {
  using namespace fold_walls_detail;
  // The field is dereferenced without a test, so `args` must already be known to contain it.
  for (const json& entry : *field.find(args)) {
    // An entry that is not a string is turned into its JSON text, so a bare 7 is read as "7" and
    // can be quoted back in a refusal instead of throwing in get.
    SentId sent = field.read_entry(entry.is_string() ? entry.get<std::string>() : entry.dump());
    if (sent.refusal) return std::move(sent.refusal);
    const std::string& text = sent.text;
    const std::optional<doc::EntityId>& id = sent.id;
    const std::string holder = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *id->owner));
    // The body is looked up before it is compared with the earlier entries, so an edge of a body
    // that does not exist is reported as an unknown body and not as belonging to a second one.
    if (!document.find(doc::BodyNumber{*id->owner})) {
      return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message,
                                                       unknown_body_hint, {{"id", holder}}, {text, holder}));
    }
    // The first entry decides the body. Until then `texts` is empty and body_id has nothing to
    // compare against, hence the first test.
    if (!out.texts.empty() && holder != out.body_id) {
      return Outcome::failure(edges_two_bodies,
                              {{"edge", text},
                               {"holder", holder},
                               {"body", out.body_id},
                               {"fold", kind.noun},
                               {"command", kind.command}},
                              {text, holder, out.body_id});
    }
    const doc::Body* body = nullptr;
    std::uint64_t number = 0;
    Outcome refusal;
    if (!lookup_body_edge(document, text, body, number, refusal)) return refusal;
    // Duplicates are found by the resolved number and not by the text, because two spellings can
    // lead to one edge. The position found also indexes `texts`, which grows in step with
    // `numbers`.
    const auto earlier = std::find(out.numbers.begin(), out.numbers.end(), number);
    if (earlier != out.numbers.end()) {
      const std::string& other = out.texts[static_cast<std::size_t>(earlier - out.numbers.begin())];
      return Outcome::failure(edge_named_twice,
                              {{"same", other == text ? "yes" : "no"},
                               {"edge", text},
                               {"other", other},
                               {"fold", kind.noun},
                               {"command", kind.command}},
                              {text, other});
    }
    // Stored only once the entry has passed each check. The two push_backs must stay paired, since
    // build_fold_walls reads numbers[i] and texts[i] as one edge.
    out.body = body;
    out.body_id = holder;
    out.numbers.push_back(number);
    out.texts.push_back(text);
  }
  // Tested once after the loop, as all the entries share a body. out.body is null only when the
  // list had no entries, and the middle test keeps that case from being dereferenced.
  if (kind.needs_rule && out.body && !out.body->sheet_metal_rule) return refuse_not_sheet_metal(out.body_id);
  return std::nullopt;
}

// Needs edges resolved for a kind that requires a rule, and a request completed by
// read_fold_request and its caller. Walls and relief notches gather in two separate solids,
// because walls are joined to the body while notches are cut from it. The tools are applied only
// after the loop, so a refusal on the last edge leaves no earlier edge folded.
Outcome build_fold_walls(Context& context, doc::Document& document, const FoldEdges& edges,
                         const FoldRequest& request, const FoldKind& kind) {
  using namespace fold_walls_detail;
  // Taken from the rule, not measured. check_seat then compares it with the real face at each
  // edge, which catches a rule that no longer matches the solid.
  const double thickness = edges.body->sheet_metal_rule->thickness;
  // The zeros stand in for sizes that a tear may lack. Notches are cut only when cut_relief is
  // set, and read_fold_request sets it and succeeds only if both sizes are positive.
  const double relief_width = request.relief_width.value_or(0.0);
  const double relief_depth = request.relief_depth.value_or(0.0);
  // Each seat is measured on this unchanged solid. The walls collect elsewhere, so the edge
  // numbers resolved earlier stay valid for the whole loop.
  const kernel::Solid& body = edges.body->brep_solid();
  NamedSolid walls;
  NamedSolid reliefs;
  for (std::size_t i = 0; i < edges.numbers.size(); ++i) {
    const std::string& edge = edges.texts[i];
    kernel::KernelError error;
    const kernel::FlangeSeat seat = kernel::flange_seat(body, edges.numbers[i], error);
    if (std::optional<Outcome> refusal = check_seat(seat, error, edge, edges, thickness)) return std::move(*refusal);

    // Checked per edge with the one shared width, so a width of 40 on edges of 60 and 30 mm passes
    // the first and is refused on the second.
    if (request.has_width && request.width > seat.length + kWidthTolerance) {
      return Outcome::failure(width_does_not_fit,
                              {{"fold", kind.noun},
                               {"width", format_number(request.width)},
                               {"edge", edge},
                               {"length", format_number(seat.length)}},
                              {edge, edges.body_id});
    }
    // An empty width asks for a wall along the whole edge. The layout returns the frames, the
    // wall's span and the two notch ranges used below.
    const feature::FoldWallLayout layout = feature::fold_wall_layout(
        seat, thickness, request.up, request.has_width ? std::optional<double>(request.width) : std::nullopt,
        relief_width);

    if (request.cut_relief) {
      const char* tags[] = {"relief:minus", "relief:plus"};
      for (int side = 0; side < 2; ++side) {
        // The tag and the notch range share the index, so their order must match: 0 is the minus
        // end and 1 the plus end. The tag joins the edge text in the names, keeping the two
        // notches of one edge distinct.
        const auto [from, to] = layout.notches[side];
        // The cutter runs from minus one to plus two thicknesses along its frame: from -1.5 to 3
        // for 1.5 mm stock, 4.5 mm in all. That is longer than the sheet is thick, so the notch
        // need not end level with a face.
        std::optional<NamedSolid> cut = named_extrusion(
            layout.notch_frame,
            feature::relief_notch_profile(relief_depth, thickness, request.relief_type == "round", from, to),
            feature::relief_notch_names(), -thickness, 2 * thickness, {edge, tags[side]}, error);
        if (!cut) return refuse_kernel_error(error);
        // A false result has two meanings: the kernel reported a failure, which is passed on as
        // such, or the solids simply did not combine, which gets the relief refusal naming all the
        // edges.
        if (!fuse_into(reliefs, std::move(*cut), error)) {
          if (error.reports_failure()) return refuse_kernel_error(error);
          return Outcome::failure(reliefs_not_combined, json::object(), edges.texts);
        }
      }
    }

    // The bend and its flat part are one cross-section, extruded along the fold line over
    // layout.span. Named by the edge alone, so each wall's faces trace back to the edge it stands
    // on.
    std::optional<NamedSolid> wall = named_extrusion(
        layout.wall_frame,
        feature::flange_section_profile(thickness, request.bend_radius, request.angle, request.flat_length),
        feature::flange_section_names(), layout.span.first, layout.span.second, {edge}, error);
    if (!wall) return refuse_kernel_error(error);
    if (!fuse_into(walls, std::move(*wall), error)) {
      if (error.reports_failure()) return refuse_kernel_error(error);
      return refuse_tools_not_combined(kind, edges);
    }
  }

  // Stays empty for a tear or for a fold over the whole edge, when no notch was cut, so no empty
  // solid is handed on as a cutter.
  std::optional<SecondTool> cut_reliefs;
  if (!reliefs.solid.empty()) {
    cut_reliefs = SecondTool{std::move(reliefs.solid), std::move(reliefs.names), kernel::combine_cut};
  }
  return apply_sheet_tool(context, document, *edges.body, BodyOperation::join, std::move(walls), kind.noun,
                          kind.meets_nothing_hint, kind.leaves_nothing_hint, std::move(cut_reliefs));
}

// The common last step for sheet metal tools: packs the tool, its names and the kind's hints for
// apply_extrude_operation. `body` is held by pointer until that call returns.
Outcome apply_sheet_tool(Context& context, doc::Document& document, const doc::Body& body, BodyOperation operation,
                         NamedSolid tool, std::string shape_word, const MessageTemplate& meets_nothing_hint,
                         const MessageTemplate& leaves_nothing_hint, std::optional<SecondTool> second,
                         std::optional<doc::StepTransform> transform) {
  ToolApplication application;
  // The single candidate limits the operation to the body the edges were named on, so a tool
  // overlapping a neighbouring body does not change it.
  application.candidates = {&body};
  application.operation = operation;
  // The solid and its names are moved out together, because the names describe the faces of that
  // very solid.
  application.tool = std::move(tool.solid);
  application.origins = std::move(tool.names);
  application.shape_word = std::move(shape_word);
  application.meets_nothing_hint = meets_nothing_hint;
  application.leaves_nothing_hint = leaves_nothing_hint;
  application.second_tool = std::move(second);
  application.transform = std::move(transform);
  return apply_extrude_operation(context, document, application);
}

std::vector<ChoiceField<FoldDirection>::Word> fold_direction_words() {
  return {{"up", FoldDirection::up}, {"down", FoldDirection::down}};
}

// Settles what the call left open from the body's rule, which must exist. Fills the radius,
// direction, width and relief of `request`; angle and flat_length are not touched here, though
// build_fold_walls reads them, so the caller sets them.
std::optional<Outcome> read_fold_request(const json* sent, const FoldEdges& edges, std::optional<double> bend_radius,
                                         FoldDirection direction, std::optional<double> width,
                                         const Refusal& spanning_whole_edge, const Refusal& no_size,
                                         FoldRequest& request) {
  using namespace fold_walls_detail;
  const doc::SheetMetalRule& rule = *edges.body->sheet_metal_rule;
  request.bend_radius = bend_radius.value_or(rule.bendRadius);
  request.up = direction == FoldDirection::up;
  request.has_width = width.has_value();
  request.width = width.value_or(0.0);
  // A copy, so a relief sent with the call replaces it for these bends only and the body's rule
  // keeps its own.
  doc::BendRelief relief = rule.relief;
  if (sent) {
    // Applies to any relief that was sent, a tear included, since a fold over the whole edge has
    // no end to relieve. A relief that comes from the rule is not refused there; it is just not
    // cut.
    if (!request.has_width) return Outcome::failure(spanning_whole_edge, json::object(), {edges.body_id});
    ReliefArgument parsed = parse_relief_argument(*sent, "relief");
    if (parsed.refusal) return std::move(*parsed.refusal);
    relief = std::move(*parsed.relief);
  }
  request.relief_type = relief.type;
  request.relief_width = relief.width;
  request.relief_depth = relief.depth;
  request.cut_relief = request.has_width && relief.type != "tear";
  // Leaves before the size checks, so a rule whose relief has missing or zero sizes does not block
  // a full-width fold or a tear.
  if (!request.cut_relief) return std::nullopt;
  const double notch_width = relief.width.value_or(0.0);
  const double depth = relief.depth.value_or(0.0);
  // Comes before the general size check, so a round relief 2 mm wide with no depth gets this more
  // exact message: 0 is less than 1. A round relief with no width skips it and is caught below.
  if (relief.type == "round" && notch_width > 0 && depth < notch_width / 2) {
    return Outcome::failure(round_relief_too_shallow,
                            {{"width", format_number(notch_width)},
                             {"depth", format_number(depth)},
                             {"reach", format_number(notch_width / 2)}},
                            {edges.body_id});
  }
  // Written as a negated greater-than so that NaN is refused along with zero, negative and missing
  // sizes. The message comes from the caller.
  if (!(notch_width > 0) || !(depth > 0)) {
    return Outcome::failure(no_size, {{"relief", relief.type}}, {edges.body_id});
  }
  return std::nullopt;
}

// The minimum of one matters further on: resolve_fold_edges takes the body from the entries, and
// build_fold_walls dereferences that body.
json fold_edges_schema(const std::string& description) {
  return {{"type", "array"},
          {"description", description},
          {"items", {{"type", "string"}, {"description", "Edge entity ID, e.g. \"eg:1.3\"."}}},
          {"minItems", 1},
          {"maxItems", 1000}};
}

// Only describes the shape and sets no type or properties. The value itself is checked by
// parse_relief_argument when read_fold_request runs.
json fold_relief_schema() {
  return {{"description",
           "The bend relief notched into the wall at each end of a partial fold, for these bends only: "
           "{\"type\": \"rectangular\", \"width\": 2, \"depth\": 4}, {\"type\": \"round\", \"width\": 2, \"depth\": 4} "
           "or {\"type\": \"tear\"}. Its width runs across the notch along the fold line, its depth back into the wall "
           "from that line; a tear is a rip the material makes for itself as the bend runs out, so nothing is cut. "
           "Refused without `width`: a fold spanning the whole edge has no end to relieve."}};
}

}  // namespace kelvo::bus
