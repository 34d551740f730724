// A field body's node list checked as a whole and normalised; and the words its checks use.
#include "mesh/field_list.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvo/messages.hpp"
#include "kelvo/number_text.hpp"

namespace kelvo::field {
namespace field_list_detail {

constexpr std::size_t kMostInputs = 256;
constexpr std::size_t kLeastSkeletonPoints = 2;
constexpr std::size_t kMostSkeletonPoints = 64;

using Form = KeyForm;
using Default = KeyDefault;

// The four infills share this layout: cellSize at 0, the wall at 1, the end wall at 2, start at 3
// to 5 and end at 6 to 8. infill_rules reads the numbers by these positions, so the order of the
// keys matters.
std::vector<NodeKey> infill_keys(std::string_view wall, std::string_view end_wall) {
  return {{"cellSize", Form::number},
          {wall, Form::number},
          {end_wall, Form::number, Default::same_as_before},
          {"start", Form::point, Default::origin},
          {"end", Form::point, Default::origin}};
}

// The rows must stand in the order of FieldNodeKind's values, since entry_of indexes the table by
// the kind and kind_named turns a row number back into one. Within a row, the order of the keys
// fixes where each number lies in a node's parameters: a box has its center at 0 to 2, its size at
// 3 to 5 and its rounding at 6.
std::vector<KindEntry> make_kind_table() {
  const std::vector<NodeKey> combine{{"of", Form::inputs}, {"blend", Form::number, Default::zero}};
  return {
      {"sphere", {{"center", Form::point}, {"radius", Form::number}}},
      {"box", {{"center", Form::point}, {"size", Form::point}, {"rounding", Form::number, Default::zero}}},
      {"capsule",
       {{"start", Form::point},
        {"end", Form::point},
        {"radius", Form::number},
        {"endRadius", Form::number, Default::same_as_before}}},
      {"cylinder", {{"start", Form::point}, {"end", Form::point}, {"radius", Form::number}}},
      {"torus",
       {{"center", Form::point}, {"axis", Form::point}, {"majorRadius", Form::number}, {"minorRadius", Form::number}}},
      {"halfSpace", {{"point", Form::point}, {"normal", Form::point}}},
      {"gyroid", infill_keys("thickness", "endThickness")},
      {"cubicLattice", infill_keys("radius", "endRadius")},
      {"bccLattice", infill_keys("radius", "endRadius")},
      {"octetLattice", infill_keys("radius", "endRadius")},
      {"skeleton", {{"points", Form::points}}},
      {"union", combine},
      {"intersect", combine},
      {"subtract", combine},
      {"offset", {{"of", Form::inputs}, {"distance", Form::number}}},
      {"shell", {{"of", Form::inputs}, {"thickness", Form::number}}},
  };
}

// The index is not checked, so the kind must be one that has a row in the table.
const KindEntry& entry_of(FieldNodeKind kind) { return kind_table()[static_cast<std::size_t>(kind)]; }
std::string type_of(FieldNodeKind kind) { return std::string(entry_of(kind).type); }

bool is_infill(FieldNodeKind kind) {
  return kind == FieldNodeKind::gyroid || kind == FieldNodeKind::cubic_lattice || kind == FieldNodeKind::bcc_lattice ||
         kind == FieldNodeKind::octet_lattice;
}
// Rests on the order of the enumeration: the shapes come first and skeleton is the last of them. A
// shape added after it would be taken for a combining node.
bool is_shape(FieldNodeKind kind) { return static_cast<std::uint8_t>(kind) <= static_cast<std::uint8_t>(FieldNodeKind::skeleton); }

// Both positions are offsets into the flat number list, not point numbers: a cylinder's ends are
// at 0 and 3, and a skeleton's point p is at 4p.
double distance(const std::vector<double>& a, std::size_t first, std::size_t second) {
  const double dx = a[second] - a[first], dy = a[second + 1] - a[first + 1], dz = a[second + 2] - a[first + 2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The problems of one kind, with the arguments every one of them names the node's kind by.
class Checker {
 public:
  Checker(std::size_t position, const Node& node) : position_(position), node_(node), type_(type_of(node.kind)) {}

  // The text is rendered before the arguments are moved into the record; the other way round it
  // would be rendered from a moved-from list.
  std::optional<FieldProblem> problem(std::string_view id, std::string_view text, MessageArguments args = {}) const {
    FieldProblem found;
    found.node = position_;
    found.message_id = std::string(id);
    found.message_template = std::string(text);
    found.message = render_message(text, message_arguments_json(args));
    found.message_args = std::move(args);
    return found;
  }
  // The same, its arguments naming the kind.
  std::optional<FieldProblem> of_kind(std::string_view id, std::string_view text, MessageArguments args = {}) const {
    args.set("type", type_);
    args.set("article", article_of(type_));
    return problem(id, text, std::move(args));
  }
  // Like the other checks here, gives nothing when the rule holds. It reads the parameter without
  // a range check, so count() must have passed first.
  std::optional<FieldProblem> positive(std::size_t at, std::string_view key) const {
    if (node_.parameters[at] > 0.0) return std::nullopt;
    return of_kind("field_check.not_positive",
                   "{article, select, an {An} other {A}} {type}'s {key} must be more than 0", {{"key", key}});
  }
  std::optional<FieldProblem> direction(std::size_t at, std::string_view key) const {
    const std::vector<double>& a = node_.parameters;
    // Uses the same length as normalise, so a vector that passes is not divided by zero there. A
    // vector so small that its squares underflow, such as one of length 1e-200, counts as zero.
    if (std::sqrt(a[at] * a[at] + a[at + 1] * a[at + 1] + a[at + 2] * a[at + 2]) > 0.0) return std::nullopt;
    return of_kind("field_check.zero_vector",
                   "{article, select, an {An} other {A}} {type}'s {key} must not be the zero vector", {{"key", key}});
  }

  std::optional<FieldProblem> count() const {
    const std::size_t count = node_.parameters.size();
    if (node_.kind == FieldNodeKind::skeleton) {
      // Tested before the number of points, so that count / 4 below is exact. Ten numbers leave a
      // remainder of 2 and are refused here; four pass and are then refused as a single point.
      if (count % 4 != 0) {
        return problem("field_check.skeleton_stride",
                       "A skeleton carries four numbers a point (its x, y, z and radius), not {count} in all",
                       {{"count", count}});
      }
      if (count / 4 < kLeastSkeletonPoints || count / 4 > kMostSkeletonPoints) {
        return problem("field_check.skeleton_points", "A skeleton runs through {least} to {most} points, not {count}",
                       {{"least", kLeastSkeletonPoints}, {"most", kMostSkeletonPoints}, {"count", count / 4}});
      }
      return std::nullopt;
    }
    const std::size_t expected = expected_number_count(node_.kind);
    if (count == expected) return std::nullopt;
    return of_kind("field_check.number_count",
                   "{article, select, an {An} other {A}} {type} carries {expected} numbers, not {count}",
                   {{"expected", expected}, {"count", count}});
  }

  // Reads the parameters at the positions set by make_kind_table, and relies on count() for their
  // number and on the finiteness test for their values. The first broken rule is the one reported.
  std::optional<FieldProblem> rules() const {
    const std::vector<double>& a = node_.parameters;
    std::optional<FieldProblem> found;
    switch (node_.kind) {
      case FieldNodeKind::sphere: return positive(3, "radius");
      case FieldNodeKind::box: {
        // Each assignment is also the test: the chain stops at the first side that is not
        // positive, and found then holds its problem.
        if ((found = positive(3, "size x")) || (found = positive(4, "size y")) || (found = positive(5, "size z"))) {
          return found;
        }
        if (a[6] < 0.0) return problem("field_check.rounding_negative", "A box's rounding must not be negative");
        // Sides of 10, 4 and 6 give 2, so a rounding of 2 passes and 2.5 is refused.
        const double half = std::min({a[3], a[4], a[5]}) / 2;
        if (a[6] > half) {
          return problem("field_check.rounding_too_big",
                         "A box's rounding ({rounding} mm) must be at most half its least side ({half} mm)",
                         {{"rounding", field_number_text(a[6])}, {"half", field_number_text(half)}});
        }
        return std::nullopt;
      }
      // Unlike a cylinder, a capsule may have its start and end in one place; only its two radii
      // are checked.
      case FieldNodeKind::capsule:
        if ((found = positive(6, "radius"))) return found;
        return positive(7, "endRadius");
      case FieldNodeKind::cylinder:
        if ((found = positive(6, "radius"))) return found;
        if (!(distance(a, 0, 3) > 0.0)) {
          return problem("field_check.cylinder_ends", "A cylinder's start and end must be different points");
        }
        return std::nullopt;
      case FieldNodeKind::torus:
        if ((found = direction(3, "axis")) || (found = positive(6, "majorRadius"))) return found;
        return positive(7, "minorRadius");
      case FieldNodeKind::half_space: return direction(3, "normal");
      case FieldNodeKind::gyroid:
      case FieldNodeKind::cubic_lattice:
      case FieldNodeKind::bcc_lattice:
      case FieldNodeKind::octet_lattice: return infill_rules();
      case FieldNodeKind::skeleton:
        for (std::size_t p = 0; p < a.size() / 4; ++p) {
          if (!(a[4 * p + 3] > 0.0)) {
            return problem("field_check.skeleton_radius", "A skeleton's radius at point {point} must be more than 0",
                           {{"point", p}});
          }
          // Only neighbours are compared, so a skeleton may come back to an earlier point, as when
          // points 0 and 2 coincide.
          if (p > 0 && !(distance(a, 4 * (p - 1), 4 * p) > 0.0)) {
            return problem("field_check.skeleton_coincident",
                           "A skeleton's points {before} and {point} are in one place - each point must differ from "
                           "the one before it",
                           {{"before", p - 1}, {"point", p}});
          }
        }
        return std::nullopt;
      case FieldNodeKind::union_of:
      case FieldNodeKind::intersect:
      case FieldNodeKind::subtract:
        if (a[0] < 0.0) {
          return of_kind("field_check.blend_negative",
                         "{article, select, an {An} other {A}} {type}'s blend must not be negative");
        }
        return std::nullopt;
      // The distance may have either sign or be zero.
      case FieldNodeKind::offset: return std::nullopt;
      case FieldNodeKind::shell: return positive(0, "thickness");
    }
    return std::nullopt;
  }

  // Checks only how many inputs there are; check_field_nodes tests which nodes they name.
  std::optional<FieldProblem> inputs() const {
    const std::size_t count = node_.inputs.size();
    if (is_shape(node_.kind)) {
      if (count == 0) return std::nullopt;
      return of_kind("field_check.shape_inputs",
                     "{article, select, an {An} other {A}} {type} is a shape and combines no other node");
    }
    if (node_.kind == FieldNodeKind::offset || node_.kind == FieldNodeKind::shell) {
      if (count == 1) return std::nullopt;
      return of_kind("field_check.one_input",
                     "{article, select, an {An} other {A}} {type} acts on exactly one earlier node");
    }
    if (count >= 2 && count <= kMostInputs) return std::nullopt;
    return of_kind("field_check.two_inputs",
                   "{article, select, an {An} other {A}} {type} combines at least two earlier nodes");
  }

 private:
  // The cell size is proved positive before the cap is taken as a share of it, and the grading is
  // looked at last.
  std::optional<FieldProblem> infill_rules() const {
    const std::vector<double>& a = node_.parameters;
    const bool gyroid = node_.kind == FieldNodeKind::gyroid;
    const std::string_view wall = gyroid ? "thickness" : "radius";
    const std::string_view end_wall = gyroid ? "endThickness" : "endRadius";
    std::optional<FieldProblem> found;
    if ((found = positive(0, "cellSize")) || (found = positive(1, wall)) || (found = positive(2, end_wall))) {
      return found;
    }
    // infill_cap has a value for each of the four kinds that rules() sends here. A new infill
    // needs an entry there too, or this would read an empty optional.
    const InfillCap cap = *infill_cap(node_.kind);
    // For a cellSize of 8, a gyroid's wall may be up to 2 mm and a cubic lattice's strut radius up
    // to 3 mm.
    const double most = cap.share * a[0];
    // Both ends of the grading must keep within the cap; a wall exactly at it passes.
    for (const auto& [at, key] : {std::pair{std::size_t{1}, wall}, std::pair{std::size_t{2}, end_wall}}) {
      if (a[at] <= most) continue;
      return of_kind("field_check.infill_too_thick",
                     "{article, select, an {An} other {A}} {type}'s {key} ({value} mm) must be at most {cap, select, "
                     "quarter {a quarter} eighths {three eighths} other {three twentieths}} of its cellSize ({most} "
                     "mm) - {gyroid, select, yes {a thicker wall closes the channels between its sheets} other {a "
                     "thicker strut closes the pores between its struts}}",
                     {{"key", key},
                      {"value", field_number_text(a[at])},
                      {"cap", cap.word},
                      {"most", field_number_text(most)},
                      {"gyroid", gyroid ? "yes" : "no"}});
    }
    // With equal walls there is no grading, so start and end may both stay at their default, the
    // origin. With different walls, coincident ends would give the change no direction.
    if (a[1] != a[2] && !(distance(a, 3, 6) > 0.0)) {
      return of_kind("field_check.grading_ends",
                     "{article, select, an {An} other {A}} {type} graded from one {gyroid, select, yes {thickness} "
                     "other {radius}} to another needs a start and an end that are different points",
                     {{"gyroid", gyroid ? "yes" : "no"}});
    }
    return std::nullopt;
  }

  std::size_t position_;
  // Held by reference, so a Checker must not outlive the node it was made for.
  const Node& node_;
  std::string type_;
};

// Scales the three numbers from first to unit length in place. It does not test for a zero length,
// which direction() has already refused for the kinds settle_field_nodes passes.
void normalise(std::vector<double>& a, std::size_t first) {
  const double length = std::sqrt(a[first] * a[first] + a[first + 1] * a[first + 1] + a[first + 2] * a[first + 2]);
  for (std::size_t axis = 0; axis < 3; ++axis) a[first + axis] /= length;
}

}  // namespace field_list_detail

// The match is exact, case included, and an unknown word gives nothing. The row number is itself
// the kind, which holds only while the table keeps the order of the enumeration.
std::optional<FieldNodeKind> kind_named(std::string_view type) {
  const std::vector<KindEntry>& table = kind_table();
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (table[k].type == type) return static_cast<FieldNodeKind>(k);
  }
  return std::nullopt;
}

const std::vector<KindEntry>& kind_table() {
  // Built on the first call and kept until the program ends, so references into it stay valid.
  static const std::vector<KindEntry> table = field_list_detail::make_kind_table();
  return table;
}

// A skeleton's length varies, so its 0 is no real expectation, and count() deals with that kind
// before asking.
std::size_t expected_number_count(FieldNodeKind kind) {
  if (kind == FieldNodeKind::skeleton) return 0;
  std::size_t count = 0;
  for (const NodeKey& key : field_list_detail::entry_of(kind).keys) {
    // Inputs are kept apart from the numbers and add nothing. A capsule comes to 3 + 3 + 1 + 1 = 8
    // and an infill to 1 + 1 + 1 + 3 + 3 = 9.
    count += key.form == KeyForm::point ? 3 : key.form == KeyForm::number ? 1 : 0;
  }
  return count;
}

// The share does the limiting and the word picks the matching phrase in the message of
// infill_rules, so the two must be changed together. "twentieths" has no branch of its own there
// and falls to "other", three twentieths, which is 0.15.
std::optional<InfillCap> infill_cap(FieldNodeKind kind) {
  switch (kind) {
    case FieldNodeKind::gyroid: return InfillCap{0.25, "quarter"};
    case FieldNodeKind::cubic_lattice: return InfillCap{0.375, "eighths"};
    case FieldNodeKind::bcc_lattice: return InfillCap{0.25, "quarter"};
    case FieldNodeKind::octet_lattice: return InfillCap{0.15, "twentieths"};
    default: return std::nullopt;
  }
}

std::string_view article_of(std::string_view type) {
  // Only the first letter counts, in lower case. The u is left out because "union" takes "a".
  return !type.empty() && std::string_view("aeio").find(type.front()) != std::string_view::npos ? "an" : "a";
}

std::string field_number_text(double value) {
  std::string text = format_double_f(value);
  // Zeros are cut only after a decimal point, so 100 keeps its own. The point also stops the loop:
  // 2.500 becomes 2.5, while 3.000 becomes "3." and then 3.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A small negative value rounded to zero would otherwise read as -0.
  return text == "-0" ? "0" : text;
}

// Gives the first problem found, or nothing when the list is sound. Each node passes all its own
// checks before the next is looked at, and unused nodes are sought only once every node has
// passed.
std::optional<FieldProblem> check_field_nodes(const std::vector<Node>& nodes) {
  using namespace field_list_detail;
  if (nodes.empty()) {
    FieldProblem empty{0, "field_check.empty", "A field body needs at least one node", {}, {}};
    empty.message = empty.message_template;
    return empty;
  }
  if (nodes.size() > kMaxNodes) {
    const MessageArguments args{{"most", kMaxNodes}};
    // Counted from 0, position kMaxNodes is the first node beyond the limit.
    return FieldProblem{kMaxNodes, "field_check.too_many", "A field body holds at most {most} nodes", args,
                        render_message("A field body holds at most {most} nodes", message_arguments_json(args))};
  }
  std::vector<bool> used(nodes.size(), false);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Checker check(i, nodes[i]);
    // The order matters: the count comes first because rules() indexes the numbers, and finiteness
    // comes before rules() because a NaN would slip through comparisons such as a[6] < 0.0.
    if (std::optional<FieldProblem> found = check.count()) return found;
    if (!std::all_of(nodes[i].parameters.begin(), nodes[i].parameters.end(), [](double v) { return std::isfinite(v); })) {
      return check.problem("field_check.not_finite", "Every number must be finite");
    }
    if (std::optional<FieldProblem> found = check.rules()) return found;
    if (std::optional<FieldProblem> found = check.inputs()) return found;
    for (const std::uint32_t input : nodes[i].inputs) {
      // Refuses the node itself as well as later ones and numbers past the end of the list. That
      // rules out cycles and keeps the index into used within range.
      if (input >= i) {
        return check.problem("field_check.later_input",
                             "A node may only name EARLIER nodes, and node {input} is not before it", {{"input", input}});
      }
      used[input] = true;
    }
  }
  // The last node is left out because it is the body and nothing can name it. Of several unused
  // nodes, the first is reported.
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
    if (used[i]) continue;
    return Checker(i, nodes[i])
        .problem("field_check.unused",
                 "No later node names it, so it would not be part of the body (the body is the LAST node)");
  }
  return std::nullopt;
}

std::optional<FieldProblem> settle_field_nodes(std::vector<Node>& nodes) {
  using namespace field_list_detail;
  // The whole list is checked before anything is changed, so a refused list is left as it was.
  if (std::optional<FieldProblem> problem = check_field_nodes(nodes)) return problem;
  for (Node& node : nodes) {
    // A torus keeps its axis and a half space its normal at 3 to 5, so one call serves both. Their
    // lengths were found to be above zero by the check just made.
    if (node.kind == FieldNodeKind::torus || node.kind == FieldNodeKind::half_space) normalise(node.parameters, 3);
  }
  attach_skins(nodes);
  return std::nullopt;
}

std::vector<doc::FieldNodeRecord> to_field_node_records(const std::vector<Node>& nodes) {
  std::vector<doc::FieldNodeRecord> records;
  records.reserve(nodes.size());
  // The kind is written as its word from the table, which kind_named turns back into the same
  // kind.
  for (const Node& node : nodes) records.push_back({field_list_detail::type_of(node.kind), node.parameters, node.inputs});
  return records;
}

}  // namespace kelvo::field
