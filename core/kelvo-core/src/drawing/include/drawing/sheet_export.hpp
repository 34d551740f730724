#pragma once
// drawing.export below the bus: the words a window sends to print in place of English, read or
// turned away, and one sheet composed afresh, plotted and written as the bytes of a PDF or a DXF.
// Nothing in the document changes.
#include <optional>
#include <string>
#include <string_view>

#include "document/document.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/sheet_composer.hpp"
#include "drawing/view_geometry.hpp"
#include "kelvo/json.hpp"
#include "plot/sheet_plot.hpp"

namespace kelvo::drawing {

// `captions` (view id to its caption) and `headings` (English heading to its words), each null
// when not sent; the first fault found is the refusal, captions before headings.
std::optional<DrawingRefusal> read_export_texts(const json* captions_given, const json* headings_given,
                                                const doc::Sheet& sheet, SceneTexts& captions, SceneTexts& headings);

struct SheetExport {
  std::string bytes;
  plot::PlotCounters counters;
  std::optional<DrawingRefusal> refusal;  // set, nothing else is
};

// `format` is "pdf" or "dxf".
SheetExport export_sheet_bytes(const doc::Document& document, const doc::Sheet& sheet, const doc::Drawing* drawing,
                               const SceneTexts& captions, const SceneTexts& headings,
                               const ViewGeometryServices& services, std::string_view format);

}  // namespace kelvo::drawing
