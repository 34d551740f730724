/*
 * Wraps Open CASCADE to measure shapes, to answer geometric yes/no questions about faces and
 * edges, and to run booleans and distance searches under a stop bound. Boxes come from tight_box,
 * which bounding_box turns into plain numbers, while extent_along gets its range by moving the
 * shape into a frame and boxing it there. The flatness and cap tests build on extent_along, and
 * the touching tests sample points and measure their distance to a shape. Booleans pass through
 * run_on_operands, so they share one setup and one rule for success. Nothing is kept between
 * calls: results come back as return values, out parameters or state inside the caller's builder.
 */
#include "shape/shape_checks.hpp"

#include <BRepAlgoAPI_BooleanOperation.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <ElSLib.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom2d_Curve.hxx>
#include <Message_ProgressRange.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <tuple>

#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr double kLengthTolerance = 1e-6;
// In radians, and far stricter than the length tolerance, because a tiny tilt becomes a large gap
// far from the point where two planes are compared.
constexpr double kAngularTolerance = 1e-12;
// Stands for zero length. gp_Dir raises an exception when given a vector this short, so magnitudes
// are compared with it before a direction is built.
constexpr double kSmallestNormalDouble = std::numeric_limits<double>::min();
constexpr double kHalfTurn = std::numbers::pi;

// Within 1e-6 of the shape, by the gradient search of the distance tool.
bool point_touches(const gp_Pnt& point, const TopoDS_Shape& shape, bool& measured) {
  const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(point);
  BRepExtrema_DistShapeShape distance(vertex, shape, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
  // Tells a failed search apart from a real miss, since both return false. Value() may be read
  // only once the search is done, hence the order of the test below.
  measured = distance.IsDone();
  return measured && distance.Value() <= kLengthTolerance;
}

// Evaluates the surface at the middle of the face's UV bounds. The point lies on the surface but
// not necessarily inside the trimmed face: for a flat ring centred on its own axes it falls in the
// hole.
gp_Pnt face_uv_centre(const TopoDS_Face& face) {
  double u_min = 0.0, u_max = 0.0, v_min = 0.0, v_max = 0.0;
  BRepTools::UVBounds(face, u_min, u_max, v_min, v_max);
  const BRepAdaptor_Surface surface(face);
  return surface.Value((u_min + u_max) / 2.0, (v_min + v_max) / 2.0);
}

double dot2(const std::array<double, 2>& a, const std::array<double, 2>& b) {
  return a[0] * b[0] + a[1] * b[1];
}

double dot3(const Vec3& a, const gp_XYZ& b) { return a[0] * b.X() + a[1] * b.Y() + a[2] * b.Z(); }

// A default-constructed builder given its argument and its tool, run without touching them.
template <class Builder>
bool run_on_operands(Builder& builder, const TopoDS_Shape& argument,
                     const std::vector<TopoDS_Shape>& tools) {
  TopTools_ListOfShape arguments;
  arguments.Append(argument);
  TopTools_ListOfShape tool_list;
  for (const TopoDS_Shape& tool : tools) tool_list.Append(tool);
  builder.SetArguments(arguments);
  builder.SetTools(tool_list);
  builder.SetNonDestructive(Standard_True);
  BoundedOperation bound("the boolean");
  builder.Build(bound.range());
  // A stopped run counts as a failure even if the builder says it is done. Errors recorded by the
  // builder are not looked at here; boolean_with_tools tests those itself.
  return builder.IsDone() && !bound.stopped();
}

// Whether a face's tight box comes from its edges or a closed form. Any other surface (a torus, a
// sphere, a spline) is searched for each extreme, milliseconds a face.
bool tight_box_is_cheap(const TopoDS_Face& face) {
  // Only the surface type is needed, so Standard_False skips working out the face's UV bounds.
  switch (BRepAdaptor_Surface(face, Standard_False).GetType()) {
    case GeomAbs_Plane:
    case GeomAbs_Cylinder:
    case GeomAbs_Cone:
    case GeomAbs_SurfaceOfExtrusion:
      return true;
    default:
      return false;
  }
}

// Whether `inner`'s own extent (its gap aside) lies within `outer`'s.
bool extent_within(const Bnd_Box& inner, const Bnd_Box& outer) {
  // Void and open boxes have no finite extent to compare. Answering false is the cautious side:
  // tight_box then measures the face instead of skipping it.
  if (inner.IsVoid() || outer.IsVoid() || inner.IsOpen() || outer.IsOpen()) return false;
  // Copies, because Get widens the numbers by the gap and clearing the gap on the originals would
  // change the caller's boxes.
  Bnd_Box a = inner;
  Bnd_Box b = outer;
  a.SetGap(0.0);
  b.SetGap(0.0);
  double a_min[3], a_max[3], b_min[3], b_max[3];
  a.Get(a_min[0], a_min[1], a_min[2], a_max[0], a_max[1], a_max[2]);
  b.Get(b_min[0], b_min[1], b_min[2], b_max[0], b_max[1], b_max[2]);
  for (int axis = 0; axis < 3; ++axis) {
    // Equal bounds count as within, so a blend that reaches exactly as far as the flat face beside
    // it can still be skipped.
    if (a_min[axis] < b_min[axis] || a_max[axis] > b_max[axis]) return false;
  }
  return true;
}

// The whole shape's tight box is the union of each face's, then of the edges outside faces and the
// vertices outside edges. A face whose tight box takes a search adds nothing when the loose box
// around its surface already lies within the union of the others, and a rounded or blended body
// is mostly such faces: the planes and cylinders beside them reach as far.
// Whether every piece of the shape, down to its faces, is a compound, a solid, a shell or a face.
bool faces_all_the_way_down(const TopoDS_Shape& shape) {
  switch (shape.ShapeType()) {
    case TopAbs_FACE: return true;
    case TopAbs_COMPOUND:
    case TopAbs_COMPSOLID:
    case TopAbs_SOLID:
    case TopAbs_SHELL:
      for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
        if (!faces_all_the_way_down(it.Value())) return false;
      }
      return true;
    default: return false;
  }
}

Bnd_Box tight_box(const TopoDS_Shape& shape) {
  Bnd_Box box;
  // Costly faces wait until the cheap ones are merged, so that the box is as large as it can be
  // when they are tested against it. With no cheap face the box is still void, and the first
  // waiting face is measured in full.
  std::vector<TopoDS_Face> searched;
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
    const TopoDS_Face& face = TopoDS::Face(it.Current());
    if (!tight_box_is_cheap(face)) {
      searched.push_back(face);
      continue;
    }
    Bnd_Box face_box;
    // The two flags leave out any triangulation and the shape tolerances, so the box follows the
    // exact geometry and does not depend on whether the shape was meshed.
    BRepBndLib::AddOptimal(face, face_box, Standard_False, Standard_False);
    box.Add(face_box);
  }
  for (const TopoDS_Face& face : searched) {
    Bnd_Box loose;
    BRepBndLib::Add(face, loose, Standard_False);
    // The loose box encloses the face, so if it fits, the tight one would fit too. With a union of
    // 0 to 10 on each axis, a fillet whose loose box spans 8 to 10 costs no search, while one
    // reaching 10.2 is measured. Each measured face enlarges the union for those after it.
    if (extent_within(loose, box)) continue;
    Bnd_Box face_box;
    BRepBndLib::AddOptimal(face, face_box, Standard_False, Standard_False);
    box.Add(face_box);
  }
  // A shape made of faces alone, as every solid is, has no edge or corner outside one to add:
  // seen from its top it is faces all the way down, which costs a look at each level and not a walk
  // over every edge and corner.
  if (faces_all_the_way_down(shape)) return box;
  BRep_Builder builder;
  TopoDS_Compound loose_parts;
  builder.MakeCompound(loose_parts);
  bool any_loose = false;
  // The third argument skips edges that belong to a face, and the next loop likewise skips
  // vertices that belong to an edge. The flag is set in the step expression, so it turns true only
  // after something was added.
  for (TopExp_Explorer it(shape, TopAbs_EDGE, TopAbs_FACE); it.More(); it.Next(), any_loose = true) {
    builder.Add(loose_parts, it.Current());
  }
  for (TopExp_Explorer it(shape, TopAbs_VERTEX, TopAbs_EDGE); it.More(); it.Next(), any_loose = true) {
    builder.Add(loose_parts, it.Current());
  }
  if (any_loose) BRepBndLib::AddOptimal(loose_parts, box, Standard_False, Standard_False);
  return box;
}

}  // namespace

// ---- Counting and measuring ------------------------------------------------------------------

std::size_t count_solids(const TopoDS_Shape& shape) {
  // Counts occurrences, not distinct solids: a solid placed twice in a compound counts twice.
  std::size_t count = 0;
  for (TopExp_Explorer explorer(shape, TopAbs_SOLID); explorer.More(); explorer.Next()) ++count;
  return count;
}

Box bounding_box(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return {};
  Bnd_Box box = tight_box(shape);
  // Get would otherwise push each side out by the gap. The void test must also come before Get,
  // which raises an exception on a void box.
  box.SetGap(0.0);
  if (box.IsVoid()) return {};
  Box result{};
  box.Get(result.min.x, result.min.y, result.min.z, result.max.x, result.max.y, result.max.z);
  return result;
}

double area_of(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  // The flags count a shared face each time it occurs and integrate the exact surfaces rather than
  // a mesh.
  BRepGProp::SurfaceProperties(shape, properties, Standard_False, Standard_False);
  return properties.Mass();
}

double volume_of(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  // The first flag lets shells that are not closed contribute as well. The result is signed: a
  // solid whose faces point inward gives a negative volume.
  BRepGProp::VolumeProperties(shape, properties, Standard_False, Standard_False, Standard_False);
  return properties.Mass();
}

// Volumes follow the explorer's visiting order, so entry i belongs to the i-th solid met, and a
// repeated solid gets an entry for each occurrence.
std::vector<double> solid_volumes(const TopoDS_Shape& shape) {
  std::vector<double> volumes;
  for (TopExp_Explorer it(shape, TopAbs_SOLID); it.More(); it.Next()) {
    volumes.push_back(volume_of(it.Current()));
  }
  return volumes;
}

bool has_positive_volume(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return false;
  for (TopExp_Explorer explorer(shape, TopAbs_SOLID); explorer.More(); explorer.Next()) {
    // Tested solid by solid, not on the sum, so a negative volume cannot cancel a positive one. An
    // inside-out solid does not qualify, however large.
    if (volume_of(explorer.Current()) > kSmallestSolidVolume) return true;
  }
  return false;
}

// True when the result sticks out of the old box or has gained volume, neither of which removing
// material can cause. The box test allows 1e-6 a side: with an old maximum of 10, a new one of
// 10.0000005 passes and 10.00001 escapes. The volume test has no allowance, so any slack has to be
// in the numbers passed in.
bool box_escapes(const Shape& before, const TopoDS_Shape& after, double volume_before,
                 double volume_after) {
  const Box old_box = bounding_box_or_zero(before);
  const Box new_box = bounding_box(after);
  for (int axis = 0; axis < 3; ++axis) {
    if (old_box.min[axis] - kLengthTolerance > new_box.min[axis]) return true;
    if (new_box.max[axis] > old_box.max[axis] + kLengthTolerance) return true;
  }
  return volume_before < volume_after;
}

// Gives the range of the shape along a direction, measured from origin. The frame's Z axis is the
// direction, so the box's Z range is the answer. For a body from x = 0 to 10, origin (2, 0, 0) and
// direction +X, low is -2 and high is 8. On false, low and high are left as they were.
bool extent_along(const TopoDS_Shape& shape, const gp_Pnt& origin, const gp_Dir& direction,
                  double& low, double& high) {
  if (shape.IsNull()) return false;
  gp_Trsf into_frame;
  into_frame.SetTransformation(gp_Ax3(origin, direction));
  // Moved returns a shape with a new location over the same geometry, so the caller's shape stays
  // where it is.
  const TopoDS_Shape moved = shape.Moved(TopLoc_Location(into_frame));
  Bnd_Box box;
  BRepBndLib::AddOptimal(moved, box, Standard_False, Standard_False);
  if (box.IsVoid()) return false;
  double x_min = 0.0, y_min = 0.0, x_max = 0.0, y_max = 0.0;
  box.Get(x_min, y_min, low, x_max, y_max, high);
  return true;
}

// ---- Faces, edges and points -----------------------------------------------------------------

bool plane_face_covering_body(const Shape& body, const Vec3& point, const Vec3& normal,
                              TopoDS_Face& face) {
  if (!all_finite(point) || !all_finite(normal)) return false;
  // Non-finite input is already ruled out, so this catches the zero normal, for which to_dir would
  // have no direction to give. The normal need not have unit length.
  if (std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]) <=
      kSmallestNormalDouble) {
    return false;
  }
  const gp_Pln plane(to_pnt(point), to_dir(normal));
  const Box box = bounding_box_or_zero(body);
  const Vec3& low = box.min;
  const Vec3& high = box.max;
  const gp_Pnt centre((low.x + high.x) / 2.0, (low.y + high.y) / 2.0, (low.z + high.z) / 2.0);
  const double diagonal = std::sqrt((high.x - low.x) * (high.x - low.x) + (high.y - low.y) * (high.y - low.y) +
                                    (high.z - low.z) * (high.z - low.z));
  double u = 0.0, v = 0.0;
  // Drops the box centre onto the plane, so the square is centred beside the body even when the
  // given point lies far away from it.
  ElSLib::PlaneParameters(plane.Position(), centre, u, v);
  // The body's corners lie within half a diagonal of the centre, so this covers them with room to
  // spare: a 3 by 4 by 12 box has diagonal 13 and gets a reach of 36. The added 10 keeps the face
  // from shrinking to nothing when the diagonal is zero.
  const double reach = 2.0 * diagonal + 10.0;
  face = BRepBuilderAPI_MakeFace(plane, u - reach, u + reach, v - reach, v + reach).Face();
  return true;
}

bool point_in_face_along_line(const TopoDS_Face& face, const gp_Pnt& origin,
                              const gp_Vec& direction, double t) {
  // The step is t times the vector as given, so t is a distance only when direction has unit
  // length.
  const gp_Pnt point = origin.Translated(t * direction);
  BRepClass_FaceClassifier classifier(face, point, 1e-7);
  // Strictly inside: a point on the boundary is ON and gives false, unlike in
  // vertex_in_or_on_face.
  return classifier.State() == TopAbs_IN;
}

bool vertex_in_or_on_face(const TopoDS_Vertex& vertex, const TopoDS_Face& face) {
  BRepClass_FaceClassifier classifier(face, BRep_Tool::Pnt(vertex), 1e-6);
  const TopAbs_State state = classifier.State();
  return state == TopAbs_IN || state == TopAbs_ON;
}

// Crosses the edge's tangent with the face's normal to get the direction that leaves the face at
// parameter t. For a square with normal +Z, whose bottom edge runs along +X with the material at
// larger y, the result is -Y. The edge must carry the orientation it has when explored from this
// face, otherwise the answer points inward.
bool edge_outward_direction(const TopoDS_Edge& edge, const TopoDS_Face& face, double t,
                            gp_Dir& outward) {
  double first = 0.0, last = 0.0;
  const Handle(Geom2d_Curve) on_face = BRep_Tool::CurveOnSurface(edge, face, first, last);
  if (on_face.IsNull()) return false;
  // The same t is used on the curve in UV space and on the 3D curve below, which relies on both
  // sharing one parametrisation.
  const gp_Pnt2d uv = on_face->Value(t);
  const BRepAdaptor_Surface surface(face, Standard_False);
  gp_Pnt at;
  gp_Vec du, dv;
  surface.D1(uv.X(), uv.Y(), at, du, dv);
  gp_Vec normal = du.Crossed(dv);
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  const BRepAdaptor_Curve curve(edge);
  gp_Vec tangent;
  curve.D1(t, at, tangent);
  if (edge.Orientation() == TopAbs_REVERSED) tangent.Reverse();
  const gp_Vec across = tangent.Crossed(normal);
  // The normal vanishes where the surface degenerates, such as at the pole of a sphere, and
  // building a gp_Dir from it would raise an exception.
  if (normal.Magnitude() <= kSmallestNormalDouble || tangent.Magnitude() <= kSmallestNormalDouble ||
      across.Magnitude() <= kSmallestNormalDouble) {
    return false;
  }
  outward = gp_Dir(across);
  return true;
}

bool face_centre_touches(const TopoDS_Face& face,
                         const std::vector<std::vector<TopoDS_Shape>>& shape_lists) {
  const gp_Pnt centre = face_uv_centre(face);
  for (const std::vector<TopoDS_Shape>& shapes : shape_lists) {
    for (const TopoDS_Shape& shape : shapes) {
      // A measurement that fails counts as not touching this shape, and the search goes on to the
      // next.
      bool measured = false;
      if (point_touches(centre, shape, measured)) return true;
    }
  }
  return false;
}

bool edge_lies_on(const TopoDS_Edge& edge, const TopoDS_Shape& shape) {
  double first = 0.0, last = 0.0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  if (curve.IsNull()) return false;
  // Five evenly spaced samples, both ends included: a range of 0 to 8 is tested at 0, 2, 4, 6 and
  // 8. One miss, or one failed measurement, decides against the edge.
  for (int i = 0; i <= 4; ++i) {
    bool measured = false;
    if (!point_touches(curve->Value(first + (last - first) * i / 4.0), shape, measured)) {
      return false;
    }
  }
  return true;
}

bool edge_in_generated(BRepBuilderAPI_MakeShape& builder, const TopoDS_Shape& source,
                       const TopoDS_Shape& result) {
  TopTools_IndexedMapOfShape result_edges;
  TopExp::MapShapes(result, TopAbs_EDGE, result_edges);
  for (const TopoDS_Shape& generated : builder.Generated(source)) {
    // Contains compares geometry and location but not orientation. The check against the result
    // matters because the builder can report an edge that the final shape does not hold.
    if (generated.ShapeType() == TopAbs_EDGE && result_edges.Contains(generated)) return true;
  }
  return false;
}

// Returns the stored surface without the face's location applied, so it is not a placed surface.
// In return, faces that share a surface give the same handle wherever they sit. edge_curve does
// the same for edges.
Handle(Geom_Surface) face_surface(const TopoDS_Face& face) {
  TopLoc_Location unused;
  return BRep_Tool::Surface(face, unused);
}

Handle(Geom_Curve) edge_curve(const TopoDS_Edge& edge) {
  TopLoc_Location unused;
  double first = 0.0, last = 0.0;
  return BRep_Tool::Curve(edge, unused, first, last);
}

gp_Pnt edge_start_point(const TopoDS_Edge& edge) {
  TopoDS_Vertex start, end;
  // Standard_True takes orientation into account, so a reversed edge starts at its last vertex. An
  // edge without a start vertex yields the origin, which a caller cannot tell from a real point
  // there.
  TopExp::Vertices(edge, start, end, Standard_True);
  return start.IsNull() ? gp_Pnt(0.0, 0.0, 0.0) : BRep_Tool::Pnt(start);
}

std::vector<std::uint64_t> edge_face_indices(
    const Shape& shape, const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces,
    std::uint64_t edge_index) {
  std::vector<std::uint64_t> indices;
  if (!shape || edge_index >= shape.impl()->edges.size()) return indices;
  const TopoDS_Edge& edge = shape.impl()->edges[edge_index];
  // FindFromKey raises an exception for a missing key, so this test has to come first.
  if (!edge_faces.Contains(edge)) return indices;
  const ElementRuns<TopoDS_Face>& faces = shape.impl()->faces;
  for (const TopoDS_Shape& face : edge_faces.FindFromKey(edge)) {
    const auto found = std::find_if(faces.begin(), faces.end(),
                                    [&face](const TopoDS_Face& f) { return f.IsSame(face); });
    if (found == faces.end()) continue;
    const auto index = static_cast<std::uint64_t>(found - faces.begin());
    // A seam edge can list the same face twice; the index is kept once.
    if (std::find(indices.begin(), indices.end(), index) == indices.end()) indices.push_back(index);
  }
  std::sort(indices.begin(), indices.end());
  return indices;
}

// Replaces a circular or elliptical arc by the straight segment it covers in the frame. It expects
// a conic seen edge-on, since any width across the chosen direction is dropped. Each point is
// centre + cos(t) a + sin(t) b, where a and b are the projected semi-axes. The segment runs from
// low to high, whichever way the edge runs.
bool edge_on_conic_segment(const PlaneFrame& frame, const TopoDS_Edge& edge, Curve2d& line) {
  const BRepAdaptor_Curve adaptor(edge);
  gp_Ax2 position;
  double major = 0.0, minor = 0.0;
  if (adaptor.GetType() == GeomAbs_Circle) {
    const gp_Circ circle = adaptor.Circle();
    position = circle.Position();
    major = minor = circle.Radius();
  } else if (adaptor.GetType() == GeomAbs_Ellipse) {
    const gp_Elips ellipse = adaptor.Ellipse();
    position = ellipse.Position();
    major = ellipse.MajorRadius();
    minor = ellipse.MinorRadius();
  } else {
    return false;
  }
  const gp_XYZ offset = position.Location().XYZ() - to_xyz(frame.origin);
  const double uc = dot3(frame.x_axis, offset);
  const double vc = dot3(frame.y_axis, offset);
  const gp_XYZ xc = position.XDirection().XYZ();
  const gp_XYZ yc = position.YDirection().XYZ();
  const std::array<double, 2> a = {dot3(frame.x_axis, xc) * major, dot3(frame.y_axis, xc) * major};
  const std::array<double, 2> b = {dot3(frame.x_axis, yc) * minor, dot3(frame.y_axis, yc) * minor};
  const double length_a = std::hypot(a[0], a[1]);
  const double length_b = std::hypot(b[0], b[1]);
  const double longest = std::max(length_a, length_b);
  if (!(longest >= kLengthTolerance)) return false;
  // Seen edge-on, a and b are parallel and one may have almost no length, so the longer gives the
  // steadier direction.
  const std::array<double, 2>& along = length_a >= length_b ? a : b;
  const std::array<double, 2> d = {along[0] / longest, along[1] / longest};
  const double ad = dot2(a, d);
  const double bd = dot2(b, d);
  const auto s = [ad, bd](double theta) { return std::cos(theta) * ad + std::sin(theta) * bd; };
  const double t0 = adaptor.FirstParameter();
  const double t1 = adaptor.LastParameter();
  double low = std::min(s(t0), s(t1));
  double high = std::max(s(t0), s(t1));
  // s is a cosine wave with its peak at phi, so its extremes lie at phi plus whole half turns.
  // With a = (0, 0), b = (5, 0) and t from 0 to pi, both ends give about 0, but phi = pi/2 lies
  // between them and gives 5. The arc goes out and back, and the segment runs from 0 to 5.
  const double phi = std::atan2(bd, ad);
  for (int k = -6; k <= 6; ++k) {
    const double theta = phi + k * kHalfTurn;
    if (theta > t0 && theta < t1) {
      low = std::min(low, s(theta));
      high = std::max(high, s(theta));
    }
  }
  // Written as a negation so that a NaN length is refused along with a too short one.
  if (!(high - low >= kLengthTolerance)) return false;
  line = Curve2d{};
  line.kind = Curve2dKind::line;
  line.forward = true;
  line.start = {uc + low * d[0], vc + low * d[1]};
  line.end = {uc + high * d[0], vc + high * d[1]};
  return true;
}

// Level is measured from the world origin, not from a point on the face. The test uses extent
// rather than surface type, so a flat spline face passes as well as a plane.
bool face_flat_at_level(const TopoDS_Face& face, const gp_Dir& direction, double level) {
  double low = 0.0, high = 0.0;
  return extent_along(face, gp_Pnt(0.0, 0.0, 0.0), direction, low, high) &&
         high - low <= kLengthTolerance && std::fabs(low - level) <= kLengthTolerance;
}

bool region_cap_at(const TopoDS_Shape& solid, const gp_Pnt& origin, const gp_Dir& direction,
                   double height, double area) {
  constexpr double kCapAreaRelative = 1e-6;
  // Turns a height above origin into a level from the world origin, as face_flat_at_level needs:
  // origin (0, 0, 3), direction +Z and height 5 give 8.
  const double level = height + gp_Vec(origin.XYZ()).Dot(gp_Vec(direction));
  double covered = 0.0;
  for (TopExp_Explorer faces(solid, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    if (face_flat_at_level(face, direction, level)) covered += area_of(face);
  }
  // The areas are summed because a cap may be split into several faces. The allowance scales with
  // the cap: an area of 200 may differ by 0.0002.
  return std::fabs(covered - area) <= kCapAreaRelative * area;
}

// Returns 0 for a face flat at the level, 1 for one whose centre lies on the target surface and 2
// for neither. The level is tried first, so a face that meets both gives 0. The target must be in
// the same coordinates as the face.
int face_on_target(const TopoDS_Face& face, const gp_Dir& direction, double level,
                   const Handle(Geom_Surface)& target) {
  if (face_flat_at_level(face, direction, level)) return 0;
  GeomAPI_ProjectPointOnSurf projection(face_uv_centre(face), target);
  if (projection.IsDone() && projection.NbPoints() > 0 &&
      projection.LowerDistance() <= kLengthTolerance) {
    return 1;
  }
  return 2;
}

// ---- Comparators and small rules -------------------------------------------------------------

bool lump_before(const LumpCandidate& a, const LumpCandidate& b) {
  // Larger volumes come first, and equal ones are ordered by the lowest box corner in x, then y,
  // then z. The comparison is exact because a tolerance could break the consistent ordering that
  // sorting needs.
  if (a.volume != b.volume) return a.volume > b.volume;
  return std::tie(a.box.min.x, a.box.min.y, a.box.min.z) < std::tie(b.box.min.x, b.box.min.y, b.box.min.z);
}

bool planes_coincide(const gp_Pnt& reference_point, const gp_Dir& reference_normal,
                     const gp_Pnt& location, const gp_Dir& normal) {
  const double angle = reference_normal.Angle(normal);
  // The angle lies between 0 and pi, and both ends are accepted, so planes facing opposite ways
  // still coincide.
  if (angle > kAngularTolerance && angle < kHalfTurn - kAngularTolerance) return false;
  return gp_Pln(location, normal).Distance(reference_point) <= kLengthTolerance;
}

// Orders two ends by their distance to whichever reference is closer. With ends at x = 0 and 10
// and references at 9 and 20, the distances are 9 and 1, so the end at 10 comes first. A tie keeps
// the given order.
std::pair<gp_Pnt, gp_Pnt> nearer_end_first(const gp_Pnt& first_end, const gp_Pnt& last_end,
                                           const gp_Pnt& reference_a, const gp_Pnt& reference_b) {
  const double first_distance =
      std::min(first_end.Distance(reference_a), first_end.Distance(reference_b));
  const double last_distance =
      std::min(last_end.Distance(reference_a), last_end.Distance(reference_b));
  if (last_distance < first_distance) return {last_end, first_end};
  return {first_end, last_end};
}

std::vector<std::vector<std::uint64_t>> identity_lineage(std::size_t count) {
  std::vector<std::vector<std::uint64_t>> lineage(count);
  for (std::size_t i = 0; i < count; ++i) lineage[i].push_back(i);
  return lineage;
}

// Which operation runs depends on how the caller set up the builder; this only supplies the
// operands and runs it.
bool run_common(BRepAlgoAPI_BooleanOperation& builder, const TopoDS_Shape& argument,
                const TopoDS_Shape& tool) {
  return run_on_operands(builder, argument, {tool});
}

bool run_splitter(BRepAlgoAPI_Splitter& splitter, const TopoDS_Shape& argument,
                  const TopoDS_Shape& tool) {
  return run_on_operands(splitter, argument, {tool});
}

bool run_with_tools(BRepAlgoAPI_BooleanOperation& builder, const TopoDS_Shape& argument,
                    const std::vector<TopoDS_Shape>& tools) {
  return run_on_operands(builder, argument, tools);
}

TopoDS_Shape boolean_with_tools(BRepAlgoAPI_BooleanOperation& builder, const TopoDS_Shape& argument,
                                const std::vector<TopoDS_Shape>& tools) {
  // Failure is reported as a null shape, so callers must test for that before using the result.
  if (!run_with_tools(builder, argument, tools) || builder.HasErrors()) return {};
  return builder.Shape();
}

bool measure_shortest(BRepExtrema_DistShapeShape& measure, const TopoDS_Shape& first,
                      const TopoDS_Shape& second) {
  measure.SetFlag(Extrema_ExtFlag_MINMAX);
  measure.SetAlgo(Extrema_ExtAlgo_Grad);
  measure.LoadS1(first);
  measure.LoadS2(second);
  BoundedOperation bound("the distance measure");
  measure.Perform(bound.range());
  // Requires at least one solution, so that after true the caller can read the first pair of
  // nearest points from measure.
  return measure.IsDone() && !bound.stopped() && measure.NbSolution() >= 1;
}

// A lone shape comes back unwrapped, keeping its own type. An empty list gives an empty compound,
// not a null shape.
TopoDS_Shape single_or_compound(const std::vector<TopoDS_Shape>& shapes) {
  if (shapes.size() == 1) return shapes.front();
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (const TopoDS_Shape& shape : shapes) builder.Add(compound, shape);
  return compound;
}

}  // namespace kelvo::kernel
