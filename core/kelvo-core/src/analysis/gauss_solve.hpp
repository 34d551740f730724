#pragma once
// Gaussian elimination with partial pivoting for the small normal equations of the fits: the row
// with the largest pivot magnitude is swapped up (the first such row on ties); a pivot below 1e-300
// means the system is singular.
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

namespace kelvo::analysis {

template <std::size_t N>
std::optional<std::array<double, N>> gauss_solve(std::array<double, N * N> m, std::array<double, N> rhs) {
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t pivot = i;
    for (std::size_t r = i + 1; r < N; ++r) {
      if (std::abs(m[r * N + i]) > std::abs(m[pivot * N + i])) pivot = r;
    }
    if (std::abs(m[pivot * N + i]) < 1e-300) return std::nullopt;
    if (pivot != i) {
      for (std::size_t c = 0; c < N; ++c) std::swap(m[i * N + c], m[pivot * N + c]);
      std::swap(rhs[i], rhs[pivot]);
    }
    for (std::size_t r = i + 1; r < N; ++r) {
      const double factor = m[r * N + i] / m[i * N + i];
      for (std::size_t c = i; c < N; ++c) m[r * N + c] -= factor * m[i * N + c];
      rhs[r] -= factor * rhs[i];
    }
  }
  std::array<double, N> x{};
  for (std::size_t i = N; i-- > 0;) {
    double sum = rhs[i];
    for (std::size_t c = i + 1; c < N; ++c) sum -= m[i * N + c] * x[c];
    x[i] = sum / m[i * N + i];
  }
  return x;
}

}  // namespace kelvo::analysis
