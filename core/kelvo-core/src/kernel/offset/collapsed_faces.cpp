#include "offset/collapsed_faces.hpp"

#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepTools_History.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Solid.hxx>

#include <cmath>

#include "naming/lineage_capture.hpp"
#include "offset/offset_lineage.hpp"
#include "offset/offset_skin.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

// A face narrower than this on average (its area over half its boundary's length) has collapsed: a
// hundredth of the tolerance the offsets are built to, far below any width a wall is modelled with.
constexpr double kCollapsedWidth = 0.01 * kOffsetTolerance;
// The gap the neighbours of a collapsed face are sewn across: they meet within the offset tolerance.
constexpr double kSewingGap = 10.0 * kOffsetTolerance;
constexpr double kSameVolume = 1e-9;

bool collapsed(const TopoDS_Face& face) {
  GProp_GProps area, length;
  BRepGProp::SurfaceProperties(face, area);
  BRepGProp::LinearProperties(face, length);
  return std::abs(area.Mass()) <= kCollapsedWidth * 0.5 * length.Mass();
}

// The shell alone as a solid, for the signed volume it encloses.
TopoDS_Solid solid_of(const TopoDS_Shape& shell) {
  BRep_Builder builder;
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  return solid;
}

// The shell's faces but its collapsed ones sewn into one closed shell facing the way the shell
// faced; null when they do not close up. What sewing made of each element goes into the history.
TopoDS_Shape sew_shell_without(const TopoDS_Shape& shell, BRepTools_History& history) {
  BRepBuilderAPI_Sewing sewing(kSewingGap);
  for (TopExp_Explorer faces(shell, TopAbs_FACE); faces.More(); faces.Next()) {
    if (collapsed(TopoDS::Face(faces.Current()))) {
      history.Remove(faces.Current());
    } else {
      sewing.Add(faces.Current());
    }
  }
  run_bounded("the sewing of the faces", [&](const Message_ProgressRange& range) { sewing.Perform(range); });
  if (sewing.NbFreeEdges() != 0) return {};
  TopExp_Explorer shells(sewing.SewedShape(), TopAbs_SHELL);
  if (!shells.More()) return {};
  TopoDS_Shape sewn = shells.Current();
  shells.Next();
  if (shells.More()) return {};
  if ((volume_of(solid_of(sewn)) < 0.0) != (volume_of(solid_of(shell)) < 0.0)) sewn.Reverse();
  for (const TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX}) {
    for (TopExp_Explorer elements(shell, kind); elements.More(); elements.Next()) {
      const TopoDS_Shape& element = elements.Current();
      if (!sewing.IsModifiedSubShape(element)) continue;
      const TopoDS_Shape image = sewing.ModifiedSubShape(element);
      if (!image.IsSame(element)) history.AddModified(element, image);
    }
  }
  return sewn;
}

// The solid rebuilt of its shells, each with a collapsed face sewn without it; null when one does
// not close up, or the solid is not one valid solid of the same volume.
TopoDS_Shape rebuild_without(const TopoDS_Shape& solid, BRepTools_History& history) {
  BRep_Builder builder;
  TopoDS_Solid rebuilt;
  builder.MakeSolid(rebuilt);
  for (TopoDS_Iterator shells(solid); shells.More(); shells.Next()) {
    const TopoDS_Shape& shell = shells.Value();
    bool any = false;
    for (TopExp_Explorer faces(shell, TopAbs_FACE); faces.More() && !any; faces.Next()) {
      any = collapsed(TopoDS::Face(faces.Current()));
    }
    if (!any) {
      builder.Add(rebuilt, shell);
      continue;
    }
    const TopoDS_Shape sewn = sew_shell_without(shell, history);
    if (sewn.IsNull()) return {};
    builder.Add(rebuilt, sewn);
  }
  const double before = volume_of(solid), after = volume_of(rebuilt);
  if (!(std::abs(after - before) <= kSameVolume * std::abs(before))) return {};
  if (!BRepCheck_Analyzer(rebuilt, Standard_True, Standard_False).IsValid()) return {};
  return rebuilt;
}

}  // namespace

Solid without_collapsed_faces(Solid result, OffsetHistory* history) {
  const TopoDS_Shape& shape = occt_shape(result.shape);
  // Only a result of one solid is rebuilt: a compound of several is left to the pieces' own walls.
  if (shape.IsNull() || count_solids(shape) != 1) return result;
  bool any = false;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More() && !any; faces.Next()) {
    any = collapsed(TopoDS::Face(faces.Current()));
  }
  if (!any) return result;
  TopExp_Explorer solids(shape, TopAbs_SOLID);
  BRepTools_History sewn;
  const TopoDS_Shape rebuilt = rebuild_without(solids.Current(), sewn);
  if (rebuilt.IsNull()) return result;
  Solid final = wrap_shape(rebuilt);
  if (history != nullptr) {
    OffsetHistory carried;
    size_offset_history(carried, final.shape);
    for (const OffsetKind& kind : kOffsetKinds) {
      capture_offset_history(BuilderHistory(sewn), kind.elements(result.shape), kind.elements(final.shape),
                             history->*kind.images, history->*kind.generated, carried.*kind.images,
                             carried.*kind.generated);
    }
    normalize_offset_history(carried);
    *history = std::move(carried);
  }
  return final;
}

}  // namespace kelvo::kernel
