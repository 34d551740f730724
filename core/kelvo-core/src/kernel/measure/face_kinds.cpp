/*
 * Describes a body's faces by surface type, size, axis and concavity, and relates pairs of faces
 * across the edge they share. Face descriptions are computed once per body and kept with it, while
 * edge relations are worked out on every call. Both take normals with the face's orientation
 * applied, since concavity, angle and convexity depend on which side the material lies. A kernel
 * failure on a single face or edge is caught there, so the rest of the body is still read.
 */
#include "kernel/face_kinds.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <GProp_GProps.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "measure/face_geometry.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// Serves both as the shortest vector whose direction is used and as the tolerance handed to the
// normal and solid-classifier calls.
constexpr double kFaceKindTolerance = 1e-7;
constexpr double kTangentDegrees = 0.5;

double in_degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// From the axis square out to the point.
gp_Vec from_axis(const gp_Pnt& point, const gp_Pnt& origin, const gp_Dir& axis) {
  // With the axis along z through the origin, the point (3, 4, 7) has 7 along the axis; taking
  // that off leaves (3, 4, 0), a distance of 5.
  const gp_Vec offset(origin, point);
  return offset - gp_Vec(axis) * offset.Dot(gp_Vec(axis));
}

void set_axis(FaceKind& kind, const gp_Ax3& position) {
  kind.has_axis = true;
  kind.axis_direction = to_vec3(position.Direction());
  kind.axis_origin = to_vec3(position.Location());
}

// A hole's wall faces its axis, a boss's faces away. Left unknown where the middle of the face has
// no normal or lies on the axis.
void set_concavity_about_axis(FaceKind& kind, const BRepAdaptor_Surface& surface, double u, double v,
                              const gp_Ax3& position) {
  gp_Pnt point;
  gp_Dir normal;
  if (!face_point_normal(surface, u, v, point, normal)) return;
  const gp_Vec out = from_axis(point, position.Location(), position.Direction());
  if (out.Magnitude() <= kFaceKindTolerance) return;
  // On a hole of radius 5 about z, the wall at x = 5 has normal (-1, 0, 0) and outward vector (5,
  // 0, 0); their product is -5, so it is concave.
  kind.concave = gp_Vec(normal).Dot(out) < 0.0;
  kind.concavity_known = true;
}

// The same judged from the tube's centre circle, nearest the face's middle.
void set_torus_concavity(FaceKind& kind, const BRepAdaptor_Surface& surface, double u, double v,
                         const gp_Torus& torus) {
  gp_Pnt point;
  gp_Dir normal;
  if (!face_point_normal(surface, u, v, point, normal)) return;
  const gp_Vec out = from_axis(point, torus.Location(), torus.Axis().Direction());
  if (out.Magnitude() <= kFaceKindTolerance) return;
  // The main axis would mislead on the inner side of a ring. With radii 10 and 2, the point at x =
  // 8 has normal (-1, 0, 0), which faces the axis, yet from the tube centre at x = 10 the vector
  // is (-2, 0, 0) and the product is 2, so it is convex.
  const gp_Pnt tube_centre = torus.Location().Translated(out.Normalized() * torus.MajorRadius());
  const gp_Vec from_tube(tube_centre, point);
  if (from_tube.Magnitude() <= kFaceKindTolerance) return;
  kind.concave = gp_Vec(normal).Dot(from_tube) < 0.0;
  kind.concavity_known = true;
}

FaceKind classify_face(const TopoDS_Face& face) {
  FaceKind kind;
  // The adaptor is not restricted to the face, so its own parameter limits are those of the whole
  // surface; the face's range comes from UVBounds below.
  const BRepAdaptor_Surface surface(face, Standard_False);
  const GeomAbs_SurfaceType type = surface.GetType();
  kind.kind = surface_kind_name(type);
  if (type == GeomAbs_Plane) return kind;
  double umin = 0.0;
  double umax = 0.0;
  double vmin = 0.0;
  double vmax = 0.0;
  BRepTools::UVBounds(face, umin, umax, vmin, vmax);
  // An unbounded range has no usable middle or span, so the face keeps its surface name alone.
  if (!std::isfinite(umin) || !std::isfinite(umax) || !std::isfinite(vmin) || !std::isfinite(vmax)) {
    return kind;
  }
  const double um = (umin + umax) / 2.0;
  const double vm = (vmin + vmax) / 2.0;
  switch (type) {
    case GeomAbs_Cylinder: {
      const gp_Cylinder cylinder = surface.Cylinder();
      kind.radius = cylinder.Radius();
      set_axis(kind, cylinder.Position());
      kind.span = in_degrees(umax - umin);
      set_concavity_about_axis(kind, surface, um, vm, cylinder.Position());
      break;
    }
    case GeomAbs_Cone: {
      const gp_Cone cone = surface.Cone();
      set_axis(kind, cone.Position());
      // The semi-angle is signed by whether the cone widens or narrows along its axis; only its
      // size is kept.
      kind.half_angle = in_degrees(std::abs(cone.SemiAngle()));
      kind.span = in_degrees(umax - umin);
      // The radius varies linearly with v, so the two ends of the range give the extremes: ends at
      // 5 and 3 make radius 3 and largest radius 5.
      const double low = distance_to_axis(surface, um, vmin, cone.Location(), cone.Axis().Direction());
      const double high = distance_to_axis(surface, um, vmax, cone.Location(), cone.Axis().Direction());
      kind.radius = std::min(low, high);
      kind.largest_radius = std::max(low, high);
      set_concavity_about_axis(kind, surface, um, vm, cone.Position());
      break;
    }
    case GeomAbs_Sphere: {
      const gp_Sphere sphere = surface.Sphere();
      kind.radius = sphere.Radius();
      set_axis(kind, sphere.Position());
      kind.span = in_degrees(umax - umin);
      break;
    }
    case GeomAbs_Torus: {
      const gp_Torus torus = surface.Torus();
      kind.radius = torus.MinorRadius();
      kind.major_radius = torus.MajorRadius();
      set_axis(kind, torus.Position());
      // Here the span runs round the tube, which is v, unlike the other kinds, which measure u
      // about the axis. A quarter-round fillet gives 90.
      kind.span = in_degrees(vmax - vmin);
      set_torus_concavity(kind, surface, um, vm, torus);
      break;
    }
    default: break;
  }
  return kind;
}

// The caller ensures a body that is not null and an index within its edges. A null classifier
// leaves convexity unknown but the rest is still filled in.
std::optional<EdgeRelation> relate_edge(const Shape& body, const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces,
                                        std::uint64_t index, BRepClass3d_SolidClassifier* classifier) {
  const Shape::Impl& impl = *body.impl();
  const std::vector<std::uint64_t> faces = edge_face_indices(body, edge_faces, index);
  // An angle needs exactly two faces, so a free border with one face or an edge shared by three
  // gives no relation.
  if (faces.size() != 2) return std::nullopt;
  const TopoDS_Edge& edge = impl.edges[index];
  double first = 0.0;
  double last = 0.0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  if (curve.IsNull()) return std::nullopt;
  // The middle of the parameter range, which need not be halfway along the length on a general
  // curve.
  const gp_Pnt middle = curve->Value((first + last) / 2.0);
  gp_Dir n1;
  gp_Dir n2;
  if (face_normal_at(impl.faces[faces[0]], middle, n1) != FaceNormal::found ||
      face_normal_at(impl.faces[faces[1]], middle, n2) != FaceNormal::found) {
    return std::nullopt;
  }
  EdgeRelation relation;
  relation.edge = index;
  relation.first_face = faces[0];
  relation.second_face = faces[1];
  relation.middle = to_vec3(middle);
  // Rounding can push the product of two unit normals just past 1, where acos gives NaN, hence the
  // clamp. The angle is between normals: 0 for a smooth join, 90 at a box edge.
  relation.angle = in_degrees(std::acos(std::clamp(n1.Dot(n2), -1.0, 1.0)));
  relation.tangent = relation.angle <= kTangentDegrees;
  GProp_GProps properties;
  BRepGProp::LinearProperties(edge, properties);
  relation.length = properties.Mass();
  const BRepAdaptor_Curve adaptor(edge);
  if (adaptor.GetType() == GeomAbs_Line) {
    // The run is taken between the ends, in the curve's own direction; a line with coinciding ends
    // has no direction to normalise.
    const gp_Vec run(adaptor.Value(adaptor.FirstParameter()), adaptor.Value(adaptor.LastParameter()));
    if (run.Magnitude() > kFaceKindTolerance) {
      relation.straight = true;
      relation.direction = to_vec3(run.Normalized());
    }
  }
  // The material round an edge is a wedge about the inward bisector of the two normals, narrower
  // than a half-turn at a convex edge and wider at a concave one; a step square to that bisector
  // lands in it only at a concave edge. (A step along the bisector lands outside either way.)
  const gp_Vec sideways = gp_Vec(n1) - gp_Vec(n2);
  // Equal normals leave no sideways direction. For a box edge along y with normals +x and +z, the
  // step goes towards (1, 0, -1), outside the box, so the edge is convex; where a wall facing +x
  // meets a floor facing +z, the same step lands under the floor, in material.
  if (classifier != nullptr && sideways.Magnitude() > kFaceKindTolerance) {
    // A thousandth of the length, but never under 0.0001: an edge of 50 steps 0.05, and one of
    // 0.05 steps 0.0001.
    const double step = std::max(relation.length * 0.001, 0.0001);
    classifier->Perform(middle.Translated(sideways.Normalized() * step), kFaceKindTolerance);
    const TopAbs_State state = classifier->State();
    // A point found on the boundary, or not classified, proves neither case, so convexity stays
    // unknown.
    if (state == TopAbs_IN || state == TopAbs_OUT) {
      relation.convexity_known = true;
      relation.convex = state == TopAbs_OUT;
    }
  }
  return relation;
}

}  // namespace

std::string_view surface_kind_name(GeomAbs_SurfaceType type) {
  switch (type) {
    case GeomAbs_Plane: return "plane";
    case GeomAbs_Cylinder: return "cylinder";
    case GeomAbs_Cone: return "cone";
    case GeomAbs_Sphere: return "sphere";
    case GeomAbs_Torus: return "torus";
    case GeomAbs_BezierSurface:
    case GeomAbs_BSplineSurface: return "bspline";
    case GeomAbs_SurfaceOfRevolution: return "revolution";
    case GeomAbs_SurfaceOfExtrusion: return "extrusion";
    case GeomAbs_OffsetSurface: return "offset";
    default: return "other";
  }
}

bool face_point_normal(const BRepAdaptor_Surface& surface, double u, double v, gp_Pnt& point,
                       gp_Dir& normal) {
  gp_Vec du;
  gp_Vec dv;
  surface.D1(u, v, point, du, dv);
  const gp_Vec cross = du.Crossed(dv);
  // The derivatives collapse at places such as a cone's apex or a sphere's pole. This has to come
  // before gp_Dir, which throws on a vector of no length.
  if (cross.Magnitude() <= kFaceKindTolerance) return false;
  normal = gp_Dir(cross);
  if (surface.Face().Orientation() == TopAbs_REVERSED) normal.Reverse();
  return true;
}

FaceNormal face_normal_at(const TopoDS_Face& face, const gp_Pnt& point, gp_Dir& normal) {
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  if (surface.IsNull()) return FaceNormal::no_surface;
  // The projection is onto the whole underlying surface, not the trimmed face, so the nearest
  // point may lie outside the face's boundary.
  GeomAPI_ProjectPointOnSurf projection(point, surface, Extrema_ExtAlgo_Grad);
  if (projection.NbPoints() == 0) return FaceNormal::not_projected;
  double u = 0.0;
  double v = 0.0;
  projection.LowerDistanceParameters(u, v);
  GeomLProp_SLProps props(surface, u, v, 1, kFaceKindTolerance);
  if (!props.IsNormalDefined()) return FaceNormal::undefined;
  normal = props.Normal();
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  return FaceNormal::found;
}

double distance_to_axis(const BRepAdaptor_Surface& surface, double u, double v, const gp_Pnt& origin,
                        const gp_Dir& axis) {
  return from_axis(surface.Value(u, v), origin, axis).Magnitude();
}

std::vector<FaceKind> face_kinds(const Shape& body) {
  if (!body) return {};
  Shape::Impl& impl = *body.impl();
  // The first call fills the list and later ones copy it. A face that fails still adds an empty
  // entry, which keeps positions matched to the body's faces.
  std::call_once(impl.face_kinds_once, [&impl] {
    impl.face_kinds.reserve(impl.faces.size());
    for (const TopoDS_Face& face : impl.faces) {
      impl.face_kinds.push_back(
          run_guarded([&] { return classify_face(face); }, [](const Standard_Failure&) { return FaceKind{}; }));
    }
  });
  return impl.face_kinds;
}

std::vector<EdgeRelation> edge_relations(const Shape& body) {
  if (!body || body.impl()->shape.IsNull() || body.impl()->faces.empty() || body.impl()->edges.empty()) return {};
  const Shape::Impl& impl = *body.impl();
  const bool solid = body.solidity() == Solidity::solid;
  return run_guarded(
      [&] {
        TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
        TopExp::MapShapesAndAncestors(impl.shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
        BRepClass3d_SolidClassifier classifier;
        // Loading the solid is done once and every edge reuses it. Inside and outside mean nothing
        // without a solid, so other bodies pass no classifier.
        if (solid) classifier.Load(impl.shape);
        std::vector<EdgeRelation> relations;
        for (std::uint64_t e = 0; e < impl.edges.size(); ++e) {
          std::optional<EdgeRelation> relation = run_guarded(
              [&] { return relate_edge(body, edge_faces, e, solid ? &classifier : nullptr); },
              [](const Standard_Failure&) { return std::optional<EdgeRelation>{}; });
          // Edges without a relation are left out, so a position in the result is not an edge
          // number; the relation carries that itself.
          if (relation) relations.push_back(*relation);
        }
        return relations;
      },
      [](const Standard_Failure&) { return std::vector<EdgeRelation>{}; });
}

}  // namespace kelvo::kernel
