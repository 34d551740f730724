/*
 * Narrows a failing set of items to one index that still fails in the same way, by halving the set
 * within a budget of trials, and picks the ids to report from the outcome.
 */
#include "feature/failing_subset.hpp"

#include <numeric>

namespace kelvo::feature {

// With 8 items and index 5 at fault, 0-3 pass, 4-7 fail, 4-5 fail, 4 passes and 5 fails: narrowed
// to 5 after five trials. A count of 0 or 1 runs no trial.
ShrinkOutcome shrink_failing_subset(std::uint64_t count, std::uint8_t kind, const SubsetTrial& trial,
                                    std::uint64_t budget) {
  ShrinkOutcome outcome;
  if (count <= 1) return outcome;
  std::vector<std::uint64_t> set(count);
  std::iota(set.begin(), set.end(), std::uint64_t{0});
  const auto fails = [&](const std::vector<std::uint64_t>& part) {
    ++outcome.trials;
    const std::optional<std::uint8_t> failure = trial(part);
    // A failure of another kind counts as a pass, so the search cannot drift to a different
    // problem.
    return failure && *failure == kind;
  };
  while (set.size() > 1) {
    // A round can cost two trials, so room for both is required before it starts.
    if (outcome.trials + 2 > budget) return outcome;
    const auto middle = set.begin() + static_cast<std::ptrdiff_t>(set.size() / 2);
    std::vector<std::uint64_t> left(set.begin(), middle);
    std::vector<std::uint64_t> right(middle, set.end());
    if (fails(left)) {
      set = std::move(left);
    } else if (fails(right)) {
      set = std::move(right);
    } else {
      // The failure needs items from both halves, so halving cannot go further.
      outcome.status = ShrinkStatus::both_halves;
      return outcome;
    }
  }
  outcome.status = ShrinkStatus::narrowed;
  outcome.index = set.front();
  return outcome;
}

// A lone id is named without a search. If nothing was narrowed, the name is empty and the whole
// list is returned.
IdSelection select_ids(const std::vector<std::string>& ids, const ShrinkOutcome& outcome) {
  if (ids.size() == 1) return {ids.front(), ids};
  if (outcome.status == ShrinkStatus::narrowed && outcome.index < ids.size()) {
    return {ids[outcome.index], {ids[outcome.index]}};
  }
  return {{}, ids};
}

}  // namespace kelvo::feature
