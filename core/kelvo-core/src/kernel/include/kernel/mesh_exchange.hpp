#pragma once
// Triangle-mesh files to and from bytes: STL, OBJ and 3MF read into one reference mesh; exact and
// mesh bodies written as STL, OBJ, binary glTF or 3MF. Bytes in memory only; no Open CASCADE here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/export_meshing.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// Every triangle of the file in one mesh, whatever its grouping into solids, groups or objects.
// STL and OBJ carry no unit, so their numbers come as they stand; 3MF's are turned into
// millimetres. The empty mesh with every refusal.
ImportedMesh read_stl(std::string_view bytes, KernelError& error);
ImportedMesh read_obj(std::string_view bytes, KernelError& error);
ImportedMesh read_3mf(std::string_view bytes, KernelError& error);

// Whether every point of the mesh, multiplied by `scale` (the millimetres a caller says one of the
// file's units is), lies within the model's reach of the origin; false with the refusal naming the
// farthest and where the file gives it, `format` ("OBJ") its {format}.
bool mesh_within_reach(const ImportedMesh& mesh, double scale, std::string_view format, KernelError& error);

// A file written from bodies: exact bodies meshed within the tolerance first, mesh bodies
// (mesh_body_shape) as the triangles they hold. Empty with every refusal.
struct MeshFile {
  std::string bytes;
  std::uint64_t triangles = 0;                // written
  std::vector<std::uint64_t> not_watertight;  // positions of the bodies whose surface is not closed
};

enum class StlEncoding : std::uint8_t { binary = 0, text = 1 };

// One material a 3MF file offers its objects.
struct BaseMaterial {
  std::string name;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// `tolerance`: mm, the largest distance the triangles may stray from an exact surface. `names` hold
// one entry per body, or none; an empty or missing name is written as "Kelvo". STL writes every body
// into one triangle list; OBJ and glTF one named part per body, glTF in metres with +Y up.
MeshFile write_stl(const std::vector<Shape>& bodies, double tolerance, StlEncoding encoding, KernelError& error);
MeshFile write_obj(const std::vector<Shape>& bodies, const std::vector<std::string>& names, double tolerance,
                   KernelError& error);
MeshFile write_gltf(const std::vector<Shape>& bodies, const std::vector<std::string>& names, double tolerance,
                    KernelError& error);
// In millimetres, one object per body coloured by its look (an index into `materials`, or none);
// `looks` holds one entry per body, or none. Refuses a body that does not come out as a closed,
// consistently oriented mesh, which the other writers only report.
MeshFile write_3mf(const std::vector<Shape>& bodies, const std::vector<std::string>& names,
                   const std::vector<BaseMaterial>& materials, const std::vector<std::optional<std::uint32_t>>& looks,
                   double tolerance, KernelError& error);

}  // namespace kelvo::kernel
