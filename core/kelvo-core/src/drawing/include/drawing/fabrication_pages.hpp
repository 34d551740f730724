#pragma once
// The pages of the fabrication outputs, laid out as drawing sheets on A4 landscape (297 x 210 mm,
// y up): the quote packet's one page of pictures, figures and footer, and the build-instruction
// booklet's cover, step pages and exploded page. Each page is a scene for the sheet plotter plus
// what is drawn over the plotted sheet: the booklet's amber strokes and the pages' own sentences.
#include <optional>
#include <string>
#include <vector>

#include "drawing/sheet_scene.hpp"
#include "kelvo/reason.hpp"
#include "kernel/hidden_lines.hpp"
#include "kernel/solid.hpp"
#include "plot/sheet_plot.hpp"

namespace kelvo::drawing {

inline constexpr double fabrication_page_width = 297.0;
inline constexpr double fabrication_page_height = 210.0;

// Rounded down to 1, 2 or 5 times a power of ten; 1 for anything not a finite number above 0.
double nice_scale(double x);

struct FabricationSheet {
  SheetScene scene;
  std::vector<plot::PlotCurve> strokes;  // sheet millimetres, drawn after the plotted sheet's own
  std::vector<plot::PlotText> texts;
};

// The sheets plotted, with their strokes and texts over them, as one PDF, a page each in order; empty
// bytes with `reason` set when the writer refuses a page.
std::string fabrication_pdf(const std::vector<FabricationSheet>& sheets, Reason& reason);

// ---- Quote packet ----------------------------------------------------------------------------

struct QuotePicture {
  std::string name;  // "Isometric", "Front", "Top", "Right" or "Flat pattern"
  std::vector<kernel::Curve2d> lines;         // the visible pen
  std::vector<kernel::Curve2d> centre_lines;  // the centre-line pen: a flat blank's bend lines
  plot::PageBox bounds;                       // of `lines` only
};

// The picture with its bounds.
QuotePicture quote_picture(std::string name, std::vector<kernel::Curve2d> lines,
                           std::vector<kernel::Curve2d> centre_lines = {});
// Isometric, front, top and, for a print, right, each with hidden lines removed; a view that cannot
// be projected or draws nothing is left out.
std::vector<QuotePicture> quote_pictures(const kernel::Solid& solid, bool print);

struct QuotePage {
  std::string title;
  bool print = true;  // a filament print, else a folded sheet-metal part
  std::string date;   // "%Y-%m-%d"
  std::string body_id;
  bool mesh_body = false;  // the body is a scan: say so where the pictures would be
  std::vector<SceneTableRow> rows;  // label, value
  std::string not_counted;
};

struct QuoteSheet {
  FabricationSheet sheet;
  std::vector<std::string> views;  // the pictures placed, in slot order
};

// The page: the pictures at one common scale in the four slots, the flat blank (when given and a
// picture was placed) at its own scale in the last, the figures' table, the title block and the
// footer's sentences.
QuoteSheet quote_sheet(const std::vector<QuotePicture>& pictures, const std::optional<QuotePicture>& blank,
                       const QuotePage& page);

// ---- Build-instruction booklet --------------------------------------------------------------

struct BookletStep {
  std::string title;  // the feature's name, or "Make " and the bodies the step made
  std::vector<std::string> note_lines;  // at most three
  kernel::MarkedViewCurves projection;
};

struct BookletHeader {
  std::string title;
  std::string date;
};

// The drawn lines of a projection: the visible and smooth lines of both groups (hidden lines are
// never drawn).
std::vector<kernel::Curve2d> booklet_drawn_lines(const kernel::MarkedViewCurves& projection);
// The largest nice scale at which the lines fit a box of `width` x `height` with 8 mm kept free on
// each axis; 1 when there are none.
double fitted_scale(const plot::PageBox& bounds, double width, double height);

struct BookletPages {
  std::vector<FabricationSheet> sheets;  // cover, steps, exploded page
  double step_scale = 1.0;
  std::optional<double> exploded_scale;
};

struct BookletCover {
  std::optional<kernel::MarkedViewCurves> picture;  // none when the finished part could not be drawn
  std::vector<SceneTableRow> parts;                 // item, part, material
};

struct BookletExploded {
  std::string name;
  std::string state_id;
  std::optional<kernel::MarkedViewCurves> picture;
};

BookletPages booklet_pages(const BookletHeader& header, const BookletCover& cover,
                           const std::vector<BookletStep>& steps, const std::optional<BookletExploded>& exploded);

}  // namespace kelvo::drawing
