/*
 * Runs a command over a list of named curves and builds the schema for its arguments.
 * begin_sketch_edit supplies the working copy, every name is read and checked before command.apply
 * touches that copy, and store_sketch_edit runs only when apply gives a label. A refusal at any
 * name therefore leaves the stored sketch as it was.
 */
#include "commands/sketch/curve_list_edit.hpp"

#include "commands/sketch/sketch_edit_support.hpp"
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
  // An empty flag name skips the lookup, and a flag missing from the arguments reads as false.
  const bool flag = !command.flag.empty() && context.args.value(command.flag, false);

  std::vector<NamedCurve> accepted;
  json curve_ids = json::array();
  static const json no_names = json::array();
  const auto given = context.args.find("curves");
  // A missing or non-array `curves` reads as an empty list, so apply can be called with no curves
  // at all.
  const json& names = given != context.args.end() && given->is_array() ? *given : no_names;
  for (const json& name : names) {
    const std::string text = name.is_string() ? name.get<std::string>() : std::string();
    std::uint64_t number = 0;
    Outcome refusal;
    if (!read_curve_id(sketch, text, number, refusal)) return refusal;
    // Compares numbers rather than texts, so two spellings of one curve count as a repeat. The
    // schema's limit of 1000 entries keeps this at 499,500 comparisons at most.
    for (const NamedCurve& earlier : accepted) {
      if (earlier.number == number) {
        return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, curve_named_twice,
                                                         command.repeat_hint, {{"text", text}}, {text}));
      }
    }
    // The result of find_curve is dereferenced unchecked, which relies on read_curve_id having
    // accepted the number just above.
    if (command.check) {
      if (std::optional<Outcome> refused = command.check(*sketch.find_curve(number), text, flag)) return *refused;
    }
    accepted.push_back({number, text});
    curve_ids.push_back(text);
  }

  json result = {{"sketchId", sketch::sketch_id_text(sketch)}, {"curveIds", std::move(curve_ids)}};
  const std::optional<std::string> label = command.apply(sketch, accepted, flag, result);
  if (!label) {
    Outcome unchanged = Outcome::success(std::move(result));
    // Nothing moved, so nothing joins the timeline either: a no-op must not read as an edit.
    unchanged.unrecorded = true;
    return unchanged;
  }
  // Built before the store, because `sketch` refers to the copy held by `edit`, which is handed
  // over on the next line.
  Event changed = sketch_changed_event(sketch);
  if (!store_sketch_edit(context, edit, *label)) return lookup_sketch(edit.sketch_id);
  return Outcome::success(std::move(result), {std::move(changed)});
}

json curve_list_schema(std::string curves_description, std::string item_description, std::string_view flag,
                       std::string flag_description) {
  json properties = {{"sketchId", {{"type", "string"}, {"description", "Sketch entity ID, e.g. \"sk:1\"."}}},
                     {"curves",
                      {{"type", "array"},
                       {"minItems", 1},
                       {"maxItems", 1000},
                       {"items", {{"type", "string"}, {"description", std::move(item_description)}}},
                       {"description", std::move(curves_description)}}},
                     {"group", group_schema()}};
  json required = {"sketchId", "curves"};
  // A command with a flag makes it required here, although edit_curve_list would read a missing
  // one as false.
  if (!flag.empty()) {
    properties[std::string(flag)] = {{"type", "boolean"}, {"description", std::move(flag_description)}};
    required.push_back(flag);
  }
  return {{"type", "object"},
          {"properties", std::move(properties)},
          {"required", std::move(required)},
          {"additionalProperties", false}};
}

// Only adds an "s", so the noun must form its plural that way: 0 gives "0 curves", 1 gives "1
// curve".
std::string counted_noun(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace kelvo::bus
