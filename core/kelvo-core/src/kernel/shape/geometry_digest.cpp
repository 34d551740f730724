#include "kernel/geometry_digest.hpp"

#include <BinTools.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_TShape.hxx>

#include <locale>
#include <sstream>
#include <utility>

#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo {

std::uint64_t fnv1a64(const void* bytes, std::size_t length) {
  const auto* byte = static_cast<const unsigned char*>(bytes);
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < length; ++i) {
    hash ^= byte[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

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

// The writer records each shape's validity mark, which checking a body sets and meshing clears, so
// two equal bodies with different pasts would digest apart. The marks are cleared while the
// digest is written and put back afterwards, whatever way the digest ends. Adding a body to the
// compound also marks it as no longer free; that is put back too, so the bodies come out as they
// went in.
class CheckedFlagGuard {
public:
  // Before the bodies are added to the compound, so that their own free marks are the ones saved.
  explicit CheckedFlagGuard(const std::vector<TopoDS_Shape>& roots) {
    for (const TopoDS_Shape& root : roots) free_.emplace_back(root.TShape(), root.TShape()->Free());
  }
  CheckedFlagGuard(const CheckedFlagGuard&) = delete;
  CheckedFlagGuard& operator=(const CheckedFlagGuard&) = delete;
  // Backwards: a shape met twice (under two locations) was saved the second time already cleared,
  // so its first, true value must be the last one put back.
  ~CheckedFlagGuard() {
    for (auto it = checked_.rbegin(); it != checked_.rend(); ++it) it->first->Checked(it->second);
    for (auto it = free_.rbegin(); it != free_.rend(); ++it) it->first->Free(it->second);
  }

  void clear_checked(const TopoDS_Shape& compound) {
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(compound, all, Standard_True, Standard_True);
    checked_.reserve(static_cast<std::size_t>(all.Extent()));
    for (Standard_Integer i = 1; i <= all.Extent(); ++i) {
      const Handle(TopoDS_TShape)& shape = all(i).TShape();
      checked_.emplace_back(shape, shape->Checked());
      shape->Checked(Standard_False);
    }
  }

private:
  std::vector<std::pair<Handle(TopoDS_TShape), Standard_Boolean>> checked_;
  std::vector<std::pair<Handle(TopoDS_TShape), Standard_Boolean>> free_;
};

}  // namespace

std::string brep_digest(const std::vector<Shape>& bodies, KernelError& error) {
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
          CheckedFlagGuard guard(roots);
          for (const TopoDS_Shape& root : roots) builder.Add(compound, root);
          guard.clear_checked(compound);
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
