/*
 * Lets a rigid copy of a shape show another shape's mesh. The borrow methods of MeshLoan copy the
 * donor's lists into the borrower's own element order with the points already moved, whereas
 * loaned_face_mesh and loaned_edge_mesh answer in the donor's order and frame, with a matrix, a
 * cache key and maps between the two orders. Both ways read the donor's lists inside
 * read_donor_at, since another thread could rebuild them once the lock is released.
 */
#include "triangles/mesh_lending.hpp"
#include "shape/occt_guard.hpp"

namespace kelvo::kernel {

namespace {

// Brings the donor to the level and runs `read` on it, under its lock. An Open CASCADE failure is
// caught inside the lock, so that a fault jumping out of the mesher can never leave it held.
template <typename Read>
auto read_donor_at(MeshDonor& donor, std::int32_t level, Read&& read) -> decltype(read()) {
  const std::lock_guard<std::mutex> held(donor.lock);
  return run_guarded(
      [&]() -> decltype(read()) {
        // The empty value of whatever `read` returns stands for failure; for the two borrow
        // methods that is nullopt.
        if (!donor.tessellate_at(level)) return {};
        return read();
      },
      [](const Standard_Failure&) -> decltype(read()) { return {}; });
}

// Wraps one vector as a list of a single triple so that it follows the same rules as the meshes.
// With `direction` set it is rotated but not translated.
Vec3 transformed_point(const Vec3& point, const gp_Trsf& transform, bool direction) {
  std::vector<double> moved;
  append_transformed({point.x, point.y, point.z}, 0, 1, transform, direction, moved);
  return {moved[0], moved[1], moved[2]};
}

}  // namespace

bool MeshLoan::borrow_triangles(std::size_t face_count, std::int32_t level, DisplayMesh& out) const {
  if (!donor || face_origins.size() != face_count) return false;
  // The mesh is built in a local and moved to `out` only on success, which is what leaves `out`
  // alone on failure.
  std::optional<DisplayMesh> borrowed = read_donor_at(*donor, level, [&]() -> std::optional<DisplayMesh> {
    const std::size_t donor_faces = donor->face_triangle_counts.size();
    std::size_t vertices = 0, triangles = 0;
    for (std::uint64_t origin : face_origins) {
      // The first pass checks every origin, so the second can index without checks. The donor's
      // other per-face lists are taken to be as long as this one.
      if (origin >= donor_faces) return std::nullopt;
      vertices += donor->face_vertex_count[origin];
      triangles += donor->face_triangle_counts[origin];
    }
    DisplayMesh mesh;
    mesh.positions.reserve(3 * vertices);
    mesh.normals.reserve(3 * vertices);
    mesh.indices.reserve(3 * triangles);
    mesh.faceTriangleCounts.reserve(face_origins.size());
    for (std::uint64_t origin : face_origins) {
      const std::uint32_t first_vertex = donor->face_first_vertex[origin];
      const std::uint32_t vertices = donor->face_vertex_count[origin];
      const auto base = static_cast<std::uint32_t>(mesh.positions.size() / 3);
      append_transformed(donor->positions, first_vertex, vertices, transform, false, mesh.positions);
      append_transformed(donor->normals, first_vertex, vertices, transform, true, mesh.normals);
      const std::uint32_t first_index = donor->face_first_index[origin];
      const std::uint32_t triangles = donor->face_triangle_counts[origin];
      for (std::uint32_t i = first_index; i < first_index + 3 * triangles; ++i) {
        // Donor indices count through the donor's whole vertex list and must be renumbered for the
        // new one. With first_vertex 24 and base 4, index 26 becomes 26 - 24 + 4 = 6. A donor face
        // named twice gets its vertices copied twice, each time with its own base.
        mesh.indices.push_back(donor->indices[i] - first_vertex + base);
      }
      mesh.faceTriangleCounts.push_back(triangles);
    }
    // A mesh without triangles counts as a loan that cannot serve.
    if (mesh.indices.empty()) return std::nullopt;
    return mesh;
  });
  if (!borrowed) return false;
  out = std::move(*borrowed);
  return true;
}

std::optional<std::vector<EdgePolyline>> MeshLoan::borrow_edge_polylines(std::size_t edge_count,
                                                                         std::int32_t level) const {
  if (!donor || edge_origins.size() != edge_count) return std::nullopt;
  return read_donor_at(*donor, level, [&]() -> std::optional<std::vector<EdgePolyline>> {
    std::vector<EdgePolyline> polylines;
    polylines.reserve(edge_origins.size());
    for (std::uint64_t origin : edge_origins) {
      // One origin out of range discards the polylines already copied, so the result is complete
      // or absent.
      if (origin >= donor->edges.size()) return std::nullopt;
      const EdgePolyline& source = donor->edges[origin];
      EdgePolyline copy;
      copy.points.reserve(source.points.size());
      copy.curve = source.curve;
      copy.closed = source.closed;
      // The length needs no recomputing, because a rigid transform preserves it.
      copy.length = source.length;
      append_transformed(source.points, 0, source.points.size() / 3, transform, false, copy.points);
      if (source.has_bisector) {
        copy.has_bisector = true;
        copy.bisector_origin = transformed_point(source.bisector_origin, transform, false);
        copy.bisector_direction = transformed_point(source.bisector_direction, transform, true);
      }
      polylines.push_back(std::move(copy));
    }
    return polylines;
  });
}

std::array<double, 16> transform_matrix(const MeshLoan& loan) {
  std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const gp_Trsf& transform = loan.transform;
  if (transform.Form() == gp_Identity) return matrix;
  const gp_Mat& rotation = transform.HVectorialPart();
  const double scale = transform.ScaleFactor();
  for (int column = 0; column < 3; ++column) {
    // gp_Mat counts rows and columns from 1 and the array from 0, so row 1, column 3 lands in
    // matrix[8]. HVectorialPart leaves the scale out, hence the factor.
    for (int row = 0; row < 3; ++row) matrix[4 * column + row] = rotation(row + 1, column + 1) * scale;
  }
  const gp_XYZ& translation = transform.TranslationPart();
  matrix[12] = translation.X();
  matrix[13] = translation.Y();
  matrix[14] = translation.Z();
  return matrix;
}

// Inverts a permutation of 0 to n - 1: {2, 0, 1} gives {1, 2, 0}. n itself marks a slot not yet
// filled, as no valid entry equals it. A wrong length, an entry out of range or a duplicate gives
// an empty list, which for n = 0 is also the proper answer.
std::vector<std::uint64_t> inverse_index_map(const std::vector<std::uint64_t>& list, std::uint64_t n) {
  if (list.size() != n) return {};
  std::vector<std::uint64_t> inverse(list.size(), n);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] >= n || inverse[list[i]] != n) return {};
    inverse[list[i]] = i;
  }
  return inverse;
}

namespace {

// The loan of a shape that does not already hold its own mesh at the level, when its `origins`
// list (faces or edges) covers every one of its `count` elements.
const MeshLoan* usable_loan(const Shape& shape, std::int32_t level, bool faces) {
  if (!shape || !shape.impl()->loan || !shape.impl()->loan->donor) return nullptr;
  const Shape::Impl& impl = *shape.impl();
  const MeshLoan& loan = *impl.loan;
  const std::size_t count = faces ? impl.faces.size() : impl.edges.size();
  const std::size_t mapped = faces ? loan.face_origins.size() : loan.edge_origins.size();
  if (level == impl.meshed_level || mapped != count) return nullptr;
  return &loan;
}

}  // namespace

LoanedFaceMesh loaned_face_mesh(const Shape& shape, std::int32_t level, bool full) {
  // Raised before the lookup, so that the comparison with the shape's own level, the donor's
  // meshing and the key use the same level.
  level = std::max(level, kLowestQualityLevel);
  const MeshLoan* loan = usable_loan(shape, level, true);
  if (loan == nullptr) return {};
  MeshDonor& donor = *loan->donor;
  return read_donor_at(donor, level, [&]() -> LoanedFaceMesh {
    LoanedFaceMesh answer;
    const std::uint64_t n = donor.face_triangle_counts.size();
    // The donor's mesh is handed over whole, so the copy must show every donor face exactly once.
    // Equal counts here, together with the range and duplicate checks below, prove that.
    if (donor.indices.empty() || loan->face_origins.size() != n) return answer;
    answer.copy_face_of.assign(n, n);
    for (std::size_t i = 0; i < loan->face_origins.size(); ++i) {
      const std::uint64_t j = loan->face_origins[i];
      if (j >= n || answer.copy_face_of[j] != n) return LoanedFaceMesh{};
      answer.copy_face_of[j] = i;
    }
    answer.transform = transform_matrix(*loan);
    answer.key = tessellation_cache_key(donor, level);
    // The vertex and index lists are copied only on request; the key, the matrix and the triangle
    // counts are given either way.
    if (full) {
      answer.positions = donor.positions;
      answer.normals = donor.normals;
      answer.indices = donor.indices;
    }
    answer.triangle_counts = donor.face_triangle_counts;
    // Set last, after every check has passed.
    answer.ok = true;
    return answer;
  });
}

LoanedEdgeMesh loaned_edge_mesh(const Shape& shape, std::int32_t level, bool full) {
  level = std::max(level, kLowestQualityLevel);
  const MeshLoan* loan = usable_loan(shape, level, false);
  if (loan == nullptr) return {};
  MeshDonor& donor = *loan->donor;
  return read_donor_at(donor, level, [&]() -> LoanedEdgeMesh {
    LoanedEdgeMesh answer;
    const std::uint64_t n = donor.edges.size();
    answer.copy_edge_of = inverse_index_map(loan->edge_origins, n);
    // A failed inversion shows as a size other than n. The test for no edges is needed besides,
    // since with n = 0 the sizes would agree.
    if (donor.edges.empty() || answer.copy_edge_of.size() != n) return LoanedEdgeMesh{};
    answer.donor_edge_of = loan->edge_origins;
    answer.transform = transform_matrix(*loan);
    answer.key = tessellation_cache_key(donor, level);
    answer.point_source_edges.reserve(n);
    for (const EdgePolyline& edge : donor.edges) answer.point_source_edges.push_back(is_point_edge(edge.length));
    if (full) answer.polylines = donor.edges;
    answer.ok = true;
    return answer;
  });
}

}  // namespace kelvo::kernel
