#pragma once
// Sphere faces of a polyhedron: the part of a sphere the flat faces around it leave on the side of
// its own point, with its notch regions cut away, or a band between two latitudes.
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <vector>

#include "kernel/polyhedron.hpp"
#include "polyhedron/polyhedron_faces.hpp"

namespace kelvo::kernel {

// The solid part of the sphere on the own point's side of every cutting flat face, notch regions
// cut away; a null shape with `failure` set otherwise.
TopoDS_Shape sphere_piece(const SphereFace& sphere, FaceFailure& failure);

// The one spherical face of that piece, forward, holding the own point, its closed circle rims
// appended to `seams`; a null face with `failure` set otherwise.
TopoDS_Face cut_sphere_face(const SphereFace& sphere, std::vector<Seam>& seams,
                            FaceFailure& failure);

// The face a sphere record adds: `built` (what a crossing group or the cut made of it) for a
// sphere with loops or in a crossing group, else its latitude band; turned when the record is
// reversed. A null face with `failure` set (not yet numbered) otherwise.
TopoDS_Face sphere_face_to_add(const SphereFace& sphere, bool in_crossing_group,
                               const TopoDS_Face& built, FaceFailure& failure);

}  // namespace kelvo::kernel
