/*
 * Turns a sheet into PDF or DXF bytes: it composes the scene, plots it, writes the plot, and then
 * weighs that same plot for overlaps and ink past the page. A refusal from composing or a reason
 * from the writer ends the export without bytes. Findings do not stop it; they travel beside the
 * bytes.
 */
#include "drawing/sheet_export.hpp"

#include "drawing/sheet_arrangement.hpp"
#include "drawing/sheet_plotting.hpp"
#include "kelvo/reason.hpp"
#include "plot/dxf_writer.hpp"
#include "plot/pdf_writer.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace sheet_export_detail {

struct Sentences {
  MessageTemplate message;
  MessageTemplate hint;
};

constexpr Sentences unwritten{
    {"drawing.export.unwritten", "Cannot export {sheet}: {reason}."},
    {"drawing.export.unwritten.hint",
     "Place a view on the sheet with drawing.place_view, or a parts list with drawing.insert_bom, and export again."}};
DrawingRefusal refused(const Sentences& sentences, MessageArguments args = {}, std::vector<std::string> entities = {}) {
  return {ErrorCode::invalid_argument, sentences.message, sentences.hint, std::move(args), std::move(entities)};
}

}  // namespace sheet_export_detail

SheetExport export_sheet_bytes(const doc::Document& document, const doc::Sheet& sheet, const doc::Drawing* drawing,
                               const ViewCaptions& captions, const SceneTexts& headings,
                               const ViewGeometryServices& services, SheetFormat format) {
  SheetExport exported;
  const SheetComposition composed = compose_sheet(document, sheet, drawing, captions, headings, services);
  if (composed.refusal) {
    exported.refusal = composed.refusal;
    return exported;
  }
  PlotOwners owners;
  const plot::SheetPlot page = plot_sheet(composed.scene, &owners);
  Reason reason;
  exported.bytes = format == SheetFormat::pdf ? plot::drawing_sheet_pdf(page, reason, sheet_spline_polyline)
                                   : plot::write_sheet_dxf(page, reason);
  // The writer tells of failure through `reason`, not through its return value. The bytes are
  // cleared so that a partly written page does not leave with the refusal.
  if (!reason.empty()) {
    exported.refusal = sheet_export_detail::refused(
        sheet_export_detail::unwritten, {{"sheet", doc::id_of(sheet)}, {"reason", reason.to_message()}},
        {doc::id_of(sheet)});
    exported.bytes.clear();
    return exported;
  }
  exported.counters = page.counters;
  // The owners belong to this very plot, so the findings describe the page as written.
  exported.findings = sheet_findings(sheet_ink(sheet, composed.scene, page, owners), sheet.width, sheet.height);
  if (!exported.findings.overlaps.empty() || !exported.findings.off_sheet.empty()) {
    // A scale at which the sheet would fit is looked for only when something overlaps or runs off
    // the page.
    exported.fits_at_scale = fitting_scale(document, sheet, services.faces);
  }
  return exported;
}

}  // namespace kelvo::drawing
