/*
 * Keeps the Open CASCADE document that mesh writers fill, and splits or heals shapes.
 * make_xcaf_document opens the document, checks that its shape tool exists and then adds the
 * bodies one by one through add_named_shape; `ok` turns true only after the last. The guard owns
 * the open document on each path, so an early return still closes it. The splitting and healing
 * functions are independent of the guard.
 */
#include "exchange/writer_document.hpp"

#include <ShapeFix_Shape.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Iterator.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <utility>

#include "exchange/exchange_guard.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kDocumentNotCreated{
    "kernel.format_file_not_produced_document_not_created",
    "The {format} file could not be produced — the writer's document could not be created"};
constexpr MessageTemplate kDocumentNotPrepared{
    "kernel.format_file_not_produced_document_not_prepared",
    "The {format} file could not be produced — the writer's document could not be prepared"};
constexpr MessageTemplate kBodyNotAdded{
    "kernel.format_file_not_produced_body_not_added",
    "The {format} file could not be produced — one of the bodies could not be added to the writer's document"};

constexpr double kHealingPrecision = 1e-7;

}  // namespace

// Leaves the source with null handles, so its destructor closes nothing and the document is closed
// once, by the new owner.
XdeDocumentGuard::XdeDocumentGuard(XdeDocumentGuard&& other) noexcept
    : application(std::move(other.application)), document(std::move(other.document)), ok(other.ok) {
  other.document.Nullify();
  other.application.Nullify();
}

XdeDocumentGuard::~XdeDocumentGuard() {
  // A default guard, or one whose document was refused, has nothing to close.
  if (!document.IsNull() && !application.IsNull()) application->Close(document);
}

XdeDocumentGuard make_xcaf_document(const std::vector<TopoDS_Shape>& bodies, const std::vector<std::string>& names,
                                    std::string_view format, KernelError& error) {
  XdeDocumentGuard guard;
  const MessageArguments arguments{{"format", std::string(format)}};
  guard.application = XCAFApp_Application::GetApplication();
  guard.application->NewDocument("BinXCAF", guard.document);
  if (guard.document.IsNull()) {
    error.set(kDocumentNotCreated, arguments);
    return guard;
  }
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(guard.document->Main());
  if (shapes.IsNull()) {
    error.set(kDocumentNotPrepared, arguments);
    return guard;
  }
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // `names` may be shorter than `bodies`: the missing ones pass as empty and get the default
    // name. The first body refused ends the filling, with the error already set by
    // add_named_shape.
    if (add_named_shape(guard, bodies[i], i < names.size() ? names[i] : std::string(), format, error).IsNull()) {
      return guard;
    }
  }
  guard.ok = true;
  return guard;
}

TDF_Label add_named_shape(const XdeDocumentGuard& guard, const TopoDS_Shape& body, const std::string& name,
                          std::string_view format, KernelError& error) {
  // The first flag turns off assembly expansion, so a body that is a compound stays one shape
  // under one label.
  const TDF_Label label = XCAFDoc_DocumentTool::ShapeTool(guard.document->Main())->AddShape(body, Standard_False, Standard_True);
  if (label.IsNull()) {
    error.set(kBodyNotAdded, {{"format", std::string(format)}});
    return label;
  }
  // The flag has the bytes read as UTF-8; without it each byte of a multi-byte character would
  // become a character of its own.
  TDataStd_Name::Set(label, TCollection_ExtendedString(name.empty() ? kUnnamedBody : name.c_str(), Standard_True));
  return label;
}

void top_level_shapes(const TopoDS_Shape& shape, std::vector<TopoDS_Shape>& out) {
  // Has to come first, as ShapeType throws on a null shape.
  if (shape.IsNull()) return;
  if (shape.ShapeType() != TopAbs_COMPOUND) {
    out.push_back(shape);
    return;
  }
  for (TopoDS_Iterator children(shape, Standard_True, Standard_True); children.More(); children.Next()) {
    out.push_back(children.Value());
  }
}

void solids_of(const TopoDS_Shape& shape, std::vector<TopoDS_Shape>& out) {
  // Appends without clearing `out`, and a solid placed twice in a compound comes out twice, each
  // with its own location.
  for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) out.push_back(solids.Current());
}

TopoDS_Shape heal_shape(const TopoDS_Shape& shape, double max_tolerance) {
  const Handle(ShapeFix_Shape) fixer = new ShapeFix_Shape(shape);
  fixer->SetPrecision(kHealingPrecision);
  fixer->SetMaxTolerance(max_tolerance);
  run_bounded("the body's repair", [&](const Message_ProgressRange& range) { fixer->Perform(range); });
  const TopoDS_Shape healed = fixer->Shape();
  // Callers get a shape back even when the fixer yields nothing, but nothing tells them which of
  // the two it is.
  return healed.IsNull() ? shape : healed;
}

}  // namespace kelvo::kernel
