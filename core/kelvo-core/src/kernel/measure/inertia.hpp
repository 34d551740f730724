#pragma once
// Between Open CASCADE's global properties and the kernel's inertia records. Kernel-private.
#include <GProp_GProps.hxx>
#include <gp_Pnt.hxx>

#include "kernel/mass_properties.hpp"
#include "kernel/mesh_measures.hpp"

namespace kelvo::kernel {

// The inertia matrix about the centre of mass and its principal properties.
void principal_inertia(const GProp_GProps& properties, InertiaPart& inertia);

// Properties that hold a mesh's volume as mass, its centre and its inertia, with `location` as
// their system location, so that they can be added to other properties and read like them.
GProp_GProps gprops_from_mesh_properties(const gp_Pnt& location, const MeshMassProperties& mesh);

// Volume properties at relative precision 1e-7 (open shells integrated too, shared faces counted).
GProp_GProps precise_volume_properties(const TopoDS_Shape& shape);
// Surface properties at relative precision 1e-7 (shared faces counted).
GProp_GProps precise_surface_properties(const TopoDS_Shape& shape);

}  // namespace kelvo::kernel
