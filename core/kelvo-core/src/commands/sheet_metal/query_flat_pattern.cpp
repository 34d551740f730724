// query.flat_pattern: a sheet-metal part laid out flat, developed from the part on every call, and
// priced when rates are sent. flat_pattern_of_body is the one flat-pattern record of the core: the
// DXF export reads it back through the curve vocabulary.
#include <algorithm>
#include <numbers>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "sheet_metal_commands.hpp"
#include "modelling/sketch_references.hpp"
#include "document/document.hpp"
#include "kernel/flat_pattern.hpp"
#include "modelling/curve_vocabulary.hpp"

namespace kelvo::bus {
namespace query_flat_pattern_detail {

constexpr Refusal no_rule{
    ErrorCode::invalid_argument, "flat_pattern.body_carries_sheet_metal",
    "Body {id} carries no sheet-metal rule, so there is no K-factor to develop its bends with and no flat pattern to "
    "draw.",
    "Give it one with doc.set_sheet_metal_rule, or build it with feature.base_flange, which sets one. query.bends "
    "answers without a rule: it measures, where this develops."};
constexpr Refusal bad_currency{
    ErrorCode::invalid_argument, "flat_pattern.currency_three_letter_code",
    "currency is a three-letter code such as USD or EUR, and was given \"{code}\".",
    "Send the code in capitals, e.g. \"USD\", or leave it out."};

NumberOptions rate_bounds() { return {.minimum = 0.0, .maximum = 1000000.0}; }

struct QueryFlatPatternArguments {
  TextField body{"bodyId", "Body entity ID, e.g. \"bd:1\". query.tree lists the bodies this document holds.",
                 {.required = true}};
  NumberField per_bend{"perBend",
                       "What one bend on the brake costs the shop. Any of the three rates makes the reply carry a "
                       "cost; one left out counts as nothing.",
                       rate_bounds()};
  NumberField per_cut_metre{"perCutMetre",
                            "What a metre of cutting costs - laser, plasma or punch - priced over cutLength, the "
                            "blank's boundary and every hole in it.",
                            rate_bounds()};
  NumberField setup_per_part{"setupPerPart",
                             "A fixed charge per part - loading the sheet, setting up the brake, deburring - added "
                             "once.",
                             rate_bounds()};
  TextField currency{"currency",
                     "The three-letter code the rates are in, e.g. \"USD\" or \"EUR\" - echoed in the cost so the "
                     "figure says what it is counted in."};
};

bool three_capitals(const std::string& code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

json bend_line_json(const doc::Body& body, const kernel::FlatBendLine& line) {
  return {{"innerFace", body.face_id(line.inner_face)},
          {"outerFace", body.face_id(line.outer_face)},
          {"start", point2_to_json(line.start)},
          {"end", point2_to_json(line.end)},
          {"angle", line.angle * 180.0 / std::numbers::pi},
          {"radius", line.radius},
          {"allowance", line.allowance},
          {"direction", line.up ? "up" : "down"}};
}

// Only what the shop does to this one blank: material, margin and tax are the quote's business.
json cost_json(const json& args, const json& pattern) {
  const QueryFlatPatternArguments& fields = argument_fields<QueryFlatPatternArguments>();
  const double per_bend = fields.per_bend.find(args).value_or(0.0);
  const double per_metre = fields.per_cut_metre.find(args).value_or(0.0);
  const double setup = fields.setup_per_part.find(args).value_or(0.0);
  const std::size_t bends = pattern["bendLines"].size();
  const double cut_length = pattern["cutLength"].get<double>();
  const double bending = per_bend * static_cast<double>(bends);
  const double cutting = cut_length / 1000.0 * per_metre;
  const std::optional<std::string> currency = fields.currency.find(args);
  return {{"currency", currency ? json(*currency) : json()},
          {"perBend", per_bend},
          {"perCutMetre", per_metre},
          {"setupPerPart", setup},
          {"bends", bends},
          {"cutLength", cut_length},
          {"bending", bending},
          {"cutting", cutting},
          {"setup", setup},
          {"total", cutting + bending + setup},
          {"notCounted", {"material", "finishing", "hardware", "margin", "tax"}}};
}

Outcome query_flat_pattern(Context& context) {
  const QueryFlatPatternArguments& fields = argument_fields<QueryFlatPatternArguments>();
  const std::string body_id = fields.body.read(context.args);
  if (const std::optional<std::string> code = fields.currency.find(context.args); code && !three_capitals(*code)) {
    return Outcome::failure(bad_currency, {{"code", *code}}, {body_id});
  }
  Outcome pattern = flat_pattern_of_body(context.document_slot(), body_id);
  if (!pattern.ok) return pattern;
  if (fields.per_bend.present(context.args) || fields.per_cut_metre.present(context.args) ||
      fields.setup_per_part.present(context.args)) {
    pattern.result["cost"] = cost_json(context.args, pattern.result);
  }
  return pattern;
}

}  // namespace query_flat_pattern_detail

Outcome flat_pattern_of_body(const DocumentSlot& slot, const std::string& body_id) {
  using namespace query_flat_pattern_detail;
  const doc::Body* body = slot.document->find(doc::parse_number<doc::BodyNumber>(body_id));
  if (!body) {
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message,
                                                     unknown_body_hint, {{"id", body_id}}, {body_id}));
  }
  if (!body->sheet_metal_rule) return Outcome::failure(no_rule, {{"id", body_id}}, {body_id});
  const auto& rule = *body->sheet_metal_rule;
  kernel::KernelError error;
  const kernel::FlatPattern pattern = kernel::flat_pattern(body->brep_solid(), rule.kFactor, rule.thickness, error);
  if (error.reports_failure()) return refuse_kernel_error(error);

  json bend_lines = json::array();
  for (const kernel::FlatBendLine& line : pattern.bend_lines) bend_lines.push_back(bend_line_json(*body, line));
  json holes = json::array();
  double cut_length = curve2d_list_length(pattern.boundary);
  for (const std::vector<kernel::Curve2d>& hole : pattern.holes) {
    holes.push_back(curve2d_list_to_json(hole));
    cut_length += curve2d_list_length(hole);
  }
  return Outcome::success({{"bodyId", body->id},
                           {"viewingFace", body->face_id(pattern.viewing_face)},
                           {"width", pattern.width},
                           {"height", pattern.height},
                           {"kFactor", rule.kFactor},
                           {"outline", {{"boundary", curve2d_list_to_json(pattern.boundary)}, {"holes", std::move(holes)}}},
                           {"bendLines", std::move(bend_lines)},
                           {"cutLength", cut_length},
                           {"unreachedWalls", pattern.unreached_walls},
                           {"unplacedBends", pattern.unplaced_bends},
                           {"pieces", pattern.pieces},
                           {"joinedEdges", joined_edges_json(*body, pattern)}});
}

CommandDef query_flat_pattern() {
  using namespace query_flat_pattern_detail;
  const QueryFlatPatternArguments& fields = argument_fields<QueryFlatPatternArguments>();
  return {
      .name = "query.flat_pattern",
      .summary =
          "One sheet-metal part laid out flat: the blank it is cut from and where the brake goes. Nothing is unfolded "
          "and nothing is stored - the layout is developed from the part on every call, so the two never disagree. "
          "The part must carry a sheet-metal rule, because how much flat a bend eats depends on where the neutral "
          "axis sits inside the metal, which cannot be measured off the finished shape (query.bends measures without "
          "one; this develops). A part with no bends is already flat and lays out as itself. outline holds the "
          "boundary and every hole as exact curves in flat millimetres, the layout's minimum corner at (0, 0); width "
          "and height are the stock it needs. bendLines holds one line per bend running down the MIDDLE of the band "
          "of flat the bend eats; allowance is that band's width, so the two tangent lines a shop marks lie half of "
          "it either side. direction is up when the metal folds towards the side the flat is seen from, down when it "
          "folds away; viewingFace names that side. unreachedWalls, unplacedBends and pieces are normally 0, 0 and "
          "1; anything else means the part does not all hang together - every piece of metal two faces the stock "
          "apart is a wall, so a tray with sharp corners and no bends counts its sides as unreached. joinedEdges is "
          "normally empty: it names edges where two walls meet with no bend between, which cannot unfold; "
          "feature.rip on exactly those edges is the remedy. cutLength is how far a cutter travels, in millimetres: "
          "the boundary and every hole. Rates sent with the query price the flat in cost: each bend at perBend, "
          "cutLength at perCutMetre, setupPerPart once, and their total; no material, margin or tax is counted.",
      .schema = object_schema({fields.body, fields.per_bend, fields.per_cut_metre, fields.setup_per_part,
                               fields.currency}),
      .readOnly = true,
      .handler = query_flat_pattern_detail::query_flat_pattern,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
