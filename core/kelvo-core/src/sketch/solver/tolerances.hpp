#pragma once
// Every threshold of the solver in one place. Length rows are judged against s = max(1, largest
// magnitude among the system's numbers), so that a sketch near the largest allowed extent, where
// one unit in the last place is already about 1e-9, can still be judged solved; angle rows are
// judged absolutely.
namespace kelvo::sketch::gcs::tolerance {

// Every row within this (times s for lengths): solved.
inline constexpr double kSolved = 1e-10;
// Every row within this (times s for lengths), but not all within kSolved: converged.
inline constexpr double kConverged = 1e-7;

// Rank decisions are taken on rows scaled to unit gradient. A row whose remaining part, after
// taking out the span of the rows chosen before it, is below this adds nothing new.
inline constexpr double kRank = 1e-10;
// The same decision on the sparse path, which works with the rows' Gram matrix: a pivot there is
// a row's squared remaining length. Rounding in the Gram matrix is of the order of 1e-15, so this
// is the finest limit that stays clear of it; it corresponds to a remaining length of 1e-6.
inline constexpr double kGramPivot = 1e-12;
// A row takes part in a dependency when its coefficient in it exceeds this.
inline constexpr double kDependency = 1e-8;
// An unknown is free when its row of an orthonormal basis of the Jacobian's null space is longer
// than this.
inline constexpr double kFree = 1e-9;
// On the sparse path the row lengths are estimated from random probes; an estimate above this
// fraction of kFree counts as free (see the diagnosis for the odds).
inline constexpr double kFreeProbeMargin = 1e-2;

// Steps shorter than this, relative to the unknowns' size, end an iteration as stalled.
inline constexpr double kStep = 1e-15;
// |J^T r| below this times |r| marks a least-squares point that is not a solution: the residual
// lies across everything the unknowns can change, and no method of descent will leave it. A
// consistent sketch keeps the ratio near the smallest singular value of J, far above this.
inline constexpr double kStationary = 1e-10;

}  // namespace kelvo::sketch::gcs::tolerance
