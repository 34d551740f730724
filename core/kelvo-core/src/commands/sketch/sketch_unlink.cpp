// sketch.unlink: projected curves cut loose from the model geometry they were copied from. They
// stay where they are with their ids, flags and constraints, and become ordinary curves that the
// edits accept and the solver may move. Only a new projection links a curve again.
#include "bus/command/command_def.hpp"
#include "curve_list_edit.hpp"
#include "sketch_commands.hpp"

namespace kelvo::bus {
namespace sketch_unlink_detail {

std::optional<std::string> clear_links(sketch::Sketch& sketch, const std::vector<NamedCurve>& curves, bool,
                                       json& result) {
  json changed = json::array();
  for (const NamedCurve& curve : curves) {
    const sketch::SketchCurve* found = sketch.find_curve(curve.number);
    if (!found || found->projected_from.empty()) continue;
    sketch.set_projected_from(curve.number, {});
    changed.push_back(curve.text);
  }
  const std::size_t count = changed.size();
  result["changed"] = std::move(changed);
  if (count == 0) return std::nullopt;
  return "Unlink " + counted_noun(count, "curve") + " in " + sketch.name;
}

}  // namespace sketch_unlink_detail

CommandDef sketch_unlink() {
  using namespace sketch_unlink_detail;
  static const CurveListCommand command{
      .arguments = {"The curves to unlink, e.g. [\"cu:1.0\"]. Either every one is unlinked or none is. Name each "
                    "curve at most once. query.sketch reports each curve's projectedFrom, which a linked curve has "
                    "and a drawn one does not.",
                    "Sketch curve entity ID, e.g. \"cu:1.0\"."},
      .repeat_hint = curve_named_twice_hint,
      .apply = clear_links,
  };
  return {
      .name = "sketch.unlink",
      .summary = "Break the link between projected sketch curves and the model geometry they came from. The curves "
                 "stay exactly where they are and keep their IDs, their constraints and their flags; they lose only "
                 "the reference, after which they can be moved, trimmed, extended, filleted and chamfered and the "
                 "solver may move them. Running the command again does not undo it: relinking means projecting again "
                 "with sketch.project. Naming a curve that was never projected is not an error (it is already "
                 "unlinked), and `changed` lists only the curves whose link was really cleared. A call that unlinks "
                 "nothing records no history step and emits no event.",
      .schema = command.arguments.schema(),
      .handler = [](Context& context) { return edit_curve_list(context, command); },
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
