// The blank of a sheet-metal body: every placed wall's face and every bend's band laid in the
// world XY plane, joined into one face, moved to the origin and read back as curves.
#include "kernel/flat_pattern.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <Geom_Plane.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

#include "hidden_lines/edge_projection.hpp"
#include "region/region_face.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "sheet_metal/wall_unfolding.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNoSolidToLayOut{"kernel.body_no_solid_nothing_lay_out",
                                           "That body has no solid, so there is nothing to lay out flat"};
constexpr MessageTemplate kNothingLaidOut{"kernel.body_no_flat_face_lay_out",
                                          "That body has no flat face to lay out"};
constexpr MessageTemplate kWallsNotJoined{
    "kernel.not_join_part_walls_blank",
    "The geometry kernel could not join that part's walls into one blank"};
constexpr MessageTemplate kBlankNotRead{"kernel.not_read_part_blank_back",
                                        "The geometry kernel could not read that part's blank back"};
constexpr MessageTemplate kBlankWithoutBoundary{"kernel.part_blank_came_back_no_boundary",
                                                "That part's blank came back with no boundary"};
constexpr MessageTemplate kNotLaidOut{"kernel.not_lay_body_out_flat",
                                      "The geometry kernel could not lay that body out flat{because}"};

const PlaneFrame kLayoutPlane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

struct FaceLoops {
  std::vector<Curve2d> outer;
  std::vector<std::vector<Curve2d>> holes;
};

// Whether the curve's record is used from its start to its end in the loop. A closed circle or
// ellipse is recorded counter-clockwise whichever way its parameter runs in the plane, so its
// direction is read from its axis; other records follow the edge's parameter unless the projection
// turned them round.
bool used_forward(const Curve2d& curve, const TopoDS_Edge& edge, const ProjectionBasis& basis) {
  const bool along_edge = edge.Orientation() != TopAbs_REVERSED;
  if (curve.kind != Curve2dKind::circle && curve.kind != Curve2dKind::ellipse) {
    return curve.forward == along_edge;
  }
  const BRepAdaptor_Curve adaptor(edge);
  const gp_Dir axis = adaptor.GetType() == GeomAbs_Circle ? adaptor.Circle().Axis().Direction()
                                                          : adaptor.Ellipse().Axis().Direction();
  const gp_XYZ seen_from = to_xyz(basis.x).Crossed(to_xyz(basis.y));
  return (axis.XYZ().Dot(seen_from) > 0.0) == along_edge;
}

// Each wire of the face laid on the plane, so that it runs counter-clockwise round its own area,
// and walked in connection order into curves of the basis. Wires that give no curve are dropped.
bool read_face_loops(const TopoDS_Face& face, const Handle(Geom_Plane)& plane,
                     const ProjectionBasis& basis, FaceLoops& loops, KernelError& error) {
  const TopoDS_Wire outer = BRepTools::OuterWire(face);
  for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
    const TopoDS_Wire& wire = TopoDS::Wire(wires.Current());
    std::vector<Curve2d> loop;
    for (BRepTools_WireExplorer walk(make_face_on_surface(wire, plane)); walk.More(); walk.Next()) {
      Curve2d& curve = loop.emplace_back();
      if (!project_edge(basis, walk.Current(), curve, error)) return false;
      curve.forward = used_forward(curve, walk.Current(), basis);
    }
    if (loop.empty()) continue;
    if (wire.IsSame(outer)) {
      loops.outer = std::move(loop);
    } else {
      loops.holes.push_back(std::move(loop));
    }
  }
  return true;
}

// The layout-plane face of one region; null with `error` set when it cannot be built.
TopoDS_Face layout_face(std::vector<Curve2d> outer, std::vector<std::vector<Curve2d>> holes,
                        KernelError& error) {
  Region region;
  region.frame = kLayoutPlane;
  region.outer = std::move(outer);
  region.holes = std::move(holes);
  gp_Pnt point;
  gp_Dir normal;
  return make_region_face(region, 0.0, point, normal, error, nullptr);
}

bool lay_bands(const WallUnfolding& unfolding, std::vector<TopoDS_Shape>& flat, KernelError& error) {
  for (const std::array<Vec2, 4>& band : unfolding.bands) {
    std::vector<Curve2d> sides(band.size());
    for (std::size_t k = 0; k < band.size(); ++k) {
      sides[k].start = band[k];
      sides[k].end = band[(k + 1) % band.size()];
    }
    const TopoDS_Face face = layout_face(std::move(sides), {}, error);
    if (face.IsNull()) return false;
    flat.push_back(face);
  }
  return true;
}

// The map of a placed wall into the flat, seen in 3-D: flat coordinates of a point of the wall's
// plane are its coordinates in this basis.
ProjectionBasis flat_frame(const WallPlacement& placement) {
  const gp_XYZ x = placement.x_dir.XYZ(), y = placement.y_dir.XYZ();
  const double c = placement.turn.x, s = placement.turn.y;
  const gp_XYZ flat_x = c * x - s * y;
  const gp_XYZ flat_y = s * x + c * y;
  const gp_XYZ origin =
      placement.origin.XYZ() - placement.offset.x * flat_x - placement.offset.y * flat_y;
  return {to_vec3(origin), to_vec3(flat_x), to_vec3(flat_y)};
}

bool lay_walls(const Shape& body, const WallUnfolding& unfolding, std::vector<TopoDS_Shape>& flat,
               KernelError& error) {
  for (const WallPlacement& placement : unfolding.placements) {
    if (!placement.placed) continue;
    const FaceSurvey& survey = unfolding.survey[placement.face];
    const Handle(Geom_Plane) plane =
        new Geom_Plane(gp_Ax3(survey.plane.Location(), survey.normal));
    FaceLoops loops;
    if (!read_face_loops(body.impl()->faces[placement.face], plane, flat_frame(placement), loops,
                         error)) {
      return false;
    }
    if (loops.outer.empty()) continue;
    const TopoDS_Face face = layout_face(std::move(loops.outer), std::move(loops.holes), error);
    if (face.IsNull()) return false;
    flat.push_back(face);
  }
  return true;
}

// The faces fused one after the other onto the running result, then coplanar pieces merged.
TopoDS_Shape join_flat_faces(const std::vector<TopoDS_Shape>& flat, KernelError& error) {
  TopoDS_Shape running = flat.front();
  for (std::size_t i = 1; i < flat.size(); ++i) {
    BRepAlgoAPI_Fuse fuse;
    if (!run_common(fuse, running, flat[i])) {
      error.set(kWallsNotJoined);
      return {};
    }
    running = fuse.Shape();
  }
  ShapeUpgrade_UnifySameDomain unifier(running, Standard_True, Standard_True, Standard_False);
  unifier.Build();
  return unifier.Shape();
}

FlatPattern lay_out(const Shape& body, const std::vector<SheetBend>& bends, double k_factor,
                    double thickness, KernelError& error) {
  std::optional<WallUnfolding> unfolding = unfold_walls(body, bends, k_factor, thickness, error);
  if (!unfolding) return {};
  std::vector<TopoDS_Shape> flat;
  if (!lay_bands(*unfolding, flat, error) || !lay_walls(body, *unfolding, flat, error)) return {};
  if (flat.empty()) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kNothingLaidOut);
    return {};
  }
  const TopoDS_Shape joined = join_flat_faces(flat, error);
  if (joined.IsNull()) return {};
  FlatPattern pattern;
  TopoDS_Face blank;
  double blank_area = 0.0;
  for (TopExp_Explorer faces(joined, TopAbs_FACE); faces.More(); faces.Next()) {
    ++pattern.pieces;
    const double area = area_of(faces.Current());
    if (blank.IsNull() || area > blank_area) {
      blank = TopoDS::Face(faces.Current());
      blank_area = area;
    }
  }
  if (blank.IsNull()) {
    error.set(kBlankNotRead);
    return {};
  }
  const Box box = bounding_box(blank);
  gp_Trsf to_origin;
  to_origin.SetTranslation(gp_Vec(-box.min.x, -box.min.y, 0.0));
  const TopoDS_Face moved =
      TopoDS::Face(BRepBuilderAPI_Transform(blank, to_origin, Standard_True).Shape());
  FaceLoops outline;
  const Handle(Geom_Plane) layout_plane = new Geom_Plane(gp_Ax3(gp::Origin(), gp::DZ(), gp::DX()));
  if (!read_face_loops(moved, layout_plane, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, outline, error)) {
    return {};
  }
  if (outline.outer.empty()) {
    error.set(kBlankWithoutBoundary);
    return {};
  }
  pattern.viewing_face = unfolding->placements[unfolding->base_wall].face;
  pattern.boundary = std::move(outline.outer);
  pattern.holes = std::move(outline.holes);
  pattern.bend_lines = std::move(unfolding->bend_lines);
  for (FlatBendLine& line : pattern.bend_lines) {
    for (Vec2* end : {&line.start, &line.end}) {
      end->x -= box.min.x;
      end->y -= box.min.y;
    }
  }
  pattern.width = box.max.x - box.min.x;
  pattern.height = box.max.y - box.min.y;
  pattern.unreached_walls = unfolding->unreached_walls;
  pattern.unplaced_bends = unfolding->unplaced_bends;
  pattern.joined_edges = std::move(unfolding->joined_edges);
  return pattern;
}

}  // namespace

FlatPattern flat_pattern(const Solid& body, double k_factor, double thickness, KernelError& error) {
  if (occt_shape(body.shape).IsNull()) {
    error.set(kNoSolidToLayOut);
    return {};
  }
  const std::vector<SheetBend> bends = sheet_bends(body.shape, error);
  if (error.reports_failure()) return {};
  return run_guarded([&] { return lay_out(body.shape, bends, k_factor, thickness, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kNotLaidOut, {{"because", failure_reason(failure)}});
                       return FlatPattern{};
                     });
}

}  // namespace kelvo::kernel
