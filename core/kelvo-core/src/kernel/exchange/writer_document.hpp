#pragma once
// What the file writers and readers share around Open CASCADE: the exchange document the mesh
// writers take, and a shape's pieces, its solids and its healing.
#include <TDocStd_Application.hxx>
#include <TDF_Label.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>

#include <string>
#include <string_view>
#include <vector>

#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

// One writer's exchange document for the length of one export; destroying the guard closes the
// document it opened, whatever became of filling it.
struct XdeDocumentGuard {
  Handle(TDocStd_Application) application;
  Handle(TDocStd_Document) document;
  bool ok = false;  // the document holds every body

  XdeDocumentGuard() = default;
  XdeDocumentGuard(XdeDocumentGuard&& other) noexcept;
  XdeDocumentGuard& operator=(XdeDocumentGuard&&) = delete;
  XdeDocumentGuard(const XdeDocumentGuard&) = delete;
  XdeDocumentGuard& operator=(const XdeDocumentGuard&) = delete;
  ~XdeDocumentGuard();
};

// A document holding one top-level shape per body, in order, each named by its entry of `names`
// (UTF-8), or "Kelvo" where that is missing or empty. The writer passes the pieces of
// export_compound's result (top_level_shapes), which carry the export triangles. `format` is the
// word the refusals show ("glTF", "OBJ"). The guard comes back on a refusal too, not ok, so that
// whatever was opened is closed. Open CASCADE failures reach the caller.
XdeDocumentGuard make_xcaf_document(const std::vector<TopoDS_Shape>& bodies, const std::vector<std::string>& names,
                                    std::string_view format, KernelError& error);

// Adds one more top-level shape to the document of a guard that make_xcaf_document filled, named
// as it names them; the null label, with the refusal set, when the document does not take it.
TDF_Label add_named_shape(const XdeDocumentGuard& guard, const TopoDS_Shape& body, const std::string& name,
                          std::string_view format, KernelError& error);

// A compound's direct children, its orientation and location carried into each (nested compounds
// stay whole); any other shape itself. A null shape adds nothing.
void top_level_shapes(const TopoDS_Shape& shape, std::vector<TopoDS_Shape>& out);

// Every solid of the shape, however deep in compounds, in explorer order.
void solids_of(const TopoDS_Shape& shape, std::vector<TopoDS_Shape>& out);

// The shape as Open CASCADE's general fixer leaves it, working at 1e-7 mm and widening tolerances
// up to `max_tolerance` mm; the shape itself when the fixer gives nothing. Open CASCADE failures
// reach the caller.
TopoDS_Shape heal_shape(const TopoDS_Shape& shape, double max_tolerance);

}  // namespace kelvo::kernel
