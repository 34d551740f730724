#pragma once
// Pinning a failure of an operation on many named items (edges, faces, tools) on the one item that
// causes it, by trying halves of the set again, within a budget of trials; and what the refusal
// then names.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::feature {

enum class ShrinkStatus : std::uint8_t {
  narrowed = 0,     // `index` is the one item that fails alone
  both_halves = 1,  // neither half fails the same way: the failure needs items from both
  not_narrowed = 2, // fewer than two items, or the budget would have been exceeded
};

struct ShrinkOutcome {
  ShrinkStatus status = ShrinkStatus::not_narrowed;
  std::uint64_t index = 0;  // meaningful when narrowed
  std::uint64_t trials = 0;

  bool operator==(const ShrinkOutcome&) const = default;
};

// Runs the operation on the items at the given positions alone; the failure kind when it failed,
// nothing when it succeeded.
using SubsetTrial = std::function<std::optional<std::uint8_t>(const std::vector<std::uint64_t>&)>;

// Halves the positions 0..count-1 while one half still fails with `kind`: the first floor(m/2)
// positions are tried first, the rest only when those succeed (or fail otherwise). A halving costs
// at most two trials, and none starts that could take the trials past `budget`.
ShrinkOutcome shrink_failing_subset(std::uint64_t count, std::uint8_t kind, const SubsetTrial& trial,
                                    std::uint64_t budget);

struct IdSelection {
  std::string primary;  // the one id the failure is pinned on; empty when none
  std::vector<std::string> ids;

  bool operator==(const IdSelection&) const = default;
};

// A single id, or the one the search narrowed to, is the primary and the only entry; otherwise no
// primary and every id in order.
IdSelection select_ids(const std::vector<std::string>& ids, const ShrinkOutcome& outcome);

}  // namespace kelvo::feature
