#pragma once
// The road shared by the commands that act on a list of one sketch's curves (construction,
// centerline, delete): the list is read all or nothing, each curve at most once, the change is
// made to a copy, and the copy replaces the stored sketch as one undo step.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

// A curve the list named, with its text exactly as the client wrote it.
struct NamedCurve {
  std::uint64_t number = 0;
  std::string text;
};

// The arguments such a command takes, all required but the group: the sketch, the curves, and the
// command's flag when it has one.
struct CurveListArguments {
  // `flag_name` empty for a command that takes none.
  CurveListArguments(std::string curves_description, std::string item_description, std::string flag_name = {},
                     std::string flag_description = {});
  json schema() const;

  TextField sketch_id;
  IdListField curves;
  std::optional<BoolField> flag;
  SchemaField group;
};

struct CurveListCommand {
  CurveListArguments arguments;
  MessageTemplate repeat_hint;
  // A refusal for a curve the command does not take; none by default.
  std::function<std::optional<Outcome>(const sketch::SketchCurve& curve, const std::string& text, bool flag)> check;
  // Changes the copy and adds the command's own result fields. Answers the undo label, or nothing
  // when no flag moved, in which case nothing is stored or recorded.
  std::function<std::optional<std::string>(sketch::Sketch& sketch, const std::vector<NamedCurve>& curves, bool flag,
                                           json& result)>
      apply;
};

Outcome edit_curve_list(Context& context, const CurveListCommand& command);

// Per curve a list names: a refusal for a kind or a state the command does not take, or nothing.
using NamedCurveCheck = std::function<std::optional<Outcome>(const sketch::SketchCurve& curve, const std::string& text)>;
// Each entry resolved in order (an entry that is no text reads as ""), a curve named a second time
// refused with "sketch.curves_names_twice" and the command's hint, then `check`; the first entry
// that fails decides.
std::optional<Outcome> resolve_named_curves(const sketch::Sketch& sketch, const json& names,
                                            const MessageTemplate& repeat_hint, const NamedCurveCheck& check,
                                            std::vector<NamedCurve>& curves);

// "1 curve" or "2 curves": the count and the noun the labels need.
std::string counted_noun(std::size_t count, std::string_view noun);

}  // namespace kelvo::bus
