#pragma once
// drawing.export below the bus: one sheet composed afresh, plotted and written as the bytes of a
// PDF or a DXF. Nothing in the document changes.
#include <optional>
#include <string>
#include <cstdint>

#include "document/document.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/sheet_ink.hpp"
#include "drawing/sheet_composer.hpp"
#include "drawing/view_geometry.hpp"
#include "plot/sheet_plot.hpp"

namespace kelvo::drawing {

enum class SheetFormat : std::uint8_t { pdf, dxf };

// What the written sheet shows, besides its bytes: what was drawn, what prints over what and what
// lies past the page, and where that is so because the sheet cannot hold what was placed by default
// at its scale, the largest standard scale at which it would.
struct SheetExport {
  std::string bytes;
  plot::PlotCounters counters;
  SheetFindings findings;
  std::optional<double> fits_at_scale;
  std::optional<DrawingRefusal> refusal;  // set, nothing else is
};

// `captions` and `headings` replace the English words they stand for.
SheetExport export_sheet_bytes(const doc::Document& document, const doc::Sheet& sheet, const doc::Drawing* drawing,
                               const ViewCaptions& captions, const SceneTexts& headings,
                               const ViewGeometryServices& services, SheetFormat format);

}  // namespace kelvo::drawing
