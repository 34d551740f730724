/*
 * Turns a list of bodies into a short text that stays the same while their geometry does. The
 * bodies are gathered into one compound, Open CASCADE's binary writer puts it into a memory
 * stream, and those bytes are hashed and written as hex behind a fixed prefix. A body without
 * geometry, an empty stream or a library failure sets `error` and gives an empty string.
 */
#include "kernel/geometry_digest.hpp"

#include <BinTools.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <locale>
#include <sstream>
#include <utility>

#include "shape/check_marks.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo {

// A length of zero skips the loop, so `bytes` may then be null and the start value comes back
// unchanged.
std::uint64_t fnv1a64(const void* bytes, std::size_t length) {
  const auto* byte = static_cast<const unsigned char*>(bytes);
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < length; ++i) {
    hash ^= byte[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Filled from the last digit backwards, so small values keep their leading zeros: 0x2f becomes
// 000000000000002f.
std::string hex16(std::uint64_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (std::size_t i = 16; i-- > 0;) {
    text[i] = digits[value & 0xF];
    value >>= 4;
  }
  return text;
}

}  // namespace kelvo

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kBodyWithoutGeometry{"kernel.bodies_no_behind",
                                               "One of the bodies has no geometry behind it"};
constexpr MessageTemplate kWriterWroteNothing{"kernel.not_measured_writer_produced_no_data",
                                              "The geometry could not be measured \u2014 the writer produced no data"};
constexpr MessageTemplate kDigestFailed{"kernel.not_measure_model",
                                        "The geometry kernel could not measure this model{because}"};

}  // namespace

std::string brep_digest(const std::vector<Shape>& bodies, KernelError& error) {
  // No bodies is not a failure: the answer is the hash of zero bytes.
  if (bodies.empty()) return std::string(kBrepDigestPrefix) + hex16(fnv1a64(nullptr, 0));
  std::vector<TopoDS_Shape> roots;
  roots.reserve(bodies.size());
  for (const Shape& body : bodies) {
    if (!body || occt_shape(body).IsNull()) {
      error.set(kBodyWithoutGeometry);
      return {};
    }
    roots.push_back(occt_shape(body));
  }
  return run_guarded(
      [&]() -> std::string {
        TopoDS_Builder builder;
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        {
          // Written with every check mark cleared: two equal bodies with different pasts digest alike.
          CheckMarks marks(roots);
          for (const TopoDS_Shape& root : roots) builder.Add(compound, root);
          marks.mark(compound, false);
          // Triangles and normals are left out, so meshing a body does not alter its digest; the
          // format version is pinned because other bytes would mean another digest.
          BinTools::Write(compound, stream, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
        }
        const std::string bytes = std::move(stream).str();
        if (bytes.empty()) {
          error.set(kWriterWroteNothing);
          return {};
        }
        return std::string(kBrepDigestPrefix) + hex16(fnv1a64(bytes));
      },
      [&](const Standard_Failure& failure) -> std::string {
        error.set(kDigestFailed, {{"because", failure_reason(failure)}});
        return {};
      });
}

}  // namespace kelvo::kernel
