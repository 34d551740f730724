/*
 * Finds the bends of a sheet-metal body by matching coaxial pairs of cylindrical faces, the two
 * skins of one curved strip of metal. The cylinders are measured first, then paired greedily in
 * face order, and each pair's inner face is walked to collect the flats it runs into. Face numbers
 * in the result are positions in the body's own face list, so they mean nothing for another body.
 * The work runs under a guard that turns a kernel failure into an error and an empty list.
 */
#include "kernel/sheet_bends.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Cylinder.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "naming/lineage_capture.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kBendsNoSolid{"kernel.body_no_solid_no_bends_measure",
                                        "That body has no solid, so it has no bends to measure"};
constexpr MessageTemplate kBendsNotMeasured{
    "kernel.not_measure_body_bends",
    "The geometry kernel could not measure that body's bends{because}"};

// The two sides of a bend share the axis and the extent; only their radii differ.
constexpr double kBendLengthTolerance = 1e-6;
constexpr double kBendRadiusDifference = 1e-7;
constexpr double kBendAngularTolerance = 1e-12;

// The measurements that pairing compares, taken from one cylindrical face; `used` is set once the
// face belongs to a bend, so that it cannot serve a second one.
struct BendSide {
  std::uint64_t face = 0;
  gp_Pnt axis_point;  // half-way along the face's axial range
  gp_Dir axis;
  double radius = 0.0;
  double span = 0.0;  // round the axis, radians
  double length = 0.0;  // along the axis
  bool used = false;
};

std::vector<BendSide> cylindrical_sides(const std::vector<TopoDS_Face>& faces) {
  std::vector<BendSide> sides;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const BRepAdaptor_Surface surface(faces[f], Standard_False);
    if (surface.GetType() != GeomAbs_Cylinder) continue;
    double u_min = 0.0, u_max = 0.0, v_min = 0.0, v_max = 0.0;
    BRepTools::UVBounds(faces[f], u_min, u_max, v_min, v_max);
    const gp_Cylinder cylinder = surface.Cylinder();
    const gp_Ax1& axis = cylinder.Axis();
    BendSide side;
    side.face = f;
    // On a cylinder v is the distance along the axis from its location, so a face from v = 2 to v
    // = 12 gets the point 7 along and a length of 10. The middle can be compared between two
    // cylinders whose locations differ along one axis.
    side.axis_point =
        axis.Location().Translated(gp_Vec(axis.Direction()) * ((v_min + v_max) / 2.0));
    side.axis = axis.Direction();
    side.radius = cylinder.Radius();
    side.span = std::abs(u_max - u_min);
    side.length = std::abs(v_max - v_min);
    sides.push_back(side);
  }
  return sides;
}

// Comparing the middles as well as the directions rejects cylinders on one axis that sit at
// different places along it. IsParallel also accepts opposite directions. The radii must differ,
// or two patches of one cylinder would pair into a bend of no thickness.
bool sides_of_one_bend(const BendSide& a, const BendSide& b) {
  return a.axis_point.Distance(b.axis_point) <= kBendLengthTolerance &&
         a.axis.IsParallel(b.axis, kBendAngularTolerance) &&
         std::abs(a.span - b.span) <= kBendLengthTolerance &&
         std::abs(a.length - b.length) <= kBendLengthTolerance &&
         std::abs(a.radius - b.radius) > kBendRadiusDifference;
}

// The planar faces across an edge of the inner face, their normals square to the axis.
std::vector<std::uint64_t> bend_flats(const TopoDS_Face& inner, const gp_Dir& axis,
                                      const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces,
                                      const ShapePositionIndex& face_index) {
  std::vector<std::uint64_t> flats;
  for (TopExp_Explorer edges(inner, TopAbs_EDGE); edges.More(); edges.Next()) {
    // The map counts from 1 and answers 0 for an edge it does not hold.
    const int found = edge_faces.FindIndex(edges.Current());
    if (found == 0) continue;
    const TopTools_ListOfShape& faces = edge_faces.FindFromIndex(found);
    // With any other number of faces there is no single face across the edge.
    if (faces.Extent() != 2) continue;
    const TopoDS_Shape& other = faces.First().IsSame(inner) ? faces.Last() : faces.First();
    // A seam edge can list the inner face twice.
    if (other.IsSame(inner)) continue;
    const BRepAdaptor_Surface surface(TopoDS::Face(other), Standard_False);
    if (surface.GetType() != GeomAbs_Plane) continue;
    const double angle = surface.Plane().Axis().Direction().Angle(axis);
    if (std::abs(angle - std::numbers::pi / 2.0) > kBendAngularTolerance) continue;
    const std::size_t position = face_index.position_of(other);
    if (position != face_index.none()) flats.push_back(position);
  }
  // Two edges may lead to the same flat. Duplicates go because unroll takes two entries to mean
  // two different faces.
  std::sort(flats.begin(), flats.end());
  flats.erase(std::unique(flats.begin(), flats.end()), flats.end());
  return flats;
}

std::vector<SheetBend> find_bends(const Shape& body) {
  const std::vector<TopoDS_Face> faces = body.impl()->faces.to_vector();
  std::vector<BendSide> sides = cylindrical_sides(faces);
  if (sides.empty()) return {};
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(occt_shape(body), TopAbs_EDGE, TopAbs_FACE, edge_faces);
  const ShapePositionIndex face_index(faces_of(body));
  std::vector<SheetBend> bends;
  for (std::size_t j = 0; j < sides.size(); ++j) {
    if (sides[j].used) continue;
    std::size_t k = j + 1;
    while (k < sides.size() && (sides[k].used || !sides_of_one_bend(sides[j], sides[k]))) ++k;
    // A cylinder without a partner, such as the wall of a drilled hole, is no bend.
    if (k == sides.size()) continue;
    const bool j_inner = sides[j].radius < sides[k].radius;
    // The smaller radius is the inside of the bend: radii 2 and 3.5 give a bend radius of 2 and a
    // thickness of 1.5.
    const BendSide& inner = j_inner ? sides[j] : sides[k];
    const BendSide& outer = j_inner ? sides[k] : sides[j];
    SheetBend bend;
    bend.inner_face = inner.face;
    bend.outer_face = outer.face;
    bend.radius = inner.radius;
    bend.thickness = outer.radius - inner.radius;
    bend.angle = inner.span;
    bend.length = inner.length;
    bend.axis_point = to_vec3(inner.axis_point);
    bend.axis_direction = to_vec3(inner.axis);
    bend.flats = bend_flats(faces[inner.face], inner.axis, edge_faces, face_index);
    sides[j].used = true;
    sides[k].used = true;
    bends.push_back(std::move(bend));
  }
  // Pairs are found in the order of their lower face number, which may be the outer face's, so the
  // list is put in inner-face order here.
  std::sort(bends.begin(), bends.end(),
            [](const SheetBend& a, const SheetBend& b) { return a.inner_face < b.inner_face; });
  return bends;
}

}  // namespace

std::vector<SheetBend> sheet_bends(const Shape& body, KernelError& error) {
  // A body without bends also gives an empty list, so the error is what tells the two cases apart.
  if (occt_shape(body).IsNull()) {
    error.set(kBendsNoSolid);
    return {};
  }
  return run_guarded([&] { return find_bends(body); },
                     [&](const Standard_Failure& failure) {
                       error.set(kBendsNotMeasured, {{"because", failure_reason(failure)}});
                       return std::vector<SheetBend>{};
                     });
}

}  // namespace kelvo::kernel
