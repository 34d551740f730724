/*
 * Cuts a solid with a finite square lying in the cutting plane and reports the faces common to
 * both as an area, a face count and flat curves. The public entry refuses bad input first, then
 * runs the work under a guard that turns an Open CASCADE exception into an error. Slot boxes come
 * off the cut faces before anything is measured, so area and outline agree. A failure returns an
 * empty section with the error set, while a cut that leaves no face returns an empty section
 * without one.
 */
#include "kernel/cross_section.hpp"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax3.hxx>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "kernel/distance.hpp"
#include "kernel/projection.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kSectionNoShape{"kernel.body_no_solid_nothing_cut",
                                          "That body has no solid, so there is nothing to cut"};
constexpr MessageTemplate kSectionNoMaterial{"kernel.body_no_material_plane_pass_through",
                                             "That body has no material for a plane to pass through"};
constexpr MessageTemplate kSectionFrameNotFinite{"kernel.cutting_plane_needs_finite_frame",
                                                 "A cutting plane needs an origin and axes of finite numbers"};
constexpr MessageTemplate kSlotNotFinite{"kernel.slot_box_needs_finite_corners",
                                         "A slot box needs two corners of finite coordinates in millimetres"};
constexpr MessageTemplate kCuttingPlaneNotBuilt{"kernel.not_build_cutting_plane",
                                                "The geometry kernel could not build the cutting plane"};
constexpr MessageTemplate kNotCutByPlane{"kernel.not_cut_body_plane",
                                         "The geometry kernel could not cut that body by the plane"};
constexpr MessageTemplate kSlotsNotCut{"kernel.not_cut_slots_out_cross_section",
                                       "The geometry kernel could not cut the slots out of the cross-section"};
constexpr MessageTemplate kSectionNotDrawn{"kernel.cross_section_not_drawn",
                                           "The geometry kernel could not draw the cross-section: {reason}"};
constexpr MessageTemplate kSectionFailed{"kernel.not_cut_body", "The geometry kernel could not cut that body{because}"};

constexpr double kThinnest = 1e-9;  // mm of a slot, mm^2 of a piece

// Keeps the faces alone, so that loose edges or vertices in a boolean's result do not reach the
// slot cut. A shape without faces gives an empty compound, not a null one.
TopoDS_Compound compound_of_faces(const TopoDS_Shape& shape) {
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) builder.Add(compound, faces.Current());
  return compound;
}

// The slot boxes thicker than kThinnest along every axis, in order.
std::vector<TopoDS_Shape> slot_boxes(const std::vector<SlotBox>& slots) {
  std::vector<TopoDS_Shape> boxes;
  for (const SlotBox& slot : slots) {
    gp_Pnt low;
    gp_Pnt high;
    bool thick = true;
    for (int axis = 1; axis <= 3; ++axis) {
      // Open CASCADE counts coordinates from 1 and the slot's arrays from 0. The two corners may
      // come in any order: 5 and 2 along an axis become low 2 and high 5.
      const double a = slot.from[static_cast<std::size_t>(axis - 1)];
      const double b = slot.to[static_cast<std::size_t>(axis - 1)];
      low.SetCoord(axis, std::min(a, b));
      high.SetCoord(axis, std::max(a, b));
      thick = thick && high.Coord(axis) - low.Coord(axis) > kThinnest;
    }
    // One axis at or below the limit is enough to drop the slot, silently and without an error.
    if (thick) boxes.push_back(BRepPrimAPI_MakeBox(low, high).Shape());
  }
  return boxes;
}

CrossSection section_unguarded(const Shape& body, const PlaneFrame& frame, const std::vector<SlotBox>& slots,
                               KernelError& error) {
  const TopoDS_Shape& shape = occt_shape(body);
  const Box bounds = bounding_box(shape);
  const gp_Pnt low = to_pnt(bounds.min);
  const gp_Pnt high = to_pnt(bounds.max);
  const gp_Pnt origin = to_pnt(frame.origin);
  // Reaches from the frame's origin to the box centre, then two box diagonals and 10 mm further,
  // so the square covers the body however its axes are turned. With the centre 50 mm away and a
  // diagonal of 100 mm, half is 50 + 200 + 10 = 260, while no point of the box is more than 100 mm
  // from the origin.
  const double half = origin.Distance(gp_Pnt((low.XYZ() + high.XYZ()) / 2.0)) + 2.0 * low.Distance(high) + 10.0;
  const BRepBuilderAPI_MakeFace cutter(gp_Pln(gp_Ax3(origin, to_dir(frame.normal), to_dir(frame.x_axis))), -half,
                                       half, -half, half);
  if (!cutter.IsDone()) {
    error.set(kCuttingPlaneNotBuilt);
    return {};
  }
  BRepAlgoAPI_Common common;
  if (!run_common(common, shape, cutter.Face()) || common.HasErrors()) {
    error.set(kNotCutByPlane);
    return {};
  }
  TopoDS_Shape cut = common.Shape();
  if (!slots.empty()) {
    const TopoDS_Compound faces = compound_of_faces(cut);
    // Without a face to cut, the box list stays empty and the boolean is skipped, so a plane that
    // found nothing is not reported as a failed slot cut.
    const std::vector<TopoDS_Shape> boxes =
        TopExp_Explorer(faces, TopAbs_FACE).More() ? slot_boxes(slots) : std::vector<TopoDS_Shape>{};
    if (!boxes.empty()) {
      BRepAlgoAPI_Cut slotted;
      cut = boolean_with_tools(slotted, faces, boxes);
      if (cut.IsNull()) {
        error.set(kSlotsNotCut);
        return {};
      }
    }
  }
  CrossSection section;
  BRep_Builder builder;
  TopoDS_Compound pieces;
  builder.MakeCompound(pieces);
  for (TopExp_Explorer faces(cut, TopAbs_FACE); faces.More(); faces.Next()) {
    const double area = area_of(faces.Current());
    // Written as a negation so that an area that is not a number is dropped along with the
    // slivers.
    if (!(area > kThinnest)) continue;
    ++section.face_count;
    section.area += area;
    builder.Add(pieces, faces.Current());
  }
  if (section.face_count == 0) return section;
  // Projection addresses a face by its index in a Solid, so the kept pieces are wrapped as one
  // first.
  const Solid drawn = wrap_shape(pieces);
  for (std::uint64_t f = 0; f < drawn.shape.face_count(); ++f) {
    // Each face gets its own error, whose message becomes the reason in the caller's error. One
    // face that cannot be drawn discards the whole section, area included.
    KernelError inner;
    std::vector<Curve2d> outline = project_to_plane(drawn, {sub_shape_face, f}, frame, inner);
    if (inner.reports_failure()) {
      error.set(kSectionNotDrawn, {{"reason", inner.to_message()}});
      return {};
    }
    std::move(outline.begin(), outline.end(), std::back_inserter(section.curves));
  }
  return section;
}

}  // namespace

CrossSection cross_section(const Shape& body, const PlaneFrame& frame, const std::vector<SlotBox>& slots,
                           KernelError& error) {
  if (occt_shape(body).IsNull()) {
    error.set(kSectionNoShape);
    return {};
  }
  if (body.solidity() != Solidity::solid) {
    error.set(kSectionNoMaterial);
    return {};
  }
  const auto finite_slot = [](const SlotBox& slot) { return all_finite(slot.from) && all_finite(slot.to); };
  // Only these two refusals are marked as an invalid argument; the two above leave the error's
  // kind alone. The frame is tested first, so its message wins when a slot is bad too.
  const MessageTemplate* refusal = nullptr;
  if (!all_finite(frame.origin) || !all_finite(frame.x_axis) || !all_finite(frame.y_axis) || !all_finite(frame.normal)) {
    refusal = &kSectionFrameNotFinite;
  } else if (!std::all_of(slots.begin(), slots.end(), finite_slot)) {
    refusal = &kSlotNotFinite;
  }
  if (refusal != nullptr) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(*refusal);
    return {};
  }
  return run_guarded([&] { return section_unguarded(body, frame, slots, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kSectionFailed, {{"because", failure_reason(failure)}});
                       return CrossSection{};
                     });
}

CrossSection cross_section(const Shape& body, const PlaneFrame& frame, KernelError& error) {
  return cross_section(body, frame, {}, error);
}

}  // namespace kelvo::kernel
