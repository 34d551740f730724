/*
 * Takes a shape apart into its solids in a settled order, and judges from shapes and history what
 * a cut or a fuse did. Both separating entry points run through one guarded routine that measures,
 * filters, sorts and wraps the solids; they differ only in whether it also traces each lump's
 * faces, edges and vertices back to the source. The tests for cuts and fuses stand apart from that
 * path and compare solid counts, face origins or volumes.
 */
#include "kernel/separation.hpp"

#include <TopExp_Explorer.hxx>

#include <algorithm>

#include "naming/lineage_capture.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// A cut that leaves less volume than this share of the body's, and this much besides, took none.
constexpr double kCutVolumeShare = 1e-9;
constexpr double kCutVolumeSlack = 1e-9;

constexpr MessageTemplate kNotTakenApart{
    "kernel.not_take_shape_apart", "The geometry kernel could not take that shape apart{because}"};

// Entry i is the place in the source of the lump's i-th sub-shape, so the result keeps the lump's
// own order.
std::vector<std::uint64_t> lump_positions(SubShapeList lump, const ShapePositionIndex& index) {
  std::vector<std::uint64_t> positions;
  positions.reserve(lump.size());
  for (std::size_t i = 0; i < lump.size(); ++i) positions.push_back(index.position_of(lump[i]));
  return positions;
}

// A null `origins` skips the tracing. Otherwise the list is emptied first, so a null source leaves
// no entries from an earlier call.
std::vector<Solid> separate(const Shape& source, KernelError& error,
                            std::vector<LumpOrigins>* origins) {
  if (origins != nullptr) origins->clear();
  if (!source) return {};
  return run_guarded(
      [&] {
        std::vector<LumpCandidate> candidates;
        for (TopExp_Explorer explorer(occt_shape(source), TopAbs_SOLID); explorer.More();
             explorer.Next()) {
          const double volume = volume_of(explorer.Current());
          // A solid exactly at the limit is dropped too. If none passes, the result is empty with
          // no error set.
          if (volume > kSmallestSolidVolume) {
            candidates.push_back({explorer.Current(), volume, bounding_box(explorer.Current())});
          }
        }
        // Stable, so that lumps the order cannot tell apart keep the explorer's order.
        std::stable_sort(candidates.begin(), candidates.end(), &lump_before);
        std::vector<Solid> lumps;
        lumps.reserve(candidates.size());
        for (const LumpCandidate& candidate : candidates)
          lumps.push_back(wrap_shape(candidate.solid));
        // Traced only after the sort, so that origins[i] describes lumps[i].
        if (origins != nullptr) *origins = lump_origins(source, lumps);
        return lumps;
      },
      [&](const Standard_Failure& failure) {
        if (origins != nullptr) origins->clear();
        error.set(kNotTakenApart, {{"because", failure_reason(failure)}});
        return std::vector<Solid>{};
      });
}

}  // namespace

std::vector<LumpOrigins> lump_origins(const Shape& source, const std::vector<Solid>& lumps) {
  std::vector<LumpOrigins> origins;
  if (lumps.empty()) return origins;
  origins.reserve(lumps.size());
  // The source is indexed once and the indexes serve every lump.
  const ShapePositionIndex source_faces(faces_of(source));
  const ShapePositionIndex source_edges(edges_of(source));
  const ShapePositionIndex source_vertices(vertices_of(source));
  for (const Solid& lump : lumps) {
    origins.push_back({lump_positions(faces_of(lump.shape), source_faces),
                       lump_positions(edges_of(lump.shape), source_edges),
                       lump_positions(vertices_of(lump.shape), source_vertices)});
  }
  return origins;
}

std::vector<Solid> separate_solids(const Shape& source, KernelError& error,
                                   std::vector<LumpOrigins>& origins) {
  return separate(source, error, &origins);
}

std::vector<Solid> separate_solids_without_origins(const Shape& source, KernelError& error) {
  return separate(source, error, nullptr);
}

bool holds_several_solids(const Shape& shape) { return shape && count_solids(occt_shape(shape)) >= 2; }

// A null result counts as a cut that took everything. Next, a face that comes from the tool and
// not from the body settles it without measuring; a failure while measuring answers false.
bool cut_took_material(const Shape& body, const Shape& result, const CombineHistory& history) {
  if (!result) return true;
  const bool tool_alone = std::any_of(history.faces.begin(), history.faces.end(), [](const CombineOrigins& origins) {
    return origins.first.empty() && !origins.second.empty();
  });
  if (tool_alone || !body) return tool_alone;
  // The face a cut leaves is merged into a face of the body that runs on in its plane, and then no
  // face shows the tool alone: only the volumes tell that case from a tool that only touched.
  return run_guarded(
      [&] {
        const double before = volume_of(occt_shape(body));
        // For a volume of 1000 the loss must exceed 1e-6 + 1e-9, so losing 1e-5 counts and losing
        // 1e-7 does not. The fixed part keeps the threshold above zero for very small bodies.
        return before - volume_of(occt_shape(result)) > kCutVolumeShare * before + kCutVolumeSlack;
      },
      [](const Standard_Failure&) { return false; });
}

bool fuse_joined(const Shape& first, const Shape& second, const Shape& fused) {
  if (!first || !second || !fused) return false;
  // Two single solids that become one give 1 < 2, true; left apart they give 2 < 2, false.
  return count_solids(occt_shape(fused)) <
         count_solids(occt_shape(first)) + count_solids(occt_shape(second));
}

}  // namespace kelvo::kernel
