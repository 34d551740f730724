#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include <chrono>
#include <cstdlib>
#include <istream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "base/process.hpp"
#include "exchange/exchange_guard.hpp"
#include "exchange/face_health.hpp"
#include "exchange/writer_document.hpp"
#include "kernel/exact_exchange.hpp"
#include "shape/check_marks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/shape_validity.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNothingToCopy{"kernel.nothing_copy_select_least_body_try",
                                         "There is nothing to copy — select at least one body and try again"};
constexpr MessageTemplate kCopyNoGeometry{"kernel.bodies_copy_no_behind",
                                          "One of the bodies to copy has no geometry behind it"};
constexpr MessageTemplate kCopyNotValid{
    "kernel.bodies_not_valid_copying_give_you",
    "One of the bodies is not valid geometry, so copying it would give you a part that later operations refuse — "
    "check the model for self-intersections"};
constexpr MessageTemplate kCopyNoData{"kernel.not_copied_writer_produced_no_data",
                                      "The geometry could not be copied — the writer produced no data"};
constexpr MessageTemplate kRefusedCopy{"kernel.refused_copy", "The geometry kernel refused that copy{because}"};
constexpr MessageTemplate kNothingToPaste{"kernel.nothing_paste_clipboard_holds_no",
                                          "There is nothing to paste — the clipboard holds no geometry"};
constexpr MessageTemplate kPasteUnreadable{
    "kernel.bytes_not_kelvo_read_clipboard_data",
    "Those bytes are not geometry Kelvo can read — the clipboard data is damaged"};
constexpr MessageTemplate kPasteNoBodies{
    "kernel.bytes_hold_no_bodies_all_clipboard",
    "Those bytes hold no bodies at all — the clipboard data is damaged or was written by a different program"};
constexpr MessageTemplate kPasteNotValid{
    "kernel.paste_body_not_valid_geometry",
    "Body {index} of {total} is not valid geometry ({affected, plural, one {# of its {faces, plural, one {# face} "
    "other {# faces}} fails the geometry check} other {# of its {faces, plural, one {# face} other {# faces}} fail "
    "the geometry check}}{others, select, none {} fine {, and {others_fine, plural, one {the other body is fine} "
    "other {the other # bodies are fine}}} other {, and {more, plural, one {# more of the {total} bodies fails the "
    "same check} other {# more of the {total} bodies fail the same check}}}}), so pasting it would give you a part "
    "that later operations refuse — copy it again from the document it came from"};
constexpr MessageTemplate kRefusedPaste{"kernel.refused_paste", "The geometry kernel refused that paste{because}"};

// The first line the shape writer puts down; Open CASCADE's reader prints to standard output when
// it meets anything else, so only bytes starting with it are handed over.
constexpr std::string_view kFormatLine = "Open CASCADE Topology V";

bool looks_like_shape_bytes(std::string_view bytes) {
  const std::size_t start = bytes.find_first_not_of("\r\n");
  return start != std::string_view::npos && bytes.substr(start, kFormatLine.size()) == kFormatLine;
}

constexpr MessageTemplate kPasteDamaged{
    "kernel.paste_damaged_shape_data",
    "That paste is damaged shape data — it names orientations or kinds of shape that do not exist"};
constexpr MessageTemplate kPasteUnchecked{
    "kernel.paste_not_checked",
    "That paste could not be checked before it was read — no copy of the core could read it in time; try again"};
constexpr auto kTrialLimit = std::chrono::seconds(30);
// The trial read never waits on anything, so a copy of it whose processor time stands still waits
// on a lock another thread of the core held at the fork (the library's error handlers share one,
// which every guarded call of every thread takes): it is forked again.
constexpr auto kTrialStall = std::chrono::seconds(2);

TopoDS_Shape read_shape_bytes(std::string_view bytes) {
  MemoryBuffer buffer(bytes);
  std::istream in(&buffer);
  TopoDS_Shape shape;
  BinTools::Read(shape, in);
  return shape;
}

// Every sub-shape's orientation and kind is one the enumerations hold (each sub-shape once).
bool holds_only_known_values(const TopoDS_Shape& root) {
  std::set<const void*> seen;
  std::vector<TopoDS_Shape> open{root};
  while (!open.empty()) {
    const TopoDS_Shape shape = open.back();
    open.pop_back();
    if (shape.IsNull()) continue;
    if (static_cast<unsigned>(shape.Orientation()) > static_cast<unsigned>(TopAbs_EXTERNAL) ||
        static_cast<unsigned>(shape.ShapeType()) > static_cast<unsigned>(TopAbs_SHAPE)) {
      return false;
    }
    if (!seen.insert(shape.TShape().get()).second) continue;
    for (TopoDS_Iterator children(shape, Standard_False, Standard_False); children.More(); children.Next()) {
      open.push_back(children.Value());
    }
  }
  return true;
}

// Open CASCADE's binary reader stores whatever number the bytes give as an orientation, and its
// shapes index tables by it: damaged bytes read memory nothing wrote. They are read first in a
// copy of the process, which ends itself on a value no enumeration holds (and dies on anything
// worse), so that only bytes that read soundly are read here.
process::CopyRunEnd read_in_a_copy(std::string_view bytes) {
  return process::run_in_copy(
      [&] {
        if (!holds_only_known_values(read_shape_bytes(bytes))) std::abort();
      },
      kTrialLimit, kTrialStall);
}

// The bytes this process's copy last wrote, every body of which passed the check before it was
// written. The same bytes read back give the same shapes, so their paste needs neither the trial
// read nor the check again: the clipboard round trip inside one session costs a read. Only the
// last copy is kept (one clipboard's worth of memory); any other bytes are checked in full.
struct LastCopy {
  std::mutex guard;
  std::shared_ptr<const std::string> bytes;
};

LastCopy& last_copy() {
  static LastCopy kept;
  return kept;
}

void remember_copy(const std::string& bytes) {
  auto kept = std::make_shared<const std::string>(bytes);
  LastCopy& last = last_copy();
  const std::lock_guard lock(last.guard);
  last.bytes = std::move(kept);
}

bool is_last_copy(std::string_view bytes) {
  LastCopy& last = last_copy();
  std::shared_ptr<const std::string> kept;
  {
    const std::lock_guard lock(last.guard);
    kept = last.bytes;
  }
  return kept && *kept == bytes;
}

}  // namespace

std::string copy_bodies(const std::vector<Shape>& bodies, KernelError& error) {
  if (bodies.empty()) {
    error.set(kNothingToCopy);
    return {};
  }
  return guarded_exchange(kRefusedCopy, error, [&] {
    std::vector<TopoDS_Shape> roots;
    for (const Shape& body : bodies) {
      if (!body || occt_shape(body).IsNull()) {
        error.set(kCopyNoGeometry);
        return std::string();
      }
      if (!shape_is_valid(body)) {
        error.kind = KernelError::Kind::result_invalid;
        error.set(kCopyNotValid);
        return std::string();
      }
      roots.push_back(occt_shape(body));
    }
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    std::ostringstream out(std::ios::binary);
    {
      // Written with every check mark cleared, as the digest is: whichever check (or kept answer)
      // found a body valid, and whatever cleared its marks since, a part has one set of bytes.
      CheckMarks marks(roots);
      for (const TopoDS_Shape& root : roots) builder.Add(compound, root);
      marks.mark(compound, false);
      BinTools::Write(compound, out, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
    }
    std::string bytes = std::move(out).str();
    if (bytes.empty()) error.set(kCopyNoData);
    else remember_copy(bytes);
    return bytes;
  });
}

std::vector<Solid> paste_bodies(std::string_view bytes, KernelError& error) {
  if (bytes.empty()) {
    error.set(kNothingToPaste);
    return {};
  }
  if (!looks_like_shape_bytes(bytes)) {
    error.set(kPasteUnreadable);
    return {};
  }
  const bool checked_when_copied = is_last_copy(bytes);
  if (!checked_when_copied) {
    const process::CopyRunEnd trial = read_in_a_copy(bytes);
    // Only a copy that read them says anything of the bytes.
    if (trial == process::CopyRunEnd::stalled || trial == process::CopyRunEnd::not_run) {
      error.set(kPasteUnchecked);
      return {};
    }
    if (trial != process::CopyRunEnd::finished) {
      error.set(kPasteDamaged);
      return {};
    }
  }
  return guarded_exchange(kRefusedPaste, error, [&] {
    const TopoDS_Shape shape = read_shape_bytes(bytes);
    if (shape.IsNull()) {
      error.set(kPasteUnreadable);
      return std::vector<Solid>();
    }
    std::vector<TopoDS_Shape> pieces;
    top_level_shapes(shape, pieces);
    if (pieces.empty()) {
      error.set(kPasteNoBodies);
      return std::vector<Solid>();
    }
    std::vector<Solid> solids;
    FaceCheckCount first_failure;
    std::uint64_t failing = 0;
    if (checked_when_copied) {
      for (const TopoDS_Shape& piece : pieces) {
        solids.push_back(wrap_shape(piece));
        keep_shape_valid(solids.back().shape);
      }
      return solids;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const BRepCheck_Analyzer analyzer(pieces[i], Standard_True, Standard_False);
      if (analyzer.IsValid()) {
        if (failing == 0) {
          solids.push_back(wrap_shape(pieces[i]));
          keep_shape_valid(solids.back().shape);
        }
        continue;
      }
      if (failing++ == 0) {
        count_invalid_faces(first_failure, analyzer, pieces[i]);
        first_failure.index = i;
        first_failure.total = pieces.size();
      }
    }
    if (failing == 0) return solids;
    first_failure.failing = failing;
    error.kind = KernelError::Kind::result_invalid;
    error.invalid_body = first_failure;
    error.set(kPasteNotValid, face_check_args(first_failure));
    return std::vector<Solid>();
  });
}

}  // namespace kelvo::kernel
