/*
 * Drafts a set of faces on a solid and, when that fails without saying which face is to blame,
 * searches for a smaller group that still fails. The full build runs once with history; the search
 * repeats it on subsets without history, within a trial budget.
 */
#include "analysis/draft_build.hpp"

namespace kelvo::analysis {

using Kind = kernel::KernelError::Kind;

// The answer is the error kind, or nothing if the subset drafts. The solid it builds is discarded.
std::optional<std::uint8_t> draft_subset_trial(const kernel::Solid& body, const std::vector<kernel::DraftFace>& faces,
                                               const PlaneFrame& neutral_plane,
                                               const std::vector<std::uint64_t>& positions) {
  std::vector<kernel::DraftFace> chosen;
  chosen.reserve(positions.size());
  // Positions index the full face list, and at() throws on one that is out of range.
  for (std::uint64_t position : positions) chosen.push_back(faces.at(position));
  kernel::KernelError error;
  kernel::draft_without_history(body, chosen, neutral_plane, error);
  if (!error.reports_failure()) return std::nullopt;
  return static_cast<std::uint8_t>(error.kind);
}

DraftBuild build_draft(const kernel::Solid& body, const std::vector<kernel::DraftFace>& faces,
                       const PlaneFrame& neutral_plane) {
  DraftBuild build;
  build.result = kernel::draft_with_history(body, faces, neutral_plane, build.error, build.history);
  if (build.built()) return build;
  // A face that cannot be tapered needs a search only when the error does not name it.
  const bool unpinned = build.error.kind == Kind::face_not_tapered && !build.error.face;
  if (build.error.kind == Kind::result_invalid || unpinned) {
    // The original error kind goes along as the starting failure, in the same number form that the
    // trials return.
    build.search = feature::shrink_failing_subset(
        faces.size(), static_cast<std::uint8_t>(build.error.kind),
        [&](const std::vector<std::uint64_t>& positions) {
          return draft_subset_trial(body, faces, neutral_plane, positions);
        },
        kDraftTrialBudget);
  }
  return build;
}

}  // namespace kelvo::analysis
