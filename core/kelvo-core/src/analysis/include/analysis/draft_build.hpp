#pragma once
// A draft of named faces of one body, built with its history; when the kernel refuses it without
// saying which face is at fault, the one face that fails alone is looked for by building halves of
// the request again.
#include <cstdint>
#include <optional>
#include <vector>

#include "feature/failing_subset.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/draft.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {

// Rebuilds a failed draft may spend on the search; a single face and a failure the kernel already
// pinned on a face spend none.
inline constexpr std::uint64_t kDraftTrialBudget = 16;

struct DraftBuild {
  kernel::Solid result;  // empty when the build failed
  kernel::DraftHistory history;
  kernel::KernelError error;  // of the build of every face together
  // Of the search among the request's positions; not narrowed, no trials, when none ran.
  feature::ShrinkOutcome search;

  bool built() const { return !error.reports_failure(); }
};

// The failure kind of a draft of the faces at `positions` of `faces` (in that order) alone, built
// afresh on the unchanged body without history; none when it builds. A position past the list
// throws std::out_of_range.
std::optional<std::uint8_t> draft_subset_trial(const kernel::Solid& body, const std::vector<kernel::DraftFace>& faces,
                                               const PlaneFrame& neutral_plane,
                                               const std::vector<std::uint64_t>& positions);

// Every face tapered about the plane through the frame's origin, the frame's normal being the pull.
// A build that fails as too large for the geometry, or refuses a face without naming one, is
// searched within kDraftTrialBudget rebuilds.
DraftBuild build_draft(const kernel::Solid& body, const std::vector<kernel::DraftFace>& faces,
                       const PlaneFrame& neutral_plane);

}  // namespace kelvo::analysis
