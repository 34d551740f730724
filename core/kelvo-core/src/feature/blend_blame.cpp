/*
 * Names the edges to blame for a failed blend: an edge the kernel reported is used directly,
 * otherwise the attempt is repeated on subsets of the names and select_ids turns the shrunken
 * outcome into ids.
 */
#include "feature/blend_blame.hpp"

#include <optional>

#include "document/body.hpp"
#include "feature/failing_subset.hpp"

namespace kelvo::feature {

BlendBlame blame_blend_failure(const kernel::KernelError& failure, const doc::Body& body,
                               const std::vector<std::string>& names, const BlendAttempt& attempt) {
  using Kind = kernel::KernelError::Kind;
  // A result_invalid failure is searched even when it carries an edge, and that edge is ignored
  // below. For kinds that are not searched, select_ids works from a default outcome.
  const bool search = failure.kind == Kind::result_invalid || (failure.kind == Kind::invalid_argument && !failure.edge);
  ShrinkOutcome outcome;
  if (search) {
    outcome = shrink_failing_subset(
        names.size(), static_cast<std::uint8_t>(failure.kind),
        [&](const std::vector<std::uint64_t>& positions) -> std::optional<std::uint8_t> {
          kernel::KernelError probe;
          attempt(positions, probe);
          if (!probe.reports_failure()) return std::nullopt;
          return static_cast<std::uint8_t>(probe.kind);
        },
        kBlendProbeBudget);
  }
  const IdSelection selection = select_ids(names, outcome);
  if (failure.edge && failure.kind != Kind::result_invalid) {
    const std::string blamed = body.edge_id(*failure.edge);
    return {blamed, {blamed}};
  }
  if (failure.kind == Kind::edge_not_between_faces) return {selection.primary, {}};
  return {selection.primary, selection.ids};
}

}  // namespace kelvo::feature
