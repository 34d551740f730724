/*
 * Carries a list command from its arguments to a stored edit. `edit_curve_list` opens a working
 * copy, lets `resolve_named_curves` turn the client's texts into curve numbers, and hands the
 * accepted list to the command's own `apply`, whose answer decides whether the copy is stored.
 * Storing comes last, so a refusal part way down the list leaves the stored sketch as it was.
 * `CurveListArguments` declares the inputs, and its optional flag is honoured both in the schema
 * and when the arguments are read.
 */
#include "curve_list_edit.hpp"

#include <unordered_set>

#include "sketch_edit_support.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {
namespace curve_list_edit_detail {

constexpr MessageTemplate curve_named_twice{"sketch.curves_names_twice", "`curves` names {text} twice."};

}  // namespace curve_list_edit_detail

Outcome edit_curve_list(Context& context, const CurveListCommand& command) {
  using namespace curve_list_edit_detail;
  SketchEdit edit;
  if (std::optional<Outcome> refusal = begin_sketch_edit(context, edit)) return std::move(*refusal);
  sketch::Sketch& sketch = *edit.copy;
  // A command built without a flag gets false here, and `check` and `apply` are both given that
  // value.
  const bool flag = command.arguments.flag && command.arguments.flag->read(context.args);

  std::vector<NamedCurve> accepted;
  NamedCurveCheck check;
  // The wrapper is made only when the command has a check: `resolve_named_curves` tests `check`
  // for emptiness, and a lambda around an empty function would pass that test and throw when
  // called.
  if (command.check) {
    check = [&](const sketch::SketchCurve& curve, const std::string& text) { return command.check(curve, text, flag); };
  }
  if (std::optional<Outcome> refused =
          resolve_named_curves(sketch, command.arguments.curves.list(context.args), command.repeat_hint, check, accepted)) {
    return std::move(*refused);
  }
  json curve_ids = json::array();
  for (const NamedCurve& curve : accepted) curve_ids.push_back(curve.text);

  // Built before `apply` runs, because `apply` adds its own fields to this same object.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)}, {"curveIds", std::move(curve_ids)}};
  const std::optional<std::string> label = command.apply(sketch, accepted, flag, result);
  if (!label) {
    Outcome unchanged = Outcome::success(std::move(result));
    // Nothing moved, so nothing joins the timeline either: a no-op must not read as an edit.
    unchanged.unrecorded = true;
    return unchanged;
  }
  Event changed = sketch_changed_event(sketch);
  // The event made above goes out only if the store succeeds; otherwise the answer is what looking
  // the sketch up again gives.
  if (!store_sketch_edit(context, edit, *label)) return lookup_sketch(edit.sketch_id);
  return Outcome::success(std::move(result), {std::move(changed)});
}

CurveListArguments::CurveListArguments(std::string curves_description, std::string item_description,
                                       std::string flag_name, std::string flag_description)
    : sketch_id{"sketchId", "Sketch entity ID, e.g. \"sk:1\".", {.required = true}},
      curves{"curves", std::move(curves_description), std::move(item_description), {.required = true}},
      group{"group", group_schema()} {
  if (!flag_name.empty()) flag.emplace(std::move(flag_name), std::move(flag_description), std::nullopt, true);
}

json CurveListArguments::schema() const {
  if (flag) return object_schema({sketch_id, curves, *flag, group});
  return object_schema({sketch_id, curves, group});
}

std::optional<Outcome> resolve_named_curves(const sketch::Sketch& sketch, const json& names,
                                            const MessageTemplate& repeat_hint, const NamedCurveCheck& check,
                                            std::vector<NamedCurve>& curves) {
  using namespace curve_list_edit_detail;
  // Numbers named so far, so that a list of many curves is checked for repeats in one pass.
  std::unordered_set<std::uint64_t> named;
  // Curves already in the caller's list count as named: with curve 4 in `curves`, a name that
  // resolves to 4 is refused as a repeat.
  for (const NamedCurve& earlier : curves) named.insert(earlier.number);
  for (const json& name : names) {
    const std::string text = name.is_string() ? name.get<std::string>() : std::string();
    std::uint64_t number = 0;
    Outcome refusal;
    if (!read_curve_id(sketch, text, number, refusal)) return refusal;
    // Repeats are judged by the resolved number, not by the text.
    if (!named.insert(number).second) {
      return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, curve_named_twice, repeat_hint,
                                                       {{"text", text}}, {text}));
    }
    if (check) {
      if (std::optional<Outcome> refused = check(*sketch.find_curve(number), text)) return refused;
    }
    // Entries accepted before a refusal stay in `curves`, so a caller that gets one must not use
    // the list.
    curves.push_back({number, text});
  }
  return std::nullopt;
}

std::string counted_noun(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace kelvo::bus
