#pragma once
// A mesh body, typically a scan, read as exact faces and sewn: its triangles merged into flat and
// round faces within a tolerance (mesh::fit_mesh_faces), every fitted number checked finite before
// it reaches the kernel, and the faces built into a solid or, when part of the scan is curved and
// a partial conversion allows it, an open sheet beside a mesh of the rest. The caller words each
// status.
#include <cstdint>
#include <optional>
#include <stop_token>

#include "kelvo/display_mesh.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "mesh/mesh_planes.hpp"

namespace kelvo::feature {

struct MeshConversionRequest {
  const mesh::Triangles* scan = nullptr;
  double tolerance = 0.01;
  bool partial = false;
  // A preview's triangles are drawn at this level; none for a real conversion.
  std::optional<std::int32_t> preview_level;
  // The largest tolerance a refused conversion may be tried at to name one that converts; none
  // is tried at or below the tolerance asked.
  double largest_tolerance = 0.0;
  // Once asked, the fit ends (`fitted` tangled, "mesh.stopped") and no larger tolerance is tried.
  std::stop_token stop;
};

enum class MeshConversionStatus : std::uint8_t {
  converted = 0,
  not_finite,   // a corner of the scan is not a finite number
  unfitted,     // the fit's own status says why (`fitted.status`)
  not_finite_faces,  // a fitted face holds a number that is not finite or a direction of no length
  unsewn,       // the kernel could not sew the faces; `error` says why
  undrawn,      // the preview could not be drawn; `error` says why
  stopped,      // its time passed, its caller left or the core is to stop; `error` says which
};

struct MeshConversion {
  MeshConversionStatus status = MeshConversionStatus::converted;
  mesh::MeshPlanes fitted;
  bool sheet = false;  // an open sheet of the fitted faces, the rest left in `fitted`'s leftovers
  kernel::Solid built;
  kernel::KernelError error;
  DisplayMesh drawn;  // a preview's
  // For a conversion the fit or the sewing refused: the smallest of two, four and eight times the
  // tolerance, within `largest_tolerance`, at which the same scan converts.
  std::optional<double> converts_at;
  // For a fit that found the tolerance below the scan's noise: how far its corners scatter about its
  // faces (MeshPlanes::noise) at the first larger tolerance tried where its flat faces held
  // together; none where none did.
  std::optional<double> noise;
};

MeshConversion convert_mesh(const MeshConversionRequest& request);

}  // namespace kelvo::feature
