// The solid's exact-arithmetic side: the one source that includes the corefinement library, kept
// out of the batches and compiled on its own (see the folder's CMakeLists.txt).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <numeric>
#include <tuple>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/copy_face_graph.h>
#include <boost/property_map/property_map.hpp>

#include "mesh/solid.hpp"
#include "mesh/stopping.hpp"
#include "parallel_ranges.hpp"
#include "solid/solid_input.hpp"

namespace kelvo::mesh {

using ExactKernel = CGAL::Exact_predicates_exact_constructions_kernel;
using ExactPoint = ExactKernel::Point_3;
using ExactMesh = CGAL::Surface_mesh<ExactPoint>;
namespace PMP = CGAL::Polygon_mesh_processing;

struct SolidData {
  ExactMesh mesh;
  SolidStatus status = SolidStatus::ok;
  bool clean = false;  // known not to pass through itself
};

Solid solid_from_data(std::shared_ptr<const SolidData> data);

namespace solid_exact_detail {

const std::shared_ptr<const SolidData>& empty_data() {
  static const std::shared_ptr<const SolidData> empty = [] {
    auto data = std::make_shared<SolidData>();
    data->clean = true;
    return std::shared_ptr<const SolidData>(std::move(data));
  }();
  return empty;
}

// A double cut to 40 significant bits, halves away from zero; -0.0 as 0.0. Every point read back
// goes through it three times over, so a normal number is cut on its bits: half of the last kept
// place added to the 53 it carries, a carry running on into the exponent, and the 13 below cut off.
double to_forty_bits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const std::uint64_t exponent = bits >> 52 & 0x7ff;
  if (exponent == 0 || exponent == 0x7ff) {
    // Zero, infinite, not a number, or too small to be normal: fewer bits than the cut.
    if (x == 0.0 || !std::isfinite(x)) return x + 0.0;
    int power = 0;
    const double mantissa = std::frexp(x, &power);
    return std::ldexp(std::round(std::ldexp(mantissa, 40)), power - 40);
  }
  constexpr std::uint64_t kCut = std::uint64_t{1} << 13;
  bits = (bits + kCut / 2) & ~(kCut - 1);
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The point's doubles, the same whatever was asked of it before. Each is read from the interval
// every exact point carries, since asking for a coordinate itself builds a number on the heap; but
// an interval narrows once a predicate has needed the point exactly, so its middle depends on the
// order the library happened to work in. Cut to 40 bits, both ends of a narrow interval almost
// always give the same number, which is then the exact coordinate's; only where they do not is
// the coordinate worked out exactly.
Vec3 approximate(const ExactPoint& p) {
  const auto& interval = CGAL::approx(p);
  const auto coordinate = [&](int axis) {
    const CGAL::Interval_nt<false>& range = interval[axis];
    const double low = to_forty_bits(range.inf());
    if (low == to_forty_bits(range.sup())) return low;
    return to_forty_bits(CGAL::to_double(CGAL::exact(p)[axis]));
  };
  return {coordinate(0), coordinate(1), coordinate(2)};
}

// Below this many vertices a pass over them stays on the calling thread.
constexpr std::size_t kVerticesPerRange = 16384;

// Every vertex's double, by vertex index. A point's double does not depend on what was asked of it
// before, nor on which thread asks.
std::vector<Vec3> approximate_points(const ExactMesh& mesh) {
  std::vector<Vec3> points(mesh.num_vertices());
  parallel::for_ranges(points.size(), kVerticesPerRange, [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; ++at) {
      const ExactMesh::Vertex_index v(static_cast<ExactMesh::size_type>(at));
      if (!mesh.is_removed(v)) points[at] = approximate(mesh.point(v));
    }
  });
  return points;
}

// `clean` only when made from operands that all were: in exact arithmetic a boolean, a cut or a
// motion of surfaces that do not pass through themselves makes none that does.
Solid holding(ExactMesh mesh, bool clean) {
  auto data = std::make_shared<SolidData>();
  data->mesh = std::move(mesh);
  data->clean = clean;
  return solid_from_data(std::move(data));
}

const ExactMesh& mesh_of(const Solid& solid) { return solid.data()->mesh; }

// Boxes apart by more than rounding of the exact coordinates could hide.
bool boxes_apart(const Box& a, const Box& b) {
  double scale = 1.0;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    scale = std::max({scale, std::abs(a.min[axis]), std::abs(a.max[axis]), std::abs(b.min[axis]), std::abs(b.max[axis])});
  }
  const double gap = scale * 1e-12;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (a.max[axis] + gap < b.min[axis] || b.max[axis] + gap < a.min[axis]) return true;
  }
  return false;
}

// The library checks an operand for passing through itself, near the cut, unless it is known clean:
// the check costs many times the boolean on a large operand.
bool corefine(const ExactMesh& a, const ExactMesh& b, bool a_clean, bool b_clean, SolidOperation operation,
              ExactMesh& out) {
  // The corefinement refines both operands in place: it works on copies.
  ExactMesh first = a;
  ExactMesh second = b;
  const auto first_check = CGAL::parameters::throw_on_self_intersection(!a_clean);
  const auto second_check = CGAL::parameters::throw_on_self_intersection(!b_clean);
  switch (operation) {
    case SolidOperation::join: return PMP::corefine_and_compute_union(first, second, out, first_check, second_check);
    case SolidOperation::cut:
      return PMP::corefine_and_compute_difference(first, second, out, first_check, second_check);
    case SolidOperation::intersect:
      return PMP::corefine_and_compute_intersection(first, second, out, first_check, second_check);
  }
  return false;
}

ExactMesh nudged(const ExactMesh& mesh, const Box& a, const Box& b) {
  double diagonal = 0.0;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double extent = std::max(a.max[axis], b.max[axis]) - std::min(a.min[axis], b.min[axis]);
    diagonal += extent * extent;
  }
  // A fixed direction along no axis and no face diagonal, so that an edge lying on a face leaves it.
  const double step = 1e-9 * std::sqrt(diagonal) / std::sqrt(1.0 + 1.2345 * 1.2345 + 1.4142 * 1.4142);
  const ExactKernel::Vector_3 move(step, step * 1.2345, step * 1.4142);
  ExactMesh moved = mesh;
  for (const ExactMesh::Vertex_index v : moved.vertices()) moved.point(v) = moved.point(v) + move;
  return moved;
}

using Soup = std::vector<std::array<std::size_t, 3>>;

void soup_of(const Triangles& welded, std::vector<ExactPoint>& points, Soup& polygons) {
  const std::vector<double>& p = welded.positions;
  points.reserve(p.size() / 3);
  for (std::size_t at = 0; at < p.size(); at += 3) points.emplace_back(p[at], p[at + 1], p[at + 2]);
  const std::vector<std::uint32_t>& t = welded.triangles;
  polygons.reserve(t.size() / 3);
  for (std::size_t at = 0; at < t.size(); at += 3) polygons.push_back({t[at], t[at + 1], t[at + 2]});
}

// Skins that touch at a single corner share that vertex: the library's soup repair gives each
// its own copy of it before the soup becomes a mesh.
void mended_mesh(const Triangles& welded, ExactMesh& mesh) {
  std::vector<ExactPoint> points;
  Soup polygons;
  soup_of(welded, points, polygons);
  PMP::orient_polygon_soup(points, polygons);
  PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
}

// Faces joined into sets a pair at a time, counting the sets; `live` of the `faces` numbers are
// faces (a mesh keeps the numbers of removed ones).
class FaceSets {
 public:
  FaceSets(std::size_t faces, std::size_t live) : parent_(faces), count_(live) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }
  void join(std::size_t a, std::size_t b) {
    a = root(a);
    b = root(b);
    if (a == b) return;
    parent_[a] = b;
    --count_;
  }
  std::size_t count() const { return count_; }

 private:
  std::size_t root(std::size_t f) {
    while (parent_[f] != f) f = parent_[f] = parent_[parent_[f]];
    return f;
  }
  std::vector<std::size_t> parent_;
  std::size_t count_;
};

// Checked triangles (every edge used once each way, every corner's triangles one round) into an
// empty mesh: the very mesh the library's soup conversion makes of them face by face, without its
// search round each corner for every edge. Vertices in order; edges numbered as first met, the
// halfedge of the first face to use an edge running its way; each face's halfedge the one into its
// first corner; each vertex's halfedge the one into it in the last face round it (before that
// face, it was the only incoming halfedge on the border, which is the one the conversion keeps).
// Gives the number of separate skins.
std::size_t closed_mesh(const Triangles& welded, ExactMesh& mesh) {
  using Size = ExactMesh::size_type;
  const std::vector<double>& p = welded.positions;
  const std::vector<std::uint32_t>& t = welded.triangles;
  const std::size_t points = p.size() / 3;
  const std::size_t corners = t.size();
  const auto after = [](std::size_t corner) { return corner % 3 == 2 ? corner - 2 : corner + 1; };
  // The corners leaving each vertex, with the vertex the edge out of each runs to.
  struct Leaving {
    std::uint32_t to;
    std::size_t corner;
  };
  std::vector<std::size_t> first(points + 1, 0);
  for (std::size_t c = 0; c < corners; ++c) ++first[t[c] + 1];
  for (std::size_t v = 0; v < points; ++v) first[v + 1] += first[v];
  std::vector<Leaving> leaving(corners);
  std::vector<std::size_t> next(first.begin(), first.end() - 1);
  for (std::size_t c = 0; c < corners; ++c) leaving[next[t[c]]++] = {t[after(c)], c};
  constexpr Size kNone = std::numeric_limits<Size>::max();
  std::vector<Size> halfedge(corners, kNone);
  Size edges = 0;
  FaceSets skins(corners / 3, corners / 3);
  for (std::size_t c = 0; c < corners; ++c) {
    const std::uint32_t from = t[c];
    std::size_t back = first[t[after(c)]];
    while (leaving[back].to != from) ++back;
    const std::size_t other = leaving[back].corner;
    if (halfedge[other] == kNone) {
      halfedge[c] = 2 * edges++;
    } else {
      halfedge[c] = halfedge[other] ^ 1;
      skins.join(c / 3, other / 3);
    }
  }
  // Every element made at once, then linked face by face.
  mesh.resize(static_cast<Size>(points), edges, static_cast<Size>(corners / 3));
  for (std::size_t at = 0; at < p.size(); at += 3) {
    mesh.point(ExactMesh::Vertex_index(static_cast<Size>(at / 3))) = ExactPoint(p[at], p[at + 1], p[at + 2]);
  }
  for (std::size_t c = 0; c < corners; c += 3) {
    const ExactMesh::Face_index f(static_cast<Size>(c / 3));
    for (std::size_t k = c; k < c + 3; ++k) {
      const ExactMesh::Halfedge_index h(halfedge[k]);
      const ExactMesh::Vertex_index target(t[after(k)]);
      mesh.set_target(h, target);
      mesh.set_face(h, f);
      mesh.set_next(h, ExactMesh::Halfedge_index(halfedge[after(k)]));
      mesh.set_halfedge(target, h);
    }
    mesh.set_halfedge(f, ExactMesh::Halfedge_index(halfedge[c + 2]));
  }
  return skins.count();
}

// How many separate skins the mesh holds, faces joined across their edges.
std::size_t skin_count(const ExactMesh& mesh) {
  FaceSets skins(mesh.num_faces(), mesh.number_of_faces());
  for (const ExactMesh::Edge_index e : mesh.edges()) {
    const ExactMesh::Halfedge_index h = mesh.halfedge(e);
    const ExactMesh::Face_index a = mesh.face(h);
    const ExactMesh::Face_index b = mesh.face(mesh.opposite(h));
    if (a != ExactMesh::null_face() && b != ExactMesh::null_face()) skins.join(a, b);
  }
  return skins.count();
}

std::uint64_t spread_bits(std::uint64_t v) {
  v &= 0x1fffff;
  v = (v | v << 32) & 0x1f00000000ffffull;
  v = (v | v << 16) & 0x1f0000ff0000ffull;
  v = (v | v << 8) & 0x100f00f00f00f00full;
  v = (v | v << 4) & 0x10c30c30c30c30c3ull;
  v = (v | v << 2) & 0x1249249249249249ull;
  return v;
}

// The volume each face bounds (a cavity's skin counts with the shell round it); the count.
std::size_t volumes_of_faces(const ExactMesh& mesh, std::vector<std::size_t>& volume_of_face) {
  volume_of_face.assign(mesh.num_faces(), 0);
  const auto map = boost::make_iterator_property_map(volume_of_face.begin(), get(boost::face_index, mesh));
  return PMP::volume_connected_components(mesh, map);
}

// The faces copied into `count` meshes, face f into mesh group[f]; corners copied along.
std::vector<ExactMesh> faces_into(const ExactMesh& mesh, const std::vector<std::size_t>& group, std::size_t count) {
  // A vertex lies in one volume only: skins that touched at a corner were given copies of it.
  std::vector<std::size_t> group_of_vertex(mesh.num_vertices());
  for (const ExactMesh::Face_index f : mesh.faces()) {
    for (const ExactMesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
      group_of_vertex[v] = group[f];
    }
  }
  std::vector<ExactMesh> pieces(count);
  std::vector<ExactMesh::Vertex_index> copy(mesh.num_vertices());
  for (const ExactMesh::Vertex_index v : mesh.vertices()) {
    if (!mesh.is_isolated(v)) copy[v] = pieces[group_of_vertex[v]].add_vertex(mesh.point(v));
  }
  for (const ExactMesh::Face_index f : mesh.faces()) {
    std::array<ExactMesh::Vertex_index, 3> corners;
    int k = 0;
    for (const ExactMesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
      if (k < 3) corners[k] = copy[v];
      ++k;
    }
    pieces[group[f]].add_face(corners[0], corners[1], corners[2]);
  }
  return pieces;
}

// The top levels of the tree join their two halves at once, each on a thread of its own, down to
// sixteen parts of at least kParallelLeaves solids. The tree is the same whatever the machine, and
// so is every join in it: the result is the same bytes on one core or many. The halves share no
// solid, and the library's exact numbers are safe to read from several threads.
constexpr int kParallelLevels = 4;
constexpr std::size_t kParallelLeaves = 32;

// A stopped half is a failed solid, which every join above it passes on without a boolean. Each
// join is asked for at once, as it costs far more than asking: the gauge is only the bounds.
Solid join_range(std::vector<Solid>& solids, std::vector<Box>& boxes, std::size_t from, std::size_t to,
                 const WorkGauge& gauge, int level = 0) {
  if (to - from == 1) return solids[from];
  if (gauge.share().ask()) return Solid::failed(SolidStatus::stopped);
  const std::size_t middle = from + (to - from) / 2;
  if (level < kParallelLevels && middle - from >= kParallelLeaves) {
    std::future<Solid> left = std::async(std::launch::async, [&, from, middle, level, limit = lent_work_limit()] {
      const WorkShareThread share(limit);
      return join_range(solids, boxes, from, middle, gauge, level + 1);
    });
    Solid right;
    try {
      right = join_range(solids, boxes, middle, to, gauge, level + 1);
    } catch (...) {
      left.wait();  // the other half still reads the lists
      throw;
    }
    return solid_boolean(left.get(), right, SolidOperation::join);
  }
  const Solid left = join_range(solids, boxes, from, middle, gauge, level + 1);
  const Solid right = join_range(solids, boxes, middle, to, gauge, level + 1);
  return solid_boolean(left, right, SolidOperation::join);
}

}  // namespace solid_exact_detail

bool builds_as_soup_conversion(const Triangles& welded) {
  using namespace solid_exact_detail;
  std::vector<ExactPoint> points;
  Soup polygons;
  soup_of(welded, points, polygons);
  ExactMesh converted;
  PMP::polygon_soup_to_polygon_mesh(points, polygons, converted);
  ExactMesh built;
  if (closed_mesh(welded, built) != skin_count(converted)) return false;
  if (built.num_vertices() != converted.num_vertices() || built.num_halfedges() != converted.num_halfedges() ||
      built.num_faces() != converted.num_faces()) {
    return false;
  }
  for (const ExactMesh::Vertex_index v : converted.vertices()) {
    if (built.halfedge(v) != converted.halfedge(v) || approximate(built.point(v)) != approximate(converted.point(v))) {
      return false;
    }
  }
  for (const ExactMesh::Halfedge_index h : converted.halfedges()) {
    if (built.next(h) != converted.next(h) || built.prev(h) != converted.prev(h) ||
        built.target(h) != converted.target(h) || built.face(h) != converted.face(h)) {
      return false;
    }
  }
  for (const ExactMesh::Face_index f : converted.faces()) {
    if (built.halfedge(f) != converted.halfedge(f)) return false;
  }
  return true;
}

Solid solid_from_data(std::shared_ptr<const SolidData> data) { return Solid(std::move(data)); }

Solid::Solid() : data_(solid_exact_detail::empty_data()) {}
Solid::Solid(std::shared_ptr<const SolidData> data) : data_(std::move(data)) {}

Solid Solid::failed(SolidStatus status) {
  auto data = std::make_shared<SolidData>();
  data->status = status;
  return Solid(std::move(data));
}

Solid Solid::from_triangles(const Triangles& triangles, SelfIntersection known) {
  const WeldedTriangles welded = weld_triangles(triangles);
  bool pinched = false;
  const SolidStatus status = check_welded(welded.triangles, &pinched);
  if (status != SolidStatus::ok) return failed(status);
  if (welded.triangles.triangles.empty()) return Solid();
  auto data = std::make_shared<SolidData>();
  // Points read from doubles are those doubles: what is known of the triangles holds for the solid.
  if (known == SelfIntersection::passes_through) return failed(SolidStatus::not_manifold);
  data->clean = known == SelfIntersection::clean;
  std::size_t skins = 1;
  if (pinched) {
    solid_exact_detail::mended_mesh(welded.triangles, data->mesh);
    if (!CGAL::is_closed(data->mesh)) return failed(SolidStatus::not_manifold);
    skins = solid_exact_detail::skin_count(data->mesh);
  } else {
    // Closed by construction: every edge has a triangle on each side.
    skins = solid_exact_detail::closed_mesh(welded.triangles, data->mesh);
  }
  // One closed skin facing out always bounds a volume; only nested skins need the nesting checked.
  if (skins > 1 && !PMP::does_bound_a_volume(data->mesh)) return failed(SolidStatus::not_manifold);
  return Solid(std::move(data));
}

SelfIntersection Solid::self_intersection() const {
  return data_->clean ? SelfIntersection::clean : SelfIntersection::unknown;
}

Triangles Solid::to_triangles() const {
  const ExactMesh& mesh = data_->mesh;
  Triangles out;
  std::vector<std::uint32_t> index(mesh.num_vertices());
  const std::vector<Vec3> points = solid_exact_detail::approximate_points(mesh);
  out.positions.reserve(mesh.number_of_vertices() * 3);
  std::uint32_t next = 0;
  for (const ExactMesh::Vertex_index v : mesh.vertices()) {
    index[v] = next++;
    const Vec3& p = points[v];
    out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
  }
  out.triangles.reserve(mesh.number_of_faces() * 3);
  for (const ExactMesh::Face_index f : mesh.faces()) {
    for (const ExactMesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
      out.triangles.push_back(index[v]);
    }
  }
  // Two exact points closer than a double can tell apart round to one position: welded, their
  // edge collapses and the doubles stay one closed skin that reads back as this solid.
  return in_canonical_order(weld_triangles(out).triangles);
}

SolidStatus Solid::status() const { return data_->status; }
bool Solid::empty() const { return data_->mesh.number_of_faces() == 0; }
std::uint64_t Solid::triangle_count() const { return data_->mesh.number_of_faces(); }

double Solid::volume() const {
  // Summed in doubles: an exact sum would build an expression the size of the mesh. The library
  // keeps its faces in an order that follows where in memory they were made, so each face is
  // taken from its least corner and the terms are added smallest first: the same geometry always
  // sums to the same bits.
  const ExactMesh& mesh = data_->mesh;
  const std::vector<Vec3> points = solid_exact_detail::approximate_points(mesh);
  const auto before = [](const Vec3& p, const Vec3& q) { return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z); };
  std::vector<double> terms;
  terms.reserve(mesh.number_of_faces());
  for (const ExactMesh::Face_index f : mesh.faces()) {
    const ExactMesh::Halfedge_index h = mesh.halfedge(f);
    std::array<Vec3, 3> corners{points[mesh.target(h)], points[mesh.target(mesh.next(h))],
                                points[mesh.target(mesh.next(mesh.next(h)))]};
    // Two corners read as one double point have no least corner to start from, and enclose nothing.
    if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0]) continue;
    std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end(), before), corners.end());
    terms.push_back(dot3(corners[0], cross3(corners[1], corners[2])) / 6.0);
  }
  std::sort(terms.begin(), terms.end());
  double volume = 0.0;
  for (const double term : terms) volume += term;
  return volume;
}

Box Solid::bounds() const {
  const ExactMesh& mesh = data_->mesh;
  Box box;
  bool first = true;
  for (const ExactMesh::Vertex_index v : mesh.vertices()) {
    const CGAL::Bbox_3 b = mesh.point(v).bbox();
    const Vec3 low{b.xmin(), b.ymin(), b.zmin()};
    const Vec3 high{b.xmax(), b.ymax(), b.zmax()};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      box.min[axis] = first ? low[axis] : std::min(box.min[axis], low[axis]);
      box.max[axis] = first ? high[axis] : std::max(box.max[axis], high[axis]);
    }
    first = false;
  }
  return box;
}

Solid Solid::transformed(const RigidMotion& motion) const {
  if (data_->status != SolidStatus::ok || empty()) return *this;
  const std::array<double, 9>& m = motion.linear;
  const ExactKernel::Aff_transformation_3 transform(m[0], m[1], m[2], motion.offset.x, m[3], m[4], m[5], motion.offset.y,
                                                    m[6], m[7], m[8], motion.offset.z);
  ExactMesh mesh = data_->mesh;
  for (const ExactMesh::Vertex_index v : mesh.vertices()) mesh.point(v) = transform(mesh.point(v));
  const double determinant = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                             m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (determinant < 0.0) PMP::reverse_face_orientations(mesh);
  return solid_exact_detail::holding(std::move(mesh), data_->clean);
}

std::vector<Solid> Solid::decompose() const {
  const ExactMesh& mesh = data_->mesh;
  if (empty()) return {};
  if (solid_exact_detail::skin_count(mesh) == 1) return {*this};
  std::vector<std::size_t> volume_of_face;
  const std::size_t count = solid_exact_detail::volumes_of_faces(mesh, volume_of_face);
  if (count <= 1) return {*this};
  std::vector<Solid> solids;
  solids.reserve(count);
  for (ExactMesh& piece : solid_exact_detail::faces_into(mesh, volume_of_face, count)) {
    solids.push_back(solid_exact_detail::holding(std::move(piece), data_->clean));
  }
  return solids;
}

std::pair<Solid, Solid> Solid::split_by_plane(const Vec3& n, double offset) const {
  if (data_->status != SolidStatus::ok) return {*this, *this};
  if (empty()) return {Solid(), Solid()};
  // The clip keeps the side where the plane's equation is negative.
  const auto clipped = [&](const ExactKernel::Plane_3& plane) {
    ExactMesh mesh = data_->mesh;
    if (!PMP::clip(mesh, plane, CGAL::parameters::clip_volume(true).throw_on_self_intersection(!data_->clean))) {
      return Solid::failed(SolidStatus::boolean_failed);
    }
    return solid_exact_detail::holding(std::move(mesh), data_->clean);
  };
  try {
    return {clipped(ExactKernel::Plane_3(-n.x, -n.y, -n.z, offset)), clipped(ExactKernel::Plane_3(n.x, n.y, n.z, -offset))};
  } catch (const PMP::Corefinement::Self_intersection_exception&) {
    return {failed(SolidStatus::not_manifold), failed(SolidStatus::not_manifold)};
  }
}

Solid solid_boolean(const Solid& a, const Solid& b, SolidOperation operation) {
  using namespace solid_exact_detail;
  if (a.status() != SolidStatus::ok) return a;
  if (b.status() != SolidStatus::ok) return b;
  if (a.empty() || b.empty()) {
    switch (operation) {
      case SolidOperation::join: return a.empty() ? b : a;
      case SolidOperation::cut: return a;
      case SolidOperation::intersect: return Solid();
    }
  }
  const bool a_clean = a.self_intersection() == SelfIntersection::clean;
  const bool b_clean = b.self_intersection() == SelfIntersection::clean;
  const bool clean = a_clean && b_clean;
  const Box box_a = a.bounds();
  const Box box_b = b.bounds();
  if (boxes_apart(box_a, box_b)) {
    switch (operation) {
      case SolidOperation::join: {
        ExactMesh both = mesh_of(a);
        CGAL::copy_face_graph(mesh_of(b), both);
        return holding(std::move(both), clean);
      }
      case SolidOperation::cut: return a;
      case SolidOperation::intersect: return Solid();
    }
  }
  try {
    ExactMesh out;
    if (corefine(mesh_of(a), mesh_of(b), a_clean, b_clean, operation, out)) {
      return holding(std::move(out), clean);
    }
    // Solids touching along an edge leave an edge of four faces; a tiny move of the second one
    // separates them or makes them overlap.
    ExactMesh retried;
    if (corefine(mesh_of(a), nudged(mesh_of(b), box_a, box_b), a_clean, b_clean, operation, retried)) {
      return holding(std::move(retried), clean);
    }
    return Solid::failed(SolidStatus::boolean_failed);
  } catch (const PMP::Corefinement::Self_intersection_exception&) {
    return Solid::failed(SolidStatus::not_manifold);
  }
}

Solid side_by_side(const std::vector<Solid>& solids) {
  using namespace solid_exact_detail;
  ExactMesh all;
  bool clean = true;
  for (const Solid& solid : solids) {
    if (solid.status() != SolidStatus::ok) return solid;
    CGAL::copy_face_graph(mesh_of(solid), all);
    clean = clean && solid.self_intersection() == SelfIntersection::clean;
  }
  return holding(std::move(all), clean);
}

Solid solid_union(std::vector<Solid> solids, std::stop_token stop) {
  using namespace solid_exact_detail;
  if (solids.empty()) return Solid();
  if (solids.size() == 1) return solids.front();
  std::vector<Box> boxes;
  boxes.reserve(solids.size());
  Box all;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    boxes.push_back(solids[i].bounds());
    for (std::size_t axis = 0; axis < 3; ++axis) {
      all.min[axis] = i == 0 ? boxes[i].min[axis] : std::min(all.min[axis], boxes[i].min[axis]);
      all.max[axis] = i == 0 ? boxes[i].max[axis] : std::max(all.max[axis], boxes[i].max[axis]);
    }
  }
  // Neighbours in space become neighbours in the tree, so that most joins are between solids that
  // meet and the far ones are set side by side.
  std::vector<std::pair<std::uint64_t, std::size_t>> order;
  order.reserve(solids.size());
  for (std::size_t i = 0; i < solids.size(); ++i) {
    std::uint64_t code = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double extent = all.max[axis] - all.min[axis];
      const double centre = (boxes[i].min[axis] + boxes[i].max[axis]) / 2;
      const double unit = extent > 0.0 ? (centre - all.min[axis]) / extent : 0.0;
      code |= spread_bits(static_cast<std::uint64_t>(std::clamp(unit, 0.0, 1.0) * 2097151.0)) << axis;
    }
    order.emplace_back(code, i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& left, const auto& right) { return left.first < right.first; });
  std::vector<Solid> sorted;
  std::vector<Box> sorted_boxes;
  sorted.reserve(solids.size());
  for (const auto& [code, i] : order) {
    sorted.push_back(std::move(solids[i]));
    sorted_boxes.push_back(boxes[i]);
  }
  const WorkGauge gauge("the union of the meshes", std::move(stop));
  return join_range(sorted, sorted_boxes, 0, sorted.size(), gauge);
}

std::vector<Solid> Solid::grouped_by(const std::function<std::size_t(const Vec3&)>& group_of, std::size_t groups) const {
  using namespace solid_exact_detail;
  if (data_->status != SolidStatus::ok) return std::vector<Solid>(groups, *this);
  if (empty()) return std::vector<Solid>(groups);
  const ExactMesh& mesh = data_->mesh;
  std::vector<std::size_t> volume_of_face(mesh.num_faces(), 0);
  const std::size_t count = skin_count(mesh) == 1 ? 1 : volumes_of_faces(mesh, volume_of_face);
  // Each volume lies wholly in one region: any of its corners tells which.
  constexpr std::size_t unset = static_cast<std::size_t>(-1);
  std::vector<std::size_t> group_of_volume(count, unset);
  for (const ExactMesh::Face_index f : mesh.faces()) {
    std::size_t& group = group_of_volume[volume_of_face[f]];
    if (group == unset) group = std::min(group_of(approximate(mesh.point(mesh.target(mesh.halfedge(f))))), groups - 1);
  }
  std::vector<std::size_t> group(mesh.num_faces());
  for (const ExactMesh::Face_index f : mesh.faces()) group[f] = group_of_volume[volume_of_face[f]];
  std::vector<Solid> grouped;
  grouped.reserve(groups);
  for (ExactMesh& part : faces_into(mesh, group, groups)) grouped.push_back(holding(std::move(part), data_->clean));
  return grouped;
}

}  // namespace kelvo::mesh
