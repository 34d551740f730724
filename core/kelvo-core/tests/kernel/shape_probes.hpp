#pragma once
// Finding a result's elements by where they are, so that tests do not depend on index order, and
// the cube most lineage tests start from.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/solid.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel::test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The world frame: origin, X, Y and Z.
inline const PlaneFrame kWorld{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A 10 mm cube at the origin, made once.
inline const Solid& ten_mm_cube() {
  static const Solid solid = wrap_shape(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
  return solid;
}

// A result Open CASCADE's checker passes and that encloses volume.
inline bool valid_solid(const Solid& solid) {
  return !solid.empty() && BRepCheck_Analyzer(occt_shape(solid.shape)).IsValid() &&
         has_positive_volume(occt_shape(solid.shape));
}

// The text of a refusal's named argument, or "(none)" when it has none.
inline std::string argument_text(const KernelError& error, std::string_view name) {
  for (const MessageArgument& argument : error.arguments) {
    if (argument.name == name) return std::get<std::string>(argument.value);
  }
  return "(none)";
}

inline bool near_point(const Vec3& a, const Vec3& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 1e-6;
}

inline void expect_near_point(const Vec3& actual, const Vec3& expected, double tolerance) {
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "at " << k;
}

inline void expect_near_box(const Box& actual, const Box& expected, double tolerance = 1e-6) {
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(actual.min[k], expected.min[k], tolerance) << "minimum " << k;
    EXPECT_NEAR(actual.max[k], expected.max[k], tolerance) << "maximum " << k;
  }
}

// The face whose centre of mass lies at the point; fails the test when there is none.
inline std::uint64_t face_near(const Solid& solid, const Vec3& point) {
  for (std::uint64_t i = 0; i < solid.shape.face_count(); ++i) {
    KernelError error;
    if (near_point(face_at(solid.shape, i, error).centroid, point)) return i;
  }
  ADD_FAILURE() << "no face at " << point[0] << " " << point[1] << " " << point[2];
  return 0;
}

// The edge whose centre of mass lies at the point.
inline std::uint64_t edge_near(const Solid& solid, const Vec3& point) {
  for (std::uint64_t i = 0; i < solid.shape.edge_count(); ++i) {
    KernelError error;
    if (near_point(measure_edge(solid.shape, i, error).centroid, point)) return i;
  }
  ADD_FAILURE() << "no edge at " << point[0] << " " << point[1] << " " << point[2];
  return 0;
}

// The seam of a solid made by revolving, such as a cylinder: its one straight edge.
inline std::uint64_t seam_edge(const Solid& solid) {
  for (std::uint64_t i = 0; i < solid.shape.edge_count(); ++i) {
    KernelError error;
    if (measure_edge(solid.shape, i, error).curve == "line") return i;
  }
  ADD_FAILURE() << "no seam";
  return 0;
}

// Every vertex and edge tolerance of the shape, in explorer order.
inline std::vector<double> tolerances_of(const TopoDS_Shape& shape) {
  std::vector<double> tolerances;
  for (TopExp_Explorer it(shape, TopAbs_VERTEX); it.More(); it.Next()) {
    tolerances.push_back(BRep_Tool::Tolerance(TopoDS::Vertex(it.Current())));
  }
  for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
    tolerances.push_back(BRep_Tool::Tolerance(TopoDS::Edge(it.Current())));
  }
  return tolerances;
}

// The vertex at the point.
inline std::uint64_t vertex_near(const Solid& solid, const Vec3& point) {
  const auto& vertices = solid.shape.impl()->vertices;
  for (std::uint64_t i = 0; i < vertices.size(); ++i) {
    if (near_point(to_vec3(BRep_Tool::Pnt(vertices[i])), point)) return i;
  }
  ADD_FAILURE() << "no vertex at " << point[0] << " " << point[1] << " " << point[2];
  return 0;
}

}  // namespace kelvo::kernel::test
