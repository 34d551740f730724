#pragma once
// Exact bodies to and from the bytes of STEP and IGES files, and of the clipboard. Bytes in
// memory only: these never touch a document or a file the caller names. No Open CASCADE here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// How an import treats shapes that are not valid solids.
struct HealOptions {
  double tolerance = 0.01;  // mm: the sewing gap, and the largest tolerance a repair may give
  bool heal = false;        // sew loose surfaces into solids and repair invalid solids
};

// Empty, and not healed, with every refusal.
struct ImportedSolids {
  std::vector<Solid> solids;  // the file's roots' solids in explorer order, root by root
  bool healed = false;        // sewing or a repair changed something
};

// A refusal whose cure is healing sets KernelError::healing (untried with healing off,
// insufficient with it on); a body failing the geometry check also sets the kind result_invalid
// and the invalid-body record.
ImportedSolids read_step(std::string_view bytes, HealOptions options, KernelError& error);
ImportedSolids read_iges(std::string_view bytes, HealOptions options, KernelError& error);

enum class StepSchema : std::uint8_t { ap203 = 0, ap214 = 1, ap242 = 2 };

// One product per body, named by its entry of `names` (UTF-8; "Kelvo" for an empty one), which
// must hold one entry per body. Every body must pass the geometry check. Empty bytes on a refusal.
std::string write_step(const std::vector<Shape>& bodies, const std::vector<std::string>& names, StepSchema schema,
                       KernelError& error);
// B-rep solids, in millimetres; IGES carries no names.
std::string write_iges(const std::vector<Shape>& bodies, KernelError& error);

// The clipboard form: the kernel's own binary shape format, one compound whose children are the
// bodies in order, geometry only (no triangles, names or ids). Every body must pass the geometry
// check, copied and pasted alike; a paste of bytes holding one invalid body is refused whole.
std::string copy_bodies(const std::vector<Shape>& bodies, KernelError& error);
std::vector<Solid> paste_bodies(std::string_view bytes, KernelError& error);

}  // namespace kelvo::kernel
