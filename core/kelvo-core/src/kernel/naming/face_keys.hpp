#pragma once
// The order keys of the faces of swept and lofted bodies: a cap role, then the face's centre of
// area and its area. Every builder that labels its faces sorts them by one of these.
// Kernel-private; Open CASCADE failures pass to the builder that asked.
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>

#include <compare>
#include <cstdint>
#include <optional>

#include "kernel/types.hpp"

namespace kelvo::kernel {

// Role 0 the start cap, 1 the end cap, 2 anything else; then the centre of area z, y, x and the
// area, in whole 1e-6 mm (mm^2). Compared field by field.
struct FaceKey {
  std::int32_t role = 2;
  std::int64_t z = 0;
  std::int64_t y = 0;
  std::int64_t x = 0;
  std::int64_t area = 0;
  auto operator<=>(const FaceKey&) const = default;
};

// The two caps of a loft or sweep: the shapes themselves, or (by_plane) the planes they lie on.
struct CapFaces {
  TopoDS_Shape first_cap;  // null when absent
  TopoDS_Shape last_cap;
  bool by_plane = false;
  gp_Pln start_plane;
  gp_Pln end_plane;
};

// A plane face through `centre` lies on the reference plane: axes parallel or opposite within
// 1e-12 rad and the centre within 1e-6 mm of it.
bool face_on_plane(const gp_Pln& face_plane, const gp_Pnt& centre, const gp_Pln& reference);

// Planes square to the sweep direction are caps: the far one (nearer the end of the travel) role
// 1, the near one role 0, a tie near.
FaceKey prism_face_key(const TopoDS_Face& face, const gp_Pnt& start, const gp_Dir& direction,
                       double travel);
// The role prism_face_key gives the face, found without measuring it; nothing for a cap so near
// halfway along the travel that only its centre can tell.
std::optional<std::int32_t> prism_cap_role(const TopoDS_Face& face, const gp_Pnt& start,
                                           const gp_Dir& direction, double travel);
// Planes through the revolve axis are caps: role 0 for the one angularly nearer the start angle
// (a tie included), else 1. Angles in radians, measured as frame_angle_of reads the frame.
FaceKey revolve_face_key(const TopoDS_Face& face, const AxisFrame& frame, double reference_angle,
                         double start_angle, double end_angle);
// With `by_plane`: a plane face on the start plane role 0, on the end plane role 1.
FaceKey plane_cap_face_key(const TopoDS_Face& face, bool by_plane, const gp_Pln& start_plane,
                           const gp_Pln& end_plane);
// By plane when the caps say so, else role 0 for the first cap shape and 1 for the last.
FaceKey cap_face_key(const TopoDS_Face& face, const CapFaces& caps);

}  // namespace kelvo::kernel
