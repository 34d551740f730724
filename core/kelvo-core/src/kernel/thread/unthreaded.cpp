// A body's modelled threads taken back out, for drawing: the groove's faces and the crest's pieces
// are dropped, each wall is put back as one whole cylinder, and the faces the thread notched where
// it ran out are remade round the wall's plain rim, or, for a round hole crossing the wall or a
// flat face slanted across its end, cut where the plain wall meets it; the faces are then sewn into
// a solid. No boolean on the
// body and no face removal: both meet the groove's helical faces, and on those they take minutes,
// or fail where a thread runs out under a countersink. The crossings and slants are cut against
// the plain walls alone, faces of cylinders.
#include "kernel/thread.hpp"

#include <BOPTools_AlgoTools3D.hxx>
#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <ShapeFix_Solid.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <ElCLib.hxx>
#include <IntTools_Context.hxx>
#include <gp_Circ.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>

#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"
#include "thread/thread_groove.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

// Lengths in mm. A point this close to a thread's zone is in it; a free edge this close to another
// is sewn to it.
constexpr double kInZone = 1e-5;
constexpr double kSewing = 1e-5;
// A share of a groove's depth its faces may stray past its corners.
constexpr double kSweptSlack = 0.05;
// A groove's corners stray from the round of the wall it was cut in by its depth at most, a share
// of the wall's radius a thread never comes near.
constexpr double kWallStray = 0.5;
// Two crest pieces lie on one wall when their axes are this parallel and their radii this close.
constexpr double kParallel = 1e-9;
constexpr double kFullTurn = 2.0 * std::numbers::pi;
constexpr double kTurnSlack = 1e-6;

// One threaded wall: the cylinder its crest lies on, how far along the axis (from its location)
// the thread runs, and between which radii it cut.
struct Wall {
  gp_Ax1 axis;
  // Where round the axis the drilled or turned wall's seam ran: the plain wall keeps it, so that it
  // meets what crosses it where the wall a cosmetic thread leaves does, and costs the hidden-line
  // removal no more than that wall.
  gp_Dir seam;
  double crest = 0.0;
  double low = 0.0;
  double high = 0.0;
  double inner = 0.0;
  double outer = 0.0;
  bool bore = false;
};

double along(const gp_Ax1& axis, const gp_Pnt& point) {
  return gp_Vec(axis.Location(), point).Dot(gp_Vec(axis.Direction()));
}

double off_axis(const gp_Ax1& axis, const gp_Pnt& point) {
  const gp_Vec offset(axis.Location(), point);
  const gp_Vec direction(axis.Direction());
  return (offset - direction * offset.Dot(direction)).Magnitude();
}

bool coaxial(const gp_Ax1& axis, const gp_Ax1& other) {
  return gp_Vec(axis.Direction()).Crossed(gp_Vec(other.Direction())).Magnitude() <= kParallel &&
         off_axis(axis, other.Location()) <= kInZone;
}

// The groove's swept faces follow their form only to the sweep's own tolerance, a little past the
// corners they run between.
bool in_zone(const Wall& wall, const gp_Pnt& point) {
  const double a = along(wall.axis, point);
  const double r = off_axis(wall.axis, point);
  const double slack = kInZone + kSweptSlack * (wall.outer - wall.inner);
  return a >= wall.low - kInZone && a <= wall.high + kInZone && r >= wall.inner - slack && r <= wall.outer + slack;
}

std::vector<gp_Pnt> vertex_points(const TopoDS_Shape& shape) {
  std::vector<gp_Pnt> points;
  for (TopExp_Explorer it(shape, TopAbs_VERTEX); it.More(); it.Next()) {
    points.push_back(BRep_Tool::Pnt(TopoDS::Vertex(it.Current())));
  }
  return points;
}

// The ends of the edge and its middle: what says where an edge runs, be it a line, an arc or a
// piece of a helix a pitch long at most.
std::vector<gp_Pnt> edge_points(const TopoDS_Edge& edge) {
  std::vector<gp_Pnt> points = vertex_points(edge);
  if (!BRep_Tool::Degenerated(edge)) {
    const BRepAdaptor_Curve curve(edge);
    points.push_back(curve.Value((curve.FirstParameter() + curve.LastParameter()) / 2.0));
  }
  return points;
}

// What says how far along its axis a piece of a wall runs: the points of its edges. A rim slanted
// across the wall runs past its corners.
std::vector<gp_Pnt> span_points(const TopoDS_Shape& face) {
  std::vector<gp_Pnt> points;
  for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
    for (const gp_Pnt& point : edge_points(TopoDS::Edge(it.Current()))) points.push_back(point);
  }
  return points;
}

// The wall whose zone holds all of the shape's edges, if one does.
std::optional<std::size_t> zone_holding(const std::vector<Wall>& walls, const TopoDS_Shape& shape) {
  for (std::size_t w = 0; w < walls.size(); ++w) {
    bool held = true;
    for (TopExp_Explorer it(shape, TopAbs_EDGE); held && it.More(); it.Next()) {
      for (const gp_Pnt& point : edge_points(TopoDS::Edge(it.Current()))) held = held && in_zone(walls[w], point);
    }
    if (held) return w;
  }
  return std::nullopt;
}

// Whether the wall's axis passes through the face: a flat face across the axis that holds the
// point the axis meets it at.
bool spans_axis(const Wall& wall, const TopoDS_Face& face) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Plane) return false;
  const gp_Pln plane = surface.Plane();
  const double across = gp_Vec(plane.Axis().Direction()).Dot(gp_Vec(wall.axis.Direction()));
  if (std::abs(across) < kParallel) return false;
  const double travel = gp_Vec(wall.axis.Location(), plane.Location()).Dot(gp_Vec(plane.Axis().Direction())) / across;
  const gp_Pnt meets = wall.axis.Location().Translated(gp_Vec(wall.axis.Direction()) * travel);
  const BRepClass_FaceClassifier classifier(face, meets, kInZone);
  return classifier.State() == TopAbs_IN || classifier.State() == TopAbs_ON;
}

// The walls the grooves were cut in: the cylinders beside the grooves, one wall to an axis and a
// radius, running as far as their pieces do and as deep as the grooves cut.
std::vector<Wall> threaded_walls(const std::vector<TopoDS_Face>& grooves, const std::vector<TopoDS_Face>& faces,
                                 const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces) {
  std::vector<Wall> walls;
  std::vector<std::vector<TopoDS_Face>> cut(grooves.size());
  std::vector<std::size_t> groove_wall(grooves.size(), SIZE_MAX);
  // The cylinders beside the grooves, each once, with how far from its round the corners of the
  // grooves beside it stray: a threaded wall's stay within the thread's depth of it, a cross
  // hole's, which a groove can run into too, wander off round the wall.
  struct Beside {
    gp_Cylinder cylinder;
    double stray = 0.0;
  };
  std::vector<Beside> besides;
  const auto beside_of = [&](const gp_Cylinder& cylinder) {
    return std::find_if(besides.begin(), besides.end(), [&](const Beside& b) {
      return std::abs(b.cylinder.Radius() - cylinder.Radius()) <= kInZone && coaxial(b.cylinder.Axis(), cylinder.Axis());
    });
  };
  for (const TopoDS_Face& groove : grooves) {
    const std::vector<gp_Pnt> corners = vertex_points(groove);
    for (TopExp_Explorer it(groove, TopAbs_EDGE); it.More(); it.Next()) {
      const int index = edge_faces.FindIndex(it.Current());
      if (index == 0) continue;
      for (const TopoDS_Shape& beside : edge_faces.FindFromIndex(index)) {
        const BRepAdaptor_Surface surface(TopoDS::Face(beside), Standard_False);
        if (surface.GetType() != GeomAbs_Cylinder) continue;
        auto known = beside_of(surface.Cylinder());
        if (known == besides.end()) known = besides.insert(besides.end(), {surface.Cylinder(), 0.0});
        for (const gp_Pnt& point : corners) {
          known->stray = std::max(known->stray, std::abs(off_axis(known->cylinder.Axis(), point) - known->cylinder.Radius()));
        }
      }
    }
  }
  const auto is_wall = [&](const gp_Cylinder& cylinder) {
    const auto known = beside_of(cylinder);
    return known != besides.end() && known->stray <= kWallStray * known->cylinder.Radius();
  };
  for (std::size_t g = 0; g < grooves.size(); ++g) {
    for (TopExp_Explorer it(grooves[g], TopAbs_EDGE); it.More(); it.Next()) {
      const int index = edge_faces.FindIndex(it.Current());
      if (index == 0) continue;
      for (const TopoDS_Shape& beside : edge_faces.FindFromIndex(index)) {
        const BRepAdaptor_Surface surface(TopoDS::Face(beside), Standard_False);
        if (surface.GetType() != GeomAbs_Cylinder || !is_wall(surface.Cylinder())) continue;
        const gp_Cylinder cylinder = surface.Cylinder();
        auto same = std::find_if(walls.begin(), walls.end(), [&](const Wall& wall) {
          return std::abs(wall.crest - cylinder.Radius()) <= kInZone && coaxial(wall.axis, cylinder.Axis());
        });
        if (same == walls.end()) {
          Wall made;
          made.axis = cylinder.Axis();
          made.seam = cylinder.Position().XDirection();
          made.crest = cylinder.Radius();
          made.low = made.high = along(made.axis, BRep_Tool::Pnt(TopExp::FirstVertex(TopoDS::Edge(it.Current()))));
          walls.push_back(made);
          same = walls.end() - 1;
        }
        for (const gp_Pnt& point : span_points(beside)) {
          same->low = std::min(same->low, along(same->axis, point));
          same->high = std::max(same->high, along(same->axis, point));
        }
        if (groove_wall[g] == SIZE_MAX) groove_wall[g] = static_cast<std::size_t>(same - walls.begin());
      }
    }
  }
  // Every piece of the body on a wall's cylinder is the wall's, the groove beside it or not: a
  // thread cut in a wall a cross hole splits can leave a stretch of it past the hole unthreaded,
  // which the plain wall takes back in all the same.
  for (Wall& wall : walls) {
    for (const TopoDS_Face& face : faces) {
      const BRepAdaptor_Surface surface(face, Standard_False);
      if (surface.GetType() != GeomAbs_Cylinder) continue;
      const gp_Cylinder cylinder = surface.Cylinder();
      if (std::abs(cylinder.Radius() - wall.crest) > kInZone || !coaxial(wall.axis, cylinder.Axis())) continue;
      for (const gp_Pnt& point : span_points(face)) {
        wall.low = std::min(wall.low, along(wall.axis, point));
        wall.high = std::max(wall.high, along(wall.axis, point));
      }
    }
  }
  // A groove's root borders only its flanks: it is of the wall its corners lie nearest, along it.
  for (std::size_t g = 0; g < grooves.size(); ++g) {
    if (groove_wall[g] != SIZE_MAX) continue;
    double nearest = INFINITY;
    for (std::size_t w = 0; w < walls.size(); ++w) {
      double farthest = 0.0;
      for (const gp_Pnt& point : vertex_points(grooves[g])) {
        const double a = along(walls[w].axis, point);
        farthest = a < walls[w].low - kInZone || a > walls[w].high + kInZone
                       ? INFINITY
                       : std::max(farthest, std::abs(off_axis(walls[w].axis, point) - walls[w].crest));
      }
      if (farthest < nearest) nearest = farthest, groove_wall[g] = w;
    }
  }
  for (Wall& wall : walls) wall.inner = wall.outer = wall.crest;
  for (std::size_t g = 0; g < grooves.size(); ++g) {
    if (groove_wall[g] == SIZE_MAX) return {};
    Wall& wall = walls[groove_wall[g]];
    for (const gp_Pnt& point : vertex_points(grooves[g])) {
      wall.inner = std::min(wall.inner, off_axis(wall.axis, point));
      wall.outer = std::max(wall.outer, off_axis(wall.axis, point));
    }
  }
  // The groove's tool opens past the crest, and where the crest meets a face across the wall's end
  // (the plate under a boss, the floor of a blind hole) the tool's end leaves its outline there.
  for (Wall& wall : walls) {
    wall.bore = wall.outer > wall.crest + kInZone;
    // The form's depth grows with its pitch alone, so the depth the groove was cut to gives it.
    const double pitch = (wall.outer - wall.inner) / thread_form_depth(1.0);
    const double mouth = thread_form(wall.crest, pitch, 0.0, !wall.bore).mouth;
    wall.inner = std::min(wall.inner, mouth);
    wall.outer = std::max(wall.outer, mouth);
  }
  return walls;
}

gp_Circ rim(const Wall& wall, double at) {
  return gp_Circ(gp_Ax2(wall.axis.Location().Translated(gp_Vec(wall.axis.Direction()) * at), wall.axis.Direction(), wall.seam),
                 wall.crest);
}

bool lies_on(const Handle(Geom_Surface)& surface, const gp_Circ& circle) {
  for (int k = 0; k < 4; ++k) {
    GeomAPI_ProjectPointOnSurf projection(ElCLib::Value(k * kFullTurn / 4.0, circle), surface);
    if (projection.NbPoints() == 0 || projection.LowerDistance() > kInZone) return false;
  }
  return true;
}

// Which end of which wall the wire ran out at, when every edge of it lies at one end of one
// wall's zone: the end's place along the axis.
std::optional<std::pair<std::size_t, double>> wire_end(const std::vector<Wall>& walls, const TopoDS_Wire& wire) {
  const std::optional<std::size_t> held = zone_holding(walls, wire);
  if (!held) return std::nullopt;
  const Wall& wall = walls[*held];
  bool at_low = true, at_high = true;
  for (TopExp_Explorer it(wire, TopAbs_EDGE); it.More(); it.Next()) {
    for (const gp_Pnt& point : edge_points(TopoDS::Edge(it.Current()))) {
      at_low = at_low && std::abs(along(wall.axis, point) - wall.low) <= kInZone;
      at_high = at_high && std::abs(along(wall.axis, point) - wall.high) <= kInZone;
    }
  }
  if (at_low == at_high) return std::nullopt;
  return std::make_pair(*held, at_low ? wall.low : wall.high);
}

// A face the thread notched where it ran out, remade round the wall's plain rim: a flat face keeps
// its other boundaries and takes the rim for the notched one; a cone or a cylinder about the
// wall's axis (a drill point, a countersink) is remade whole from the rim to its far end. Any
// other face, or a notch not at a wall's end, is not remade.
std::optional<TopoDS_Face> remade(const TopoDS_Face& face, const std::vector<Wall>& walls,
                                  const std::function<bool(const TopoDS_Edge&)>& notched) {
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  const BRepAdaptor_Surface kind(face, Standard_False);
  if (kind.GetType() == GeomAbs_Plane) {
    std::vector<TopoDS_Wire> kept;
    std::vector<TopoDS_Edge> rims;
    for (TopExp_Explorer it(face.Oriented(TopAbs_FORWARD), TopAbs_WIRE); it.More(); it.Next()) {
      const TopoDS_Wire& wire = TopoDS::Wire(it.Current());
      bool touches = false;
      for (TopExp_Explorer edge(wire, TopAbs_EDGE); !touches && edge.More(); edge.Next()) {
        touches = notched(TopoDS::Edge(edge.Current()));
      }
      if (!touches) {
        kept.push_back(wire);
        continue;
      }
      const auto end = wire_end(walls, wire);
      if (!end) return std::nullopt;
      const gp_Circ circle = rim(walls[end->first], end->second);
      if (!lies_on(surface, circle)) return std::nullopt;
      // Each rim running one way about the plane, whichever way its wall's axis points.
      const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(circle).Edge();
      const bool against = circle.Axis().Direction().Dot(kind.Plane().Axis().Direction()) < 0.0;
      rims.push_back(against ? TopoDS::Edge(edge.Reversed()) : edge);
    }
    // A rim bounds a hole in the face, so runs the other way round from its outer boundary: tried
    // one way, then the other, rather than worked out through the face's placement.
    for (const bool reversed : {false, true}) {
      TopoDS_Face made = TopoDS::Face(face.Oriented(TopAbs_FORWARD).EmptyCopied());
      BRep_Builder builder;
      for (const TopoDS_Wire& wire : kept) builder.Add(made, wire);
      for (const TopoDS_Edge& edge : rims) {
        builder.Add(made, BRepBuilderAPI_MakeWire(reversed ? TopoDS::Edge(edge.Reversed()) : edge).Wire());
      }
      if (BRepCheck_Analyzer(made).IsValid()) return TopoDS::Face(made.Oriented(face.Orientation()));
    }
    return std::nullopt;
  }
  if (kind.GetType() != GeomAbs_Cone && kind.GetType() != GeomAbs_Cylinder) return std::nullopt;
  const gp_Ax1 axis = kind.GetType() == GeomAbs_Cone ? kind.Cone().Axis() : kind.Cylinder().Axis();
  std::optional<std::pair<std::size_t, double>> end;
  for (TopExp_Explorer it(face, TopAbs_WIRE); it.More(); it.Next()) {
    TopoDS_Wire touching;
    BRep_Builder builder;
    builder.MakeWire(touching);
    bool touches = false;
    for (TopExp_Explorer edge(it.Current(), TopAbs_EDGE); edge.More(); edge.Next()) {
      if (!notched(TopoDS::Edge(edge.Current()))) continue;
      builder.Add(touching, edge.Current());
      touches = true;
    }
    if (!touches) continue;
    const auto found = wire_end(walls, touching);
    if (!found || (end && *end != *found)) return std::nullopt;
    end = found;
  }
  if (!end || !coaxial(walls[end->first].axis, axis)) return std::nullopt;
  const gp_Circ circle = rim(walls[end->first], end->second);
  if (!lies_on(surface, circle)) return std::nullopt;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  if (u1 - u0 < kFullTurn - kTurnSlack) return std::nullopt;
  // The face's seam starts where the wall's does, so that the rim they share is one edge.
  GeomAPI_ProjectPointOnSurf projection(ElCLib::Value(0.0, circle), surface);
  double u = 0.0, v = 0.0;
  projection.LowerDistanceParameters(u, v);
  const double far = std::abs(v0 - v) > std::abs(v1 - v) ? v0 : v1;
  BRepBuilderAPI_MakeFace made(surface, u, u + kFullTurn, std::min(v, far), std::max(v, far), kInZone);
  if (!made.IsDone()) return std::nullopt;
  TopoDS_Face whole = made.Face();
  whole.Orientation(face.Orientation());
  return whole;
}

// The whole wall, facing out of the material: into a bore, off a boss.
TopoDS_Face plain_wall(const Wall& wall) {
  const Handle(Geom_CylindricalSurface) surface =
      new Geom_CylindricalSurface(gp_Ax3(wall.axis.Location(), wall.axis.Direction(), wall.seam), wall.crest);
  TopoDS_Face face = BRepBuilderAPI_MakeFace(surface, 0.0, kFullTurn, wall.low, wall.high, kInZone).Face();
  if (wall.bore) face.Reverse();
  return face;
}

// The faces sewn into the plain body, each with the body's faces (positions) it stands for.
struct Sewn {
  BRepBuilderAPI_Sewing sewing{kSewing};
  std::vector<std::pair<TopoDS_Shape, IndexList>> added;

  void add(const TopoDS_Shape& face, IndexList origins) {
    sewing.Add(face);
    added.emplace_back(face, std::move(origins));
  }
};

// A round hole or boss crossing a threaded wall (a cross hole through a tapped hole, a split pin's
// hole through a threaded shaft): its face, which the thread notched where the two meet, laid out
// on its own surface, and run on past the notch to the far side of the wall, so that the wall cuts
// it where the plain wall meets it.
struct Crossing {
  TopoDS_Face extended;  // its surface from its far end to past the wall
  gp_Ax1 axis;
  double radius = 0.0;
  Handle(Geom_Surface) surface;
  double u0 = 0.0, low = 0.0, high = 0.0;  // where `extended` runs on `surface`
  IndexList faces;  // the body's faces it stands for
};

std::optional<Crossing> crossing_of(const TopoDS_Face& face, const std::vector<Wall>& walls,
                                    const std::function<bool(const TopoDS_Edge&)>& notched) {
  const BRepAdaptor_Surface kind(face, Standard_False);
  if (kind.GetType() != GeomAbs_Cylinder) return std::nullopt;
  const gp_Cylinder cylinder = kind.Cylinder();
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  if (u1 - u0 < kFullTurn - kTurnSlack) return std::nullopt;
  // Which ends the notch is at: where the notched edges lie along the crossing's axis. A cross
  // hole through a tapped hole is notched at one end on each side of it; a pin hole through a
  // threaded shaft at both.
  const gp_Ax1& own = cylinder.Axis();
  bool notched_low = false, notched_high = false;
  for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
    if (BRep_Tool::IsClosed(edge, face) || !notched(edge)) continue;
    for (const gp_Pnt& point : edge_points(edge)) {
      const double v = along(own, point);
      (v - v0 < v1 - v ? notched_low : notched_high) = true;
    }
  }
  if (!notched_low && !notched_high) return std::nullopt;
  // Each notched end is run on across the plain wall of the nearest wall beyond it: into a bore, to
  // where it passes nearest the bore's axis, short of where it would leave the bore again, which a
  // crossing from the other side reaches; out of a boss, to where its round has left the boss's
  // zone. A hole crossing two tapped holes in a row is in three faces, each run on to its own.
  std::optional<double> low_reach, high_reach;
  for (const Wall& wall : walls) {
    const gp_Vec d1(own.Direction()), d2(wall.axis.Direction()), w0(wall.axis.Location(), own.Location());
    const double b = d1.Dot(d2), square = 1.0 - b * b;
    if (square < kParallel) continue;
    // Along the crossing's axis from its location: the point nearest the wall's axis, and how far
    // either side of it the crossing's axis runs within `radius` of the wall's axis.
    const double nearest = (b * w0.Dot(d2) - w0.Dot(d1)) / square;
    const gp_Vec gap = w0 + d1 * nearest - d2 * (w0.Dot(d2) + b * nearest);
    const double radius = wall.outer + cylinder.Radius() + kInZone;
    if (gap.Magnitude() >= radius) continue;
    const double half = std::sqrt((radius * radius - gap.SquareMagnitude()) / square);
    const double to_low = wall.bore ? nearest : nearest - half, to_high = wall.bore ? nearest : nearest + half;
    // A wall lies beyond an end when the notch there is in it: the end lies between its axis and
    // the far side of its zone.
    if (notched_low && to_low < v0 && nearest + half >= v0) low_reach = std::max(low_reach.value_or(to_low), to_low);
    if (notched_high && to_high > v1 && nearest - half <= v1) {
      high_reach = std::min(high_reach.value_or(to_high), to_high);
    }
  }
  if (notched_low != low_reach.has_value() || notched_high != high_reach.has_value()) return std::nullopt;
  const double low = low_reach.value_or(v0), high = high_reach.value_or(v1);
  BRepBuilderAPI_MakeFace made(BRep_Tool::Surface(face), u0, u0 + kFullTurn, low, high, kInZone);
  if (!made.IsDone()) return std::nullopt;
  TopoDS_Face extended = made.Face();
  extended.Orientation(face.Orientation());
  return Crossing{extended, cylinder.Axis(), cylinder.Radius(), BRep_Tool::Surface(face), u0, low, high, {}};
}

// Whether the crossing starts where the other ends, on the same surface, facing the same way.
bool end_to_end(const Crossing& first, const Crossing& then) {
  const Handle(Geom_CylindricalSurface) a = Handle(Geom_CylindricalSurface)::DownCast(first.surface);
  const Handle(Geom_CylindricalSurface) b = Handle(Geom_CylindricalSurface)::DownCast(then.surface);
  if (a.IsNull() || b.IsNull() || first.extended.Orientation() != then.extended.Orientation()) return false;
  const gp_Ax3 p = a->Position(), q = b->Position();
  return std::abs(a->Radius() - b->Radius()) <= kInZone && p.Location().Distance(q.Location()) <= kInZone &&
         p.Direction().IsEqual(q.Direction(), kParallel) && p.XDirection().IsEqual(q.XDirection(), kParallel) &&
         std::abs(first.u0 - then.u0) <= kTurnSlack && then.low <= first.high + kInZone;
}

// The walls crossed, and the crossings, cut where each meets the other, and what of them bounds the
// plain body added: of a crossing, what lies on the material's side of every wall; of a wall, what
// lies outside every crossing's round.
bool add_crossed_walls(const std::vector<Wall>& walls, const IndexLists& wall_faces,
                       const std::vector<Crossing>& crossings, Sewn& sewing) {
  BRepAlgoAPI_BuilderAlgo fuse;
  TopTools_ListOfShape arguments;
  std::vector<TopoDS_Face> plain;
  for (const Wall& wall : walls) arguments.Append(plain.emplace_back(plain_wall(wall)));
  // The pieces of one hole running through several walls in a row, end to end on one surface, are
  // cut as the one face the drill made: the curves it meets the walls in are then traced over the
  // whole hole, as the drilling traced them, rather than piece by piece, and a view projects them
  // no slower than the same hole under a cosmetic thread.
  std::vector<Crossing> merged;
  std::vector<const Crossing*> by_start;
  for (const Crossing& crossing : crossings) by_start.push_back(&crossing);
  std::sort(by_start.begin(), by_start.end(), [](const Crossing* a, const Crossing* b) { return a->low < b->low; });
  for (const Crossing* crossing : by_start) {
    Crossing* const last = merged.empty() ? nullptr : &merged.back();
    if (!last || !end_to_end(*last, *crossing)) {
      merged.push_back(*crossing);
      continue;
    }
    last->high = std::max(last->high, crossing->high);
    last->faces.insert(last->faces.end(), crossing->faces.begin(), crossing->faces.end());
    BRepBuilderAPI_MakeFace made(last->surface, last->u0, last->u0 + kFullTurn, last->low, last->high, kInZone);
    if (!made.IsDone()) return false;
    const TopAbs_Orientation orientation = last->extended.Orientation();
    last->extended = made.Face();
    last->extended.Orientation(orientation);
  }
  for (const Crossing& crossing : merged) arguments.Append(crossing.extended);
  fuse.SetArguments(arguments);
  fuse.SetNonDestructive(Standard_True);
  run_bounded("the boolean", [&](const Message_ProgressRange& range) { fuse.Build(range); });
  if (!fuse.IsDone() || fuse.HasErrors()) return false;
  const Handle(IntTools_Context) context = new IntTools_Context;
  const auto sample = [&](const TopoDS_Face& piece, gp_Pnt& point) {
    gp_Pnt2d on_surface;
    return BOPTools_AlgoTools3D::PointInFace(piece, point, on_surface, context) == 0;
  };
  // On the side of the wall the material is: outside a bore, inside a boss.
  const auto solid_side = [&](const gp_Pnt& point) {
    for (const Wall& wall : walls) {
      const double a = along(wall.axis, point);
      if (a < wall.low - kInZone || a > wall.high + kInZone) continue;
      const double r = off_axis(wall.axis, point);
      if (wall.bore ? r < wall.crest - kInZone : r > wall.crest + kInZone) return false;
    }
    return true;
  };
  const auto in_crossing = [&](const gp_Pnt& point) {
    return std::any_of(crossings.begin(), crossings.end(),
                       [&](const Crossing& c) { return off_axis(c.axis, point) < c.radius - kInZone; });
  };
  for (std::size_t w = 0; w < plain.size(); ++w) {
    TopTools_ListOfShape pieces = fuse.Modified(plain[w]);
    if (pieces.IsEmpty()) pieces.Append(plain[w]);
    for (const TopoDS_Shape& piece : pieces) {
      gp_Pnt point;
      if (!sample(TopoDS::Face(piece), point)) return false;
      if (!in_crossing(point)) sewing.add(piece, wall_faces[w]);
    }
  }
  for (const Crossing& crossing : merged) {
    const TopTools_ListOfShape& pieces = fuse.Modified(crossing.extended);
    if (pieces.IsEmpty()) return false;
    for (const TopoDS_Shape& piece : pieces) {
      gp_Pnt point;
      if (!sample(TopoDS::Face(piece), point)) return false;
      if (solid_side(point)) sewing.add(piece, crossing.faces);
    }
  }
  return true;
}

// A flat face slanted across a threaded wall's end (a chamfer or a sloping top a hole is drilled
// through), which the wall's round rim does not lie in: the plain wall meets it in an ellipse. Its
// boundaries the thread did not notch are kept; the notched ones are the walls' rims. One face can
// be slanted across the ends of several walls (holes drilled side by side through one chamfer),
// one Slant to a wall.
struct Slant {
  TopoDS_Face face;
  std::uint64_t index = 0;  // the face's position in the body
  std::vector<TopoDS_Wire> kept;
  std::size_t wall = 0;
  gp_Pnt meets;  // where the wall's axis meets the plane
  gp_Dir out;    // out of the material
  bool high = false;  // at the wall's high end
  double reach = 0.0;  // how far along the axis the rim runs either side of `meets`
};

// The wall whose round holds every edge of the wire: on the uphill side of a slant the groove's
// corners stand past the wall's end, so only how far from the axis they lie is looked at.
std::optional<std::size_t> wall_round(const std::vector<Wall>& walls, const TopoDS_Wire& wire) {
  for (std::size_t w = 0; w < walls.size(); ++w) {
    bool round = true;
    const double slack = kInZone + kSweptSlack * (walls[w].outer - walls[w].inner);
    for (TopExp_Explorer edge(wire, TopAbs_EDGE); round && edge.More(); edge.Next()) {
      for (const gp_Pnt& point : edge_points(TopoDS::Edge(edge.Current()))) {
        const double r = off_axis(walls[w].axis, point);
        round = round && r >= walls[w].inner - slack && r <= walls[w].outer + slack;
      }
    }
    if (round) return w;
  }
  return std::nullopt;
}

// The face's slants, one to each wall it is notched round; none when it is not flat or a notch
// lies round no one wall. A groove running out across a steep slant can notch it in more than one
// boundary round the same wall: they are one rim.
std::vector<Slant> slants_of(const TopoDS_Face& face, std::uint64_t index, const std::vector<Wall>& walls,
                             const std::function<bool(const TopoDS_Edge&)>& notched) {
  const BRepAdaptor_Surface kind(face, Standard_False);
  if (kind.GetType() != GeomAbs_Plane) return {};
  std::vector<TopoDS_Wire> kept;
  std::vector<std::size_t> held;
  for (TopExp_Explorer it(face.Oriented(TopAbs_FORWARD), TopAbs_WIRE); it.More(); it.Next()) {
    const TopoDS_Wire& wire = TopoDS::Wire(it.Current());
    bool touches = false;
    for (TopExp_Explorer edge(wire, TopAbs_EDGE); !touches && edge.More(); edge.Next()) {
      touches = notched(TopoDS::Edge(edge.Current()));
    }
    if (!touches) {
      kept.push_back(wire);
      continue;
    }
    const std::optional<std::size_t> wall = wall_round(walls, wire);
    if (!wall) return {};
    if (std::find(held.begin(), held.end(), *wall) == held.end()) held.push_back(*wall);
  }
  const gp_Pln plane = kind.Plane();
  const gp_Vec normal(plane.Axis().Direction());
  std::vector<Slant> slants;
  for (const std::size_t wall : held) {
    const Wall& w = walls[wall];
    const double across = normal.Dot(gp_Vec(w.axis.Direction()));
    if (std::abs(across) < kParallel) return {};
    const double travel = gp_Vec(w.axis.Location(), plane.Location()).Dot(normal) / across;
    Slant& slant = slants.emplace_back();
    slant.face = face;
    slant.index = index;
    slant.kept = kept;
    slant.wall = wall;
    slant.meets = w.axis.Location().Translated(gp_Vec(w.axis.Direction()) * travel);
    slant.high = along(w.axis, slant.meets) > (w.low + w.high) / 2.0;
    // Out of the material is away from the wall's other end, which runs on into it: the face's
    // orientation says the same only as the shell it was explored in holds it.
    const gp_Pnt far = w.axis.Location().Translated(gp_Vec(w.axis.Direction()) * (slant.high ? w.low : w.high));
    slant.out = gp_Vec(far, slant.meets).Dot(normal) < 0.0 ? plane.Axis().Direction().Reversed() : plane.Axis().Direction();
    slant.reach = w.outer * std::sqrt(std::max(0.0, 1.0 - across * across)) / std::abs(across);
  }
  return slants;
}

// The plain walls with slanted ends, each run on past its slants and cut where it meets them, and
// the slanted faces remade round the walls' rims: of a wall, what lies on the material's side of
// each of its slants is added, and each slanted face takes the rims its walls are cut along.
bool add_slanted_walls(const std::vector<Wall>& walls, const IndexLists& wall_faces, const std::vector<Slant>& slants,
                       Sewn& sewing) {
  // Per slanted face (by its position in the body), the rims cut along it so far.
  std::map<std::uint64_t, std::vector<TopoDS_Wire>> rims;
  for (std::size_t w = 0; w < walls.size(); ++w) {
    std::vector<const Slant*> own;
    for (const Slant& slant : slants) {
      if (slant.wall == w) own.push_back(&slant);
    }
    if (own.empty()) {
      sewing.add(plain_wall(walls[w]), wall_faces[w]);
      continue;
    }
    Wall run_on = walls[w];
    double size = run_on.high - run_on.low;
    for (const Slant* slant : own) {
      const double middle = along(run_on.axis, slant->meets);
      const double margin = slant->reach + run_on.outer;
      if (slant->high) {
        run_on.high = std::max(run_on.high, middle + margin);
      } else {
        run_on.low = std::min(run_on.low, middle - margin);
      }
      size = std::max(size, 2.0 * margin);
    }
    BRepAlgoAPI_BuilderAlgo fuse;
    TopTools_ListOfShape arguments;
    const TopoDS_Face wall = plain_wall(run_on);
    arguments.Append(wall);
    const double half = 2.0 * (size + run_on.outer);
    for (const Slant* slant : own) {
      arguments.Append(BRepBuilderAPI_MakeFace(gp_Pln(slant->meets, slant->out), -half, half, -half, half).Face());
    }
    fuse.SetArguments(arguments);
    fuse.SetNonDestructive(Standard_True);
    fuse.Build();
    if (!fuse.IsDone() || fuse.HasErrors()) return false;
    const Handle(IntTools_Context) context = new IntTools_Context;
    TopTools_ListOfShape pieces = fuse.Modified(wall);
    if (pieces.IsEmpty()) return false;
    std::vector<TopoDS_Shape> kept;
    for (const TopoDS_Shape& piece : pieces) {
      gp_Pnt point;
      gp_Pnt2d on_surface;
      if (BOPTools_AlgoTools3D::PointInFace(TopoDS::Face(piece), point, on_surface, context) != 0) return false;
      const bool inside = std::all_of(own.begin(), own.end(), [&](const Slant* slant) {
        return gp_Vec(slant->meets, point).Dot(gp_Vec(slant->out)) < 0.0;
      });
      if (!inside) continue;
      kept.push_back(piece);
      sewing.add(piece, wall_faces[w]);
    }
    if (kept.size() != 1) return false;
    for (const Slant* slant : own) {
      // The rim: the kept wall's edges lying in the slant's plane.
      BRepBuilderAPI_MakeWire rim;
      const gp_Pln plane(slant->meets, slant->out);
      for (TopExp_Explorer it(kept.front(), TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        if (BRep_Tool::Degenerated(edge)) continue;
        const std::vector<gp_Pnt> points = edge_points(edge);
        if (std::all_of(points.begin(), points.end(), [&](const gp_Pnt& p) { return plane.Distance(p) <= kInZone; })) {
          rim.Add(edge);
        }
      }
      if (!rim.IsDone()) return false;
      // A rim bounds a hole in the face, so runs the other way round from its outer boundary: tried
      // one way, then the other, beside the face's kept boundaries alone.
      bool oriented = false;
      for (const bool reversed : {false, true}) {
        const TopoDS_Wire wire = reversed ? TopoDS::Wire(rim.Wire().Reversed()) : rim.Wire();
        TopoDS_Face made = TopoDS::Face(slant->face.Oriented(TopAbs_FORWARD).EmptyCopied());
        BRep_Builder builder;
        for (const TopoDS_Wire& boundary : slant->kept) builder.Add(made, boundary);
        builder.Add(made, wire);
        if (BRepCheck_Analyzer(made).IsValid()) {
          rims[slant->index].push_back(wire);
          oriented = true;
          break;
        }
      }
      if (!oriented) return false;
    }
  }
  for (const auto& [index, own_rims] : rims) {
    const Slant& slant = *std::find_if(slants.begin(), slants.end(), [&](const Slant& s) { return s.index == index; });
    TopoDS_Face made = TopoDS::Face(slant.face.Oriented(TopAbs_FORWARD).EmptyCopied());
    BRep_Builder builder;
    for (const TopoDS_Wire& boundary : slant.kept) builder.Add(made, boundary);
    for (const TopoDS_Wire& rim : own_rims) builder.Add(made, rim);
    if (!BRepCheck_Analyzer(made).IsValid()) return false;
    sewing.add(made.Oriented(slant.face.Orientation()), {index});
  }
  return true;
}

// The plain body, and for each of its faces (in `faces`) the body's faces it stands for.
struct Plain {
  TopoDS_Shape solid;
  TopTools_IndexedMapOfShape faces;
  IndexLists origins;
};

// What a try at the plain body leaves when it fails: the faces it could not remake (every face the
// threads run out in when no one face is to blame), and the outline drawn instead: the faces the
// threads neither cut nor run out in and each wall whole, unjoined, which shows no helix.
struct Attempt {
  std::vector<std::uint64_t> stuck;
  std::vector<std::uint64_t> run_out;
  TopoDS_Shape outline;
};

// Where not even the threads' zones are found: the faces that neither are grooves nor border one.
TopoDS_Shape clear_of_grooves(const Shape::Impl& body, const std::vector<std::uint64_t>& grooves) {
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(body.shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  TopTools_IndexedMapOfShape grooved;
  for (const std::uint64_t g : grooves) grooved.Add(body.faces[g]);
  TopoDS_Compound outline;
  BRep_Builder builder;
  builder.MakeCompound(outline);
  for (const TopoDS_Face& face : body.faces) {
    bool near = grooved.Contains(face);
    for (TopExp_Explorer it(face, TopAbs_EDGE); !near && it.More(); it.Next()) {
      const int index = edge_faces.FindIndex(it.Current());
      if (index == 0) continue;
      for (const TopoDS_Shape& beside : edge_faces.FindFromIndex(index)) near = near || grooved.Contains(beside);
    }
    if (!near) builder.Add(outline, face);
  }
  return outline;
}

std::optional<Plain> unthreaded_shape(const Shape::Impl& body, const std::vector<std::uint64_t>& grooves,
                                      Attempt& attempt) {
  // On a copy: the faces and edges kept are the body's own, and the seams are marked below.
  BRepBuilderAPI_Copy copier(body.shape, Standard_False, Standard_False);
  const TopoDS_Shape copy = copier.Shape();
  std::vector<TopoDS_Face> faces;
  for (const TopoDS_Face& face : body.faces) faces.push_back(TopoDS::Face(copier.ModifiedShape(face)));
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(copy, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  std::vector<TopoDS_Face> groove_faces;
  for (const std::uint64_t g : grooves) groove_faces.push_back(faces[g]);
  const std::vector<Wall> walls = threaded_walls(groove_faces, faces, edge_faces);
  if (walls.empty()) return std::nullopt;

  // What the thread made or left in pieces: every face lying wholly in a wall's zone. Not a face
  // across the wall's axis, though, which a boss's end or a blind hole's floor is, bounded by
  // nothing but the notch the thread leaves in it; nor one whose inside strays out of the zone.
  // A plain wall stands for the faces of its zone.
  TopTools_IndexedMapOfShape zone;
  IndexLists wall_faces(walls.size());
  const Handle(IntTools_Context) context = new IntTools_Context;
  for (std::uint64_t f = 0; f < faces.size(); ++f) {
    const TopoDS_Face& face = faces[f];
    const std::optional<std::size_t> held = zone_holding(walls, face);
    if (!held || spans_axis(walls[*held], face)) continue;
    gp_Pnt inside;
    gp_Pnt2d on_surface;
    if (BOPTools_AlgoTools3D::PointInFace(face, inside, on_surface, context) == 0 && !in_zone(walls[*held], inside)) {
      continue;
    }
    zone.Add(face);
    wall_faces[*held].push_back(f);
  }
  for (const TopoDS_Face& groove : groove_faces) {
    if (!zone.Contains(groove)) return std::nullopt;
  }
  const auto notched = [&](const TopoDS_Edge& edge) {
    const int index = edge_faces.FindIndex(edge);
    if (index == 0) return false;
    for (const TopoDS_Shape& beside : edge_faces.FindFromIndex(index)) {
      if (zone.Contains(beside)) return true;
    }
    return false;
  };
  {
    // The faces the threads run out in are left out too: the notches they carry cost a hidden-line
    // removal as much as the helices, and their neighbours draw the edges they share.
    TopoDS_Compound outline;
    BRep_Builder builder;
    builder.MakeCompound(outline);
    for (const TopoDS_Face& face : faces) {
      bool touches = zone.Contains(face);
      for (TopExp_Explorer it(face, TopAbs_EDGE); !touches && it.More(); it.Next()) {
        touches = notched(TopoDS::Edge(it.Current()));
      }
      if (!touches) builder.Add(outline, face);
    }
    for (const Wall& wall : walls) builder.Add(outline, plain_wall(wall));
    attempt.outline = outline;
  }

  Sewn sewn;
  BRepBuilderAPI_Sewing& sewing = sewn.sewing;
  std::vector<Crossing> crossings;
  std::vector<Slant> slants;
  for (std::uint64_t f = 0; f < faces.size(); ++f) {
    const TopoDS_Face& face = faces[f];
    if (zone.Contains(face)) continue;
    bool touches = false;
    for (TopExp_Explorer it(face, TopAbs_EDGE); !touches && it.More(); it.Next()) {
      touches = notched(TopoDS::Edge(it.Current()));
    }
    if (!touches) {
      sewn.add(face, {f});
      continue;
    }
    attempt.run_out.push_back(f);
    if (const std::optional<TopoDS_Face> made = remade(face, walls, notched)) {
      sewn.add(*made, {f});
    } else if (std::optional<Crossing> crossing = crossing_of(face, walls, notched)) {
      crossing->faces = {f};
      crossings.push_back(std::move(*crossing));
    } else if (std::vector<Slant> across = slants_of(face, f, walls, notched); !across.empty()) {
      for (Slant& slant : across) slants.push_back(std::move(slant));
    } else {
      attempt.stuck = {f};
      return std::nullopt;
    }
  }
  if (!crossings.empty() && !slants.empty()) return std::nullopt;
  if (!crossings.empty()) {
    if (!add_crossed_walls(walls, wall_faces, crossings, sewn)) return std::nullopt;
  } else if (!add_slanted_walls(walls, wall_faces, slants, sewn)) {
    return std::nullopt;
  }
  run_bounded("the sewing of the faces", [&](const Message_ProgressRange& range) { sewing.Perform(range); });
  if (sewing.NbFreeEdges() != 0) return std::nullopt;
  Plain plain;
  for (const auto& [face, origins] : sewn.added) {
    const TopoDS_Shape sewed = sewing.IsModified(face) ? sewing.Modified(face) : face;
    const int at = plain.faces.Add(sewed);
    if (at > static_cast<int>(plain.origins.size())) plain.origins.emplace_back();
    IndexList& into = plain.origins[static_cast<std::size_t>(at - 1)];
    into.insert(into.end(), origins.begin(), origins.end());
  }
  TopoDS_Shell shell;
  int shells = 0;
  for (TopExp_Explorer it(sewing.SewedShape(), TopAbs_SHELL); it.More(); it.Next()) {
    shell = TopoDS::Shell(it.Current());
    ++shells;
  }
  if (shells != 1) return std::nullopt;
  const TopoDS_Solid solid = ShapeFix_Solid().SolidFromShell(shell);
  // A seam says nothing of how smooth it is unless told, and a view draws an edge it is not told
  // is smooth: the remade faces' seams are new.
  for (TopExp_Explorer it(solid, TopAbs_FACE); it.More(); it.Next()) {
    const TopoDS_Face& face = TopoDS::Face(it.Current());
    for (TopExp_Explorer edge(face, TopAbs_EDGE); edge.More(); edge.Next()) {
      TopoDS_Edge seam = TopoDS::Edge(edge.Current());
      if (BRep_Tool::IsClosed(seam, face)) BRepLib::EncodeRegularity(seam, face, face);
    }
  }
  if (!BRepCheck_Analyzer(solid).IsValid()) return std::nullopt;
  plain.solid = solid;
  for (IndexList& origins : plain.origins) {
    std::sort(origins.begin(), origins.end());
    origins.erase(std::unique(origins.begin(), origins.end()), origins.end());
  }
  return plain;
}

}  // namespace

std::shared_ptr<const Solid> without_thread_grooves(const Solid& body, const std::vector<std::uint64_t>& grooves) {
  if (!body.shape || grooves.empty()) return nullptr;
  Shape::Impl& impl = *body.shape.impl();
  for (const std::uint64_t g : grooves) {
    if (g >= impl.faces.size()) return nullptr;
  }
  Shape::Impl::Unthreaded& kept = impl.unthreaded;
  const std::lock_guard<std::mutex> lock(kept.guard);
  if (kept.held && kept.grooves == grooves) return kept.solid;
  Attempt attempt;
  const std::optional<Plain> plain = run_guarded([&] { return unthreaded_shape(impl, grooves, attempt); },
                                                 [](const Standard_Failure&) { return std::optional<Plain>(); });
  kept.held = true;
  kept.grooves = grooves;
  kept.solid = nullptr;
  kept.origins.clear();
  kept.stuck.clear();
  kept.outline = nullptr;
  if (!plain) {
    kept.stuck = !attempt.stuck.empty() ? attempt.stuck : !attempt.run_out.empty() ? attempt.run_out : grooves;
    if (attempt.outline.IsNull()) {
      attempt.outline = run_guarded([&] { return clear_of_grooves(impl, grooves); },
                                    [](const Standard_Failure&) { return TopoDS_Shape(); });
    }
    if (!attempt.outline.IsNull()) kept.outline = std::make_shared<const Solid>(wrap_shape(attempt.outline));
    return nullptr;
  }
  Solid solid = wrap_shape(plain->solid);
  for (const TopoDS_Face& face : solid.shape.impl()->faces) {
    const int at = plain->faces.FindIndex(face);
    kept.origins.push_back(at == 0 ? IndexList{} : plain->origins[static_cast<std::size_t>(at - 1)]);
  }
  kept.solid = std::make_shared<const Solid>(std::move(solid));
  return kept.solid;
}

std::optional<std::vector<std::uint64_t>> kept_thread_grooves(const Solid& body) {
  if (!body.shape) return std::nullopt;
  Shape::Impl::Unthreaded& kept = body.shape.impl()->unthreaded;
  const std::lock_guard<std::mutex> lock(kept.guard);
  if (!kept.held) return std::nullopt;
  return kept.grooves;
}

UnplainThreads unplain_threads(const Solid& body, const std::vector<std::uint64_t>& grooves) {
  if (without_thread_grooves(body, grooves) || !body.shape || grooves.empty()) return {};
  Shape::Impl::Unthreaded& kept = body.shape.impl()->unthreaded;
  const std::lock_guard<std::mutex> lock(kept.guard);
  if (!kept.held || kept.grooves != grooves) return {};
  return {kept.stuck, kept.outline};
}

std::vector<std::uint64_t> unthreaded_faces(const Solid& body, const std::vector<std::uint64_t>& grooves,
                                            const std::vector<std::uint64_t>& faces) {
  if (!without_thread_grooves(body, grooves)) return faces;
  Shape::Impl::Unthreaded& kept = body.shape.impl()->unthreaded;
  const std::lock_guard<std::mutex> lock(kept.guard);
  std::vector<std::uint64_t> found;
  for (std::uint64_t f = 0; f < kept.origins.size(); ++f) {
    const IndexList& origins = kept.origins[f];
    if (std::any_of(origins.begin(), origins.end(),
                    [&](std::uint64_t origin) { return std::find(faces.begin(), faces.end(), origin) != faces.end(); })) {
      found.push_back(f);
    }
  }
  return found;
}

}  // namespace kelvo::kernel
