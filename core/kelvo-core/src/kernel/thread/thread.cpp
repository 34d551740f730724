#include "kernel/thread.hpp"

#include <BOPTools_AlgoTools3D.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRep_Tool.hxx>
#include <IntTools_Context.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <BRepTools_History.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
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

// Whether the cut left a solid Open CASCADE's checker passes, and no piece of any tool where the
// body was empty: an inside thread's tool in the bore, an outside one's off the boss. Each piece
// is looked at at its corners and at a point inside it.
bool sound_thread(BRepAlgoAPI_Cut& cut, const TopoDS_Shape& body, const TopoDS_Shape& result,
                  const std::vector<TopoDS_Shape>& tools, const std::vector<std::size_t>& tool_walls,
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
  return BRepCheck_Analyzer(result).IsValid() == Standard_True;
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
                          const ThreadSpec& numbers, KernelError& error) {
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

// What the tries of a thread's cuts came back with, for the refusal when none is taken.
struct CutTally {
  int attempts = 0;
  int consumed = 0;
  // Whether an empty answer could be the grooves taking everything: only if they hold as much.
  bool grooves_could_consume = false;
  // The named faces every cut that came back cut left short, and those the last one did.
  std::optional<std::vector<std::uint64_t>> short_always;
  std::vector<std::uint64_t> short_last;
  // Named faces no try cut whole, cut one cylinder at a time.
  std::vector<std::uint64_t> uncut;

  void fell_short(std::vector<std::uint64_t> faces) {
    short_last = std::move(faces);
    if (!short_always) {
      short_always = short_last;
    } else {
      std::erase_if(*short_always, [&](std::uint64_t face) {
        return std::find(short_last.begin(), short_last.end(), face) == short_last.end();
      });
    }
  }
};

// A cut taken: the shape it left, what became of the shape cut (its history), and the grooves'
// faces and edges tagged with their roles.
struct GrooveCut {
  TopoDS_Shape shape;
  Handle(BRepTools_History) history;
  std::vector<ThreadElement> groove_faces, groove_edges;
};

// Each construction's grooves for some walls, built when first cut.
struct Construction {
  std::vector<TopoDS_Shape> tools;
  std::vector<GrooveWall> walls;
  std::vector<std::size_t> tool_walls;
  std::vector<ThreadElement> groove_faces, groove_edges;
  double most = 0.0;    // what all its grooves can take out of the material
  double volume = 0.0;  // of all its tools
};

// The grooves of the walls (faces of `shape`; `names` the body's positions of the faces named)
// cut into `shape` in one boolean, tried with every fuzziness and construction until one takes
// what the form's groove over each wall takes, `most_tries` of them at most. Nothing when none is
// taken, with `refused` set when a groove cannot even be built (its refusal in `error`).
std::optional<GrooveCut> cut_grooves(const TopoDS_Shape& shape, const std::vector<TopoDS_Face>& walls,
                                     const std::vector<TopoDS_Face>& held, const std::vector<std::uint64_t>& names,
                                     const ThreadSpec& numbers,
                                     BRepClass3d_SolidClassifier& material, int most_tries, CutTally& tally,
                                     int& constructions, KernelError& error, bool& refused) {
  const double before = volume_of(shape);
  const int faces_before = face_count_of(shape);
  std::vector<std::optional<Construction>> built(kConstructions);
  int tries = 0;
  // Every construction with the first fuzziness, then every one with the next: the groove's phase
  // along the wall decides a slanted run-out's cut more often than the fuzziness does.
  for (const double fuzzy : kCutFuzziness) {
    for (int construction = 0; construction < kConstructions && tries < most_tries; ++construction, ++tries) {
      std::optional<Construction>& grooves = built[construction];
      if (!grooves) {
        ++constructions;
        Construction& made = grooves.emplace();
        for (std::size_t w = 0; w < walls.size(); ++w) {
          if (!build_thread_groove(walls[w], names[w], numbers, construction, material, made.tools, made.walls,
                                   made.groove_faces, made.groove_edges, error)) {
            refused = true;
            return std::nullopt;
          }
          made.tool_walls.resize(made.tools.size(), made.walls.size() - 1);
          made.walls.back().face = held[w];
        }
        for (const GrooveWall& wall : made.walls) made.most += wall.most;
        for (const TopoDS_Shape& tool : made.tools) made.volume += volume_of(tool);
      }
      const Construction& made = *grooves;
      ++tally.attempts;
      // Every groove of these walls in one boolean: all are cut, or none.
      BRepAlgoAPI_Cut cut;
      TopTools_ListOfShape arguments, cutters;
      arguments.Append(shape);
      for (const TopoDS_Shape& tool : made.tools) cutters.Append(tool);
      cut.SetArguments(arguments);
      cut.SetTools(cutters);
      cut.SetNonDestructive(Standard_True);
      if (fuzzy > 0.0) cut.SetFuzzyValue(fuzzy);
      run_bounded("the thread's cut", [&](const Message_ProgressRange& range) { cut.Build(range); });
      if (!cut.IsDone()) {
        error.set(kNotCut);
        refused = true;
        return std::nullopt;
      }
      // Edges only: merging same-domain faces never returns on the groove's helical faces.
      const MergedResult merged = merge_same_domain(cut, false);
      if (!has_positive_volume(merged.shape)) {
        ++tally.consumed;
        if (!cut_leaves_some(before, made.volume)) tally.grooves_could_consume = true;
        continue;
      }
      // No new face: the groove missed.
      if (face_count_of(merged.shape) <= faces_before) continue;
      const double removed = before - volume_of(merged.shape);
      if (removed > kBodyVolumeSlack * before + kGrooveVolumeSlack * std::min(made.most, made.volume) +
                        kSmallestSolidVolume) {
        continue;
      }
      // A cut that leaves the body as large as it was, or larger, has split faces without taking
      // the groove out: the boolean went wrong, however many faces it made.
      if (removed <= kBodyVolumeSlack * before) continue;
      std::vector<std::uint64_t> short_faces =
          walls_cut_short(cut, shape, removed, made.tools, made.tool_walls, made.walls, names);
      if (!short_faces.empty()) {
        tally.fell_short(std::move(short_faces));
        continue;
      }
      if (!sound_thread(cut, shape, merged.shape, made.tools, made.tool_walls, made.walls)) continue;
      return GrooveCut{merged.shape, merged.history.IsNull() ? cut.History() : merged.history, made.groove_faces,
                       made.groove_edges};
    }
  }
  return std::nullopt;
}

}  // namespace

Solid thread_counting(const Shape& body, const std::vector<std::uint64_t>& faces,
                      const ThreadSpec& numbers, KernelError& error, CombineHistory* history,
                      int& constructions) {
  constructions = 0;
  if (!check_thread_request(body, faces, numbers, error)) return {};
  return run_guarded(
      [&]() -> Solid {
        const TopoDS_Shape& shape = occt_shape(body);
        std::vector<TopoDS_Face> walls;
        for (const std::uint64_t f : faces) walls.push_back(body.impl()->faces[f]);
        BRepClass3d_SolidClassifier material(shape);
        CutTally tally;
        bool refused = false;
        // All the walls in one boolean, once; where that falls short, one cylinder's walls at a
        // time, each cut into what the last left and tried every way, so that a boolean that
        // drops one groove of many costs no more than cutting them one by one, and a refusal
        // names just the walls that could not be cut.
        std::optional<GrooveCut> whole = cut_grooves(shape, walls, walls, faces, numbers, material,
                                                     walls.size() > 1 ? 1 : kConstructions * 2, tally, constructions,
                                                     error, refused);
        if (refused) return {};
        std::vector<GrooveCut> steps;
        if (whole) {
          steps.push_back(std::move(*whole));
        } else if (walls.size() > 1) {
          std::vector<GrooveWall> round;
          for (std::size_t w = 0; w < walls.size(); ++w) {
            const BRepAdaptor_Surface surface(walls[w], Standard_False);
            GrooveWall wall;
            if (surface.GetType() == GeomAbs_Cylinder) {
              wall.axis = surface.Cylinder().Axis();
              wall.radius = surface.Cylinder().Radius();
            }
            round.push_back(wall);
          }
          const std::vector<std::size_t> cylinder = cylinder_of_wall(round);
          Handle(BRepTools_History) so_far = new BRepTools_History;
          TopoDS_Shape current = shape;
          for (std::size_t first = 0; first < walls.size(); ++first) {
            if (cylinder[first] != first) continue;
            std::vector<TopoDS_Face> own, held;
            std::vector<std::uint64_t> names;
            for (std::size_t w = 0; w < walls.size(); ++w) {
              if (cylinder[w] != first) continue;
              // The groove is worked out from the wall as drilled, and cut into the wall as the
              // cuts before left it: a groove elsewhere leaves it whole.
              const TopTools_ListOfShape& now = so_far->Modified(walls[w]);
              own.push_back(walls[w]);
              held.push_back(now.Extent() == 1 ? TopoDS::Face(now.First()) : walls[w]);
              names.push_back(faces[w]);
            }
            std::optional<GrooveCut> step = cut_grooves(current, own, held, names, numbers, material,
                                                        kConstructions * 2, tally, constructions, error, refused);
            if (refused) return {};
            if (!step) {
              tally.uncut.insert(tally.uncut.end(), names.begin(), names.end());
              continue;
            }
            current = step->shape;
            so_far->Merge(step->history);
            steps.push_back(std::move(*step));
          }
          if (!tally.uncut.empty()) steps.clear();
        }
        if (!steps.empty()) {
          GrooveCut& last = steps.back();
          if (steps.size() > 1) {
            Handle(BRepTools_History) whole_history = new BRepTools_History;
            for (GrooveCut& step : steps) {
              whole_history->Merge(step.history);
              if (&step == &last) continue;
              last.groove_faces.insert(last.groove_faces.end(), step.groove_faces.begin(), step.groove_faces.end());
              last.groove_edges.insert(last.groove_edges.end(), step.groove_edges.begin(), step.groove_edges.end());
            }
            last.history = whole_history;
          }
          Solid result = wrap_shape(last.shape);
          if (history != nullptr) {
            capture_thread_history(*last.history, body, last.groove_faces, last.groove_edges, result.shape, *history);
          }
          return result;
        }
        const std::vector<std::uint64_t>& named = !tally.uncut.empty()                                ? tally.uncut
                                                  : tally.short_always && !tally.short_always->empty() ? *tally.short_always
                                                                                                       : tally.short_last;
        if (tally.consumed == tally.attempts && tally.grooves_could_consume) {
          error.kind = KernelError::Kind::result_invalid;
          error.set(kBodyConsumed);
        } else if (tally.consumed == tally.attempts) {
          error.kind = KernelError::Kind::material_lost;
          error.set(kThreadLostMaterial);
        } else if (!tally.short_last.empty() || !tally.uncut.empty()) {
          std::string list;
          for (const std::uint64_t face : named) list += (list.empty() ? "" : ", ") + std::to_string(face);
          error.kind = KernelError::Kind::groove_short;
          error.faces = named;
          error.set(kGrooveShort, {{"count", named.size()}, {"faces", list}});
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

Solid thread(const Shape& body, const std::vector<std::uint64_t>& faces, const ThreadSpec& numbers,
             KernelError& error, CombineHistory* history) {
  int constructions = 0;
  return thread_counting(body, faces, numbers, error, history, constructions);
}

Solid thread_with_history(const Shape& body, const std::vector<std::uint64_t>& faces,
                          const ThreadSpec& numbers, KernelError& error, CombineHistory& history) {
  history = CombineHistory{};
  Solid result = thread(body, faces, numbers, error, &history);
  if (result.empty()) history = CombineHistory{};
  return result;
}

}  // namespace kelvo::kernel
