#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_CLProps.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>

#include "kernel/mesh_size.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"
#include "triangles/mesh_lending.hpp"

namespace kelvo::kernel {

namespace {

constexpr int kSamples = 8;  // per parameter direction of a face, and along an edge
// The mesher's Delaunay refinement lays about this many triangles where an ideal grid of facets
// at the tolerance would lay one (measured on spheres and tori from 0.1 down to 0.0003 mm).
constexpr double kMesherOverGrid = 3.0;
constexpr double kUnbounded = 1e300;

// The longest facet side a surface or curve bending with curvature `k` allows.
double facet_span(double k, double chordal, double angular) {
  if (!(k > 1e-12)) return kUnbounded;
  return std::min(std::sqrt(8.0 * chordal / k), angular / k);
}

bool finite_range(double a, double b) { return std::isfinite(a) && std::isfinite(b) && b > a; }

double face_triangles(const TopoDS_Face& face, double chordal, double angular) {
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  if (!finite_range(u0, u1) || !finite_range(v0, v1)) return 2.0;
  const BRepAdaptor_Surface surface(face);
  const double du = (u1 - u0) / kSamples, dv = (v1 - v0) / kSamples;
  struct Sample {
    double area, k_max, k_min;
  };
  Sample samples[kSamples * kSamples];
  double area = 0.0;
  for (int i = 0; i < kSamples; ++i) {
    for (int j = 0; j < kSamples; ++j) {
      BRepLProp_SLProps props(surface, u0 + (i + 0.5) * du, v0 + (j + 0.5) * dv, 2, 1e-9);
      Sample& sample = samples[i * kSamples + j];
      sample.area = props.D1U().Crossed(props.D1V()).Magnitude() * du * dv;
      sample.k_max = sample.k_min = 0.0;
      if (props.IsCurvatureDefined()) {
        sample.k_max = std::abs(props.MaxCurvature());
        sample.k_min = std::abs(props.MinCurvature());
        if (sample.k_min > sample.k_max) std::swap(sample.k_min, sample.k_max);
      }
      if (std::isfinite(sample.area)) area += sample.area;
    }
  }
  // A facet is no longer than the face is wide.
  const double width = std::sqrt(std::max(area, 1e-300));
  double triangles = 2.0;
  for (const Sample& sample : samples) {
    if (!std::isfinite(sample.area)) continue;
    const double along = std::min(facet_span(sample.k_max, chordal, angular), width);
    const double across = std::min(facet_span(sample.k_min, chordal, angular), width);
    triangles += kMesherOverGrid * 2.0 * sample.area / (along * across);
  }
  return triangles;
}

// Each division of an edge is the foot of about one triangle on either face beside it.
double edge_triangles(const TopoDS_Edge& edge, double chordal, double angular) {
  if (BRep_Tool::Degenerated(edge)) return 0.0;
  const BRepAdaptor_Curve curve(edge);
  const double t0 = curve.FirstParameter(), t1 = curve.LastParameter();
  if (!finite_range(t0, t1)) return 2.0;
  const double dt = (t1 - t0) / kSamples;
  double divisions = 0.0;
  for (int i = 0; i < kSamples; ++i) {
    BRepLProp_CLProps props(curve, t0 + (i + 0.5) * dt, 2, 1e-9);
    const double length = props.D1().Magnitude() * dt;
    const double k = props.IsTangentDefined() ? std::abs(props.Curvature()) : 0.0;
    const double span = facet_span(k, chordal, angular);
    if (std::isfinite(length) && span < kUnbounded) divisions += length / span;
  }
  return 2.0 * divisions;
}

}  // namespace

MeshSizeEstimate estimate_mesh_size(const Shape& body, double chordal_tolerance, double angular_tolerance) {
  MeshSizeEstimate estimate;
  if (!body || !(chordal_tolerance > 0.0) || !(angular_tolerance > 0.0)) return estimate;
  const TopoDS_Shape& shape = occt_shape(body);
  // A mesh body's triangles are written as they are.
  if (shape.IsNull() || body.impl()->triangles) return estimate;
  return run_guarded(
      [&] {
        for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
          const double on_face = face_triangles(TopoDS::Face(faces.Current()), chordal_tolerance, angular_tolerance);
          estimate.triangles += on_face;
          estimate.largest_face = std::max(estimate.largest_face, on_face);
        }
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(shape, TopAbs_EDGE, edges);
        for (Standard_Integer e = 1; e <= edges.Extent(); ++e)
          estimate.triangles += edge_triangles(TopoDS::Edge(edges(e)), chordal_tolerance, angular_tolerance);
        return estimate;
      },
      [&](const Standard_Failure&) { return estimate; });
}

MeshSizeEstimate estimate_display_mesh_size(const Shape& body, std::int32_t level) {
  if (!body || occt_shape(body).IsNull()) return {};
  const LevelDeflections deflections = level_deflections(std::max(level, 3), optimal_box_diagonal(occt_shape(body)));
  return estimate_mesh_size(body, deflections.linear, deflections.angular);
}

double coarser_tolerance(std::uint64_t triangles, double tolerance, std::uint64_t limit) {
  const double x = static_cast<double>(triangles) * tolerance / static_cast<double>(limit);
  const double step = std::pow(10.0, std::floor(std::log10(x)) - 1.0);
  // The quotient of an exact two-digit value can land a hair above its integer; that is no reason
  // to round up a whole step.
  return std::ceil(x / step * (1.0 - 1e-12)) * step;
}

}  // namespace kelvo::kernel
