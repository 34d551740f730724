// sketch.delete: curves removed with every constraint that names them. Numbers are never reused,
// so what is left keeps its ids and undo brings back the very same ones.
#include "bus/command/command_def.hpp"
#include "constraint_forms.hpp"
#include "curve_list_edit.hpp"
#include "sketch_commands.hpp"

namespace kelvo::bus {
namespace sketch_delete_detail {

// The unnamed bool is the flag that sketch.construction uses; deletion has none. A label is
// returned on every path, so unlike set_construction_flags this function never reports that
// nothing changed.
std::optional<std::string> delete_named_curves(sketch::Sketch& sketch, const std::vector<NamedCurve>& curves, bool,
                                               json& result) {
  std::vector<std::uint64_t> numbers;
  numbers.reserve(curves.size());
  for (const NamedCurve& curve : curves) numbers.push_back(curve.number);
  std::vector<std::uint64_t> removed;
  // Curves go in one call, not one by one, so `removed` collects the constraints of the whole
  // request, including one that joins two of the deleted curves.
  const std::size_t count = sketch.delete_curves(numbers, removed);
  json constraint_ids = json::array();
  // The reply is written after the deletion, when only the numbers of the lost constraints are at
  // hand; their ids are formed from the sketch and those numbers.
  for (const std::uint64_t number : removed) constraint_ids.push_back(constraint_id_text(sketch, number));
  result["constraintIds"] = std::move(constraint_ids);
  result["curveCount"] = count;
  return "Delete " + counted_noun(count, "curve") + " from " + sketch.name;
}

}  // namespace sketch_delete_detail

CommandDef sketch_delete() {
  using namespace sketch_delete_detail;
  // No flag name and no check are set, since a curve needs no particular state to be deleted. The
  // object is static because the handler refers to it after this function has returned.
  static const CurveListCommand command{
      .arguments =
          {"The curves to delete, e.g. [\"cu:1.0\"]. Either every one goes or none does. Name each curve at most once.",
           "Sketch curve entity ID, e.g. \"cu:1.0\"."},
      .repeat_hint = curve_named_twice_hint,
      .apply = delete_named_curves,
  };
  return {
      .name = "sketch.delete",
      .summary = "Delete sketch curves. Every constraint that names a deleted curve goes with it and is listed in the "
                 "reply — a constraint whose operand has gone cannot be solved and cannot be repaired. Curve IDs are "
                 "minted and never reused, so the curves left behind keep the IDs they already had and a deleted "
                 "curve's ID resolves to nothing from here on. Undo restores the curves, the constraints and the "
                 "identical IDs.",
      .schema = command.arguments.schema(),
      .handler = [](Context& context) { return edit_curve_list(context, command); },
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
