#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Controller.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <TDF_LabelSequence.hxx>

#include <sstream>

#include "exchange/exchange_guard.hpp"
#include "exchange/import_healing.hpp"
#include "exchange/offset_faces.hpp"
#include "exchange/writer_document.hpp"
#include "kernel/exact_exchange.hpp"
#include "shape/shape_impl.hpp"
#include "shape/shape_validity.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNamesForBodies{
    "kernel.export_given_names_bodies",
    "The export was given {names, plural, one {# name} other {# names}} for {bodies, plural, one {# body} other {# "
    "bodies}}"};
constexpr MessageTemplate kExportBodyNotValid{
    "kernel.bodies_not_valid_solid_not_open",
    "One of the bodies is not a valid solid and would not open correctly elsewhere — check the model for "
    "self-intersections"};
constexpr MessageTemplate kBodyNotStep{
    "kernel.body_not_written_as_step",
    "That body could not be written as STEP — {status, select, void {the geometry produced nothing to write — check "
    "that the bodies are solids} error {the geometry could not be expressed in STEP; try a different schema} fail "
    "{the STEP writer failed while translating the geometry} stop {the STEP writer stopped before it finished} done "
    "{} other {the STEP writer refused for a reason it did not name}}"};
constexpr MessageTemplate kStepEmpty{"kernel.step_writer_reported_success_but_produced",
                                     "The STEP writer reported success but produced no data"};
constexpr MessageTemplate kStepNotProduced{
    "kernel.step_file_not_produced",
    "The STEP file could not be produced — {status, select, void {the geometry produced nothing to write — check "
    "that the bodies are solids} error {the geometry could not be expressed in STEP; try a different schema} fail "
    "{the STEP writer failed while translating the geometry} stop {the STEP writer stopped before it finished} done "
    "{} other {the STEP writer refused for a reason it did not name}}"};
constexpr MessageTemplate kBodyNotIges{
    "kernel.body_not_written_iges_translator_refused",
    "That body could not be written as IGES — the translator refused the geometry; try exporting it as STEP "
    "instead"};
constexpr MessageTemplate kIgesNotProduced{
    "kernel.iges_file_not_produced_writer_failed",
    "The IGES file could not be produced — the writer failed while assembling the model"};
constexpr MessageTemplate kIgesEmpty{"kernel.iges_writer_reported_success_but_produced",
                                     "The IGES writer reported success but produced no data"};
constexpr MessageTemplate kOffsetsNotCarried{
    "kernel.offset_faces_not_carried",
    "One of the bodies has faces on offset surfaces that the file cannot carry: {because}"};

// How far a face written in place of an offset surface may stray from it, mm: the modelling
// tolerance the offsets themselves are built to.
constexpr double kCarriedOffsetTolerance = 1e-6;

// Open CASCADE's values of "write.step.schema": AP203, AP214 IS, AP242 DIS.
int schema_value(StepSchema schema) {
  switch (schema) {
    case StepSchema::ap203: return 3;
    case StepSchema::ap214: return 4;
    case StepSchema::ap242: break;
  }
  return 5;
}

// The body's shape as it may leave the program: it has geometry and passes the check, and its faces
// lie on surfaces the formats carry. Null on a refusal.
TopoDS_Shape exportable_shape(const Shape& body, KernelError& error) {
  if (!body || occt_shape(body).IsNull()) {
    error.set(kExportBodyNoGeometry);
    return {};
  }
  if (!shape_is_valid(body)) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(kExportBodyNotValid);
    return {};
  }
  CarriedOffsets carried = carry_offset_faces(occt_shape(body), kCarriedOffsetTolerance);
  if (carried.shape.IsNull()) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(kOffsetsNotCarried, {{"because", carried.failure}});
    return {};
  }
  if (carried.shape.IsSame(occt_shape(body))) return carried.shape;
  if (!passes_shape_check(carried.shape)) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(kOffsetsNotCarried,
              {{"because", std::string("the surfaces written in their place do not close up into a valid solid")}});
    return {};
  }
  return carried.shape;
}

}  // namespace

std::string write_step(const std::vector<Shape>& bodies, const std::vector<std::string>& names, StepSchema schema,
                       KernelError& error) {
  if (bodies.empty()) {
    error.set(kNothingToExport);
    return {};
  }
  if (names.size() != bodies.size()) {
    error.set(kNamesForBodies, {{"names", std::uint64_t{names.size()}}, {"bodies", std::uint64_t{bodies.size()}}});
    return {};
  }
  return guarded_exchange(kRefusedExport, error, [&] {
    STEPControl_Controller::Init();
    // Read when the writer makes its model, so set first.
    Interface_Static::SetCVal("write.step.product.name", kUnnamedBody);
    Interface_Static::SetIVal("write.step.schema", schema_value(schema));
    Interface_Static::SetCVal("write.step.unit", "MM");
    // Each body goes through a document label carrying its name: the plain writer would number the
    // products it names ("Alpha 1").
    const XdeDocumentGuard document = make_xcaf_document({}, {}, "STEP", error);
    if (!document.ok) return std::string();
    TDF_LabelSequence labels;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const TopoDS_Shape shape = exportable_shape(bodies[i], error);
      if (shape.IsNull()) return std::string();
      const TDF_Label label = add_named_shape(document, shape, names[i], "STEP", error);
      if (label.IsNull()) return std::string();
      labels.Append(label);
    }
    // All bodies in one transfer: the document writer goes over all it has transferred so far on
    // every call, so body by body a hundred bodies cost ten times as much. It says only whether the
    // bodies went through, never why not.
    STEPCAFControl_Writer writer;
    writer.SetNameMode(Standard_True);
    BoundedOperation bound("the translation to STEP");
    if (!writer.Transfer(labels, STEPControl_AsIs, nullptr, bound.range()) || bound.fail_if_stopped(error)) {
      if (error.reports_failure()) return std::string();
      error.set(kBodyNotStep, {{"status", std::string(status_name(IFSelect_RetFail))}});
      return std::string();
    }
    const Handle(StepData_StepModel) model = writer.ChangeWriter().Model();
    std::ostringstream out;
    StepData_StepWriter step(model);
    step.SendModel(Handle(StepData_Protocol)::DownCast(model->Protocol()));
    if (!step.Print(out)) {
      error.set(kStepNotProduced, {{"status", std::string(status_name(IFSelect_RetFail))}});
      return std::string();
    }
    std::string bytes = std::move(out).str();
    if (bytes.empty()) error.set(kStepEmpty);
    return bytes;
  });
}

std::string write_iges(const std::vector<Shape>& bodies, KernelError& error) {
  if (bodies.empty()) {
    error.set(kNothingToExport);
    return {};
  }
  return guarded_exchange(kRefusedExport, error, [&] {
    IGESControl_Controller::Init();
    // Mode 1: faces grouped into B-rep solids rather than loose trimmed surfaces.
    IGESControl_Writer writer("MM", 1);
    for (const Shape& body : bodies) {
      const TopoDS_Shape shape = exportable_shape(body, error);
      if (shape.IsNull()) return std::string();
      BoundedOperation bound("the translation to IGES");
      if (!writer.AddShape(shape, bound.range()) || bound.fail_if_stopped(error)) {
        if (error.reports_failure()) return std::string();
        error.set(kBodyNotIges);
        return std::string();
      }
    }
    std::ostringstream out;
    if (!writer.Write(out, Standard_False)) {
      error.set(kIgesNotProduced);
      return std::string();
    }
    std::string bytes = std::move(out).str();
    if (bytes.empty()) error.set(kIgesEmpty);
    return bytes;
  });
}

}  // namespace kelvo::kernel
