/*
 * Holds the templates of step labels and works in both directions: it renders a label from a
 * template, and recovers the template id and arguments from a finished label. Recovery splits each
 * template into pieces, matches them against the label with backtracking, then renders the result
 * again and accepts it only if the text is the same. The first row that passes wins, so the order
 * of the table matters.
 */
#include "document/step_labels.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace kelvo::doc {
namespace {

// "Create {name}" must stay below the longer "Create ..." rows: it also matches "Create folder A",
// and placed first it would read the name as "folder A".
constexpr std::array<MessageTemplate, 26> kStepLabels{{
    {"history.label.create_parameter", "Create parameter {name}"},
    {"history.label.create_component", "Create component {name}"},
    {"history.label.create_folder", "Create folder {name}"},
    {"history.label.create_timeline_group", "Create timeline group {name}"},
    {"history.label.create_drawing", "Create drawing {name}"},
    {"history.label.create", "Create {name}"},
    {"history.label.place", "Place {name}"},
    {"history.label.move_one_placement", "Move 1 placement"},
    {"history.label.move_placements", "Move {count} placements"},
    {"history.label.move_one_body", "Move 1 body"},
    {"history.label.move_bodies", "Move {count} bodies"},
    {"history.label.rotate_one_placement", "Rotate 1 placement"},
    {"history.label.rotate_placements", "Rotate {count} placements"},
    {"history.label.rotate_one_body", "Rotate 1 body"},
    {"history.label.rotate_bodies", "Rotate {count} bodies"},
    {"history.label.scale_one_placement", "Scale 1 placement"},
    {"history.label.scale_placements", "Scale {count} placements"},
    {"history.label.scale_one_body", "Scale 1 body"},
    {"history.label.scale_bodies", "Scale {count} bodies"},
    {"history.label.joint_revolute", "Revolute joint {child} to {parent}"},
    {"history.label.joint_slider", "Slider joint {child} to {parent}"},
    {"history.label.joint_cylindrical", "Cylindrical joint {child} to {parent}"},
    {"history.label.joint_pin_slot", "PinSlot joint {child} to {parent}"},
    {"history.label.joint_planar", "Planar joint {child} to {parent}"},
    {"history.label.joint_ball", "Ball joint {child} to {parent}"},
    {"history.label.joint_rigid", "Rigid joint {child} to {parent}"},
}};

// A count longer than this is no count a step label was ever rendered with.
constexpr std::size_t kMaxCountDigits = 15;

// The text is a view into the template, so pieces must not outlive it.
struct LabelPiece {
  bool placeholder = false;
  std::string_view text;  // the literal, or the placeholder's name
};

// Literal runs and "{name}" placeholders; none when a "{" is never closed.
std::optional<std::vector<LabelPiece>> split_label_template(std::string_view text) {
  // "Move {count} bodies" splits into the literal "Move ", the placeholder "count" and the literal
  // " bodies".
  std::vector<LabelPiece> pieces;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) {
      pieces.push_back({false, text.substr(at)});
      break;
    }
    if (open > at) pieces.push_back({false, text.substr(at, open - at)});
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) return std::nullopt;
    pieces.push_back({true, text.substr(open + 1, close - open - 1)});
    at = close + 1;
  }
  return pieces;
}

// True for empty text as well; the matcher never passes an empty capture.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Left to right; each placeholder takes the shortest capture the rest of the label still
// matches after, so "Revolute joint a to b to c" reads child "a" and parent "b to c".
bool match_label_pieces(const std::vector<LabelPiece>& pieces, std::size_t piece, std::string_view label,
                        std::size_t at, json& args) {
  // The pieces must use up the whole label; text left over makes this attempt fail and sends the
  // search back to a longer capture.
  if (piece == pieces.size()) return at == label.size();
  const LabelPiece& current = pieces[piece];
  if (!current.placeholder) {
    if (label.substr(at).substr(0, current.text.size()) != current.text) return false;
    return match_label_pieces(pieces, piece + 1, label, at + current.text.size(), args);
  }
  const bool count = current.text == "count";
  const std::string name(current.text);
  // A last placeholder can only take the rest: no need to try every shorter capture first.
  const std::size_t shortest = piece + 1 == pieces.size() ? std::max<std::size_t>(label.size() - at, 1) : 1;
  // Captures start at one character, so "Place " with nothing after it does not match.
  for (std::size_t length = shortest; at + length <= label.size(); ++length) {
    const std::string_view capture = label.substr(at, length);
    // Gives up at once, because a longer capture would still hold the same non-digit or be longer
    // still. In "Move 12 bodies" the capture "1" fails on the literal that follows, and "12"
    // succeeds.
    if (count && (length > kMaxCountDigits || !all_digits(capture))) return false;
    if (count) {
      // The digit limit keeps the value well inside 64 bits, so the conversion cannot overflow.
      args[name] = static_cast<std::int64_t>(std::stoll(std::string(capture)));
    } else {
      args[name] = std::string(capture);
    }
    // On failure the next round overwrites the argument with a capture one character longer.
    if (match_label_pieces(pieces, piece + 1, label, at + length, args)) return true;
  }
  args.erase(name);
  return false;
}

}  // namespace

// Gives nothing for a label that no row renders, such as "Edit Sketch1" or a caller's own wording.
std::optional<LabelIdentity> label_identity(std::string_view label) {
  for (const MessageTemplate& row : kStepLabels) {
    const std::optional<std::vector<LabelPiece>> pieces = split_label_template(row.text);
    if (!pieces) continue;
    // Fresh for each row, so that captures from a failed row cannot reach the next one.
    json args = json::object();
    if (!match_label_pieces(*pieces, 0, label, 0, args)) continue;
    // Reading back is not enough: "Move 007 bodies" reads a count of 7 but was never rendered so.
    if (render_message(row.text, args) != label) continue;
    return LabelIdentity{row.id, std::move(args)};
  }
  return std::nullopt;
}

// Leaves the object untouched when the label has no identity, so readers must be ready for both
// keys to be absent.
void add_label_identity(json& object, std::string_view label) {
  std::optional<LabelIdentity> identity = label_identity(label);
  if (!identity) return;
  object["labelId"] = std::string(identity->id);
  object["labelArgs"] = std::move(identity->args);
}

std::span<const MessageTemplate> step_labels() { return kStepLabels; }

// An unknown id throws instead of giving an empty label, so ids passed here must match a row
// exactly. The reference points into the constant table and stays valid.
const MessageTemplate& step_label(std::string_view id) {
  for (const MessageTemplate& entry : kStepLabels) {
    if (entry.id == id) return entry;
  }
  throw std::invalid_argument("no step label " + std::string(id));
}

// Supplies only `name`, so it suits rows whose single placeholder is {name}: the "Create {name}"
// row with "Sketch4" gives "Create Sketch4".
std::string label_with_name(const MessageTemplate& entry, std::string_view name) {
  return render_message(entry.text, json{{"name", name}});
}

}  // namespace kelvo::doc
