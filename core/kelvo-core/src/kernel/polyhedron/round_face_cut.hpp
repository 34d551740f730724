#pragma once
// Round faces cut from cylinders and cones: a cylinder or cone solid a little longer than the face,
// cut by the flat faces at its ends and by its notch regions, and its one round face taken out,
// turned to face away from the axis, with the closed rims the flat faces meet.
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <vector>

#include "kernel/polyhedron.hpp"
#include "polyhedron/polyhedron_faces.hpp"

namespace kelvo::kernel {

// A box of edge 2 * size standing on the plane on its normal's side, its base square centred on
// the plane's point; a null shape for a normal not longer than 1e-7.
TopoDS_Shape half_space_box(const CutPlane& plane, double size);

// The vector turned by `angle` about the axis (a direction longer than 1e-7).
Vec3 rotate_vector(const Vec3& vector, const Vec3& axis, double angle);

// The face's cylinder or cone solid, reaching past both ends, kept on the inner side of every end
// plane and with every notch region cut away; a null shape with `failure` set otherwise.
TopoDS_Shape cut_round_solid(const RoundFace& round, FaceFailure& failure);

// The one round face of the cut solid, normal away from the axis, its closed circle and ellipse
// rims appended to `rims`; a null face with `failure` set otherwise.
TopoDS_Face round_face(const RoundFace& round, std::vector<Seam>& rims, FaceFailure& failure);

// round_face, tried again for a full turn with the seam turned by 90, 180 and 270 degrees when it
// fails: a full cylinder's seam falling where a cut passes is the usual cause. After three failed
// retries the first failure stands.
TopoDS_Face round_face_with_seam_retries(const RoundFace& round, std::vector<Seam>& rims,
                                         FaceFailure& failure);

}  // namespace kelvo::kernel
