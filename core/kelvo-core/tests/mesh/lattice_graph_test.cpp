// The strut graph of a surface in both patterns, and the pieces a lattice unites: every strut's end
// rim strictly inside its balls, so no union meets a skin tangent to another.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/lattice.hpp"
#include "mesh/lattice_graph.hpp"
#include "mesh/level_set.hpp"
#include "mesh/mesh_primitives.hpp"

namespace kelvo::mesh {
namespace {

struct GraphCase {
  const char* what;
  std::vector<double> positions;
  std::vector<std::uint32_t> indices;
  bool voronoi;
  std::size_t nodes;
  std::size_t struts;
  std::uint64_t rim_edges;
};

const std::vector<double> kTetrahedron = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
const std::vector<std::uint32_t> kTetrahedronFaces = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};

TEST(LatticeGraph, NodesAndStrutsOfEachPattern) {
  const std::vector<double> triangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<GraphCase> cases = {
      {"nothing", {}, {}, true, 0, 0, 0},
      {"only a collapsed triangle", {0, 0, 0, 0, 0, 0, 1, 0, 0}, {0, 1, 2}, false, 0, 0, 0},
      {"one triangle as a wireframe", triangle, {0, 1, 2}, false, 3, 3, 3},
      // Its centre, three midpoints and three corners; two rim struts and one to the centre per edge.
      {"one triangle as voronoi", triangle, {0, 1, 2}, true, 7, 9, 3},
      {"a closed tetrahedron as a wireframe", kTetrahedron, kTetrahedronFaces, false, 4, 6, 0},
      {"a closed tetrahedron as voronoi", kTetrahedron, kTetrahedronFaces, true, 4, 6, 0},
      {"a triangle naming a corner past the end", triangle, {0, 1, 2, 0, 1, 7}, false, 3, 3, 3},
      {"a trailing pair of indices", triangle, {0, 1, 2, 0, 1}, false, 3, 3, 3},
  };
  for (const GraphCase& c : cases) {
    SCOPED_TRACE(c.what);
    const LatticeGraph graph = build_lattice_graph(c.positions, c.indices, c.voronoi);
    EXPECT_EQ(graph.nodes.size(), c.nodes);
    EXPECT_EQ(graph.struts.size(), c.struts);
    EXPECT_EQ(graph.rim_edges, c.rim_edges);
  }
  EXPECT_EQ(build_lattice_graph({}, {}, false).mean_edge, 0.0);
  EXPECT_NEAR(build_lattice_graph(triangle, {0, 1, 2}, false).mean_edge, (2 + std::sqrt(2.0)) / 3, 1e-15);
}

TEST(LatticeGraph, EqualCornersWeldAndTheirTrianglesCollapse) {
  // Corner 3 is corner 0 with a negative zero: a triangle using both has two corners in one place.
  const std::vector<double> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, -0.0, 0, -0.0};
  const LatticeGraph welded = build_lattice_graph(positions, {3, 1, 2, 0, 3, 1}, false);
  EXPECT_EQ(welded.nodes.size(), 3u);
  EXPECT_EQ(welded.struts.size(), 3u);
  EXPECT_EQ(welded.nodes[0], (Vec3{0, 0, 0}));
  EXPECT_FALSE(std::signbit(welded.nodes[0].x));
}

TEST(LatticeGraph, AnEdgeOfThreeTrianglesIsTiedAtItsMidpoint) {
  // Three fins on the edge from (0, 0, 0) to (0, 0, 1).
  const std::vector<double> positions = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, -1, -1, 0};
  const LatticeGraph graph = build_lattice_graph(positions, {0, 1, 2, 1, 0, 3, 0, 1, 4}, true);
  std::size_t at_midpoint = 0;
  std::size_t midpoint = graph.nodes.size();
  for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
    if (graph.nodes[n] == Vec3{0, 0, 0.5}) midpoint = n;
  }
  ASSERT_LT(midpoint, graph.nodes.size());
  for (const auto& [from, to] : graph.struts) at_midpoint += (from == midpoint) + (to == midpoint);
  EXPECT_EQ(at_midpoint, 5u);
  EXPECT_EQ(graph.rim_edges, 6u);
}

// The largest share of the plane distance from a ball's centre that a point reaches, over the
// ball's face planes: below 1 inside.
double reach_into(const Triangles& ball, const Vec3& centre, const Vec3& point) {
  double reach = 0.0;
  const std::vector<double>& p = ball.positions;
  for (std::size_t t = 0; t + 3 <= ball.triangles.size(); t += 3) {
    Vec3 c[3];
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = ball.triangles[t + k];
      c[k] = {p[3 * v] - centre.x, p[3 * v + 1] - centre.y, p[3 * v + 2] - centre.z};
    }
    const Vec3 n = cross3({c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z}, {c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z});
    const Vec3 q{point.x - centre.x, point.y - centre.y, point.z - centre.z};
    reach = std::max(reach, dot3(n, q) / dot3(n, c[0]));
  }
  return reach;
}

TEST(StrutLatticeParts, EveryStrutEndsStrictlyInsideItsBalls) {
  // Two struts from one node at right angles, balls as wide as the struts.
  StrutGraph graph{{{0, 0, 0}, {5, 0, 0}, {0, 5, 0}}, {{0, 1}, {0, 2}}};
  for (const double node_radius : {0.5, 0.8}) {
    SCOPED_TRACE(node_radius);
    const std::vector<Triangles> parts = lattice_parts(graph, 0.5, node_radius);
    ASSERT_EQ(parts.size(), 5u);  // two struts, then three balls in node order
    for (std::size_t s = 0; s < 2; ++s) {
      const Vec3 ends[2] = {graph.nodes[graph.struts[s].first], graph.nodes[graph.struts[s].second]};
      const std::size_t balls[2] = {2 + graph.struts[s].first, 2 + graph.struts[s].second};
      const std::vector<double>& p = parts[s].positions;
      for (std::size_t v = 0; v < p.size() / 3; ++v) {
        const Vec3 corner{p[3 * v], p[3 * v + 1], p[3 * v + 2]};
        for (int e = 0; e < 2; ++e) {
          const Vec3 to{corner.x - ends[e].x, corner.y - ends[e].y, corner.z - ends[e].z};
          // A corner of the strut's end rim, or its centre: within a strut's reach of the node.
          if (dot3(to, to) > 0.6 * 0.6) continue;
          EXPECT_LT(reach_into(parts[balls[e]], ends[e], corner), 0.999) << v;
          EXPECT_GT(dot3(to, to), 0.0) << "a strut's end lies on its node";
        }
      }
    }
  }
  EXPECT_TRUE(lattice_parts(graph, 0.5, 0.4).empty());
}

TEST(StrutLattice, NeighbouringStrutsUniteIntoOneClosedPiece) {
  // A triangle of struts: a ring, one tunnel.
  const StrutGraph ring{{{0, 0, 0}, {6, 0, 0}, {3, 5, 0}}, {{0, 1}, {1, 2}, {2, 0}}};
  const LatticeResult result = strut_lattice(ring, 0.5, 0.5);
  ASSERT_TRUE(result.ok) << result.reason.text;
  EXPECT_EQ(result.piece_count, 1u);
  EXPECT_GT(result.volume, 0.0);
}

TEST(StrutLattice, TheSameGraphGivesTheSameBytes) {
  struct Case {
    const char* name;
    LatticeGraph graph;
    double strut;
    double node;
  };
  const Triangles sphere = sphere_triangles(10, 8);
  const Case cases[] = {
      // A voronoi lattice of a tetrahedron's faces: struts meeting at every node.
      {"tetrahedron", build_lattice_graph(kTetrahedron, kTetrahedronFaces, true), 0.02, 0.03},
      // Enough struts and balls that the union joins its top levels on threads of their own.
      {"sphere", build_lattice_graph(sphere.positions, sphere.triangles, true), 0.5, 0.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LatticeResult first = strut_lattice(c.graph, c.strut, c.node);
    ASSERT_TRUE(first.ok) << first.reason.text;
    EXPECT_EQ(first.piece_count, 1u);
    // Other pieces in memory between the runs, so the union's pieces land elsewhere.
    std::vector<std::vector<double>> clutter(50, std::vector<double>(1000, 1.0));
    const LatticeResult second = strut_lattice(c.graph, c.strut, c.node);
    EXPECT_EQ(first.triangles, second.triangles);
    EXPECT_EQ(first.volume, second.volume);
  }
}

TEST(LevelSet, ASurfacePastTheCallersLimitIsCountedNotKept) {
  const std::vector<field::Node> ball{{field::FieldNodeKind::sphere, {0, 0, 0, 10}, {}, nullptr}};
  const field::Grid grid{-12, -12, -12, 12, 12, 12, 1};
  const FieldSurface whole = field_surface(ball, grid, 0.01);
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(whole.triangles_needed, 0u);
  // The limit holds the triangles as the mesher makes them; those without area go afterwards, so
  // the surface kept may hold fewer.
  const std::uint64_t triangles = field_surface(ball, grid, 0.01, 1).triangles_needed;
  EXPECT_LE(whole.triangles.triangles.size() / 3, triangles);
  EXPECT_TRUE(field_surface(ball, grid, 0.01, triangles).ok);
  const FieldSurface counted = field_surface(ball, grid, 0.01, triangles - 1);
  EXPECT_FALSE(counted.ok);
  EXPECT_EQ(counted.triangles_needed, triangles);
  EXPECT_TRUE(counted.triangles.triangles.empty());
  EXPECT_TRUE(counted.triangles.positions.empty());
}

}  // namespace
}  // namespace kelvo::mesh
