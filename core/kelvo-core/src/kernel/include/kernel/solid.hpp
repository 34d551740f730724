#pragma once
// The kernel's shape value and the read-only questions asked of it by face, edge or vertex index.
// Light on purpose: the Open CASCADE shape lives behind Shape::Impl (shape_impl.hpp, private to the kernel).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/run_list.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

enum class Solidity : std::uint8_t { solid = 0, sheet = 1, no_faces = 2 };

// What a body's size is measured in: a solid by its volume, a sheet by its area, anything else by
// its length.
struct MeasureKind {
  std::string_view word;  // "solid", "sheet" or "wire"
  double floor = 0.0;  // the smallest measure that still counts as something
  int dimension = 0;  // 3 volume (mm^3), 2 area (mm^2), 1 length (mm)
};
MeasureKind measure_kind_of(Solidity solidity);

// A wrapped shape with its faces, edges and vertices in the canonical order every index in the
// core refers to. Copies share one immutable implementation; a Shape without one stands for a
// body with no solid.
class Shape {
public:
  struct Impl;

  Shape() = default;
  explicit Shape(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

  explicit operator bool() const { return impl_ != nullptr; }
  // Kernel code reaches the Open CASCADE shape through this; its lists never change once built.
  const std::shared_ptr<Impl>& impl() const { return impl_; }

  Solidity solidity() const;
  bool is_sheet() const { return solidity() == Solidity::sheet; }
  std::size_t face_count() const;
  std::size_t edge_count() const;
  std::size_t vertex_count() const;

  // The point `fraction` of the edge's length from its start and the unit tangent there (the way
  // the curve's parameter runs). False with `error` set otherwise.
  bool point_along_edge(std::uint64_t index, double fraction, Vec3& point, Vec3& tangent,
                        KernelError& error) const;
  // How many faces meet at the edge (a seam counts its face twice); 0 when there is no such edge.
  std::uint64_t faces_of_edge(std::uint64_t index) const;
  // Inner wires of the face that no other face shares (seams are not holes).
  std::uint64_t face_hole_count(std::uint64_t index) const;
  std::uint64_t inner_loop_count(std::uint64_t index) const;

private:
  std::shared_ptr<Impl> impl_;
};

// The kernel's result value. Every refusing operation returns an empty one (no shape, no labels,
// zero box) and says why in its KernelError.
class Solid {
public:
  Shape shape;
  // One per face, in face order; the shape and the bodies made of it hold the same runs.
  RunList<std::string> face_labels;

  bool empty() const { return !shape; }
  // The tight axis-aligned box, measured on the first request and kept with the shape (every copy
  // shares it); all zero without a shape or when Open CASCADE cannot measure it.
  Box bounds() const;
  // The size of the kind's dimension, measured on the first request and kept with the shape (every
  // copy of this Solid shares it). 0 without a shape; NaN when Open CASCADE cannot measure it.
  double measure(const MeasureKind& kind) const;
};

// One face as measure, topology and drawing commands report it.
struct Face {
  std::string key;
  std::string surface;  // "plane", "cylinder" or "other"
  std::string surface_kind;  // the surface type's name ("cone", "spline surface", ...)
  double area = 0.0;
  Vec3 centroid{};
  Vec3 normal{};  // outward, for a flat face
  bool has_normal = false;
  Vec3 axis{};  // for a cylindrical face
  bool has_axis = false;
  Vec3 axis_point{};  // the axis point nearest the centroid
  double radius = 0.0;  // of a cylinder
  Vec3 sphere_centre{};
  double sphere_radius = 0.0;
  bool has_sphere = false;
  Box box{};
};

// One edge as measure, topology and drawing commands report it.
struct EdgeMeasure {
  std::string curve;  // "line", "circle", "ellipse", "bspline" or "other"
  double length = 0.0;
  Vec3 centroid{};
  Vec3 centre{};  // of a circle or ellipse
  Vec3 axis{};  // normal of that circle's or ellipse's plane
  bool has_centre = false;
  Vec3 midpoint{};  // half the length along the edge
  bool has_midpoint = false;
  bool closed = false;  // starts and ends at one vertex
  double radius = 0.0;  // of a circle only
  Vec3 direction{};  // of a line
  bool has_direction = false;
};

struct EdgeEnds {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool found = false;  // the indices mean something only when set
};

Face face_at(const Shape& shape, std::uint64_t index, KernelError& error);
// An edge shorter than the modeller's confusion tolerance is a point where a surface closes on
// itself (a sphere's pole, a cone's apex): it bounds nothing a user can pick, round or see, so every
// list of a body's edges leaves it out, and the edges after it keep their ids. Asked of the exact
// length, as `EdgeMeasure` and `EdgePolyline` hold it.
bool is_point_edge(double exact_length);
EdgeMeasure measure_edge(const Shape& shape, std::uint64_t index, KernelError& error);
// measure_edge's record of every edge, in edge order, none where it failed: worked out once for a
// shape and kept beside it, since a drawing lists every edge of a body at each read of a view, and
// the helical edges of a modelled thread cost their length and midpoint each time.
const std::vector<std::optional<EdgeMeasure>>& edge_measures(const Shape& shape);
// The same record with only its curve, length and centroid filled, as measure_edge gives them:
// what ordering a body's edges by shape reads, without the walk to the midpoint.
EdgeMeasure edge_length_and_centroid(const Shape& shape, std::uint64_t index, KernelError& error);
Box edge_box(const Shape& shape, std::uint64_t index, KernelError& error);
EdgeEnds edge_end_vertices(const Shape& shape, std::uint64_t index, KernelError& error);
// One flag per face: set for the faces of inner shells (cavities).
std::vector<bool> enclosed_faces(const Shape& shape);

Box bounding_box_or_zero(const Shape& shape);
// Lowest and highest coordinate along the frame's normal, then along X, then along Y, of the
// corners of every solid's box; a Solid without a shape counts as the origin.
std::array<double, 6> extents_in_frame(const std::vector<const Solid*>& solids,
                                       const PlaneFrame& frame);
// The same ranges, exact, of one body bounded by flat faces and straight edges only: such a body lies
// within the hull of its vertices, each widened by its tolerance. False, `extents` untouched, when
// a face is curved, an edge is not a line or the shape has no vertex.
bool flat_sided_extents_in_frame(const Shape& body, const PlaneFrame& frame, std::array<double, 6>& extents);

}  // namespace kelvo::kernel
