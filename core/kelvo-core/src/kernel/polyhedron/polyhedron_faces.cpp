/*
 * Gives the face builders of a polyhedron the geometric steps they share. append_closed_rims notes
 * where the closed edges of a built face start and find_seam_point looks such a start up, so rims
 * have to be gathered before the faces that meet them are drawn. The three booleans differ in
 * their operation alone: each runs under a BoundedOperation and reports through boolean_result.
 */
#include "polyhedron/polyhedron_faces.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Surface.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "shape/occt_values.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

// The odd count puts a sample at the middle of the bounds: step 8 lies at 8.5 / 17 = 0.5.
constexpr int kSampleGrid = 17;

// `result` is written on success alone, so a failed boolean leaves the caller's shape as it was.
bool boolean_result(BRepAlgoAPI_BooleanOperation& boolean, TopoDS_Shape& result) {
  if (!boolean.IsDone() || boolean.HasErrors()) return false;
  result = boolean.Shape();
  return true;
}

}  // namespace

MessageArguments face_args(std::uint64_t total, std::uint64_t face) {
  return {{"face", face}, {"faces", total}};
}

void name_failed_face(FaceFailure& failure, std::uint64_t total, std::uint64_t face) {
  failure.arguments.set_all(face_args(total, face));
}

gp_Pnt find_seam_point(const std::vector<Seam>& seams, const LoopEdge& edge, const gp_Pnt& corner) {
  const gp_Pnt centre = to_pnt(edge.centre);
  for (const Seam& seam : seams) {
    // For an ellipse both radii compared are major ones.
    if (seam.centre.Distance(centre) <= 1e-7 && std::abs(seam.radius - edge.radius) <= 1e-7)
      return seam.point;
  }
  return corner;
}

void append_closed_rims(const TopoDS_Face& face, bool ellipses, std::vector<Seam>& seams) {
  for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
    // Skips edges shrunk to a point, as at a sphere's pole, and the seam where a surface meets
    // itself, which is no rim.
    if (BRep_Tool::Degenerated(edge) || BRep_Tool::IsClosed(edge, face)) continue;
    TopoDS_Vertex first;
    TopoDS_Vertex last;
    TopExp::Vertices(edge, first, last);
    if (first.IsNull() || !first.IsSame(last)) continue;
    const BRepAdaptor_Curve curve(edge);
    if (curve.GetType() == GeomAbs_Circle) {
      seams.push_back({curve.Circle().Location(), curve.Circle().Radius(), BRep_Tool::Pnt(first)});
    } else if (ellipses && curve.GetType() == GeomAbs_Ellipse) {
      seams.push_back(
          {curve.Ellipse().Location(), curve.Ellipse().MajorRadius(), BRep_Tool::Pnt(first)});
    }
  }
}

bool find_inside_sample(const TopoDS_Face& face,
                        const std::function<bool(const gp_Pnt2d&)>& accept) {
  double u_min = 0.0;
  double u_max = 0.0;
  double v_min = 0.0;
  double v_max = 0.0;
  BRepTools::UVBounds(face, u_min, u_max, v_min, v_max);
  BRepTopAdaptor_FClass2d classifier(face, 1e-9);
  for (int a = 0; a < kSampleGrid; ++a) {
    // The half step keeps samples off the bounds: from 0 to 34 they fall at 1, 3 and so on up to
    // 33.
    const double u = u_min + (u_max - u_min) * (a + 0.5) / kSampleGrid;
    for (int b = 0; b < kSampleGrid; ++b) {
      const gp_Pnt2d uv(u, v_min + (v_max - v_min) * (b + 0.5) / kSampleGrid);
      if (classifier.Perform(uv) == TopAbs_IN && accept(uv)) return true;
    }
  }
  return false;
}

bool common_of(const TopoDS_Shape& argument, const TopoDS_Shape& tool, TopoDS_Shape& result) {
  // The boolean runs inside its constructor, so the bound has to exist before it and outlive it.
  BoundedOperation bound("the boolean");
  BRepAlgoAPI_Common common(argument, tool, bound.range());
  return boolean_result(common, result);
}

bool cut_of(const TopoDS_Shape& argument, const TopoDS_Shape& tool, TopoDS_Shape& result) {
  BoundedOperation bound("the boolean");
  BRepAlgoAPI_Cut cut(argument, tool, bound.range());
  return boolean_result(cut, result);
}

bool fuse_of(const TopoDS_Shape& argument, const TopoDS_Shape& tool, TopoDS_Shape& result) {
  BoundedOperation bound("the boolean");
  BRepAlgoAPI_Fuse fuse(argument, tool, bound.range());
  return boolean_result(fuse, result);
}

TopoDS_Shape unified(const TopoDS_Shape& shape) {
  ShapeUpgrade_UnifySameDomain unify(shape, Standard_True, Standard_True, Standard_False);
  unify.Build();
  return unify.Shape();
}

gp_Vec surface_normal_at(const TopoDS_Face& face, const gp_Pnt2d& uv, gp_Pnt& point) {
  gp_Vec along_u;
  gp_Vec along_v;
  // The surface knows nothing of the face's orientation, so on a reversed face this vector points
  // against the face's own normal. Where the derivatives vanish or are parallel, as at a sphere's
  // pole, it is zero.
  BRep_Tool::Surface(face)->D1(uv.X(), uv.Y(), point, along_u, along_v);
  return along_u.Crossed(along_v);
}

}  // namespace kelvo::kernel
