/*
 * Replaces the offset surfaces under a shape's faces with surfaces of other kinds that keep the
 * same parameters. carry_offset_faces hands an OffsetsCarried to Open CASCADE's modifier, which
 * calls back for faces, edges and vertices. NewSurface chooses or builds the replacement and
 * records in moved_ how far it strays; NewCurve2d reads that record to widen edge tolerances, so a
 * face's surface must be settled before its edges are asked about. The first failure stays in the
 * modification and is read once the modifier has run.
 */
#include "exchange/offset_faces.hpp"

#include <BRepTools.hxx>
#include <BRepTools_Modification.hxx>
#include <BRepTools_Modifier.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert_ApproxSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom2d_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeReal.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <algorithm>
#include <cmath>

namespace kelvo::kernel {

namespace {

// The offset a face lies on, seen through a trim; null for any other surface.
Handle(Geom_OffsetSurface) offset_of(const Handle(Geom_Surface)& surface) {
  // One step through a trim is enough, since Open CASCADE takes the basis of a trimmed surface
  // when it trims it again. A null surface passes through both casts and comes out null.
  Handle(Geom_Surface) inner = surface;
  if (const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface); !trimmed.IsNull()) {
    inner = trimmed->BasisSurface();
  }
  return Handle(Geom_OffsetSurface)::DownCast(inner);
}

struct Extent {
  double u0, u1, v0, v1;
};

// The largest distance between the two surfaces at the same parameters, on a grid over the extent.
double parameter_gap(const Handle(Geom_Surface)& a, const Handle(Geom_Surface)& b, const Extent& extent) {
  // Eight steps give nine values in each direction with both ends included, so 81 points are
  // compared. The result is a sampled maximum: between grid points the surfaces may lie further
  // apart.
  constexpr int kSteps = 8;
  double gap = 0.0;
  for (int i = 0; i <= kSteps; ++i) {
    const double u = extent.u0 + (extent.u1 - extent.u0) * i / kSteps;
    for (int j = 0; j <= kSteps; ++j) {
      const double v = extent.v0 + (extent.v1 - extent.v0) * j / kSteps;
      gap = std::max(gap, a->Value(u, v).Distance(b->Value(u, v)));
    }
  }
  return gap;
}

// The face's parameter box, widened a little so that edge curves standing just outside it (within
// their tolerance) stay on the approximation; held inside the offset's own bounds where it has any.
Extent face_extent(const TopoDS_Face& face, const Handle(Geom_OffsetSurface)& offset) {
  Extent e{};
  BRepTools::UVBounds(face, e.u0, e.u1, e.v0, e.v1);
  double bu0 = 0, bu1 = 0, bv0 = 0, bv1 = 0;
  offset->Bounds(bu0, bu1, bv0, bv1);
  // Each side moves out by one hundredth of the span: u from 0 to 10 becomes -0.1 to 10.1. If the
  // offset is not periodic in u and itself ends at 0 and 10, the clamps below bring it back to 0
  // to 10.
  const double du = 0.01 * (e.u1 - e.u0), dv = 0.01 * (e.v1 - e.v0);
  e.u0 -= du;
  e.u1 += du;
  e.v0 -= dv;
  e.v1 += dv;
  if (!offset->IsUPeriodic()) {
    e.u0 = std::max(e.u0, bu0);
    e.u1 = std::min(e.u1, bu1);
  }
  if (!offset->IsVPeriodic()) {
    e.v0 = std::max(e.v0, bv0);
    e.v1 = std::min(e.v1, bv1);
  }
  return e;
}

// The callbacks through which the modifier asks what changes. Returning false means the old
// geometry stays; returning true means the output arguments hold its replacement. The counts, the
// deviation and the failure gather here over the whole run.
class OffsetsCarried : public BRepTools_Modification {
public:
  explicit OffsetsCarried(double tolerance) : tolerance_(tolerance) {}

  Standard_Boolean NewSurface(const TopoDS_Face& face, Handle(Geom_Surface)& surface, TopLoc_Location& location,
                              Standard_Real& tolerance, Standard_Boolean& reverse_wires,
                              Standard_Boolean& reverse_face) override {
    reverse_wires = reverse_face = Standard_False;
    // After one failure the remaining faces are left as they are, since the result will be
    // discarded and approximating them would be wasted work.
    if (!failure.empty()) return Standard_False;
    // This overload returns the surface without the face's placement and puts that in `location`,
    // which goes back to the modifier unchanged. The replacement is therefore built in the same
    // local frame as the original.
    const Handle(Geom_Surface) own = BRep_Tool::Surface(face, location);
    const Handle(Geom_OffsetSurface) offset = offset_of(own);
    if (offset.IsNull()) return Standard_False;
    const Extent extent = face_extent(face, offset);
    double deviation = 0.0;
    // The elementary surface Open CASCADE gives for an offset need not share its parameters (a
    // cylinder offset through its axis turns round); it is taken only where it does.
    Handle(Geom_Surface) carried = offset->Surface();
    if (!carried.IsNull() && parameter_gap(offset, carried, extent) <= tolerance_) {
      ++exact;
    } else {
      const Handle(Geom_Surface) patch =
          new Geom_RectangularTrimmedSurface(offset, extent.u0, extent.u1, extent.v0, extent.v1);
      // The approximation runs over the bounds of the surface it is given, hence the trimmed
      // patch. It asks for C1 continuity both ways, with degrees up to 9 and at most 200 segments.
      GeomConvert_ApproxSurface approximation(patch, tolerance_, GeomAbs_C1, GeomAbs_C1, 9, 9, 200, 1);
      // Written as a negated comparison so that an error that is not a number is refused as well.
      if (!approximation.HasResult() || !(approximation.MaxError() <= tolerance_)) {
        failure = approximation.HasResult()
                      ? "an offset face could be followed only within " + std::to_string(approximation.MaxError()) +
                            " mm, outside the " + std::to_string(tolerance_) + " mm the file may stray"
                      : "an offset face could not be approximated by a B-spline surface";
        return Standard_False;
      }
      carried = approximation.Surface();
      // The larger of the reported error and the gap measured on the grid is kept, so a report
      // lower than the measured gap cannot make the tolerances too small.
      deviation = std::max(approximation.MaxError(), parameter_gap(patch, carried, extent));
      ++approximated;
      // `this->` is needed because the local `deviation`, for this face alone, hides the member
      // that holds the largest one so far.
      this->deviation = std::max(this->deviation, deviation);
    }
    surface = carried;
    // The tolerance grows by the distance moved, so the old boundary still counts as lying on the
    // face: 0.001 with a deviation of 0.004 becomes 0.005.
    tolerance = BRep_Tool::Tolerance(face) + deviation;
    moved_.Bind(face, deviation);
    return Standard_True;
  }

  // Curves in space stay where they are; the edges absorb the surface's movement through the
  // tolerance set in NewCurve2d.
  Standard_Boolean NewCurve(const TopoDS_Edge&, Handle(Geom_Curve)&, TopLoc_Location&, Standard_Real&) override {
    return Standard_False;
  }

  Standard_Boolean NewPoint(const TopoDS_Vertex&, gp_Pnt&, Standard_Real&) override { return Standard_False; }

  // The carried surface has the offset's parameters, so each edge keeps its curve on the face; its
  // tolerance grows by what the surface moved.
  Standard_Boolean NewCurve2d(const TopoDS_Edge& edge, const TopoDS_Face& face, const TopoDS_Edge&,
                              const TopoDS_Face&, Handle(Geom2d_Curve)& curve, Standard_Real& tolerance) override {
    // The map compares shapes without their orientation, so a reversed use of the same face finds
    // its entry too. No entry means the face was not moved and its edges need nothing new.
    const double* deviation = moved_.Seek(face);
    if (deviation == nullptr) return Standard_False;
    double first = 0, last = 0;
    curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (curve.IsNull()) return Standard_False;
    // A copy, so that the rebuilt edge does not share its parameter curve with the original shape.
    curve = Handle(Geom2d_Curve)::DownCast(curve->Copy());
    tolerance = BRep_Tool::Tolerance(edge) + *deviation;
    return Standard_True;
  }

  Standard_Boolean NewParameter(const TopoDS_Vertex&, const TopoDS_Edge&, Standard_Real&, Standard_Real&) override {
    return Standard_False;
  }

  // Smoothness across an edge is copied from the original edge and faces, as the replacements
  // follow the old surfaces.
  GeomAbs_Shape Continuity(const TopoDS_Edge& edge, const TopoDS_Face& first, const TopoDS_Face& second,
                           const TopoDS_Edge&, const TopoDS_Face&, const TopoDS_Face&) override {
    return BRep_Tool::Continuity(edge, first, second);
  }

  std::uint64_t exact = 0;
  std::uint64_t approximated = 0;
  double deviation = 0.0;
  std::string failure;

private:
  double tolerance_;
  TopTools_DataMapOfShapeReal moved_;
};

}  // namespace

bool has_offset_faces(const TopoDS_Shape& shape) {
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    TopLoc_Location location;
    if (!offset_of(BRep_Tool::Surface(TopoDS::Face(faces.Current()), location)).IsNull()) return true;
  }
  return false;
}

CarriedOffsets carry_offset_faces(const TopoDS_Shape& shape, double tolerance) {
  CarriedOffsets result;
  if (!has_offset_faces(shape)) {
    result.shape = shape;
    return result;
  }
  // Held by a handle because the modifier shares it, and because its counts and failure are read
  // after the run.
  const Handle(OffsetsCarried) modification = new OffsetsCarried(tolerance);
  // This constructor already does the whole rebuild, so the fields read below are final.
  BRepTools_Modifier modifier(shape, modification);
  result.exact = modification->exact;
  result.approximated = modification->approximated;
  result.deviation = modification->deviation;
  // Must be tested before IsDone: a face that failed was reported as unchanged, so the modifier
  // can finish normally with that face still on its offset. Returning here leaves the result's
  // shape null.
  if (!modification->failure.empty()) {
    result.failure = modification->failure;
    return result;
  }
  if (!modifier.IsDone()) {
    result.failure = "the faces on offset surfaces could not be moved onto the surfaces that carry them";
    return result;
  }
  result.shape = modifier.ModifiedShape(shape);
  return result;
}

}  // namespace kelvo::kernel
