#pragma once
// Points, normals and axis distances on faces, as feature recognition reads them.
#include <BRepAdaptor_Surface.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <string_view>

namespace kelvo::kernel {

// "plane", "cylinder", "cone", "sphere", "torus", "bspline" (B-spline and Bezier), "revolution",
// "extrusion", "offset", else "other".
std::string_view surface_kind_name(GeomAbs_SurfaceType type);

// The point and the unit normal at (u, v), the face's orientation applied. False when the first
// derivatives span less than 1e-7.
bool face_point_normal(const BRepAdaptor_Surface& surface, double u, double v, gp_Pnt& point,
                       gp_Dir& normal);

// The face's outward unit normal at the point's nearest projection on its surface (`normal` set
// only when found), or which step failed.
enum class FaceNormal { found, no_surface, not_projected, undefined };
FaceNormal face_normal_at(const TopoDS_Face& face, const gp_Pnt& point, gp_Dir& normal);

// How far the surface point at (u, v) lies from the axis through `origin` along the unit `axis`.
double distance_to_axis(const BRepAdaptor_Surface& surface, double u, double v, const gp_Pnt& origin,
                        const gp_Dir& axis);

}  // namespace kelvo::kernel
