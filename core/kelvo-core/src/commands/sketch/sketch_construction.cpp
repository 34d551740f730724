// sketch.construction: curves made construction geometry or normal again. The value is set, not
// toggled, so a retry changes nothing and records nothing.
#include "bus/command/command_def.hpp"
#include "curve_list_edit.hpp"

namespace kelvo::bus {
namespace sketch_construction_detail {

constexpr Refusal centerline_stays_construction{
    ErrorCode::invalid_argument, "sketch.centerline_centerline_always_construction",
    "{text} is a centerline, and a centerline is always construction geometry.",
    "Call sketch.centerline with centerline:false on {text} first, which makes it an ordinary construction line, then "
    "make it normal with this command."};

// `flag` is the construction value being asked for. Only false on a centerline is refused; true
// passes, because it agrees with what a centerline already is. The curve's id is also given as the
// entity the refusal concerns.
std::optional<Outcome> refuse_normal_centerline(const sketch::SketchCurve& curve, const std::string& text, bool flag) {
  if (flag || !curve.centerline) return std::nullopt;
  return Outcome::failure(centerline_stays_construction, {{"text", text}}, {text});
}

// Returns the label of the history step, or nothing when no flag differed from the value asked
// for. The reply is filled in both cases, so a repeated call still answers with an empty
// `changed`.
std::optional<std::string> set_construction_flags(sketch::Sketch& sketch, const std::vector<NamedCurve>& curves,
                                                  bool construction, json& result) {
  json changed = json::array();
  for (const NamedCurve& curve : curves) {
    // The comparison has to come before the set, which would erase the difference. The result of
    // find_curve is used without a null test, so the numbers must already belong to curves of this
    // sketch.
    if (sketch.find_curve(curve.number)->construction != construction) changed.push_back(curve.text);
    sketch.set_construction(curve.number, construction);
  }
  // Counted before the array is moved into the reply, because `changed` cannot be relied on
  // afterwards. With two curves of which one already has the value, the count is 1 and the label
  // speaks of one curve.
  const std::size_t count = changed.size();
  result["construction"] = construction;
  result["changed"] = std::move(changed);
  if (count == 0) return std::nullopt;
  return "Make " + counted_noun(count, "curve") + (construction ? " construction in " : " normal in ") + sketch.name;
}

}  // namespace sketch_construction_detail

CommandDef sketch_construction() {
  using namespace sketch_construction_detail;
  // Static because the handler outlives this call: the lambda captures nothing and refers to the
  // object directly. The schema is built from the same arguments, so what is published and what is
  // read stay in step.
  static const CurveListCommand command{
      .arguments =
          {"The curves to set, e.g. [\"cu:1.0\"]. Either every one is set or none is. Name each curve at most once.",
           "Sketch curve entity ID, e.g. \"cu:1.0\".", "construction",
           "True to make these curves construction geometry, false to make them normal."},
      .repeat_hint = {"sketch.curves_names_twice.hint",
                      "Name each curve at most once. Setting a curve's construction flag twice in one call cannot mean "
                      "two different things."},
      .check = refuse_normal_centerline,
      .apply = set_construction_flags,
  };
  return {
      .name = "sketch.construction",
      .summary = "Make sketch curves construction geometry, or make them normal again. Construction curves are real to "
                 "the solver and to constraints, and invisible to query.profiles and to the model. Sets an explicit "
                 "value rather than toggling, so sending the same call twice leaves the sketch where the first one did "
                 "- and the second call records no history step and emits no event, so a retry costs nobody a Ctrl+Z "
                 "press. `changed` names the curves whose flag really moved, and the step's label counts those rather "
                 "than the request.",
      .schema = command.arguments.schema(),
      .handler = [](Context& context) { return edit_curve_list(context, command); },
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
