#pragma once
// Exact bodies to and from the bytes of STEP and IGES files, and of the clipboard. Bytes in
// memory only: these never touch a document or a file the caller names. No Open CASCADE here.
#include <cstdint>
#include <memory>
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

// A solid of the file that came in as no solid: the translator made nothing of it, or something
// that does not close, because something it is made of could not be read.
struct SkippedSolid {
  std::string entity;  // "#471 MANIFOLD_SOLID_BREP", "solid at directory line 1 (type 186)"
  std::string reason;  // "#487 B_SPLINE_SURFACE_WITH_KNOTS: Surface has not been created"
};
inline constexpr std::size_t kMostSkippedSolidsNamed = 100;

// Empty, and not healed, with every refusal.
struct ImportedSolids {
  std::vector<Solid> solids;  // the file's roots' solids in explorer order, root by root
  bool healed = false;        // sewing or a repair changed something
  // The solids the file holds, of every kind it writes (tessellated, constructive and swept ones
  // among them), 0 for a file of surfaces; how many of them came in as no solid, and the first
  // kMostSkippedSolidsNamed of those with why.
  std::uint64_t solids_in_file = 0;
  std::uint64_t solids_skipped = 0;
  std::vector<SkippedSolid> skipped;
};

// A file whose every solid was skipped is refused, naming the first and why; one with some left
// gives those, and says which were skipped. A refusal whose cure is healing sets KernelError::healing (untried with healing off,
// insufficient with it on); a body failing the geometry check also sets the kind result_invalid
// and the invalid-body record. The file is read in a forked copy of the process (see ExactRead),
// after checks that refuse at once what would make the reader loop, recurse off its stack or take
// memory without end.
ImportedSolids read_step(std::string_view bytes, HealOptions options, KernelError& error);
ImportedSolids read_iges(std::string_view bytes, HealOptions options, KernelError& error);

// The same read begun and ended apart: the copy is forked when it is begun, where the bytes are; then it may be waited for on another thread, while the one that began it
// goes on, and its shapes are taken back where it was begun.
class ExactRead {
public:
  struct Impl;
  explicit ExactRead(std::unique_ptr<Impl> impl);
  ~ExactRead();
  ExactRead(const ExactRead&) = delete;
  ExactRead& operator=(const ExactRead&) = delete;

  // Blocks until the copy has answered, ended or been stopped; on one thread, and at once after.
  void wait();
  // From any thread: the copy is ended at once, and wait returns.
  void stop();
  // The solids, or the refusal set on `error`; waits first when nobody has. Each call makes the
  // shapes anew from the copy's answer, so that no two callers share one.
  ImportedSolids take(KernelError& error);

private:
  std::unique_ptr<Impl> impl_;
};

// Null, with the refusal set on `error`, when the bytes are empty or the options are no options.
// The bytes must stand, unchanged, until the read has been waited for: a copy that stands still at
// a lock held at its fork is forked again from the thread that waits. The looks at the text that
// refuse what would make the reader loop or recurse off its stack take time with the file's size,
// so they run in the copy with the read, and their refusals come back from `take`.
std::unique_ptr<ExactRead> begin_read_step(std::string_view bytes, HealOptions options, KernelError& error);
std::unique_ptr<ExactRead> begin_read_iges(std::string_view bytes, HealOptions options, KernelError& error);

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
