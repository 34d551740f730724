/*
 * Lays out A4 landscape pages for a quote and for a build booklet, and writes such pages out as a
 * PDF. Curves are boxed, a rounded scale is chosen from the box and the room on the page, and a
 * view is placed so that the box's centre lands on a fixed point. Each page is a scene of views,
 * tables and title block plus loose strokes and texts, which fabrication_pdf adds after the
 * plotted scene. Coordinates are page positions with y growing upwards, and the blocks keep to the
 * span from x 10 to x 287.
 */
#include "drawing/fabrication_pages.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "drawing/sheet_plotting.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/view_frames.hpp"
#include "plot/pdf_writer.hpp"

namespace kelvo::drawing {

namespace {

plot::PlotText page_text(plot::TextStyle style, double x, double y, std::string text, std::uint8_t align = 0) {
  plot::PlotText placed;
  placed.style = style;
  placed.x = x;
  placed.y = y;
  placed.align = align;
  placed.text = std::move(text);
  return placed;
}

SheetScene a4_scene() {
  SheetScene scene;
  scene.width = fabrication_page_width;
  scene.height = fabrication_page_height;
  return scene;
}

// Means something only for a valid box; callers test `valid` or use pictures already filtered by
// it.
Vec2 centre_of(const plot::PageBox& box) { return {(box.min_x + box.max_x) / 2, (box.min_y + box.max_y) / 2}; }

// The view whose picture's box centre lands on `at`.
SceneView view_centred(const plot::PageBox& bounds, double scale, Vec2 at) {
  // A point p of the picture lands at view.x + scale * p, so the scaled centre is taken off the
  // target. A box from 0 to 100 at scale 0.5 aimed at x 50.5 gives view.x 25.5, and its middle at
  // 50 lands on 50.5 again.
  SceneView view;
  const Vec2 centre = centre_of(bounds);
  view.x = at.x - scale * centre.x;
  view.y = at.y - scale * centre.y;
  view.scale = scale;
  return view;
}

// The fit of a picture of this box in a slot of the given size, with the room its caption takes.
double slot_fit(const plot::PageBox& bounds) {
  const double width = bounds.max_x - bounds.min_x;
  const double height = bounds.max_y - bounds.min_y;
  // A slot is 81 by 79; the margin and the caption leave 75 by 68 for the picture. A 150 x 100
  // picture gets min(0.5, 0.68) = 0.5. The 1e-6 floor keeps a picture with no width or height from
  // dividing by zero, so its other side decides.
  return std::min((81.0 - 6.0) / std::max(1e-6, width), (79.0 - 8.0 - 3.0) / std::max(1e-6, height));
}

// Gives the centre of the picture area, two slots to a row with slots 0 and 1 in the upper one:
// (50.5, 143), (131.5, 143), (50.5, 64), (131.5, 64). The 34 is half of the 68 that slot_fit
// allows, so the two must change together.
Vec2 quote_slot(std::size_t slot) {
  const double row = slot < 2 ? 1.0 : 0.0;
  return {10.0 + 40.5 + 81.0 * static_cast<double>(slot % 2), 22.0 + 8.0 + 34.0 + 79.0 * row};
}

// Cell offsets are relative to the block, and the cell widths of each caller add up to its 277:
// 167 + 55 + 55 in the booklet, 147 + 65 + 65 in the quote.
SceneTitleBlock header_block(std::vector<SceneTitleCell> cells) {
  SceneTitleBlock block;
  block.x = 10;
  block.y = 186;
  block.width = 277;
  block.height = 14;
  block.cells = std::move(cells);
  return block;
}

SceneTitleBlock booklet_header(const BookletHeader& header, std::string label, std::string value) {
  return header_block({{"BUILD INSTRUCTIONS", header.title, 0, 0, 167, 14},
                       {std::move(label), std::move(value), 167, 0, 55, 14},
                       {"DATE", header.date, 222, 0, 55, 14}});
}

plot::PageBox bounds_of(const std::vector<kernel::Curve2d>& curves) { return plot::plot_bounds(curves); }

// An invalid box is skipped so its corners cannot stretch the result; if none is valid, `into`
// stays as it was.
void join_box(plot::PageBox& into, const plot::PageBox& box) {
  if (!box.valid) return;
  into.add(box.min_x, box.min_y);
  into.add(box.max_x, box.max_y);
}

// A picture of the finished part (cover, exploded page): its visible lines with the visible pen and
// its smooth ones with the smooth pen, no hidden lines.
SceneView whole_part_view(const kernel::MarkedViewCurves& picture, const plot::PageBox& bounds, double scale,
                          Vec2 at) {
  // Plain and marked curves are merged, so nothing stands out as the work of one step, unlike on
  // the step pages.
  SceneView view = view_centred(bounds, scale, at);
  view.visible = picture.plain.visible;
  view.visible.insert(view.visible.end(), picture.marked.visible.begin(), picture.marked.visible.end());
  view.tangent = picture.plain.tangent;
  view.tangent.insert(view.tangent.end(), picture.marked.tangent.begin(), picture.marked.tangent.end());
  view.tangent_edges = true;
  return view;
}

}  // namespace

// Rounds down to 1, 2 or 5 times a power of ten, so a picture that fits at x still fits at the
// result. For 0.37, p is 0.1 and m is 3.7, which gives 0.2. Zero, negative, NaN and infinite input
// give 1.
double nice_scale(double x) {
  if (!std::isfinite(x) || !(x > 0)) return 1.0;
  double p = std::pow(10.0, std::floor(std::log10(x)));
  double m = x / p;
  // log10 of an exact power of ten may land a hair either side of its integer.
  if (m < 1.0) {
    p /= 10.0;
    m = x / p;
  } else if (m >= 10.0) {
    p *= 10.0;
    m = x / p;
  }
  if (m >= 5.0) return 5.0 * p;
  if (m >= 2.0) return 2.0 * p;
  return p;
}

// Sheets become pages in the order given. A sheet's own strokes and texts are appended after those
// plotted from its scene, and `reason` is handed to the PDF writer to fill.
std::string fabrication_pdf(const std::vector<FabricationSheet>& sheets, Reason& reason) {
  std::vector<plot::SheetPlot> plots;
  plots.reserve(sheets.size());
  for (const FabricationSheet& sheet : sheets) {
    plot::SheetPlot plot = plot_sheet(sheet.scene);
    plot.curves.insert(plot.curves.end(), sheet.strokes.begin(), sheet.strokes.end());
    plot.texts.insert(plot.texts.end(), sheet.texts.begin(), sheet.texts.end());
    plots.push_back(std::move(plot));
  }
  return plot::drawing_sheets_pdf(plots, reason, sheet_spline_polyline);
}

QuotePicture quote_picture(std::string name, std::vector<kernel::Curve2d> lines,
                           std::vector<kernel::Curve2d> centre_lines) {
  QuotePicture picture;
  picture.name = std::move(name);
  // The box has to be taken before `lines` is moved from. Centre lines do not count towards it, so
  // they affect neither scale nor placing.
  picture.bounds = bounds_of(lines);
  picture.lines = std::move(lines);
  picture.centre_lines = std::move(centre_lines);
  return picture;
}

// The result may be shorter than the list of wanted views, or empty: a direction whose projection
// fails, or whose visible lines have no valid box, is left out rather than failing the whole
// quote.
std::vector<QuotePicture> quote_pictures(const kernel::Solid& solid, bool print) {
  std::vector<std::pair<const char*, doc::ViewDirection>> wanted{{"Isometric", doc::ViewDirection::isometric},
                                                                 {"Front", doc::ViewDirection::front},
                                                                 {"Top", doc::ViewDirection::top}};
  if (print) wanted.emplace_back("Right", doc::ViewDirection::right);
  std::vector<QuotePicture> pictures;
  for (const auto& [name, direction] : wanted) {
    kernel::KernelError error;
    kernel::ViewCurves curves =
        kernel::project_hidden_lines({&solid}, view_frame_at_origin(standard_view_basis(direction)), error);
    if (error.reports_failure()) continue;
    QuotePicture picture = quote_picture(name, std::move(curves.visible));
    if (picture.bounds.valid) pictures.push_back(std::move(picture));
  }
  return pictures;
}

QuoteSheet quote_sheet(const std::vector<QuotePicture>& pictures, const std::optional<QuotePicture>& blank,
                       const QuotePage& page) {
  QuoteSheet out;
  SheetScene& scene = out.sheet.scene;
  scene = a4_scene();
  double fit = 0.0;
  bool any = false;
  for (const QuotePicture& picture : pictures) {
    const double one = slot_fit(picture.bounds);
    // The tightest picture sets one scale for all of them, so their sizes can be compared. Fits of
    // 0.5 and 0.375 give 0.375, which nice_scale rounds down to 0.2.
    fit = any ? std::min(fit, one) : one;
    any = true;
  }
  const double scale = any ? nice_scale(fit) : 1.0;
  // Adds to scene.views and out.views together, so the names reported match the drawn views in
  // number and order.
  auto place = [&](const QuotePicture& picture, std::size_t slot, double at_scale) {
    SceneView view = view_centred(picture.bounds, at_scale, quote_slot(slot));
    view.caption = picture.name + " " + scale_text(at_scale);
    view.visible = picture.lines;
    view.bend_lines = picture.centre_lines;
    scene.views.push_back(std::move(view));
    out.views.push_back(picture.name);
  };
  // A fifth picture and later ones are not drawn, though they have already counted towards the
  // shared scale.
  for (std::size_t i = 0; i < pictures.size() && i < 4; ++i) place(pictures[i], i, scale);
  // The blank takes the last slot at a scale of its own, since its size may be far from the
  // part's. It is dropped when four pictures fill the page or when none was drawn; with two
  // pictures, slot 2 stays empty.
  if (blank && !out.views.empty() && blank->bounds.valid && out.views.size() < 4) {
    place(*blank, 3, nice_scale(slot_fit(blank->bounds)));
  }

  SceneTable table;
  table.x = 180;
  table.y = 173;
  table.grows_up = false;
  table.row_height = 7;
  // The columns add up to 107, which from x 180 ends at the header's right edge, 287. The
  // booklet's parts table does the same with 101 from x 186.
  table.columns = {{"item", "Item", 42}, {"value", "Value", 65}};
  table.rows = page.rows;
  scene.tables.push_back(std::move(table));
  scene.title_blocks.push_back(header_block({{"QUOTE", page.title, 0, 0, 147, 14},
                                             {"PROCESS", page.print ? "3D print (filament)" : "Sheet metal", 147, 0, 65, 14},
                                             {"DATE", page.date, 212, 0, 65, 14}}));

  std::vector<plot::PlotText>& texts = out.sheet.texts;
  // A page without pictures still carries its table and header, and says why the pictures are
  // absent.
  if (out.views.empty()) {
    texts.push_back(page_text(plot::TextStyle::annotation, 14, 104,
                              page.mesh_body ? "No pictures: " + page.body_id +
                                                   " is a mesh body (a scan), which has no edges to draw."
                                             : "No pictures: " + page.body_id + " could not be drawn."));
  }
  texts.push_back(page_text(plot::TextStyle::annotation, 10, 15,
                            "An estimate from the model, not a shop's plan. No margin or tax is added."));
  texts.push_back(page_text(plot::TextStyle::annotation, 10, 9, "Not counted: " + page.not_counted + "."));
  return out;
}

// Used for measuring: the box must cover smooth and marked lines too, or a drawn curve could run
// past the area that the scale was fitted to.
std::vector<kernel::Curve2d> booklet_drawn_lines(const kernel::MarkedViewCurves& projection) {
  std::vector<kernel::Curve2d> lines;
  for (const std::vector<kernel::Curve2d>* list : {&projection.plain.visible, &projection.plain.tangent,
                                                   &projection.marked.visible, &projection.marked.tangent}) {
    lines.insert(lines.end(), list->begin(), list->end());
  }
  return lines;
}

// The 8 leaves a margin of 4 on each side. A 500 x 300 box in 277 x 138 gives min(0.538, 0.433),
// rounded down to 0.2. An invalid box gives 1, so the caller always has a usable scale.
double fitted_scale(const plot::PageBox& bounds, double width, double height) {
  if (!bounds.valid) return 1.0;
  const double across = bounds.max_x - bounds.min_x;
  const double up = bounds.max_y - bounds.min_y;
  return nice_scale(std::min((width - 8.0) / std::max(1e-6, across), (height - 8.0) / std::max(1e-6, up)));
}

// Builds the cover, then one page for each step, then the exploded page if there is one. A picture
// that is absent or empty drops only the view, never the page, so the "n of count" numbering
// holds.
BookletPages booklet_pages(const BookletHeader& header, const BookletCover& cover,
                           const std::vector<BookletStep>& steps, const std::optional<BookletExploded>& exploded) {
  BookletPages out;
  const std::string count = std::to_string(steps.size());

  FabricationSheet first;
  first.scene = a4_scene();
  if (cover.picture) {
    const plot::PageBox bounds = bounds_of(booklet_drawn_lines(*cover.picture));
    if (bounds.valid) {
      const double scale = fitted_scale(bounds, 170, 154);
      // The 170 x 154 area centred on (95, 106) runs from x 10 to 180 and y 29 to 183, clear of
      // the parts table at 186 and the header above.
      SceneView view = whole_part_view(*cover.picture, bounds, scale, {95, 106});
      view.caption = "The finished part " + scale_text(scale);
      first.scene.views.push_back(std::move(view));
    }
  }
  SceneTable parts;
  parts.x = 186;
  parts.y = 173;
  parts.grows_up = false;
  parts.row_height = 7;
  parts.columns = {{"item", "Item", 12}, {"part", "Part", 52}, {"material", "Material", 37}};
  parts.rows = cover.parts;
  first.scene.tables.push_back(std::move(parts));
  first.scene.title_blocks.push_back(booklet_header(header, "STEPS", count));
  std::string follow = count + (steps.size() == 1 ? " step" : " steps") +
                       " follow, one a page. What each step makes is drawn in amber.";
  if (exploded) follow += " The last page shows it pulled apart.";
  first.texts.push_back(page_text(plot::TextStyle::annotation, 10, 15, std::move(follow)));
  first.texts.push_back(page_text(plot::TextStyle::annotation, 10, 9,
                                  "Drawn from the model's own timeline by Kelvo. Pictures are not to scale unless a "
                                  "ratio is shown."));
  out.sheets.push_back(std::move(first));

  // One scale and one origin for every step, so the part stays in place and grows page by page.
  plot::PageBox all;
  for (const BookletStep& step : steps) join_box(all, bounds_of(booklet_drawn_lines(step.projection)));
  // The 277 x 138 area centred on (148.5, 111) spans y 42 to 180, between the step title at 33 and
  // the header at 186. The exploded page uses the same area.
  out.step_scale = fitted_scale(all, 277, 138);
  const double s = out.step_scale;
  // Maps the centre of the joined box to that point. If the steps span 0 to 200 across and -20 to
  // 80 up, the scale is 1 and the origin (48.5, 81). With no curves at all the origin is the point
  // itself.
  const Vec2 origin = all.valid ? Vec2{148.5 - s * centre_of(all).x, 111 - s * centre_of(all).y} : Vec2{148.5, 111};
  for (std::size_t n = 0; n < steps.size(); ++n) {
    const BookletStep& step = steps[n];
    const std::string of = std::to_string(n + 1) + " of " + count;
    FabricationSheet page;
    page.scene = a4_scene();
    SceneView view;
    view.x = origin.x;
    view.y = origin.y;
    view.scale = s;
    // Lines this step did not make, sharp ones included, go in as tangent curves, so they are
    // drawn with the smooth pen and recede behind the step's own work.
    view.tangent = step.projection.plain.visible;
    view.tangent.insert(view.tangent.end(), step.projection.plain.tangent.begin(), step.projection.plain.tangent.end());
    view.tangent_edges = true;
    page.scene.views.push_back(std::move(view));
    page.scene.title_blocks.push_back(booklet_header(header, "STEP", of));
    for (const kernel::Curve2d& line : step.projection.marked.visible) {
      // Strokes skip the view and are placed here directly, so they must use the same origin and
      // scale as the view or the new lines would come away from the rest of the part.
      page.strokes.push_back({plot::pens::visible, 1, plot::place_curve(line, origin, s)});
    }
    for (const kernel::Curve2d& line : step.projection.marked.tangent) {
      page.strokes.push_back({plot::pens::tangent, 1, plot::place_curve(line, origin, s)});
    }
    page.texts.push_back(page_text(plot::TextStyle::heading, 10, 33, "Step " + of + ": " + step.title));
    // There is room for three notes, 5.5 apart, between the title at 33 and the caption at 6;
    // further lines are not drawn.
    const double note_rows[] = {27.5, 22, 16.5};
    for (std::size_t i = 0; i < step.note_lines.size() && i < 3; ++i) {
      page.texts.push_back(page_text(plot::TextStyle::annotation, 10, note_rows[i], step.note_lines[i]));
    }
    page.texts.push_back(
        page_text(plot::TextStyle::caption, 287, 6, "Amber: what this step makes. " + scale_text(s), 2));
    out.sheets.push_back(std::move(page));
  }

  if (exploded) {
    FabricationSheet page;
    page.scene = a4_scene();
    double scale = 1.0;
    if (exploded->picture) {
      const plot::PageBox bounds = bounds_of(booklet_drawn_lines(*exploded->picture));
      if (bounds.valid) {
        scale = fitted_scale(bounds, 277, 138);
        page.scene.views.push_back(whole_part_view(*exploded->picture, bounds, scale, {148.5, 111}));
      }
    }
    // Stays 1 when there is no picture to fit, and the caption below then shows that ratio.
    out.exploded_scale = scale;
    page.scene.title_blocks.push_back(booklet_header(header, "EXPLODED", exploded->name));
    page.texts.push_back(page_text(plot::TextStyle::heading, 10, 33,
                                   "Exploded view: " + exploded->name + " (" + exploded->state_id + ")"));
    page.texts.push_back(page_text(plot::TextStyle::annotation, 10, 27.5,
                                   "The finished part, pulled apart to show how its pieces go together."));
    page.texts.push_back(page_text(plot::TextStyle::caption, 287, 6, scale_text(scale), 2));
    out.sheets.push_back(std::move(page));
  }
  return out;
}

}  // namespace kelvo::drawing
