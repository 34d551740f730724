/*
 * Unfolds a sheet metal body into its flat pattern, optionally prices the work on it, and writes
 * the result as JSON. Both read_flat_pattern overloads go through develop, which finds the body,
 * takes its sheet metal rule and calls the kernel. read_priced_flat_pattern adds a cost on top of
 * that read when a rate was sent. Each read returns a FlatPatternRead whose refusal has to be
 * looked at before the rest is used or passed to flat_pattern_json.
 */
#include "modelling/flat_pattern_read.hpp"

#include <algorithm>
#include <numbers>

#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "modelling/curve_vocabulary.hpp"
#include "modelling/sketch_references.hpp"

namespace kelvo::bus {
namespace flat_pattern_read_detail {

constexpr Refusal no_rule =
    Refusal::of(ErrorCode::invalid_argument, doc::no_sheet_metal_rule, doc::no_sheet_metal_rule_hint);
constexpr Refusal bad_currency{
    ErrorCode::invalid_argument, "flat_pattern.currency_three_letter_code",
    "currency is a three-letter code such as USD or EUR, and was given \"{code}\".",
    "Send the code in capitals, e.g. \"USD\", or leave it out."};

// Shared by the three rates, so none of them can be negative and lower the total.
NumberOptions rate_bounds() { return {.minimum = 0.0, .maximum = 1000000.0}; }

// Checks the form only: "USD" passes, "usd" and "EURO" do not, and any three capitals are accepted
// whether or not such a currency exists.
bool three_capitals(const std::string& code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The line carries face numbers that only mean something within this body, so it must come from
// this body's pattern. The angle is turned from radians into degrees: pi / 2 is written as 90.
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

}  // namespace flat_pattern_read_detail

using namespace flat_pattern_read_detail;

// The rates carry their bounds in the fields, but the form of the currency code is checked
// separately in read_priced_flat_pattern.
FlatPatternRates::FlatPatternRates()
    : per_bend{"perBend",
               "What one bend on the brake costs the shop. Any of the three rates makes the reply carry a cost; one "
               "left out counts as nothing.",
               rate_bounds()},
      per_cut_metre{"perCutMetre",
                    "What a metre of cutting costs - laser, plasma or punch - priced over cutLength, the blank's "
                    "boundary and every hole in it.",
                    rate_bounds()},
      setup_per_part{"setupPerPart",
                     "A fixed charge per part - loading the sheet, setting up the brake, deburring - added once.",
                     rate_bounds()},
      currency{"currency",
               "The three-letter code the rates are in, e.g. \"USD\" or \"EUR\" - echoed in the cost so the figure "
               "says what it is counted in."} {}

namespace flat_pattern_read_detail {

// The words name the body as the caller knows it: the text it sent, or the number's id text.
FlatPatternRead develop(const doc::Document& document, doc::BodyNumber number, const std::string& body_id) {
  // Fills the result step by step and returns at the first refusal. After a kernel failure body
  // and k_factor are already set, so a body being there does not mean the read succeeded.
  FlatPatternRead read;
  read.body = document.find(number);
  if (!read.body) {
    read.refusal = Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message,
                                                             unknown_body_hint, {{"id", body_id}}, {body_id}));
    return read;
  }
  // The rule supplies the k-factor and the thickness for the unfolding, so a body without one
  // cannot be developed.
  if (!read.body->sheet_metal_rule) {
    read.refusal = Outcome::failure(no_rule, {{"id", body_id}}, {body_id});
    return read;
  }
  const auto& rule = *read.body->sheet_metal_rule;
  // Kept with the read so that the reply reports the factor this pattern was made with.
  read.k_factor = rule.kFactor;
  kernel::KernelError error;
  read.pattern = kernel::flat_pattern(read.body->brep_solid(), rule.kFactor, rule.thickness, error);
  if (error.reports_failure()) {
    read.refusal = refuse_kernel_error(error);
    return read;
  }
  // Adds the outer boundary and every hole; bend lines are not cut and stay out. A boundary of 600
  // mm with two holes of 50 mm each gives 700 mm.
  read.cut_length = curve2d_list_length(read.pattern.boundary);
  for (const std::vector<kernel::Curve2d>& hole : read.pattern.holes) read.cut_length += curve2d_list_length(hole);
  return read;
}

}  // namespace flat_pattern_read_detail

// Passes the sent text along with the parsed number, so a refusal quotes the ID as the caller
// wrote it.
FlatPatternRead read_flat_pattern(const doc::Document& document, const std::string& body_id) {
  return develop(document, doc::parse_number<doc::BodyNumber>(body_id), body_id);
}

FlatPatternRead read_flat_pattern(const doc::Document& document, doc::BodyNumber body) {
  // Number 0 gets empty text instead of an ID built from it; every other number is written in its
  // usual ID form.
  return develop(document, body, body.value != 0 ? doc::id_text(body) : std::string());
}

FlatPatternRead read_priced_flat_pattern(const doc::Document& document, const std::string& body_id,
                                         const json& rates) {
  const FlatPatternRates& fields = argument_fields<FlatPatternRates>();
  const std::optional<std::string> currency = fields.currency.find(rates);
  // Done before the body is unfolded, so a malformed code is refused without kernel work, and also
  // when no rate came with it.
  if (currency && !three_capitals(*currency)) {
    FlatPatternRead refused;
    refused.refusal = Outcome::failure(bad_currency, {{"code", *currency}}, {body_id});
    return refused;
  }
  FlatPatternRead read = read_flat_pattern(document, body_id);
  if (read.refusal) return read;
  // With no rate the plain read is returned and cost stays unset, so a currency sent alone adds no
  // cost to the reply.
  if (!fields.per_bend.present(rates) && !fields.per_cut_metre.present(rates) && !fields.setup_per_part.present(rates)) {
    return read;
  }
  FlatPatternCost cost;
  cost.currency = currency;
  cost.per_bend = fields.per_bend.find(rates).value_or(0.0);
  cost.per_cut_metre = fields.per_cut_metre.find(rates).value_or(0.0);
  cost.setup = fields.setup_per_part.find(rates).value_or(0.0);
  cost.bends = read.pattern.bend_lines.size();
  cost.bending = cost.per_bend * static_cast<double>(cost.bends);
  // cut_length is in millimetres and the rate is per metre. For example, 2500 mm at 4 per metre is
  // 10; with 3 bends at 2 each and a setup of 5, the total is 10 + 6 + 5 = 21.
  cost.cutting = read.cut_length / 1000.0 * cost.per_cut_metre;
  cost.total = cost.cutting + cost.bending + cost.setup;
  read.cost = cost;
  return read;
}

// Sent with each cost so that its total is not taken for a full price.
const std::vector<std::string>& flat_pattern_not_counted() {
  static const std::vector<std::string> left_out{"material", "finishing", "hardware", "margin", "tax"};
  return left_out;
}

// Needs a read without a refusal: the body pointer is dereferenced at once, with no test for null.
json flat_pattern_json(const FlatPatternRead& read) {
  const doc::Body& body = *read.body;
  const kernel::FlatPattern& pattern = read.pattern;
  json bend_lines = json::array();
  for (const kernel::FlatBendLine& line : pattern.bend_lines) bend_lines.push_back(bend_line_json(body, line));
  json holes = json::array();
  for (const std::vector<kernel::Curve2d>& hole : pattern.holes) holes.push_back(curve2d_list_to_json(hole));
  json result = {{"bodyId", body.id},
                 {"viewingFace", body.face_id(pattern.viewing_face)},
                 {"width", pattern.width},
                 {"height", pattern.height},
                 {"kFactor", read.k_factor},
                 {"outline", {{"boundary", curve2d_list_to_json(pattern.boundary)}, {"holes", std::move(holes)}}},
                 {"bendLines", std::move(bend_lines)},
                 {"cutLength", read.cut_length},
                 {"unreachedWalls", pattern.unreached_walls},
                 {"unplacedBends", pattern.unplaced_bends},
                 {"pieces", pattern.pieces},
                 {"joinedEdges", joined_edges_json(body, pattern)}};
  // The cost key is left out altogether when nothing was priced. Within it, a currency that was
  // not sent is written as null.
  if (const std::optional<FlatPatternCost>& cost = read.cost) {
    // Only what the shop does to this one blank: material, margin and tax are the quote's business.
    result["cost"] = {{"currency", cost->currency ? json(*cost->currency) : json()},
                      {"perBend", cost->per_bend},
                      {"perCutMetre", cost->per_cut_metre},
                      {"setupPerPart", cost->setup},
                      {"bends", cost->bends},
                      {"cutLength", read.cut_length},
                      {"bending", cost->bending},
                      {"cutting", cost->cutting},
                      {"setup", cost->setup},
                      {"total", cost->total},
                      {"notCounted", flat_pattern_not_counted()}};
  }
  return result;
}

}  // namespace kelvo::bus
