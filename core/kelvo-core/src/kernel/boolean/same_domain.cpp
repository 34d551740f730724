#include "boolean/same_domain.hpp"

#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Lin.hxx>

#include <cmath>

namespace kelvo::kernel {

namespace {

// Far looser than the merge's own tolerances, so that nothing it would merge is missed.
constexpr double kLooseAngle = 1e-6;
constexpr double kLooseLength = 1e-3;
// The merge's own: faces and edges meet this straight before they are one.
constexpr double kMergeAngle = 1e-12;

bool loosely_parallel(const gp_Dir& a, const gp_Dir& b) { return a.IsParallel(b, kLooseAngle); }

bool loosely_on_one_line(const gp_Ax1& a, const gp_Ax1& b) {
  return loosely_parallel(a.Direction(), b.Direction()) && gp_Lin(a).Distance(b.Location()) < kLooseLength;
}

Handle(Geom_Surface) basis_surface(const TopoDS_Face& face, TopLoc_Location& location) {
  Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
  while (!surface.IsNull() && surface->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface))) {
    surface = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)->BasisSurface();
  }
  return surface;
}

bool may_be_one_surface(const TopoDS_Face& a, const TopoDS_Face& b) {
  TopLoc_Location la;
  TopLoc_Location lb;
  const Handle(Geom_Surface) sa = basis_surface(a, la);
  const Handle(Geom_Surface) sb = basis_surface(b, lb);
  if (sa.IsNull() || sb.IsNull() || sa == sb) return true;
  const Handle(Standard_Type)& type = sa->DynamicType();
  const bool a_elementary = sa->IsKind(STANDARD_TYPE(Geom_ElementarySurface));
  const bool b_elementary = sb->IsKind(STANDARD_TYPE(Geom_ElementarySurface));
  // A free-form surface may be flat or a piece of another: only the merge can tell.
  if (!a_elementary || !b_elementary) return true;
  // Two elementary surfaces of different kinds are never one.
  if (type != sb->DynamicType()) return false;
  if (type == STANDARD_TYPE(Geom_Plane)) {
    const gp_Pln pa = Handle(Geom_Plane)::DownCast(sa)->Pln().Transformed(la.Transformation());
    const gp_Pln pb = Handle(Geom_Plane)::DownCast(sb)->Pln().Transformed(lb.Transformation());
    return loosely_parallel(pa.Axis().Direction(), pb.Axis().Direction()) && pa.Distance(pb.Location()) < kLooseLength;
  }
  if (type == STANDARD_TYPE(Geom_CylindricalSurface)) {
    const gp_Cylinder ca = Handle(Geom_CylindricalSurface)::DownCast(sa)->Cylinder().Transformed(la.Transformation());
    const gp_Cylinder cb = Handle(Geom_CylindricalSurface)::DownCast(sb)->Cylinder().Transformed(lb.Transformation());
    return std::abs(ca.Radius() - cb.Radius()) < kLooseLength && loosely_on_one_line(ca.Axis(), cb.Axis());
  }
  return true;  // cones, spheres and tori are rare enough to leave to the merge
}

Handle(Geom_Curve) basis_curve(const TopoDS_Edge& edge, TopLoc_Location& location) {
  double first = 0.0;
  double last = 0.0;
  Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, location, first, last);
  while (!curve.IsNull() && curve->IsKind(STANDARD_TYPE(Geom_TrimmedCurve))) {
    curve = Handle(Geom_TrimmedCurve)::DownCast(curve)->BasisCurve();
  }
  return curve;
}

bool may_be_one_curve(const TopoDS_Edge& a, const TopoDS_Edge& b) {
  if (BRep_Tool::Degenerated(a) || BRep_Tool::Degenerated(b)) return false;
  TopLoc_Location la;
  TopLoc_Location lb;
  const Handle(Geom_Curve) ca = basis_curve(a, la);
  const Handle(Geom_Curve) cb = basis_curve(b, lb);
  if (ca.IsNull() || cb.IsNull() || ca == cb) return true;
  const bool a_line = ca->IsKind(STANDARD_TYPE(Geom_Line));
  const bool b_line = cb->IsKind(STANDARD_TYPE(Geom_Line));
  const bool a_circle = ca->IsKind(STANDARD_TYPE(Geom_Circle));
  const bool b_circle = cb->IsKind(STANDARD_TYPE(Geom_Circle));
  if (a_line && b_line) {
    return loosely_on_one_line(Handle(Geom_Line)::DownCast(ca)->Position().Transformed(la.Transformation()),
                               Handle(Geom_Line)::DownCast(cb)->Position().Transformed(lb.Transformation()));
  }
  if (a_circle && b_circle) {
    const gp_Circ ra = Handle(Geom_Circle)::DownCast(ca)->Circ().Transformed(la.Transformation());
    const gp_Circ rb = Handle(Geom_Circle)::DownCast(cb)->Circ().Transformed(lb.Transformation());
    return std::abs(ra.Radius() - rb.Radius()) < kLooseLength &&
           ra.Location().Distance(rb.Location()) < kLooseLength &&
           loosely_parallel(ra.Axis().Direction(), rb.Axis().Direction());
  }
  // A line and a circle are never one; anything else is left to the merge.
  return !((a_line || a_circle) && (b_line || b_circle));
}

}  // namespace

bool meets_free_form_neighbour(const TopoDS_Shape& shape) {
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndUniqueAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  for (int i = 1; i <= edge_faces.Extent(); ++i) {
    const TopTools_ListOfShape& faces = edge_faces(i);
    if (faces.Extent() != 2) continue;
    TopLoc_Location la;
    TopLoc_Location lb;
    const Handle(Geom_Surface) sa = basis_surface(TopoDS::Face(faces.First()), la);
    const Handle(Geom_Surface) sb = basis_surface(TopoDS::Face(faces.Last()), lb);
    if (sa.IsNull() || sb.IsNull() || sa == sb) continue;
    if (!sa->IsKind(STANDARD_TYPE(Geom_ElementarySurface)) && !sb->IsKind(STANDARD_TYPE(Geom_ElementarySurface))) {
      return true;
    }
  }
  return false;
}

bool may_merge_same_domain(const TopoDS_Shape& shape) {
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndUniqueAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  for (int i = 1; i <= edge_faces.Extent(); ++i) {
    const TopTools_ListOfShape& faces = edge_faces(i);
    for (TopTools_ListOfShape::Iterator a(faces); a.More(); a.Next()) {
      TopTools_ListOfShape::Iterator b = a;
      for (b.Next(); b.More(); b.Next()) {
        if (may_be_one_surface(TopoDS::Face(a.Value()), TopoDS::Face(b.Value()))) return true;
      }
    }
  }
  TopTools_IndexedDataMapOfShapeListOfShape vertex_edges;
  TopExp::MapShapesAndUniqueAncestors(shape, TopAbs_VERTEX, TopAbs_EDGE, vertex_edges);
  for (int i = 1; i <= vertex_edges.Extent(); ++i) {
    const TopTools_ListOfShape& edges = vertex_edges(i);
    if (edges.Extent() == 2 && may_be_one_curve(TopoDS::Edge(edges.First()), TopoDS::Edge(edges.Last()))) return true;
  }
  return false;
}

MergedResult merge_same_domain(BRepAlgoAPI_BuilderAlgo& builder, bool faces) {
  const TopoDS_Shape built = builder.Shape();
  if (!may_merge_same_domain(built)) return {built, nullptr};
  // The topology is copied, the geometry shared: the merge makes new curves and surfaces rather
  // than change those it finds.
  // Telling whether two different free-form surfaces are one never returns on the faces of a
  // swept groove (a thread's helical flanks and root): such a result has only its edges merged.
  // A face a boolean split keeps its one surface, so it still merges back whole.
  if (faces && meets_free_form_neighbour(built)) faces = false;
  BRepBuilderAPI_Copy copy(built, Standard_False, Standard_False);
  // As the builder's own simplification runs it, B-spline edges that meet smoothly concatenated.
  ShapeUpgrade_UnifySameDomain unifier(copy.Shape(), Standard_True, faces, Standard_True);
  unifier.SetLinearTolerance(builder.FuzzyValue());
  unifier.SetAngularTolerance(kMergeAngle);
  unifier.SetSafeInputMode(Standard_True);
  unifier.AllowInternalEdges(Standard_False);
  unifier.Build();
  Handle(BRepTools_History) history = new BRepTools_History;
  if (const Handle(BRepTools_History) own = builder.History(); !own.IsNull()) history->Merge(own);
  TopTools_ListOfShape copied;
  copied.Append(built);
  history->Merge(copied, copy);
  history->Merge(unifier.History());
  return {unifier.Shape(), history};
}

BuilderHistory history_of(BRepAlgoAPI_BuilderAlgo& builder, const MergedResult& merged) {
  if (merged.history.IsNull()) return builder;
  return *merged.history;
}

}  // namespace kelvo::kernel
