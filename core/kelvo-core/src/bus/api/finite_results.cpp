/*
 * Looks through a command's outcome for a NaN or an infinity and builds the error that names its
 * place. A quick recursive scan runs first and records nothing; only when it finds something does
 * Finder walk the same value again to collect the path. The result is searched before the events,
 * so a bad number in the result is the one reported.
 */
#include "api/finite_results.hpp"

#include <cmath>
#include <vector>

namespace kelvo::bus {

namespace finite_results_detail {

constexpr MessageTemplate not_finite{"reply.result_not_finite",
                                     "{command} could not work out {place}: its arithmetic ran past the largest number "
                                     "there is, and an answer without that figure would not be one."};
constexpr MessageTemplate not_finite_hint{
    "reply.result_not_finite.hint",
    "Bring the numbers sent into a range the arithmetic can hold - sizes and counts like those of real parts - and "
    "try again."};

// The scan every answer gets, which keeps no place: nearly every answer passes.
bool holds_non_finite(const json& value) {
  switch (value.type()) {
    // Only floating-point values can fail; integers, texts, booleans and null pass through the
    // default case.
    case json::value_t::number_float: return !std::isfinite(value.get_ref<const json::number_float_t&>());
    case json::value_t::object:
      for (const auto& member : value.get_ref<const json::object_t&>()) {
        if (holds_non_finite(member.second)) return true;
      }
      return false;
    case json::value_t::array:
      for (const json& element : value.get_ref<const json::array_t&>()) {
        if (holds_non_finite(element)) return true;
      }
      return false;
    default: return false;
  }
}

// Depth first, members in their order, keeping the place: for the answer that is refused.
class Finder {
public:
  bool find(const json& value) {
    switch (value.type()) {
      case json::value_t::number_float: return !std::isfinite(value.get<double>());
      case json::value_t::object:
        for (const auto& [name, member] : value.items()) {
          // Keeps the address of the object's own key, not a copy, so the searched value must
          // still exist when place() is called.
          steps_.push_back({&name, 0});
          // Returns without popping, which leaves steps_ holding the path from the root to the
          // number; members that pass are popped again.
          if (find(member)) return true;
          steps_.pop_back();
        }
        return false;
      case json::value_t::array:
        for (std::size_t i = 0; i < value.size(); ++i) {
          steps_.push_back({nullptr, i});
          if (find(value[i])) return true;
          steps_.pop_back();
        }
        return false;
      default: return false;
    }
  }

  // The steps "parts", 2 and "volume" give "parts[2].volume". With the prefix "events[1].payload",
  // a step "mass" gives "events[1].payload.mass". With no steps and no prefix, the value itself is
  // at fault and the answer is "(root)".
  std::string place(std::string prefix) const {
    for (const Step& step : steps_) {
      if (step.member) {
        if (!prefix.empty()) prefix += '.';
        prefix += *step.member;
      } else {
        prefix += "[" + std::to_string(step.index) + "]";
      }
    }
    return prefix.empty() ? "(root)" : prefix;
  }

private:
  struct Step {
    const std::string* member;
    std::size_t index;
  };
  std::vector<Step> steps_;
};

}  // namespace finite_results_detail

std::optional<std::string> first_non_finite_place(const Outcome& outcome) {
  using namespace finite_results_detail;
  if (holds_non_finite(outcome.result)) {
    Finder finder;
    // The return value is not needed: both walks use the same test, so this one finds what the
    // scan has just found.
    finder.find(outcome.result);
    return finder.place("");
  }
  for (std::size_t i = 0; i < outcome.events.size(); ++i) {
    // Each event gets a new Finder, so its path starts empty, and the cheap scan still decides
    // whether the path is worked out.
    if (Finder finder; holds_non_finite(outcome.events[i].payload) && finder.find(outcome.events[i].payload)) {
      return finder.place("events[" + std::to_string(i) + "].payload");
    }
  }
  return std::nullopt;
}

Error non_finite_result_refusal(std::string_view command, const std::string& place) {
  using namespace finite_results_detail;
  return make_error(ErrorCode::result_invalid, not_finite, not_finite_hint,
                    {{"command", std::string(command)}, {"place", place}});
}

}  // namespace kelvo::bus
