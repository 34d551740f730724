#pragma once
// The first two steps of every straight sweep of a region: its face at the start distance, then that
// face swept along the region's normal. Kernel-private; Open CASCADE failures reach the caller's
// guard.
#include <BRepPrimAPI_MakePrism.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <memory>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/region.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::kernel {

// A region swept, to a target or between two ends, that holds no area.
inline constexpr MessageTemplate kRegionWithoutArea{"kernel.region_encloses_no_area_sweep",
                                                    "That region encloses no area to sweep"};

struct RegionFaceAt {
  TopoDS_Face face;  // null when the face was refused
  gp_Pnt base;  // the region's origin moved to the distance
  gp_Dir normal;  // the region's unit normal
  std::vector<TopoDS_Shape> edges;  // the boundary edges, when asked for
};
RegionFaceAt region_face_at(const Region& region, double distance, bool with_edges,
                            KernelError& error);

// The face swept by `travel` along the normal, copy off and canonical form on, built; null with
// `error` set when the sweep is not done.
std::unique_ptr<BRepPrimAPI_MakePrism> sweep_face(const TopoDS_Face& face, const gp_Dir& normal,
                                                  double travel, KernelError& error);

}  // namespace kelvo::kernel
