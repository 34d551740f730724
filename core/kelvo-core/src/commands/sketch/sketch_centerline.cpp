// sketch.centerline: lines marked as the axes other commands turn about, reflect across and
// measure diameters from. A centerline is always construction geometry.
#include "bus/command/command_def.hpp"
#include "curve_list_edit.hpp"

namespace kelvo::bus {
namespace sketch_centerline_detail {

// Filled with the curve's ID and the name of its kind. A circle cu:1.3 gives "cu:1.3 is a circle,
// and only a line can be a centerline."
constexpr Refusal centerline_needs_line{
    ErrorCode::invalid_argument, "sketch.centerline_needs_line",
    "{id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} spline "
    "{a spline} other {a {kind}}}, and only a line can be a centerline.",
    "Draw a line where the axis runs — sketch.draw with shape \"line\" — and name that instead."};

// The unnamed flag is the requested value, and it is ignored on purpose of the signature: a circle
// is refused when clearing the mark just as when setting it.
std::optional<Outcome> refuse_centerline_of_non_line(const sketch::SketchCurve& curve, const std::string& text, bool) {
  if (curve.kind == sketch::CurveKind::line) return std::nullopt;
  return Outcome::failure(centerline_needs_line, {{"id", text}, {"kind", sketch::curve_kind_name(curve.kind)}}, {text});
}

// Applies one value to every named line and lists in result those that really changed. The return
// value is the text for the history step, or nothing when no line changed.
std::optional<std::string> set_centerline_marks(sketch::Sketch& sketch, const std::vector<NamedCurve>& lines,
                                                bool centerline, json& result) {
  json changed = json::array();
  for (const NamedCurve& line : lines) {
    // A reference into the sketch, not a copy. The comparison must come before set_centerline, or
    // it would look at the flags already updated.
    const sketch::SketchCurve& before = *sketch.find_curve(line.number);
    // Setting the mark also makes a line construction, so either flag can count as a change. A
    // line with centerline already true but construction false is listed; with both true it is
    // not. Clearing looks at the centerline flag alone.
    if (before.centerline != centerline || (centerline && !before.construction)) changed.push_back(line.text);
    sketch.set_centerline(line.number, centerline);
  }
  // Taken before changed is moved into result. Afterwards its size could no longer be relied on,
  // and a real change might pass for none.
  const std::size_t count = changed.size();
  result["centerline"] = centerline;
  result["changed"] = std::move(changed);
  // result is already complete here, so a call that changes nothing still answers with the value
  // and an empty list.
  if (count == 0) return std::nullopt;
  return "Make " + counted_noun(count, "line") + (centerline ? " a centerline in " : " ordinary in ") + sketch.name;
}

}  // namespace sketch_centerline_detail

CommandDef sketch_centerline() {
  using namespace sketch_centerline_detail;
  // Static because the handler lambda below uses it without a capture, long after this function
  // has returned. The list editing itself is left to edit_curve_list, which is given the check and
  // apply steps from here.
  static const CurveListCommand command{
      .arguments =
          {"The lines to set, e.g. [\"cu:1.0\"]. Either every one is set or none is. Name each curve at most once.",
           "Sketch curve entity ID, e.g. \"cu:1.0\". Must name a line.", "centerline",
           "True to make these lines centerlines, false to make them ordinary construction lines. Clearing it leaves "
           "the construction flag alone."},
      .repeat_hint = {"sketch.curves_names_twice.hint_sketch_2",
                      "Name each curve at most once. Setting a curve's centerline flag twice in one call cannot mean "
                      "two different things."},
      .check = refuse_centerline_of_non_line,
      .apply = set_centerline_marks,
  };
  return {
      .name = "sketch.centerline",
      .summary = "Mark sketch lines as centerlines, or stop them being centerlines. A centerline is an axis: it is what "
                 "a revolve turns about, what a mirror reflects across, and what a diameter dimension is measured "
                 "from. Only a line can be one, and a centerline is always construction geometry — so making a line a "
                 "centerline also makes it construction. Sets an explicit value rather than toggling, and a call that "
                 "moves no flag records no history step and emits no event.",
      .schema = command.arguments.schema(),
      .handler = [](Context& context) { return edit_curve_list(context, command); },
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
