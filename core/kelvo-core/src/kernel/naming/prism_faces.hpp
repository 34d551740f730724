#pragma once
// How swept solids order and label their faces: "Bottom" (the cap at the start), "Top" (the cap at
// the end), then "Side", each group in a fixed order. Kernel-private; Open CASCADE failures reach
// the caller's guard.
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "naming/face_keys.hpp"

namespace kelvo::kernel {

// Every face the explorer meets, in its order.
std::vector<TopoDS_Face> explored_faces(const TopoDS_Shape& shape);
// The words a builder labels its start cap, end cap and other faces with.
struct CapLabels {
  const char* start;
  const char* end;
  const char* side;
};
inline constexpr CapLabels kPrismCapLabels{"Bottom", "Top", "Side"};
inline constexpr CapLabels kSweepCapLabels{"Start", "End", "Side"};

// The shape with its faces stable-sorted by key and labelled by each key's role (0 the start cap,
// 1 the end cap, else a side). `roles`, when given, gets the roles in the sorted order.
Solid wrap_faces_by_key(TopoDS_Shape shape, std::vector<TopoDS_Face> faces,
                        const std::vector<FaceKey>& keys, const CapLabels& words = kPrismCapLabels,
                        std::vector<std::int32_t>* roles = nullptr);
// A prism swept from `start_point` by `travel` along `normal`, in the prism face order; an empty
// Solid with `error` set (by `no_volume`, a region's sweep by default) when the sweep has fewer
// than three faces.
Solid wrap_prism(TopoDS_Shape shape, const gp_Pnt& start_point, const gp_Dir& normal,
                 double travel, KernelError& error, const MessageTemplate* no_volume = nullptr);

}  // namespace kelvo::kernel
