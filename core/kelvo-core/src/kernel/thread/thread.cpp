#include "kernel/thread.hpp"

#include <BOPTools_AlgoTools3D.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS_Compound.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <IntTools_Context.hxx>
#include <IntTools_FClass2d.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <BRepTools_History.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <optional>
#include <string>

#include "boolean/same_domain.hpp"
#include "kernel/kernel.hpp"
#include "naming/lineage_capture.hpp"
#include "shape/face_indices.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "thread/thread_groove.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kThreadNeedsSolid{
    "kernel.thread_needs_solid_cut_body_no",
    "A thread needs a solid to cut and this body has no geometry"};
constexpr MessageTemplate kThreadNoFace{
    "kernel.thread_needs_least_face_cut_none",
    "A thread needs at least one face to cut and none were named. Read query.tree at depth 3 and "
    "name one of the face positions it reports."};
constexpr MessageTemplate kThreadFaceTwice{
    "kernel.face_named_twice_thread_face_once",
    "Face {face} was named twice. Thread a face once, or make two threads."};
constexpr MessageTemplate kBadClearance{
    "kernel.thread_clearance_must_zero_positive_number",
    "A thread's clearance must be zero or a positive number of millimetres \u2014 it is a "
    "printed-fit allowance, applied in the loosening direction, and a negative one would be an "
    "interference fit wearing a clearance's name. Change the model's own diameter instead."};
constexpr MessageTemplate kNotCut{"kernel.not_cut_thread",
                                  "The geometry kernel could not cut that thread"};
constexpr MessageTemplate kBodyConsumed{
    "kernel.thread_consumes_body_nothing_volume_survives",
    "That thread consumes the body \u2014 nothing with volume survives the cut. Use a finer "
    "pitch, or thread fewer faces at once."};
constexpr MessageTemplate kThreadLostMaterial{
    "kernel.thread_lost_material",
    "The geometry kernel could not cut that thread into the body: each cut came back without material, though "
    "its grooves hold far less than the body"};
constexpr MessageTemplate kNoConstructionCut{
    "kernel.not_cut_thread_groove_face_three",
    "The geometry kernel could not cut that thread's groove into the face - three constructions "
    "of the same groove each came back uncut or cut wrong. A slightly different face length or "
    "pitch usually cuts; the cosmetic thread (modeled false) records the same thread without "
    "cutting it."};
constexpr MessageTemplate kGrooveShort{
    "kernel.not_cut_whole_thread_groove_faces",
    "The geometry kernel could not cut the whole thread groove into {count, plural, one {face} other {faces}} "
    "{faces}: every construction of the groove came back with less of it cut than the form takes out of the wall. "
    "A slightly different face length or pitch usually cuts; the cosmetic thread (modeled false) records the same "
    "thread without cutting it."};
constexpr MessageTemplate kGrooveOutsideBody{
    "kernel.body_lacks_material_thread_groove_faces",
    "The body lacks the material for the whole thread groove beside {count, plural, one {face} other {faces}} "
    "{faces}: the groove would break out of the body there, so no cut of it takes out of the wall what the form "
    "takes. A wall further from the body's side or a finer pitch cuts; the cosmetic thread (modeled false) records "
    "the same thread without cutting it."};
constexpr MessageTemplate kThreadRefused{"kernel.refused_thread",
                                         "The geometry kernel refused that thread{because}"};

constexpr int kConstructions = 3;
// Each construction is cut with a hundredth of a micrometre of fuzziness, then, where that goes
// wrong, exactly. The exact boolean goes wrong more often: on some lengths of a free rod it finds no
// intersection of a flank with the wall and takes the whole rod, and on a plate drilled six pitches
// deep or more it drops grooves of walls cut in one call, or keeps pieces of the walls it should
// have taken out.
constexpr double kCutFuzziness[] = {1e-5, 0.0};
// The cut may remove this much more than its grooves can take out of the material: a share of the
// body for the boolean's own tolerance, and a little more than the grooves' volume.
constexpr double kBodyVolumeSlack = 2e-6;
constexpr double kGrooveVolumeSlack = 1.02;
// And this much less than the form's groove over the walls, on every wall and over them all: a
// groove's ends, its run-out in a slanted face or a cross hole, and the measure of its helical
// faces stay within a few per cent of it; a boolean that dropped a groove, or kept a stub of one,
// falls far below.
constexpr double kGrooveShortfall = 0.1;
// Two walls whose axes lie within this angle (radians) and kMinimumLength of each other, with
// radii as close, are one cylinder.
constexpr double kCoaxialAngle = 1e-9;

// A piece of a groove's tool standing this share of a pitch off its wall is the tool's mouth or
// end, left where the body has no material: the groove's mouth opens a sixteenth of a pitch past
// the crest.
constexpr double kToolStray = 1.0 / 32.0;

bool off_wall(const GrooveWall& wall, const gp_Pnt& point) {
  const gp_Vec offset(wall.axis.Location(), point);
  const gp_Vec along(wall.axis.Direction());
  const double radius = (offset - along * offset.Dot(along)).Magnitude();
  const double slack = kToolStray * wall.pitch;
  return wall.external ? radius > wall.radius + slack : radius < wall.radius - slack;
}

int face_count_of(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  return faces.Extent();
}

// The faces of the result that are the body's, whole or in pieces. A tool's face lying on one of
// the body's (an end of a clearance ring on the plate under a boss) is the body's face still, and
// stands where the body has material.
TopTools_IndexedMapOfShape body_faces(BRepAlgoAPI_Cut& cut, const TopoDS_Shape& body) {
  TopTools_IndexedMapOfShape bodys;
  for (TopExp_Explorer it(body, TopAbs_FACE); it.More(); it.Next()) {
    const TopTools_ListOfShape& pieces = cut.Modified(it.Current());
    if (pieces.IsEmpty() && !cut.IsDeleted(it.Current())) bodys.Add(it.Current());
    for (const TopoDS_Shape& piece : pieces) bodys.Add(piece);
  }
  return bodys;
}

// The faces of `after` that are not `before`'s as it has them, and those of `before` that `after`
// has not: what a cut changed, which is all a check of the cut needs to look at.
struct ChangedFaces {
  std::vector<TopoDS_Face> gone, made;
};
ChangedFaces changed_faces(const TopoDS_Shape& before, const TopoDS_Shape& after) {
  TopTools_IndexedMapOfShape before_faces, after_faces;
  TopExp::MapShapes(before, TopAbs_FACE, before_faces);
  TopExp::MapShapes(after, TopAbs_FACE, after_faces);
  const auto kept_in = [](const TopTools_IndexedMapOfShape& faces, const TopoDS_Shape& face) {
    const int at = faces.FindIndex(face);
    return at > 0 && faces(at).Orientation() == face.Orientation();
  };
  ChangedFaces changed;
  for (int f = 1; f <= before_faces.Extent(); ++f) {
    if (!kept_in(after_faces, before_faces(f))) changed.gone.push_back(TopoDS::Face(before_faces(f)));
  }
  for (int f = 1; f <= after_faces.Extent(); ++f) {
    if (!kept_in(before_faces, after_faces(f))) changed.made.push_back(TopoDS::Face(after_faces(f)));
  }
  return changed;
}

// The volume the faces bound with a point, each as its shape faces it: over a closed skin, the
// volume inside, so that what a cut took out is told from the faces it changed alone.
double cone_volume(const std::vector<TopoDS_Face>& faces, const gp_Pnt& apex) {
  double volume = 0.0;
  for (const TopoDS_Face& face : faces) {
    BRepGProp_Face surface(face);
    BRepGProp_Domain domain(face);
    volume += BRepGProp_Vinert(surface, domain, apex).Mass();
  }
  return volume;
}

// Whether Open CASCADE's checker passes the faces.
bool faces_valid(const std::vector<TopoDS_Face>& faces) {
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (const TopoDS_Face& face : faces) builder.Add(compound, face);
  return BRepCheck_Analyzer(compound).IsValid() == Standard_True;
}

// Whether the cut left faces Open CASCADE's checker passes where it changed the body, and no
// piece of any tool where the body was empty: an inside thread's tool in the bore, an outside
// one's off the boss. Each piece is looked at at its corners and at a point inside it. The solid
// as a whole is checked once, when every groove is cut.
bool sound_thread(BRepAlgoAPI_Cut& cut, const TopoDS_Shape& body, const std::vector<TopoDS_Shape>& tools,
                  const std::vector<std::size_t>& tool_walls,
                  const std::vector<GrooveWall>& walls) {
  const Handle(IntTools_Context) context = new IntTools_Context;
  TopTools_IndexedMapOfShape kept;
  TopExp::MapShapes(cut.Shape(), TopAbs_FACE, kept);
  const TopTools_IndexedMapOfShape bodys = body_faces(cut, body);
  for (std::size_t t = 0; t < tools.size(); ++t) {
    const GrooveWall& wall = walls[tool_walls[t]];
    for (TopExp_Explorer it(tools[t], TopAbs_FACE); it.More(); it.Next()) {
      TopTools_ListOfShape pieces = cut.Modified(it.Current());
      if (pieces.IsEmpty() && !cut.IsDeleted(it.Current())) pieces.Append(it.Current());
      for (const TopoDS_Shape& piece : pieces) {
        if (!kept.Contains(piece) || bodys.Contains(piece)) continue;
        for (TopExp_Explorer corner(piece, TopAbs_VERTEX); corner.More(); corner.Next()) {
          if (off_wall(wall, BRep_Tool::Pnt(TopoDS::Vertex(corner.Current())))) return false;
        }
        gp_Pnt inside;
        gp_Pnt2d on_surface;
        if (BOPTools_AlgoTools3D::PointInFace(TopoDS::Face(piece), inside, on_surface, context) == 0 &&
            off_wall(wall, inside)) {
          return false;
        }
      }
    }
  }
  return faces_valid(changed_faces(body, cut.Shape()).made);
}

// The flux through the face of the field rho / 2 about the axis, rho a point's offset from it. Its
// divergence is 1, so over a closed skin it is the volume inside; across the axis it is nothing,
// so the notches a groove leaves in the flat faces its wall runs out in take no part in it.
double radial_flux(const TopoDS_Face& face, const gp_Ax1& axis) {
  const gp_Pnt origin = axis.Location();
  BRepGProp_Face surface(face);
  BRepGProp_Domain to_point(face), to_plane(face);
  const BRepGProp_Vinert cone(surface, to_point, origin, origin);
  const BRepGProp_Vinert prism(surface, to_plane, gp_Pln(origin, axis.Direction()), origin);
  return (3.0 * cone.Mass() - prism.Mass()) / 2.0;
}

// Each wall's first on its cylinder: walls on one cylinder are measured together.
std::vector<std::size_t> cylinder_of_wall(const std::vector<GrooveWall>& walls) {
  std::vector<std::size_t> first(walls.size());
  for (std::size_t w = 0; w < walls.size(); ++w) {
    first[w] = w;
    for (std::size_t v = 0; v < w; ++v) {
      if (std::abs(walls[v].radius - walls[w].radius) <= kMinimumLength &&
          walls[v].axis.IsCoaxial(walls[w].axis, kCoaxialAngle, kMinimumLength)) {
        first[w] = first[v];
        break;
      }
    }
  }
  return first;
}

// The material the cut took from about each cylinder's walls, at the first of them: the flux of the
// cylinder's radial field out through what bounded that material, the walls' faces less what the
// cut left of them and the grooves' faces as the result has them.
std::vector<double> removed_about_walls(BRepAlgoAPI_Cut& cut, const std::vector<TopoDS_Shape>& tools,
                                        const std::vector<std::size_t>& tool_walls,
                                        const std::vector<GrooveWall>& walls, const std::vector<std::size_t>& cylinder,
                                        const TopTools_IndexedMapOfShape& bodys) {
  std::vector<double> removed(walls.size(), 0.0);
  TopTools_DataMapOfShapeInteger owner;
  const auto own = [&](const TopoDS_Shape& face, std::size_t wall, bool tool) {
    TopTools_ListOfShape pieces = cut.Modified(face);
    if (pieces.IsEmpty() && !cut.IsDeleted(face)) pieces.Append(face);
    for (const TopoDS_Shape& piece : pieces) {
      if (!tool || !bodys.Contains(piece)) owner.Bind(piece, static_cast<int>(cylinder[wall]));
    }
  };
  for (std::size_t w = 0; w < walls.size(); ++w) {
    removed[cylinder[w]] += radial_flux(walls[w].face, walls[cylinder[w]].axis);
    own(walls[w].face, w, false);
  }
  for (std::size_t t = 0; t < tools.size(); ++t) {
    for (TopExp_Explorer it(tools[t], TopAbs_FACE); it.More(); it.Next()) own(it.Current(), tool_walls[t], true);
  }
  // Each face as the result has it, facing out of what is left.
  for (TopExp_Explorer it(cut.Shape(), TopAbs_FACE); it.More(); it.Next()) {
    if (const int* wall = owner.Seek(it.Current())) {
      removed[*wall] -= radial_flux(TopoDS::Face(it.Current()), walls[*wall].axis);
    }
  }
  return removed;
}

bool check_thread_request(const Shape& body, const std::vector<std::uint64_t>& faces,
                          const ThreadNumbers& numbers, KernelError& error) {
  if (occt_shape(body).IsNull()) {
    error.set(kThreadNeedsSolid);
    return false;
  }
  if (faces.empty()) {
    error.set(kThreadNoFace);
    return false;
  }
  if (!check_distinct_face_indices(body, faces, kFaceIndexPastBody, kThreadFaceTwice, error)) {
    return false;
  }
  if (!check_length(numbers.pitch, "thread_pitch", error)) return false;
  if (!std::isfinite(numbers.clearance) || numbers.clearance < 0.0) {
    error.set(kBadClearance);
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint64_t> walls_cut_short(BRepAlgoAPI_Cut& cut, const TopoDS_Shape& body, double removed,
                                           const std::vector<TopoDS_Shape>& tools,
                                           const std::vector<std::size_t>& tool_walls,
                                           const std::vector<GrooveWall>& walls,
                                           const std::vector<std::uint64_t>& faces) {
  const std::vector<std::size_t> cylinder = cylinder_of_wall(walls);
  const std::vector<double> about = removed_about_walls(cut, tools, tool_walls, walls, cylinder, body_faces(cut, body));
  std::vector<double> material(walls.size(), 0.0);
  double total = 0.0;
  for (std::size_t w = 0; w < walls.size(); ++w) {
    material[cylinder[w]] += walls[w].material;
    total += walls[w].material;
  }
  std::vector<std::uint64_t> short_faces;
  for (std::size_t w = 0; w < walls.size(); ++w) {
    const std::size_t c = cylinder[w];
    if (about[c] < (1.0 - kGrooveShortfall) * material[c]) short_faces.push_back(faces[w]);
  }
  if (short_faces.empty() && removed < (1.0 - kGrooveShortfall) * total) return faces;
  return short_faces;
}

namespace {

// The tries of a cylinder's grooves, in order: every construction with the first fuzziness, then
// every one with the next. The groove's phase along the wall decides a slanted run-out's cut more
// often than the fuzziness does.
constexpr int kTries = kConstructions * static_cast<int>(std::size(kCutFuzziness));
// Two grooves of different phase whose cuts came back short by the body, taking out volumes within
// this share of each other, say the body lacks the material, not the boolean.
constexpr double kShortAlike = 0.01;
// Cylinders cut one at a time at their first try, in a row, before more are cut in one boolean. A
// boolean of many that one of them fails (some come back uncut at their first try wherever they
// stand) is all to cut again, and below some ten walls one at a time costs no more than together.
constexpr int kCutAloneFirst = 8;

// One wall's groove as one construction builds it.
struct WallGroove {
  std::vector<TopoDS_Shape> tools;
  GrooveWall wall;
  std::vector<ThreadElement> faces, edges;
  double volume = 0.0;  // of its tools
};

// What the cuts came back with, for the refusal when the thread is not taken.
struct CutTally {
  int attempts = 0;
  int consumed = 0;
  // Whether an empty answer could be the grooves taking everything: only if they hold as much.
  bool grooves_could_consume = false;
  // Whether some cut came back short of a groove.
  bool fell_short = false;
};

// Whether any place of the face, at the middle of a grid over its parameters or the point
// Open CASCADE finds inside it, lies inside the solid.
constexpr int kLookAcrossPiece = 5;
bool some_of_face_inside(const TopoDS_Face& face, BRepClass3d_SolidClassifier& solid,
                         const Handle(IntTools_Context)& context) {
  gp_Pnt inside;
  gp_Pnt2d on_surface;
  if (BOPTools_AlgoTools3D::PointInFace(face, inside, on_surface, context) == 0) {
    solid.Perform(inside, kMinimumLength);
    if (solid.State() == TopAbs_IN) return true;
  }
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  const BRepAdaptor_Surface surface(face);
  for (int i = 0; i < kLookAcrossPiece; ++i) {
    for (int j = 0; j < kLookAcrossPiece; ++j) {
      const gp_Pnt2d uv(u0 + (u1 - u0) * (i + 0.5) / kLookAcrossPiece, v0 + (v1 - v0) * (j + 0.5) / kLookAcrossPiece);
      if (context->FClass2d(face).Perform(uv) != TopAbs_IN) continue;
      solid.Perform(surface.Value(uv.X(), uv.Y()), kMinimumLength);
      if (solid.State() == TopAbs_IN) return true;
    }
  }
  return false;
}

// Whether a cut that came back short of its grooves looks to have cut every piece of them the body
// has material for: some piece of the tools kept, and every one thrown away lying where the result
// has no material (in the bore, off the boss, past a face the groove breaks out of), as far as a
// few places on each piece tell. A boolean that dropped a groove, or kept a stub of one, mostly
// threw away pieces lying in the material.
bool short_by_the_body(BRepAlgoAPI_Cut& cut, const TopoDS_Shape& result, const std::vector<TopoDS_Shape>& tools) {
  TopTools_IndexedMapOfShape kept;
  TopExp::MapShapes(result, TopAbs_FACE, kept);
  std::vector<TopoDS_Face> thrown;
  bool keeps = false;
  for (const TopoDS_Shape& tool : tools) {
    for (TopExp_Explorer it(tool, TopAbs_FACE); it.More(); it.Next()) {
      TopTools_ListOfShape pieces = cut.Modified(it.Current());
      if (pieces.IsEmpty()) pieces.Append(it.Current());
      for (const TopoDS_Shape& piece : pieces) {
        if (kept.Contains(piece)) {
          keeps = true;
        } else {
          thrown.push_back(TopoDS::Face(piece));
        }
      }
    }
  }
  if (!keeps) return false;
  BRepClass3d_SolidClassifier material(result);
  const Handle(IntTools_Context) context = new IntTools_Context;
  return std::none_of(thrown.begin(), thrown.end(),
                      [&](const TopoDS_Face& piece) { return some_of_face_inside(piece, material, context); });
}

// Open CASCADE's boolean pairs up the faces and edges of its shapes whose boxes meet, and boxes a
// face by its triangulation where it carries one, else by its surface's control points. Those of a
// groove's swept faces stand twice the groove's radius off its axis, so that every groove of walls
// 10 mm apart meets its neighbours' and their walls, and each cut intersected every such pair at
// length to find nothing: a row's later cuts cost several times its first. So the faces of other
// than planes and cylinders this thread made (its tools', and those its cuts left in the body) are
// meshed coarsely before they go into a cut, and the meshes taken off again before the thread
// answers. Nothing of the body as it came is written on (a face of it, or one with an edge of it):
// others read it meanwhile.
class GrooveBoxes {
public:
  GrooveBoxes(const TopoDS_Shape& body, double pitch) : deflection_(pitch * kShare) {
    TopExp::MapShapes(body, TopAbs_FACE, body_faces_);
    TopExp::MapShapes(body, TopAbs_EDGE, body_edges_);
  }

  // Before a cut of `tools` into `body`: meshes the tools' faces, and those of the body this
  // thread made whose boxes meet a tool's (its cuts make them anew, with boxes as loose again).
  void mesh(const TopoDS_Shape& body, const std::vector<TopoDS_Shape>& tools) {
    BRep_Builder builder;
    TopoDS_Compound faces;
    builder.MakeCompound(faces);
    for (const TopoDS_Shape& tool : tools) add_unmeshed(tool, faces, nullptr);
    mesh_faces(faces);
    std::vector<Bnd_Box> near;
    for (const TopoDS_Shape& tool : tools) BRepBndLib::Add(tool, near.emplace_back());
    builder.MakeCompound(faces);
    add_unmeshed(body, faces, &near);
    mesh_faces(faces);
  }

  // Takes the meshes off every face this thread meshed, and their traces off the edges: those of
  // the faces a later cut made anew stay on the edges the new faces share with them.
  void clear() const {
    BRep_Builder builder;
    TopoDS_Compound faces;
    builder.MakeCompound(faces);
    for (TopTools_MapOfShape::Iterator it(meshed_); it.More(); it.Next()) builder.Add(faces, it.Key());
    BRepTools::Clean(faces);
  }

private:
  // A pitch's share, and radians: coarse, for a box within a fraction of the groove's depth.
  static constexpr double kShare = 1.0 / 4.0;
  static constexpr double kAngle = 1.0;

  // The faces of `shape` this thread made and has not meshed, of other than planes and cylinders,
  // and (given `near`) whose boxes as they stand meet one of those.
  void add_unmeshed(const TopoDS_Shape& shape, TopoDS_Compound& into, const std::vector<Bnd_Box>* near) {
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
      const TopoDS_Face& face = TopoDS::Face(it.Current());
      if (meshed_.Contains(face) || body_faces_.Contains(face)) continue;
      const GeomAbs_SurfaceType type = BRepAdaptor_Surface(face, Standard_False).GetType();
      if (type == GeomAbs_Plane || type == GeomAbs_Cylinder) continue;
      if (near) {
        Bnd_Box box;
        BRepBndLib::Add(face, box, Standard_False);
        if (std::all_of(near->begin(), near->end(), [&](const Bnd_Box& other) { return box.IsOut(other); })) continue;
      }
      bool of_the_body = false;
      for (TopExp_Explorer edge(face, TopAbs_EDGE); edge.More() && !of_the_body; edge.Next()) {
        of_the_body = body_edges_.Contains(edge.Current());
      }
      if (of_the_body) continue;
      meshed_.Add(face);
      BRep_Builder().Add(into, face);
    }
  }

  void mesh_faces(const TopoDS_Compound& faces) const {
    if (faces.NbChildren() == 0) return;
    run_bounded("the thread's cut", [&](const Message_ProgressRange& range) {
      const BRepMesh_IncrementalMesh mesher(faces, mesh_parameters(deflection_, kAngle), range);
    });
  }

  const double deflection_;
  TopTools_IndexedMapOfShape body_faces_, body_edges_;
  TopTools_MapOfShape meshed_;
};

// The face of `shape` that is `face` (the same face, whatever orientation a history hands it in),
// as the shape has it.
TopoDS_Face as_in(const TopoDS_Shape& shape, const TopoDS_Face& face) {
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
    if (it.Current().IsSame(face)) return TopoDS::Face(it.Current());
  }
  return face;
}

}  // namespace

Solid thread_counting(const Shape& body, const std::vector<std::uint64_t>& faces,
                      const ThreadNumbers& numbers, KernelError& error, CombineHistory* history,
                      int& constructions) {
  constructions = 0;
  if (!check_thread_request(body, faces, numbers, error)) return {};
  return run_guarded(
      [&]() -> Solid {
        const TopoDS_Shape& shape = occt_shape(body);
        std::vector<TopoDS_Face> walls;
        for (const std::uint64_t f : faces) walls.push_back(body.impl()->faces[f]);
        MaterialProbe material(shape);
        // Walls on one cylinder are measured together, so they are cut together.
        std::vector<std::vector<std::size_t>> cylinders;
        {
          std::vector<GrooveWall> round;
          for (const TopoDS_Face& wall : walls) {
            const BRepAdaptor_Surface surface(wall, Standard_False);
            GrooveWall at;
            if (surface.GetType() == GeomAbs_Cylinder) {
              at.axis = surface.Cylinder().Axis();
              at.radius = surface.Cylinder().Radius();
            }
            round.push_back(at);
          }
          const std::vector<std::size_t> first = cylinder_of_wall(round);
          std::vector<std::size_t> slot(walls.size());
          for (std::size_t w = 0; w < walls.size(); ++w) {
            if (first[w] == w) {
              slot[w] = cylinders.size();
              cylinders.emplace_back();
            }
            cylinders[slot[first[w]]].push_back(w);
          }
        }
        std::array<bool, kConstructions> construction_built{};
        const auto build = [&](std::size_t w, int construction, WallGroove& grooves) {
          if (!construction_built[construction]) {
            construction_built[construction] = true;
            ++constructions;
          }
          std::vector<GrooveWall> one;
          if (!build_thread_groove(walls[w], faces[w], numbers, construction, material, grooves.tools, one,
                                   grooves.faces, grooves.edges, error)) {
            return false;
          }
          grooves.wall = one.back();
          // Measured as the cuts' takings are, about a point on the wall's axis.
          for (const TopoDS_Shape& tool : grooves.tools) {
            std::vector<TopoDS_Face> skin;
            for (TopExp_Explorer it(tool, TopAbs_FACE); it.More(); it.Next()) skin.push_back(TopoDS::Face(it.Current()));
            grooves.volume += cone_volume(skin, grooves.wall.axis.Location());
          }
          return true;
        };

        // Cylinders are cut into what the cuts before left, each try checked on what its own cut
        // changed: the whole body measured after each cut would cost every groove cut before it
        // again. One boolean of many cylinders' grooves drops some of them on some bodies, and
        // cutting all of them again would cost the thread twice; one cylinder at a time costs a
        // body of many walls a little more for each. So cylinders are cut one at a time until a
        // few in a row are cut at their first try, then twice as many in each boolean while every
        // one of them is; those of a boolean that is not are cut again one at a time, each tried
        // every way. A refusal names the walls that could not be cut.
        TopoDS_Shape current = shape;
        double current_volume = volume_of(shape);
        GrooveBoxes boxes(shape, numbers.pitch);
        Handle(BRepTools_History) so_far = new BRepTools_History;
        std::vector<ThreadElement> groove_faces, groove_edges;
        CutTally tally;
        bool body_short = false;
        std::vector<std::array<std::optional<WallGroove>, kConstructions>> built(walls.size());
        enum class Outcome : std::uint8_t { taken, failed, refused, short_by_body };
        double last_removed = 0.0;  // by the last cut made
        bool last_short = false;    // whether it came back short of its grooves
        // The grooves of cylinders [from, to) at one try cut into what the cuts before left, and
        // taken when the cut is whole; `short_before` what a cut of the same cylinder at an earlier
        // try took out, where it came back short of its grooves.
        const auto cut_cylinders = [&](std::size_t from, std::size_t to, int attempt,
                                       std::optional<double> short_before) -> Outcome {
          const int construction = attempt % kConstructions;
          std::vector<TopoDS_Shape> tools;
          std::vector<GrooveWall> cut_walls;
          std::vector<std::size_t> tool_walls, wall_of;
          std::vector<std::uint64_t> names;
          double most = 0.0, volume = 0.0;
          for (std::size_t c = from; c < to; ++c) {
            for (const std::size_t w : cylinders[c]) {
              std::optional<WallGroove>& made = built[w][construction];
              if (!made && !build(w, construction, made.emplace())) return Outcome::refused;
              // The groove is worked out from the wall as drilled, and cut into the wall as the
              // cuts before left it: a groove elsewhere leaves it whole.
              GrooveWall wall = made->wall;
              if (!current.IsSame(shape)) {
                const TopTools_ListOfShape& now = so_far->Modified(walls[w]);
                wall.face = as_in(current, now.Extent() == 1 ? TopoDS::Face(now.First()) : walls[w]);
              }
              cut_walls.push_back(wall);
              wall_of.push_back(w);
              names.push_back(faces[w]);
              for (const TopoDS_Shape& tool : made->tools) {
                tools.push_back(tool);
                tool_walls.push_back(cut_walls.size() - 1);
              }
              most += wall.most;
              volume += made->volume;
            }
          }
          ++tally.attempts;
          boxes.mesh(current, tools);
          BRepAlgoAPI_Cut cut;
          TopTools_ListOfShape arguments, cutters;
          arguments.Append(current);
          for (const TopoDS_Shape& tool : tools) cutters.Append(tool);
          cut.SetArguments(arguments);
          cut.SetTools(cutters);
          cut.SetNonDestructive(Standard_True);
          const double fuzzy = kCutFuzziness[attempt / kConstructions];
          if (fuzzy > 0.0) cut.SetFuzzyValue(fuzzy);
          run_bounded("the thread's cut", [&](const Message_ProgressRange& range) { cut.Build(range); });
          if (!cut.IsDone()) {
            error.set(kNotCut);
            return Outcome::refused;
          }
          // Edges only: merging same-domain faces never returns on the groove's helical faces.
          const MergedResult merged = merge_same_domain(cut, false);
          // What the cut took out, told from the faces it changed.
          const ChangedFaces changed = changed_faces(current, cut.Shape());
          const gp_Pnt apex = cut_walls.front().axis.Location();
          const double removed = cone_volume(changed.gone, apex) - cone_volume(changed.made, apex);
          last_removed = removed;
          last_short = false;
          if (!TopExp_Explorer(merged.shape, TopAbs_SOLID).More() || current_volume - removed <= kSmallestSolidVolume) {
            ++tally.consumed;
            if (!cut_leaves_some(current_volume, volume)) tally.grooves_could_consume = true;
            return Outcome::failed;
          }
          // No new face: the groove missed.
          if (face_count_of(merged.shape) <= face_count_of(current)) return Outcome::failed;
          // More than the grooves hold, or nothing: faces split without the grooves taken out.
          if (removed > kBodyVolumeSlack * current_volume + kGrooveVolumeSlack * std::min(most, volume) +
                            kSmallestSolidVolume ||
              removed <= kBodyVolumeSlack * current_volume) {
            return Outcome::failed;
          }
          if (!walls_cut_short(cut, current, removed, tools, tool_walls, cut_walls, names).empty()) {
            tally.fell_short = true;
            last_short = true;
            // Where the run-out decides the cut, another phase of the groove cuts it whole; where
            // the body lacks the material, a groove of another phase comes back short by as much.
            return short_before && std::abs(removed - *short_before) <= kShortAlike * removed &&
                           short_by_the_body(cut, cut.Shape(), tools)
                       ? Outcome::short_by_body
                       : Outcome::failed;
          }
          if (!sound_thread(cut, current, tools, tool_walls, cut_walls)) return Outcome::failed;
          // The solid as a whole once, with its last grooves.
          if (to == cylinders.size() && BRepCheck_Analyzer(merged.shape).IsValid() != Standard_True) {
            return Outcome::failed;
          }
          for (const std::size_t w : wall_of) {
            const WallGroove& grooves = *built[w][construction];
            groove_faces.insert(groove_faces.end(), grooves.faces.begin(), grooves.faces.end());
            groove_edges.insert(groove_edges.end(), grooves.edges.begin(), grooves.edges.end());
          }
          current = merged.shape;
          current_volume -= removed;
          so_far->Merge(merged.history.IsNull() ? cut.History() : merged.history);
          return Outcome::taken;
        };
        // Where the body, as plain cylinders about a wall's axis tell, holds so much less of the groove
        // than the form takes that no phase of it could come back whole, the thread is refused before
        // any groove is built. A phase moves the groove along the wall, and along faces that run with
        // the axis it changes what the groove meets only at the wall's ends: by no more than a turn
        // at each, which the verdict allows for.
        std::vector<std::optional<bool>> lacking(cylinders.size());
        const auto body_lacks = [&](std::size_t c) {
          if (!lacking[c]) {
            double held = 0.0, whole = 0.0, by_phase = 0.0;
            bool told = true;
            for (const std::size_t w : cylinders[c]) {
              const std::optional<HeldGroove> hold = groove_held_by_body(walls[w], numbers, shape, material, walls);
              if (!hold) {
                told = false;
                break;
              }
              held += hold->held;
              whole += hold->material;
              by_phase += 2.0 * std::max(0.0, hold->material - hold->held) * numbers.pitch / hold->length;
            }
            lacking[c] = told && held + by_phase < (1.0 - kGrooveShortfall) * whole;
          }
          return *lacking[c];
        };
        std::vector<std::uint64_t> uncut;
        std::size_t next = 0, batch = 1;
        int in_a_row = 0;
        while (next < cylinders.size()) {
          const std::size_t to = std::min(cylinders.size(), next + batch);
          for (std::size_t c = next; c < to; ++c) {
            if (!body_lacks(c)) continue;
            std::string list;
            for (const std::size_t w : cylinders[c]) {
              error.faces.push_back(faces[w]);
              list += (list.empty() ? "" : ", ") + std::to_string(faces[w]);
            }
            error.kind = KernelError::Kind::groove_outside_body;
            error.set(kGrooveOutsideBody, {{"count", error.faces.size()}, {"faces", list}});
            return {};
          }
          if (to - next > 1) {
            const Outcome outcome = cut_cylinders(next, to, 0, std::nullopt);
            if (outcome == Outcome::refused) return {};
            if (outcome == Outcome::taken) {
              next = to;
              batch *= 2;
            } else {
              batch = 1;
              in_a_row = 0;
            }
            continue;
          }
          const std::vector<std::size_t>& own = cylinders[next];
          Outcome outcome = Outcome::failed;
          std::optional<double> short_by;
          int attempt = 0;
          for (; attempt < kTries && outcome == Outcome::failed; ++attempt) {
            const int construction = attempt % kConstructions;
            // A try that would sweep the grooves of a try before it, with the same fuzziness,
            // would only come back as that one did.
            if (std::all_of(own.begin(), own.end(), [&](std::size_t w) {
                  return first_alike_construction(walls[w], numbers, construction) != construction;
                })) {
              continue;
            }
            outcome = cut_cylinders(next, next + 1, attempt, short_by);
            if (outcome == Outcome::failed && last_short) short_by = last_removed;
          }
          if (outcome == Outcome::refused) return {};
          if (outcome != Outcome::taken) {
            body_short = outcome == Outcome::short_by_body;
            for (const std::size_t w : own) uncut.push_back(faces[w]);
            break;
          }
          ++next;
          in_a_row = attempt == 1 ? in_a_row + 1 : 0;
          if (in_a_row >= kCutAloneFirst) batch = 2;
        }
        if (uncut.empty()) {
          boxes.clear();
          Solid result = wrap_shape(current);
          if (history != nullptr) capture_thread_history(*so_far, body, groove_faces, groove_edges, result.shape, *history);
          return result;
        }
        if (!body_short && tally.consumed == tally.attempts && tally.grooves_could_consume) {
          error.kind = KernelError::Kind::result_invalid;
          error.set(kBodyConsumed);
        } else if (!body_short && tally.consumed == tally.attempts) {
          error.kind = KernelError::Kind::material_lost;
          error.set(kThreadLostMaterial);
        } else if (tally.fell_short) {
          std::string list;
          for (const std::uint64_t face : uncut) list += (list.empty() ? "" : ", ") + std::to_string(face);
          error.kind = KernelError::Kind::groove_short;
          error.faces = uncut;
          error.set(kGrooveShort, {{"count", uncut.size()}, {"faces", list}});
        } else {
          error.set(kNoConstructionCut);
        }
        return {};
      },
      [&](const Standard_Failure& failure) {
        error.set(kThreadRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

Solid thread(const Shape& body, const std::vector<std::uint64_t>& faces, const ThreadNumbers& numbers,
             KernelError& error, CombineHistory* history) {
  int constructions = 0;
  return thread_counting(body, faces, numbers, error, history, constructions);
}

Solid thread_with_history(const Shape& body, const std::vector<std::uint64_t>& faces,
                          const ThreadNumbers& numbers, KernelError& error, CombineHistory& history) {
  history = CombineHistory{};
  Solid result = thread(body, faces, numbers, error, &history);
  if (result.empty()) history = CombineHistory{};
  return result;
}

}  // namespace kelvo::kernel
