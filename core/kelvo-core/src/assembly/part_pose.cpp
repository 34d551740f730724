/*
 * Finds the rigid motion that best carries one list of points onto another, moves solids between
 * frames, and looks up matching joint faces on the moved solids. fit_rigid_motion yields a
 * rotation and translation, which pose_frame restates as a frame of the kind place_part takes.
 * place_part can also index the flat and round faces of each moved solid, and find_carry_face and
 * nearest_same_kind_face search such an index. Solids, histories and face lists share one order,
 * so a body position found in the index also selects the solid.
 */
#include "assembly/part_pose.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvo::assembly {
namespace part_pose_detail {

// Eigenvalues of a symmetric matrix by cyclic Jacobi rotations; `vectors` holds the eigenvectors as
// columns. Stops when the off-diagonal part is exactly zero or after 64 sweeps.
template <std::size_t N>
void jacobi(std::array<std::array<double, N>, N>& a, std::array<std::array<double, N>, N>& vectors) {
  // The rotations accumulate from the identity. On return the eigenvalues stand unsorted on the
  // diagonal of a, which is overwritten, and column k of vectors belongs to a[k][k].
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = 0; j < N; ++j) vectors[i][j] = i == j ? 1.0 : 0.0;
  }
  for (int sweep = 0; sweep < 64; ++sweep) {
    double off = 0.0;
    for (std::size_t p = 0; p < N; ++p) {
      for (std::size_t q = p + 1; q < N; ++q) off += a[p][q] * a[p][q];
    }
    if (off == 0.0) return;
    for (std::size_t p = 0; p < N; ++p) {
      for (std::size_t q = p + 1; q < N; ++q) {
        // Theta divides by this entry, so a zero has to be skipped.
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        // This is the smaller root of t*t + 2*theta*t - 1 = 0, which keeps the turn within 45
        // degrees. For diagonal entries 2, 2 and off-diagonal 1, theta is 0 and t is 1, and the
        // diagonal becomes 1 and 3.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        for (std::size_t k = 0; k < N; ++k) {
          const double kp = a[k][p];
          const double kq = a[k][q];
          a[k][p] = c * kp - s * kq;
          a[k][q] = s * kp + c * kq;
        }
        // The row pass works on the columns just changed; both passes together keep the matrix
        // symmetric and cancel a[p][q].
        for (std::size_t k = 0; k < N; ++k) {
          const double pk = a[p][k];
          const double qk = a[q][k];
          a[p][k] = c * pk - s * qk;
          a[q][k] = s * pk + c * qk;
        }
        for (std::size_t k = 0; k < N; ++k) {
          const double kp = vectors[k][p];
          const double kq = vectors[k][q];
          vectors[k][p] = c * kp - s * kq;
          vectors[k][q] = s * kp + c * kq;
        }
      }
    }
  }
}

Vec3 centroid(const std::vector<Vec3>& points, std::size_t n) {
  Vec3 sum;
  for (std::size_t i = 0; i < n; ++i) sum = add3(sum, points[i]);
  return n == 0 ? Vec3{} : scale3(sum, 1.0 / double(n));
}

// True when the points coincide or lie on one line. Points in a common plane pass, since the
// smallest eigenvalue is not tested.
bool spans_no_plane(const std::vector<Vec3>& points, std::size_t n, const Vec3& centre) {
  if (n < 2) return true;
  std::array<std::array<double, 3>, 3> covariance{};
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 d = sub3(points[i], centre);
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) covariance[r][c] += d[r] * d[c];
    }
  }
  std::array<std::array<double, 3>, 3> vectors{};
  jacobi<3>(covariance, vectors);
  // Rounding can push an eigenvalue that should be zero slightly below it.
  std::array<double, 3> values{std::max(0.0, covariance[0][0]), std::max(0.0, covariance[1][1]),
                               std::max(0.0, covariance[2][2])};
  std::sort(values.begin(), values.end(), std::greater<>());
  // Eigenvalues are sums of squared distances, so 1e-18 here is a ratio of 1e-9 in length. With a
  // largest value of 10000, the second must exceed 1e-14.
  return !(values[0] > 0.0) || !(values[1] > values[0] * 1e-18);
}

}  // namespace part_pose_detail

using namespace part_pose_detail;

Vec3 apply_fit(const RigidFit& fit, const Vec3& p) {
  const std::array<double, 9>& r = fit.rotation;
  return {r[0] * p.x + r[1] * p.y + r[2] * p.z + fit.translation.x,
          r[3] * p.x + r[4] * p.y + r[5] * p.z + fit.translation.y,
          r[6] * p.x + r[7] * p.y + r[8] * p.z + fit.translation.z};
}

// Points pair up by index, and extras in the longer list are ignored. A collinear input still
// gives a fit, but the turn about its line is then arbitrary, so the flag matters to callers.
RigidFit fit_rigid_motion(const std::vector<Vec3>& from, const std::vector<Vec3>& to) {
  const std::size_t n = std::min(from.size(), to.size());
  RigidFit fit;
  const Vec3 ca = centroid(from, n);
  const Vec3 cb = centroid(to, n);
  fit.collinear = spans_no_plane(from, n, ca);

  std::array<std::array<double, 3>, 3> s{};
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 a = sub3(from[i], ca);
    const Vec3 b = sub3(to[i], cb);
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) s[r][c] += a[r] * b[c];
    }
  }
  const double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2];
  const double syx = s[1][0], syy = s[1][1], syz = s[1][2];
  const double szx = s[2][0], szy = s[2][1], szz = s[2][2];
  // Horn's quaternion method: the eigenvector with the largest eigenvalue is the quaternion w, x,
  // y, z of the least-squares rotation. A quaternion cannot express a mirror image.
  std::array<std::array<double, 4>, 4> m{{{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
                                          {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
                                          {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
                                          {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz}}};
  std::array<std::array<double, 4>, 4> vectors{};
  jacobi<4>(m, vectors);
  // If m is all zero, as with no points, jacobi returns at once with identity vectors, best stays
  // 0 and the rotation is the identity.
  std::size_t best = 0;
  for (std::size_t k = 1; k < 4; ++k) {
    if (m[k][k] > m[best][best]) best = k;
  }
  double w = vectors[0][best], x = vectors[1][best], y = vectors[2][best], z = vectors[3][best];
  const double norm = std::sqrt(w * w + x * x + y * y + z * z);
  if (norm > 0.0) {
    w /= norm, x /= norm, y /= norm, z /= norm;
  } else {
    w = 1.0, x = y = z = 0.0;
  }
  fit.rotation = {w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y),
                  2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
                  2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z};
  // The translation must be zero here so that apply_fit in the next step returns just the rotated
  // centre.
  fit.translation = {};
  fit.translation = sub3(cb, apply_fit(fit, ca));
  // The deviation is the worst single point, not an average.
  for (std::size_t i = 0; i < n; ++i) fit.deviation = std::max(fit.deviation, length3(sub3(apply_fit(fit, from[i]), to[i])));
  return fit;
}

// One millionth of the longest bounding box side, but at least 1e-6: a side of 250 gives 2.5e-4, a
// side of 0.2 gives 1e-6.
double fit_tolerance(const std::vector<Vec3>& positions) {
  if (positions.empty()) return 1e-6;
  Vec3 low = positions.front();
  Vec3 high = low;
  for (const Vec3& p : positions) {
    for (std::size_t k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
  }
  const double side = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
  return 1e-6 * std::max(1.0, side);
}

// Starts from the point farthest from the centroid, then repeatedly takes the point whose closest
// pick is farthest away. For x values 0, 1, 10 the indices come out as 2, 0, 1.
std::vector<std::size_t> pick_spread_corners(const std::vector<Vec3>& positions, std::size_t limit) {
  std::vector<std::size_t> picks;
  if (positions.empty() || limit == 0) return picks;
  const Vec3 centre = centroid(positions, positions.size());
  std::size_t first = 0;
  double farthest = -1.0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const Vec3 d = sub3(positions[i], centre);
    if (const double distance = dot3(d, d); distance > farthest) farthest = distance, first = i;
  }
  picks.push_back(first);
  std::vector<double> nearest(positions.size());
  // Call this after the push: a size of 1 marks the first pick, which overwrites the initial
  // zeros. Taking the minimum with those zeros would end the picking early.
  const auto lower = [&](std::size_t pick) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const Vec3 d = sub3(positions[i], positions[pick]);
      nearest[i] = picks.size() == 1 ? dot3(d, d) : std::min(nearest[i], dot3(d, d));
    }
  };
  lower(first);
  while (picks.size() < limit && picks.size() < positions.size()) {
    std::size_t next = 0;
    double best = 0.0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      if (nearest[i] > best) best = nearest[i], next = i;
    }
    // Every remaining point coincides with a pick, so duplicates can leave fewer than limit
    // indices.
    if (!(best > 0.0)) break;
    picks.push_back(next);
    lower(next);
  }
  return picks;
}

std::string format_mm(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", std::round(value * 1000.0) / 1000.0);
  std::string out = text;
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  // A value such as -0.0001 rounds to negative zero and is stripped to "-0".
  return out == "-0" ? "0" : out;
}

PlaneFrame identity_frame() { return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// The axes are the columns of the row-major rotation, that is, where the fit turns x, y and z.
PlaneFrame pose_frame(const RigidFit& fit) {
  const std::array<double, 9>& r = fit.rotation;
  return {fit.translation, {r[0], r[3], r[6]}, {r[1], r[4], r[7]}, {r[2], r[5], r[8]}};
}

std::optional<JointFace> joint_face_from(const kernel::Face& face) {
  if (face.surface == "cylinder" && face.has_axis) {
    return JointFace{JointFace::round, face.axis_point, unit_vector_or_zero(face.axis), face.radius};
  }
  if (face.surface == "plane" && face.has_normal) {
    return JointFace{JointFace::flat, face.centroid, unit_vector_or_zero(face.normal), 0.0};
  }
  return std::nullopt;
}

// For unit vectors the cross product's length is the sine of the angle between them. Opposite
// directions fail the dot test, and so does the zero vector that joint_face_from may store.
bool same_direction(const Vec3& a, const Vec3& b) { return dot3(a, b) > 0.0 && length3(cross3(a, b)) <= 1e-9; }

std::optional<FaceSpot> find_carry_face(const JointFace& joint_face, const FaceIndex& index, double tolerance) {
  std::optional<FaceSpot> chosen;
  double chosen_difference = 0.0;
  for (std::size_t b = 0; b < index.size(); ++b) {
    for (const IndexedFace& entry : index[b]) {
      const JointFace& face = entry.face;
      if (face.kind != joint_face.kind || !same_direction(face.direction, joint_face.direction)) continue;
      if (length3(sub3(face.point, joint_face.point)) > tolerance) continue;
      const double difference = std::fabs(face.radius - joint_face.radius);
      // Radius only ranks the candidates and never rejects one. For a joint radius of 5, a face of
      // 5.2 beats one of 6.
      if (!chosen || difference < chosen_difference) chosen = FaceSpot{b, entry.face_index}, chosen_difference = difference;
    }
  }
  return chosen;
}

std::optional<Vec3> nearest_same_kind_face(const JointFace& joint_face, const FaceIndex& index, double tolerance) {
  std::optional<Vec3> chosen;
  double chosen_difference = 0.0;
  double chosen_distance = 0.0;
  for (const std::vector<IndexedFace>& body : index) {
    for (const IndexedFace& entry : body) {
      const JointFace& face = entry.face;
      if (face.kind != joint_face.kind || !same_direction(face.direction, joint_face.direction)) continue;
      double difference = std::fabs(face.radius - joint_face.radius);
      // Differences within tolerance count as equal, which lets distance decide. With tolerance
      // 0.001, a face off by 0.0009 at distance 3 beats one off by 0.0004 at distance 8.
      if (difference <= tolerance) difference = 0.0;
      const double distance = length3(sub3(face.point, joint_face.point));
      if (!chosen || difference < chosen_difference ||
          (difference == chosen_difference && distance < chosen_distance)) {
        chosen = face.point, chosen_difference = difference, chosen_distance = distance;
      }
    }
  }
  return chosen;
}

PlacedPart place_part(const std::vector<const kernel::Solid*>& solids, const PlaneFrame& from, const PlaneFrame& to,
                      kernel::KernelError& error, bool index_faces) {
  PlacedPart placed;
  placed.solids.reserve(solids.size());
  placed.histories.reserve(solids.size());
  for (const kernel::Solid* solid : solids) {
    kernel::MotionHistory history;
    kernel::Solid moved = kernel::place_with_history(*solid, from, to, error, history);
    // The solids placed so far are returned without face lists, so callers must check error before
    // using the result.
    if (error.reports_failure()) return placed;
    placed.solids.push_back(std::move(moved));
    placed.histories.push_back(std::move(history));
  }
  for (const kernel::Solid& solid : placed.solids) {
    // The list is added even when indexing is off, so faces keeps one entry per solid.
    std::vector<IndexedFace>& faces = placed.faces.emplace_back();
    if (!index_faces) continue;
    for (std::uint64_t i = 0; i < solid.shape.face_count(); ++i) {
      // A separate error lets an unreadable face be skipped without failing the placement. Skips
      // shift list positions, hence the stored index i.
      kernel::KernelError face_error;
      const kernel::Face face = kernel::face_at(solid.shape, i, face_error);
      if (face_error.reports_failure()) continue;
      if (std::optional<JointFace> entry = joint_face_from(face)) faces.push_back({*entry, i});
    }
  }
  return placed;
}

}  // namespace kelvo::assembly
