#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS_Compound.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>

#include <cmath>

#include "curves/curve_chain.hpp"
#include "loft/loft_support.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;

// A closed w x w square at height z, counter-clockwise about the z axis from (-w/2, -w/2).
double wire_length(const TopoDS_Shape& wire) {
  GProp_GProps props;
  BRepGProp::LinearProperties(wire, props);
  return props.Mass();
}

TopoDS_Wire square_at(double z, double w = 2.0) {
  const double h = w / 2;
  BRepBuilderAPI_MakePolygon polygon(gp_Pnt(-h, -h, z), gp_Pnt(h, -h, z), gp_Pnt(h, h, z),
                                     gp_Pnt(-h, h, z), Standard_True);
  return polygon.Wire();
}

CarriedWire tracked_wire(const TopoDS_Wire& wire) {
  CarriedWire carried{wire, {}, true};
  for (const TopoDS_Edge& edge : wire_edges_in_order(wire)) carried.edges.push_back(edge);
  return carried;
}

// Every edge of the wire in walking order ends where the next begins, and the last meets the first.
bool walks_closed_with_shared_vertices(const TopoDS_Wire& wire) {
  const std::vector<TopoDS_Edge> edges = wire_edges_in_order(wire);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    TopoDS_Vertex from_next;
    TopoDS_Vertex to_here;
    TopoDS_Vertex unused;
    TopExp::Vertices(edges[i], unused, to_here, Standard_True);
    TopExp::Vertices(edges[(i + 1) % edges.size()], from_next, unused, Standard_True);
    if (!to_here.IsSame(from_next)) return false;
  }
  return !edges.empty();
}

TEST(ProjectWireAlong, SlidesAWireOntoAPlaneAndRefusesDirectionsAlongIt) {
  const CarriedWire square = tracked_wire(square_at(0.0));
  const gp_Dir up(0, 0, 1);
  struct Case {
    const char* name;
    Vec3 direction;
    bool ok;
  };
  const Case cases[] = {
      {"along the plane", {1, 0, 0}, false},
      {"dot product at the bound", {1, 0, 1e-6}, false},
      {"just beyond the bound", {1, 0, 1.01e-6}, true},
      {"along the normal", {0, 0, 3}, true},
      {"oblique", {1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    const CarriedWire slid = project_wire_along(square, c.direction, {0, 0, 5}, up);
    EXPECT_EQ(slid.ok, c.ok) << c.name;
    if (!slid.ok) continue;
    EXPECT_TRUE(walks_closed_with_shared_vertices(slid.wire)) << c.name;
    ASSERT_EQ(slid.edges.size(), 4u) << c.name;
    for (TopExp_Explorer walk(slid.wire, TopAbs_VERTEX); walk.More(); walk.Next()) {
      EXPECT_NEAR(BRep_Tool::Pnt(TopoDS::Vertex(walk.Current())).Z(), 5.0, 1e-9) << c.name;
    }
  }
  // Along the plane's own normal onto a parallel plane: the same square, five higher.
  const CarriedWire lifted = project_wire_along(square, {0, 0, 1}, {0, 0, 5}, up);
  const Box box = bounding_box(lifted.wire);
  EXPECT_NEAR(box.min[0], -1.0, 1e-6);
  EXPECT_NEAR(box.max[1], 1.0, 1e-6);
  EXPECT_NEAR(box.max[2] - box.min[2], 0.0, 1e-6);
}

TEST(ProjectWireAlong, KeepsTrackedEdgesInPlaceAndTurnsReversedEdgesForward) {
  // The same square, its second edge used reversed: the wire still runs the same way round.
  BRepBuilderAPI_MakeWire rebuilt;
  // Vertices made once, so that the wire keeps the very edges it is given.
  const TopoDS_Vertex a = BRepBuilderAPI_MakeVertex(gp_Pnt(-1, -1, 0)).Vertex();
  const TopoDS_Vertex b = BRepBuilderAPI_MakeVertex(gp_Pnt(1, -1, 0)).Vertex();
  const TopoDS_Vertex c = BRepBuilderAPI_MakeVertex(gp_Pnt(1, 1, 0)).Vertex();
  const TopoDS_Vertex d = BRepBuilderAPI_MakeVertex(gp_Pnt(-1, 1, 0)).Vertex();
  const TopoDS_Edge flipped = BRepBuilderAPI_MakeEdge(c, b).Edge();
  const TopoDS_Edge e0 = BRepBuilderAPI_MakeEdge(a, b).Edge();
  const TopoDS_Edge e2 = BRepBuilderAPI_MakeEdge(c, d).Edge();
  const TopoDS_Edge e3 = BRepBuilderAPI_MakeEdge(d, a).Edge();
  rebuilt.Add(e0);
  rebuilt.Add(TopoDS::Edge(flipped.Reversed()));
  rebuilt.Add(e2);
  rebuilt.Add(e3);
  ASSERT_TRUE(rebuilt.IsDone());
  const TopoDS_Edge stranger = BRepBuilderAPI_MakeEdge(gp_Pnt(5, 5, 0), gp_Pnt(6, 5, 0)).Edge();
  const CarriedWire source{rebuilt.Wire(), {e3, stranger, flipped}, true};
  const CarriedWire slid = project_wire_along(source, {0, 0, 1}, {0, 0, 2}, gp_Dir(0, 0, 1));
  ASSERT_TRUE(slid.ok);
  ASSERT_EQ(slid.edges.size(), 3u);
  EXPECT_FALSE(slid.edges[0].IsNull());
  EXPECT_TRUE(slid.edges[1].IsNull()) << "an edge not in the wire keeps its place as a null";
  ASSERT_FALSE(slid.edges[2].IsNull());
  EXPECT_EQ(slid.edges[2].Orientation(), TopAbs_FORWARD);
  TopoDS_Vertex from;
  TopoDS_Vertex to;
  TopExp::Vertices(TopoDS::Edge(slid.edges[2]), from, to, Standard_True);
  EXPECT_NEAR(BRep_Tool::Pnt(from).Y(), -1.0, 1e-9) << "runs the wire's way: from (1,-1) up";
  EXPECT_NEAR(BRep_Tool::Pnt(to).Y(), 1.0, 1e-9);
  EXPECT_TRUE(walks_closed_with_shared_vertices(slid.wire));
}

TEST(ProjectWireAlong, ACircleComesBackAsAnExactRationalSpline) {
  const TopoDS_Edge circle =
      BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 3.0)).Edge();
  const CarriedWire source{BRepBuilderAPI_MakeWire(circle).Wire(), {circle}, true};
  // Obliquely onto a tilted plane: an ellipse.
  const CarriedWire slid =
      project_wire_along(source, {0.3, 0, 1}, {0, 0, 4}, gp_Dir(gp_Vec(0, 0.5, 1)));
  ASSERT_TRUE(slid.ok);
  double first = 0.0;
  double last = 0.0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(slid.edges[0]), first, last);
  const Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(curve);
  ASSERT_FALSE(spline.IsNull());
  EXPECT_TRUE(spline->IsRational());
  EXPECT_TRUE(BRep_Tool::IsClosed(slid.wire));
  // Every point of the image is its source point slid along the direction onto the plane.
  const gp_Pln plane(gp_Pnt(0, 0, 4), gp_Dir(gp_Vec(0, 0.5, 1)));
  for (double u = first; u <= last; u += (last - first) / 7) {
    EXPECT_NEAR(plane.Distance(spline->Value(u)), 0.0, 1e-9);
  }
}

// A centerline along x with a corner at x = 10 turning to +y, then on to (10, 10).
std::vector<CenterlineStation> l_centerline() {
  return {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, 0.0},
          {{10, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10.0},
          {{10, 10, 0}, {0, 1, 0}, {0, 1, 0}, 20.0}};
}

// A square about the x axis in the plane x = 0.
TopoDS_Wire square_across_x() {
  BRepBuilderAPI_MakePolygon polygon(gp_Pnt(0, -1, -1), gp_Pnt(0, 1, -1), gp_Pnt(0, 1, 1),
                                     gp_Pnt(0, -1, 1), Standard_True);
  return polygon.Wire();
}

TEST(CarrySectionAlongCenterline, ArrivesOnTheMitrePlaneOrStopsWhereItCannot) {
  const TopoDS_Wire section = square_across_x();
  const CarriedWire tracked = tracked_wire(section);
  const auto carry = [&](const std::vector<CenterlineStation>& stations, std::size_t first,
                         std::size_t last, bool forward, const Vec3& normal) {
    return carry_section_along_centerline(tracked.edges, section, {0, 0, 0}, normal, stations,
                                          first, last, forward);
  };
  // Straight on at the first station: only moved, its shape and plane kept.
  const CarriedSection start = carry(l_centerline(), 0, 0, true, {1, 0, 0});
  ASSERT_TRUE(start.ok);
  EXPECT_NEAR(bounding_box(start.wire).max[0], 0.0, 1e-6);
  EXPECT_NEAR(wire_length(start.wire), 8.0, 1e-9);
  // Onto the corner's mitre plane: x + y = 10 through (10, 0, 0); the square widens by sqrt 2.
  const CarriedSection corner = carry(l_centerline(), 1, 1, true, {1, 0, 0});
  ASSERT_TRUE(corner.ok);
  ASSERT_EQ(corner.edges.size(), 4u);
  for (TopExp_Explorer walk(corner.wire, TopAbs_VERTEX); walk.More(); walk.Next()) {
    const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(walk.Current()));
    EXPECT_NEAR(p.X() + p.Y(), 10.0, 1e-9);
  }
  EXPECT_NEAR(wire_length(corner.wire), 4.0 + 4.0 * std::sqrt(2.0), 1e-9);
  // From the start station through to the corner gives the same.
  EXPECT_NEAR(wire_length(carry(l_centerline(), 0, 1, true, {1, 0, 0}).wire),
              wire_length(corner.wire), 1e-9);

  EXPECT_FALSE(carry(l_centerline(), 0, 1, true, {0, 1, 0}).ok)
      << "a section whose plane holds the direction of travel";
  std::vector<CenterlineStation> hairpin = l_centerline();
  hairpin[1].out_direction = {-1, 0, 0};
  EXPECT_FALSE(carry(hairpin, 0, 2, true, {1, 0, 0}).ok) << "a centerline doubling back";
}

// A square pipe along z from 0 to 10, left open at both ends, with its end wires.
struct OpenPipe {
  TopoDS_Shape shell;
  TopoDS_Shape first;
  TopoDS_Shape last;
};

OpenPipe open_square_pipe() {
  BRepOffsetAPI_MakePipeShell pipe(
      BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 10)).Edge())
          .Wire());
  pipe.Add(square_at(0.0));
  pipe.Build();
  return {pipe.Shape(), pipe.FirstShape(), pipe.LastShape()};
}

TEST(CapPipeEnds, ClosesAnOpenPipeOnTheEndPlanesOrRefuses) {
  const OpenPipe pipe = open_square_pipe();
  ASSERT_FALSE(pipe.shell.IsNull());
  const gp_Pln bottom(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  const gp_Pln top(gp_Pnt(0, 0, 10), gp_Dir(0, 0, 1));
  const gp_Pln elsewhere(gp_Pnt(0, 0, 3), gp_Dir(0, 0, 1));
  struct Case {
    const char* name;
    TopoDS_Shape first;
    TopoDS_Shape last;
    gp_Pln first_plane;
    gp_Pln last_plane;
    bool capped;
  };
  const Case cases[] = {
      {"both ends on their planes", pipe.first, pipe.last, bottom, top, true},
      {"ends passed the other way round", pipe.last, pipe.first, bottom, top, true},
      {"the last wire off both planes", pipe.first, pipe.last, bottom, elsewhere, false},
      {"an end that is not a wire", pipe.first, BRepPrimAPI_MakeBox(1, 1, 1).Shape(), bottom, top,
       false},
  };
  for (const Case& c : cases) {
    OriginHistory history;
    TopoDS_Shape solid;
    EXPECT_EQ(cap_pipe_ends(pipe.shell, c.first, c.last, c.first_plane, c.last_plane, history,
                            solid),
              c.capped)
        << c.name;
    if (c.capped) {
      EXPECT_NEAR(volume_of(solid), 40.0, 1e-6) << c.name;
    }
  }
  // Two pipes apart sew into two shells: no one solid can be made of them.
  OpenPipe second = open_square_pipe();
  gp_Trsf away;
  away.SetTranslation(gp_Vec(50, 0, 0));
  TopoDS_Compound both;
  BRep_Builder builder;
  builder.MakeCompound(both);
  builder.Add(both, pipe.shell);
  builder.Add(both, second.shell.Moved(TopLoc_Location(away)));
  OriginHistory history;
  TopoDS_Shape solid;
  EXPECT_FALSE(cap_pipe_ends(both, pipe.first, pipe.last, bottom, top, history, solid));
}

TEST(CaptureLoftHistory, SectionEdgesNameTheirFacesAndVerticesTheirLateralEdges) {
  const TopoDS_Wire lower = square_at(0.0);
  const TopoDS_Wire upper = square_at(10.0);
  BRepOffsetAPI_ThruSections loft(Standard_True, Standard_True);
  loft.AddWire(lower);
  loft.AddWire(upper);
  loft.Build();
  ASSERT_TRUE(loft.IsDone());
  const std::vector<TopoDS_Edge> lower_edges = wire_edges_in_order(lower);
  const std::vector<TopoDS_Edge> upper_edges = wire_edges_in_order(upper);
  const std::vector<LoftSection> sections{{lower_edges, {4, 7, 9, 11}, {}},
                                          {upper_edges, {20, 21, 22, 23}, {30}}};
  OriginHistory history;
  capture_loft_history(loft, sections, history);
  ASSERT_EQ(history.faces.size(), 4u);
  // The side face of the first edges: 4 from below, then 20 and its second number 30 from above.
  EXPECT_THAT(history.faces[0].origins, ElementsAre(4, 20, 30));
  // The lateral edge at the corner where lower edges 4 and 7 meet starts with both numbers.
  TopoDS_Vertex shared;
  TopoDS_Vertex unused;
  TopExp::Vertices(lower_edges[1], shared, unused, Standard_True);
  const TopTools_ListOfShape& lateral = loft.Generated(shared);
  ASSERT_FALSE(lateral.IsEmpty());
  const auto entry = std::find_if(history.edges.begin(), history.edges.end(),
                                  [&](const OriginEntry& e) { return e.shape.IsSame(lateral.First()); });
  ASSERT_NE(entry, history.edges.end());
  ASSERT_GE(entry->origins.size(), 2u);
  EXPECT_EQ(entry->origins[0], 4u);
  EXPECT_EQ(entry->origins[1], 7u);
}

}  // namespace
}  // namespace kelvo::kernel
