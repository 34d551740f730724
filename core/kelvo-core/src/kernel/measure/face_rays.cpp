/*
 * Sorts out by bounding box which faces a stretch of line can meet, so that the costly exact
 * intersection runs on those alone. The constructor turns each face's box into a slab, reached()
 * picks the faces whose slab the stretch passes through, and perform() runs the face's own
 * intersector and appends its hits. The lists of reached faces and of hits are members that the
 * next call clears and refills, so one caster cannot serve two threads at once. face_all_round()
 * judges a single hit afterwards, from the edges of its face.
 */
#include "measure/face_rays.hpp"

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <BRep_Tool.hxx>
#include <ElCLib.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <optional>
#include <utility>

namespace kelvo::kernel {

namespace {

// Beyond the faces' own tolerances, which their boxes already carry, and beyond the ends of a
// stretch, where a face intersector still reports a hit within its tolerance.
constexpr double kBoxMargin = 1e-6;

// Where the line between the two parameters enters the box, or nothing when it misses it.
template <class Slab>
std::optional<double> stretch_enters(const gp_Lin& line, double from, double to, const Slab& box) {
  if (box.empty) return std::nullopt;
  double enter = from - kBoxMargin;
  // The earliest entry there can be, so a face without finite bounds sorts ahead of those entered
  // later.
  if (box.unbounded) return enter;
  double leave = to + kBoxMargin;
  const gp_XYZ& origin = line.Location().XYZ();
  const gp_XYZ& direction = line.Direction().XYZ();
  // Each axis narrows the stretch in turn. For a box from 2 to 4 in x and a line from x = 0 along
  // +x, a is 2 and b is 4, so enter becomes 2; with `to` at 1, leave is only 1.000001 and the box
  // is missed.
  for (int k = 0; k < 3; ++k) {
    const double o = origin.Coord(k + 1);
    const double d = direction.Coord(k + 1);
    // A line parallel to these two sides is between them all along or not at all; dividing would
    // give a NaN for an origin exactly on a side.
    if (d == 0.0) {
      if (o < box.low[k] || o > box.high[k]) return std::nullopt;
      continue;
    }
    double a = (box.low[k] - o) / d;
    double b = (box.high[k] - o) / d;
    if (a > b) std::swap(a, b);
    enter = std::max(enter, a);
    leave = std::min(leave, b);
    if (enter > leave) return std::nullopt;
  }
  return enter;
}

// Whether the point lies within the edge's tolerance (and the margin) of its curve.
bool near_edge(const gp_Pnt& point, const TopoDS_Edge& edge) {
  Bnd_Box box;
  BRepBndLib::Add(edge, box, Standard_False);
  // Enlarge keeps the larger of the old gap and the new one instead of adding them, so the old gap
  // is passed in with the margin.
  box.Enlarge(box.GetGap() + kBoxMargin);
  if (box.IsOut(point)) return false;
  double first = 0.0;
  double last = 0.0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  if (curve.IsNull()) return false;
  const GeomAPI_ProjectPointOnCurve projection(point, curve, first, last);
  // A point past an end of the curve may have no perpendicular foot on it, so both ends are
  // measured as well.
  double nearest = std::min(point.Distance(curve->Value(first)), point.Distance(curve->Value(last)));
  if (projection.NbPoints() > 0) nearest = std::min(nearest, projection.LowerDistance());
  return nearest <= BRep_Tool::Tolerance(edge) + kBoxMargin;
}

}  // namespace

bool FaceRayCaster::face_all_round(const Hit& hit, const gp_Lin& line) const {
  if (hit.state == TopAbs_IN) return true;
  const TopoDS_Face& face = faces_[hit.face];
  const gp_Pnt point = ElCLib::Value(hit.w, line);
  bool on_seam = false;
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    if (!near_edge(point, edge)) continue;
    // One ordinary edge nearby settles it: the hit is on the rim, even if a seam is near too.
    if (!BRep_Tool::IsClosed(edge, face)) return false;
    on_seam = true;
  }
  return on_seam;
}

FaceRayCaster::FaceRayCaster(const std::vector<TopoDS_Face>& faces, double tolerance)
    : faces_(faces), tolerance_(tolerance), slabs_(faces.size()), intersectors_(faces.size()) {
  for (std::size_t f = 0; f < faces.size(); ++f) {
    // From the geometry, not a triangulation, which may lie inside a curved face.
    Bnd_Box box;
    BRepBndLib::Add(faces[f], box, Standard_False);
    // A void box has no corners to read; its slab stays empty and no line reaches the face.
    if (box.IsVoid()) continue;
    Slab& slab = slabs_[f];
    slab.empty = false;
    slab.unbounded = box.IsOpen();
    box.Enlarge(box.GetGap() + tolerance + kBoxMargin);
    box.Get(slab.low[0], slab.low[1], slab.low[2], slab.high[0], slab.high[1], slab.high[2]);
  }
}

FaceRayCaster::~FaceRayCaster() = default;

const std::vector<FaceRayCaster::Entry>& FaceRayCaster::reached(const gp_Lin& line, double from, double to,
                                                                bool by_entry) {
  reached_.clear();
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    if (const std::optional<double> enter = stretch_enters(line, from, to, slabs_[f])) reached_.push_back({*enter, f});
  }
  if (by_entry) {
    // Stable, so faces entered at the same parameter keep their face order.
    std::stable_sort(reached_.begin(), reached_.end(), [](const Entry& a, const Entry& b) { return a.enter < b.enter; });
  }
  return reached_;
}

void FaceRayCaster::perform(std::size_t face, const gp_Lin& line, double from, double to, std::vector<Hit>& hits) {
  if (!intersectors_[face]) intersectors_[face] = std::make_unique<IntCurvesFace_Intersector>(faces_[face], tolerance_);
  IntCurvesFace_Intersector& intersector = *intersectors_[face];
  intersector.Perform(line, from, to);
  for (int k = 1; k <= intersector.NbPnt(); ++k) {
    hits.push_back({intersector.WParameter(k), intersector.UParameter(k), intersector.VParameter(k),
                    intersector.Transition(k), intersector.State(k), face});
  }
}

const std::vector<FaceRayCaster::Hit>& FaceRayCaster::cast(const gp_Lin& line, double from, double to) {
  hits_.clear();
  for (const Entry& entry : reached(line, from, to, false)) perform(entry.face, line, from, to, hits_);
  return hits_;
}

}  // namespace kelvo::kernel
