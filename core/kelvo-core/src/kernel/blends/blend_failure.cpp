/*
 * Turns trouble with the edge of a round or chamfer into a structured error, either by testing the
 * geometry around the edge or by reading the text of an Open CASCADE failure. The smoothness test
 * compares the outward normals of the two faces at the middle of the edge. The blame functions
 * fill in kind, edge and message together, and explain_blend_failure leaves the error untouched
 * when it does not recognise the failure.
 */
#include "blends/blend_failure.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::kernel {

namespace {

// In these templates the verb "round" selects that wording, and any other verb reads as chamfer.
constexpr MessageTemplate kOneEdgeUnsuitable{
    "kernel.edge_not_one_blend_rest_on",
    "Edge {edge} is not one a {verb, select, round {round} other {chamfer}} can rest on — it does "
    "not sit between two faces the {verb, select, round {round} other {chamfer}} could be measured "
    "on (a seam, a degenerate edge, or an edge the previous features no longer make). Name a "
    "different edge; query.edges lists them"};
constexpr MessageTemplate kSomeEdgeUnsuitable{
    "kernel.one_edges_named_not_one_blend_rest_on",
    "{named, plural, one {The edge named} other {One of the # edges named}} is not one a {verb, "
    "select, round {round} other {chamfer}} can rest on — it does not sit between two faces the "
    "{verb, select, round {round} other {chamfer}} could be measured on (a seam, a degenerate "
    "edge, or an edge the previous features no longer make). Name a different edge; query.edges "
    "lists them"};

constexpr MessageTemplate kSmoothEdge{
    "kernel.edge_smooth_no_corner",
    "Edge {edge} is where two faces meet smoothly, tangent to each other, so there is no corner there for a "
    "{verb, select, round {round} other {chamfer}}"};

// Searched for as a case-sensitive part of the library's message; with other wording
// explain_blend_failure returns false.
constexpr std::string_view kNoSuitableEdges = "no suitable edges";

// Far enough under any corner a blend could be asked to cut, far enough over a tangent joint's noise.
constexpr double kSmoothAngle = 1e-3;  // radians

// The outward normal of `face` where `edge` runs at its middle; none where the surface has none.
std::optional<gp_Dir> normal_along(const TopoDS_Face& face, const TopoDS_Edge& edge) {
  double first = 0.0, last = 0.0;
  // The edge's curve in the face's own parameter space gives the surface parameters directly, with
  // no projection of a 3D point. A face without such a curve has no normal to offer.
  const Handle(Geom2d_Curve) trace = BRep_Tool::CurveOnSurface(edge, face, first, last);
  if (trace.IsNull()) return std::nullopt;
  const gp_Pnt2d at = trace->Value(0.5 * (first + last));
  const BRepAdaptor_Surface surface(face);
  BRepLProp_SLProps properties(surface, at.X(), at.Y(), 1, Precision::Confusion());
  if (!properties.IsNormalDefined()) return std::nullopt;
  gp_Dir normal = properties.Normal();
  // The surface normal ignores how the face is oriented. Without the flip, two flush faces of
  // opposite orientation would seem to be half a turn apart.
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  return normal;
}

}  // namespace

bool faces_meet_smoothly(const TopoDS_Shape& solid, const TopoDS_Edge& edge) {
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(solid, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  if (!edge_faces.Contains(edge)) return false;
  std::vector<TopoDS_Face> faces;
  for (const TopoDS_Shape& face : edge_faces.FindFromKey(edge)) {
    // A seam edge can list the same face twice. IsSame ignores orientation, so both entries count
    // as one face and the seam fails the test for two below.
    if (std::none_of(faces.begin(), faces.end(), [&face](const TopoDS_Face& f) { return f.IsSame(face); })) {
      faces.push_back(TopoDS::Face(face));
    }
  }
  if (faces.size() != 2) return false;
  const std::optional<gp_Dir> one = normal_along(faces[0], edge);
  const std::optional<gp_Dir> other = normal_along(faces[1], edge);
  // A missing normal counts as not smooth. A square corner gives about 1.57 radians, far above the
  // limit.
  return one && other && one->Angle(*other) < kSmoothAngle;
}

void blame_smooth_edge(std::string_view verb, std::uint64_t edge, KernelError& error) {
  error.kind = KernelError::Kind::edge_smooth;
  error.edge = edge;
  error.set(kSmoothEdge, {{"edge", edge}, {"verb", std::string(verb)}});
}

void blame_unsuitable_edge(std::string_view verb, std::uint64_t edge, KernelError& error) {
  error.kind = KernelError::Kind::invalid_argument;
  error.edge = edge;
  error.set(kOneEdgeUnsuitable, {{"edge", edge}, {"verb", std::string(verb)}});
}

bool explain_blend_failure(const Standard_Failure& failure, std::string_view verb,
                           std::size_t named, std::uint64_t first_edge, KernelError& error) {
  const char* text = failure.GetMessageString();
  if (text == nullptr) return false;
  const std::string_view said(text);
  if (said.find(kNoSuitableEdges) == std::string_view::npos) return false;
  error.kind = KernelError::Kind::invalid_argument;
  // Only a single named edge can be blamed by number. With several, the text does not tell which
  // one failed, so first_edge is not used and error.edge keeps the value it came with.
  if (named == 1) {
    blame_unsuitable_edge(verb, first_edge, error);
  } else {
    error.set(kSomeEdgeUnsuitable,
              {{"named", static_cast<std::uint64_t>(named)}, {"verb", std::string(verb)}});
  }
  return true;
}

}  // namespace kelvo::kernel
