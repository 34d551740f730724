#include "kernel/thread.hpp"

#include <BOPTools_AlgoTools3D.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRep_Tool.hxx>
#include <IntTools_Context.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <cmath>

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
constexpr MessageTemplate kThreadRefused{"kernel.refused_thread",
                                         "The geometry kernel refused that thread{because}"};

constexpr int kConstructions = 3;
// Each construction is cut exactly, then, where that goes wrong, with this much fuzziness: on some
// lengths of a free rod the exact boolean finds no intersection of a flank with the wall and takes
// the whole rod, where a hundredth of a micrometre lets it see the crossing.
constexpr double kCutFuzziness[] = {0.0, 1e-5};
// The cut may remove this much more than its grooves hold: a share of the body for the boolean's
// own tolerance, and a little more than the grooves' volume.
constexpr double kBodyVolumeSlack = 2e-6;
constexpr double kGrooveVolumeSlack = 1.02;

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

// Whether the cut left a solid Open CASCADE's checker passes, and no piece of any tool where the
// body was empty: an inside thread's tool in the bore, an outside one's off the boss. Each piece
// is looked at at its corners and at a point inside it.
bool sound_thread(BRepAlgoAPI_Cut& cut, const TopoDS_Shape& body, const TopoDS_Shape& result,
                  const std::vector<TopoDS_Shape>& tools, const std::vector<std::size_t>& tool_walls,
                  const std::vector<GrooveWall>& walls) {
  const Handle(IntTools_Context) context = new IntTools_Context;
  TopTools_IndexedMapOfShape kept;
  TopExp::MapShapes(cut.Shape(), TopAbs_FACE, kept);
  // A tool's face lying on one of the body's (an end of a clearance ring on the plate under a
  // boss) is the body's face still, and stands where the body has material.
  TopTools_IndexedMapOfShape bodys;
  for (TopExp_Explorer it(body, TopAbs_FACE); it.More(); it.Next()) {
    const TopTools_ListOfShape& pieces = cut.Modified(it.Current());
    if (pieces.IsEmpty() && !cut.IsDeleted(it.Current())) bodys.Add(it.Current());
    for (const TopoDS_Shape& piece : pieces) bodys.Add(piece);
  }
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

Solid thread_counting(const Shape& body, const std::vector<std::uint64_t>& faces,
                      const ThreadSpec& numbers, KernelError& error, CombineHistory* history,
                      int& constructions) {
  constructions = 0;
  if (!check_thread_request(body, faces, numbers, error)) return {};
  return run_guarded(
      [&]() -> Solid {
        const TopoDS_Shape& shape = occt_shape(body);
        const double before = volume_of(shape);
        int consumed = 0, attempts = 0;
        // Whether an empty answer could be the grooves taking everything: only if they hold as much.
        bool grooves_could_consume = false;
        std::vector<TopoDS_Shape> tools;
        std::vector<GrooveWall> walls;
        std::vector<std::size_t> tool_walls;
        std::vector<ThreadElement> groove_faces, groove_edges;
        BRepClass3d_SolidClassifier material(shape);
        for (int construction = 0; construction < kConstructions; ++construction) {
          ++constructions;
          tools.clear();
          walls.clear();
          tool_walls.clear();
          groove_faces.clear();
          groove_edges.clear();
          for (const std::uint64_t f : faces) {
            if (!build_thread_groove(body.impl()->faces[f], f, numbers, construction, material, tools, walls,
                                     groove_faces, groove_edges, error)) {
              return {};
            }
            tool_walls.resize(tools.size(), walls.size() - 1);
          }
          const auto groove_volume = [&tools] {
            double volume = 0.0;
            for (const TopoDS_Shape& tool : tools) volume += volume_of(tool);
            return volume;
          };
          for (const double fuzzy : kCutFuzziness) {
            ++attempts;
            // Every groove in one boolean: all faces are cut, or none.
            BRepAlgoAPI_Cut cut;
            TopTools_ListOfShape arguments, cutters;
            arguments.Append(shape);
            for (const TopoDS_Shape& tool : tools) cutters.Append(tool);
            cut.SetArguments(arguments);
            cut.SetTools(cutters);
            cut.SetNonDestructive(Standard_True);
            if (fuzzy > 0.0) cut.SetFuzzyValue(fuzzy);
            run_bounded("the thread's cut", [&](const Message_ProgressRange& range) { cut.Build(range); });
            if (!cut.IsDone()) {
              error.set(kNotCut);
              return {};
            }
            // Edges only: merging same-domain faces never returns on the groove's helical faces.
            const MergedResult merged = merge_same_domain(cut, false);
            if (!has_positive_volume(merged.shape)) {
              ++consumed;
              if (!cut_leaves_some(before, groove_volume())) grooves_could_consume = true;
              continue;
            }
            Solid result = wrap_shape(merged.shape);
            // No new face: the groove missed.
            if (result.shape.face_count() <= body.face_count()) continue;
            const double grooves = groove_volume();
            const double removed = before - volume_of(merged.shape);
            if (removed > kBodyVolumeSlack * before + kGrooveVolumeSlack * grooves + kSmallestSolidVolume) {
              continue;
            }
            // A cut that leaves the body as large as it was, or larger, has split faces without
            // taking the groove out: the boolean went wrong, however many faces it made.
            if (removed <= kBodyVolumeSlack * before) continue;
            if (!sound_thread(cut, shape, merged.shape, tools, tool_walls, walls)) continue;
            if (history != nullptr) {
              capture_thread_history(history_of(cut, merged), body, groove_faces, groove_edges, result.shape,
                                     *history);
            }
            return result;
          }
        }
        if (consumed == attempts && grooves_could_consume) {
          error.kind = KernelError::Kind::result_invalid;
          error.set(kBodyConsumed);
        } else if (consumed == attempts) {
          error.kind = KernelError::Kind::material_lost;
          error.set(kThreadLostMaterial);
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
