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

#include "bus/context.hpp"
#include "bus/outcome.hpp"
#include "kelvo/json.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

// A curve the list named, with its text exactly as the client wrote it.
struct NamedCurve {
  std::uint64_t number = 0;
  std::string text;
};

struct CurveListCommand {
  std::string_view flag;  // the boolean argument; empty when the command takes none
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

// {sketchId, curves, the flag when there is one, group}: all required but the group.
json curve_list_schema(std::string curves_description, std::string item_description, std::string_view flag,
                       std::string flag_description);

// "1 curve" or "2 curves": the count and the noun the labels need.
std::string counted_noun(std::size_t count, std::string_view noun);

}  // namespace kelvo::bus
