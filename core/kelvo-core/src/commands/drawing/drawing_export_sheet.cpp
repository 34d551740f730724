// drawing.export: one drawing sheet composed afresh, plotted, and written as a one-page PDF for
// print or a DXF for another program. Nothing in the document changes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/platform.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/schema/schema.hpp"
#include "bus/session/pending_work.hpp"
#include "document/drawing_records.hpp"
#include "document_frame/file_arguments.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"
#include "drawing/sheet_export.hpp"
#include "drawing_replies.hpp"
#include "export_texts.hpp"
#include "view_services.hpp"

namespace kelvo::bus {
namespace drawing_export_sheet_detail {

namespace fs = std::filesystem;

// Used for a missing format as well as for a word other than the two, so its text has to make
// sense in both cases.
constexpr Refusal format_must_pdf_dxf{
    ErrorCode::invalid_argument, "drawing_export.format_must_pdf_dxf", "`format` must be \"pdf\" or \"dxf\".",
    "Send format: \"pdf\" for a print, or \"dxf\" for a drawing another CAD or a plotter reads."};
// The braces are filled in from the values check_target supplies. For a path out.dxf with format
// pdf the message reads: path ends in .dxf but format is "pdf".
constexpr Refusal path_ends_but_format{ErrorCode::invalid_argument, "drawing_export.path_ends_but_format",
                                       "path ends in .{extension} but format is \"{format}\".",
                                       "Give a path ending in .{format}, or send format: \"{extension}\"."};

// Several fields depend on one another (path with preview, open with preview, the path's ending
// with format). Those rules are not part of a single field and are enforced by the handler in its
// own order.
struct DrawingExportArguments {
  IdField<doc::Sheet> sheet{"sheet",
                            "The sheet to export, e.g. \"sh:1\". query.drawings lists every one this document holds, "
                            "with its views and parts lists."};
  TextField format{"format",
                   "pdf for a print: one page, the sheet's own size in millimetres, Helvetica for the words, nothing "
                   "to install. dxf for a drawing another program reads: R2000, millimetres declared, one layer per "
                   "pen.",
                   {.choices = {"pdf", "dxf"}, .required = true}};
  TextField path{"path",
                 "Absolute path of the file to write, ending .pdf or .dxf as the format says (another ending is "
                 "written as asked). Required unless preview is true. The folder must exist. If the file is locked "
                 "the bytes land in a stamped file beside it and the reply's path says so."};
  FlagField preview{"preview",
                    "Tell me, do not do it. The sheet is drawn exactly as a real call draws it and the bytes are "
                    "thrown away instead of written: the reply carries bytes and the counts of what was drawn, and no "
                    "path because nothing landed. Send it without path; a preview neither checks nor uses one."};
  SchemaField open{"open", open_schema()};
  SchemaField captions{
      "captions",
      {{"type", "object"},
       {"description",
        "The caption to print under each view, as an object from a view id (vw:) to its text, e.g. {\"vw:1\": \"Vue "
        "de face 1:1\"} - one line of 1 to 200 characters. A view left out prints its English caption (name, "
        "direction, scale, and the turn), which is what every view prints when captions is not sent."}}};
  SchemaField headings{
      "headings",
      {{"type", "object"},
       {"description",
        "The words to print for the sheet's fixed headings, as an object from the English heading Kelvo prints to "
        "the words to print in its place, e.g. {\"TITLE\": \"TITRE\", \"SHEET\": \"FEUILLE\", \"1 OF 2\": \"1 SUR "
        "2\"}, each one line of 1 to 80 characters. It covers every title-block cell's label, every table's column "
        "header (parts lists, revision tables, hole and bend charts), and the two title-block values Kelvo derives "
        "- the projection (FIRST ANGLE, THIRD ANGLE) and the sheet's place (1 OF 2) - and never a value a person "
        "typed. A heading left out, or every heading when this is not sent, prints in English as the record holds "
        "it; a word this sheet does not print is accepted and unused. At most 1000 headings in one call."}}};
};

// The text after the last dot that follows the last "/" or "\", ASCII capitals lowered.
std::string path_extension(std::string_view path) {
  // In "C:\a.b\out" the last dot is at 4 and the last slash at 6, so the dot belongs to a folder
  // and the result is empty.
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of("/\\");
  // The npos test on slash is needed because npos is the largest size_t: without it, a bare
  // "print.pdf" would have its dot count as lying before a slash and lose its extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string extension(path.substr(dot + 1));
  // Lowers A to Z by hand, so the result does not depend on the locale and the bytes of other
  // UTF-8 characters pass through unchanged. "PDF" and "Pdf" both become "pdf".
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension;
}

// Returns nothing when the path may be used, or the first refusal met. It runs for real exports
// only; a preview skips it entirely.
std::optional<Outcome> check_target(const std::string& path, const std::string& format, bool open) {
  if (std::optional<Outcome> refused = refuse_bad_path(path, format)) return refused;
  const std::string extension = path_extension(path);
  // Refuses just the case where the ending names the other format. With format pdf, "a.PDF" passes
  // because the extension was lowered, "a.plt" and "a" pass as written, and "a.dxf" is refused.
  if ((extension == "pdf" || extension == "dxf") && extension != format) {
    return Outcome::failure(path_ends_but_format, {{"extension", extension}, {"format", format}});
  }
  // A file that is to be opened afterwards must meet a further check, with the chosen format as
  // the one ending passed to it. An unusual ending accepted above can therefore still be refused
  // here.
  if (open) {
    if (std::optional<Outcome> refused = check_openable_path(path, {format})) return refused;
  }
  return refuse_missing_output_folder(path, "export");
}

// Runs in a fixed order: resolve the sheet, check every argument, compose the bytes, build the
// reply, then write. Argument errors thus come back before the drawing work is done, and the file
// is touched last. The document is held as const throughout.
Outcome export_sheet(Context& context) {
  const DrawingExportArguments& fields = argument_fields<DrawingExportArguments>();
  const json& args = context.args;
  const doc::Document& document = *context.document_slot().document;
  const Named<doc::Sheet> named_sheet = named(fields.sheet, document, args);
  if (named_sheet.refusal) return *named_sheet.refusal;
  // Looks the sheet up again by number because the export also needs the drawing that holds it,
  // and locate gives both together.
  const doc::DrawingPlace<doc::Sheet> place = document.drawings().locate<doc::Sheet>(named_sheet.record->number);
  const doc::Sheet& sheet = *place.sheet;
  const doc::Drawing* drawing = place.drawing;
  const std::optional<std::string> format = fields.format.find(args);
  // Tested here although the schema already lists the choices. From this line on format holds a
  // value and is one of the two words, which the dereferences below and the pdf-or-dxf choice at
  // the export call rely on.
  if (!format || (*format != "pdf" && *format != "dxf")) return Outcome::failure(format_must_pdf_dxf);
  drawing::ViewCaptions captions;
  drawing::SceneTexts headings;
  // Fills captions and headings as output arguments. The sheet is passed along so the texts can be
  // read against it; when either argument is missing, null or nothing is handed over and that case
  // is settled inside.
  if (std::optional<Outcome> refused = read_export_texts(document, fields.captions.find(args),
                                                         fields.headings.find(args), sheet, captions, headings)) {
    return *refused;
  }
  const bool preview = fields.preview.read(args);
  const json* open_given = fields.open.find(args);
  // Only a JSON true turns this on. A missing value, null, 1 or the string "true" all leave it
  // false without a refusal.
  const bool open = open_given != nullptr && open_given->is_boolean() && open_given->get<bool>();
  if (std::optional<Outcome> refused = check_path_or_preview(args, preview, *format)) return *refused;
  if (std::optional<Outcome> refused = refuse_open_with_preview(open, preview)) return *refused;
  // Falls back to an empty string, which is harmless for a preview: both uses of path lie on the
  // branch where preview is false.
  const std::string path = fields.path.find(args).value_or(std::string());
  if (!preview) {
    if (std::optional<Outcome> refused = check_target(path, *format, open)) return *refused;
  }

  // Declared ahead of the services it is passed to, so it outlives them. What is tested after the
  // export is the refusal inside exported.
  Outcome face_refusal;
  const drawing::ViewGeometryServices services = view_geometry_services(document, face_refusal);
  const drawing::SheetExport exported =
      drawing::export_sheet_bytes(document, sheet, drawing, captions, headings, services,
                                  *format == "pdf" ? drawing::SheetFormat::pdf : drawing::SheetFormat::dxf);
  // Has to come before the bytes and counters are used, since a refused export has nothing to
  // report.
  if (exported.refusal) return drawing_refusal_outcome(*exported.refusal);
  const std::string& bytes = exported.bytes;
  const plot::PlotCounters& counts = exported.counters;
  // Built before preview is considered, so a preview and a real call report the same size and
  // counts for the same sheet. A real call then adds path, and possibly message, to this object.
  json result = {{"sheet", doc::id_of(sheet)},
                 {"format", *format},
                 {"bytes", bytes.size()},
                 {"views", counts.views},
                 {"curves", counts.curves},
                 {"dimensions", counts.dimensions},
                 {"annotations", counts.annotations},
                 {"gdt", counts.gdt},
                 {"tables", counts.tables},
                 {"titleBlocks", counts.title_blocks},
                 {"unhatched", counts.unhatched}};
  json overlaps = json::array();
  // Each overlap becomes an array of two items. The outer array is set even when there are none,
  // so a caller gets [] and not a missing key.
  for (const auto& [first, second] : exported.findings.overlaps) {
    overlaps.push_back({sheet_item_json(first), sheet_item_json(second)});
  }
  result["overlaps"] = std::move(overlaps);
  json off_sheet = json::array();
  for (const drawing::OffSheet& off : exported.findings.off_sheet) off_sheet.push_back(off_sheet_json(off));
  result["offSheet"] = std::move(off_sheet);
  // Unlike the two lists above, this key is left out entirely when there is no value.
  if (exported.fits_at_scale) result["fitsAtScale"] = *exported.fits_at_scale;
  // The last exit before the disk is touched; everything below runs for real exports only.
  if (preview) return Outcome::success(std::move(result));
  // Allows up to six attempts, with 20 ms before the first retry, to ride out a file that is
  // briefly held by another program. With rescue on, a target that stays locked can still end in a
  // file beside it.
  files::AtomicWriteOptions options;
  options.attempts = 6;
  options.first_retry_delay_ms = 20;
  options.rescue = true;
  const files::AtomicWriteResult written = files::atomic_write(fs::path(path), bytes, options);
  // Tests for failed alone, so a write that landed under another name continues as a success.
  if (written.status == files::AtomicWriteResult::failed) return write_failure_refusal(written, "sync", "export");
  // Reports the path that was written, not the one asked for, because a rescue can make them
  // differ. The open step below uses the same path for the same reason.
  result["path"] = path_to_utf8(written.path);
  if (!written.message.empty()) result["message"] = written.message;
  report_open_result(result, open, written.path);
  return Outcome::success(std::move(result));
}

}  // namespace drawing_export_sheet_detail

// Its command class is other, not recorded, so add_drawing_command leaves its replay setting
// alone. The handler is registered through written_in_copy and not directly, so a change to how it
// is run belongs in that wrapper's arguments.
CommandDef drawing_export_sheet() {
  using namespace drawing_export_sheet_detail;
  const DrawingExportArguments& fields = argument_fields<DrawingExportArguments>();
  return {
      .name = "drawing.export",
      .summary =
          "Write one drawing sheet to a file - the PDF a shop prints or the DXF another CAD or a plotter reads. The "
          "PDF page is the sheet's own size in millimetres, so a 1:2 view prints at 1:2 with a rule laid on the "
          "paper - print to scale needs no dialog. The DXF puts the ink on named layers (VISIBLE, HIDDEN, TANGENT, "
          "CUT, HATCH, CENTER, SECTION, DIMENSIONS, ANNOTATIONS for notes, leaders, balloons and the thin circles of "
          "a detail - its window on the view it enlarges and its boundary round its own picture -, TABLE, THIN for "
          "the thin lines of threads, the sheet's edge on 0), in paper millimetres "
          "with the sheet's lower-left at the origin; dimensions are lines and text rather than DIMENSION entities, "
          "so a receiving CAD cannot re-measure the paper and print the wrong number. A dangling dimension prints ? "
          "and a dangling annotation prints its words, both in amber, so a print with a lost reference says so. "
          "Every view is worked out afresh from the model, as query.view_geometry works it out. Exporting changes "
          "nothing and cannot be undone; the file is written atomically and the reply says where the bytes landed "
          "and what was drawn (unhatched counts the cut curves that closed no region, so their section went "
          "without hatch), and what the sheet shows that a person would mend: overlaps lists each pair of items "
          "whose ink prints over one another as the print shows it - a word crossed by a line or touching another "
          "word, a word or a line on a table or the title block, a picture on a picture; items whose paper only "
          "touches are not named - each as its id and name, and offSheet each item that reaches "
          "past the page, with how many millimetres past each edge (left, right, bottom, top) it reaches - both "
          "empty on a sheet where nothing lands on anything; where the items placed by default cannot all stand "
          "clear at the sheet's scale, fitsAtScale names the largest standard scale at which they would. Set preview true to be told how big the file would be and what it would hold without "
          "writing anything.",
      .schema = object_schema({fields.sheet, fields.format, fields.path, fields.preview, fields.open, fields.captions,
                               fields.headings}),
      .readOnly = true,
      .handler = written_in_copy(export_sheet, CopyWhen::exact_bodies),
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
