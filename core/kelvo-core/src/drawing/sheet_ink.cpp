#include "drawing/sheet_ink.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "drawing/gdt_cells.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace sheet_ink_detail {

using Kind = InkOwner::Kind;

// Sample points along an arc or a circle, so that its strokes can be weighed as lines.
constexpr int kArcPieces = 16;

PaperBox paper_box(const TextBox& box) { return {box.x0, box.y0, box.x1, box.y1}; }

void add_to(PaperBox& box, bool& started, double x, double y) {
  if (!started) {
    box = {x, y, x, y};
    started = true;
    return;
  }
  box = {std::min(box.min_x, x), std::min(box.min_y, y), std::max(box.max_x, x), std::max(box.max_y, y)};
}

// A curve as the straight strokes that follow it.
void append_strokes(const CurveGeometry& curve, std::vector<Stroke>& strokes) {
  if (curve.kind == CurveGeometryKind::line) {
    strokes.push_back({curve.start, curve.end});
    return;
  }
  if (curve.kind != CurveGeometryKind::arc && curve.kind != CurveGeometryKind::circle) return;
  const double from = curve.kind == CurveGeometryKind::arc ? curve.start_angle : 0.0;
  const double to = curve.kind == CurveGeometryKind::arc ? curve.end_angle : 2.0 * 3.141592653589793;
  Vec2 last{curve.center.x + curve.radius * std::cos(from), curve.center.y + curve.radius * std::sin(from)};
  for (int i = 1; i <= kArcPieces; ++i) {
    const double a = from + (to - from) * i / kArcPieces;
    const Vec2 next{curve.center.x + curve.radius * std::cos(a), curve.center.y + curve.radius * std::sin(a)};
    strokes.push_back({last, next});
    last = next;
  }
}

PaperBox curve_box(const CurveGeometry& curve) {
  plot::PageBox bounds;
  add_drawn_bounds(curve, bounds);
  return bounds.valid ? PaperBox{bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y} : PaperBox{};
}

// The frame of a GD&T symbol's row of boxes on the sheet.
PaperBox gdt_frame(const SceneView& view, const SceneGdt& symbol) {
  double width = 0.0;
  for (const double w : gdt_cell_widths(gdt_cells(symbol))) width += w;
  const double x = view.x + view.scale * symbol.x, y = view.y + view.scale * symbol.y;
  return {x, y, x + width, y + kGdtBoxHeight};
}

// Which of the sheet's views put the `index`-th mark of a kind on `parent`, in sheet order.
std::optional<std::size_t> child_of(const doc::Sheet& sheet, std::size_t parent, Kind kind, std::size_t index) {
  std::size_t met = 0;
  for (std::size_t j = 0; j < sheet.views.size(); ++j) {
    const doc::View& child = sheet.views[j];
    if (child.parent != doc::number_of(sheet.views[parent])) continue;
    const bool of_kind = kind == Kind::section_mark    ? child.section.has_value()
                         : kind == Kind::detail_circle ? child.detail.has_value()
                                                       : child.auxiliary.has_value();
    if (!of_kind) continue;
    if (met++ == index) return j;
  }
  return std::nullopt;
}

}  // namespace sheet_ink_detail

std::vector<SheetItem> table_items(const doc::Sheet& sheet) {
  std::vector<SheetItem> items;
  for (const doc::View& view : sheet.views) {
    for (const doc::HoleTable& table : view.holeTables) items.push_back({doc::id_of(table), "hole table"});
    for (const doc::BendTable& table : view.bendTables) items.push_back({doc::id_of(table), "bend table"});
  }
  for (const doc::BomTable& table : sheet.boms) items.push_back({doc::id_of(table), "parts list"});
  for (const doc::RevisionTable& table : sheet.revisionTables) items.push_back({doc::id_of(table), "revision table"});
  return items;
}

namespace sheet_ink_detail {

bool meet(std::span<const PaperBox> a, std::span<const PaperBox> b, const std::optional<PaperBox>& spared = {}) {
  for (const PaperBox& p : a) {
    for (const PaperBox& q : b) {
      if (spared && q == *spared) continue;
      if (p.overlaps(q)) return true;
    }
  }
  return false;
}

// `a` and `b` are items `ia` and `ib` of one list; a child's letters may stand on its parent's picture.
bool any_overlap(const InkItem& a, std::size_t ia, const InkItem& b, std::size_t ib) {
  const std::optional<PaperBox> none;
  return meet(a.boxes, b.boxes) || meet(a.on_parent, b.boxes, a.parent == ib ? b.frame : none) ||
         meet(b.on_parent, a.boxes, b.parent == ia ? a.frame : none) || meet(a.on_parent, b.on_parent);
}

std::vector<PaperBox> all_boxes(const InkItem& item) {
  std::vector<PaperBox> boxes = item.boxes;
  boxes.insert(boxes.end(), item.on_parent.begin(), item.on_parent.end());
  return boxes;
}

}  // namespace sheet_ink_detail

using namespace sheet_ink_detail;

std::vector<InkItem> sheet_ink(const doc::Sheet& sheet, const SheetScene& scene, const plot::SheetPlot& plot,
                               const PlotOwners& owners) {
  std::vector<InkItem> items;
  std::map<std::tuple<Kind, std::size_t, std::size_t>, std::size_t> slot;
  const std::size_t views = std::min(sheet.views.size(), scene.views.size());
  for (std::size_t i = 0; i < views; ++i) {
    slot[{Kind::view, i, 0}] = items.size();
    items.push_back({{doc::id_of(sheet.views[i]), sheet.views[i].name}, Kind::view, i, 0, {}, {}});
  }
  for (std::size_t i = 0; i < views; ++i) {
    const doc::View& view = sheet.views[i];
    for (std::size_t k = 0; k < view.dimensions.size(); ++k) {
      slot[{Kind::dimension, i, k}] = items.size();
      items.push_back({{doc::id_of(view.dimensions[k]), "dimension"}, Kind::dimension, i, k, {}, {}});
    }
    for (std::size_t k = 0; k < view.annotations.size(); ++k) {
      slot[{Kind::annotation, i, k}] = items.size();
      items.push_back({{doc::id_of(view.annotations[k]), std::string(annotation_kind_name(view.annotations[k].kind))},
                       Kind::annotation, i, k, {}, {}});
    }
    for (std::size_t k = 0; k < view.gdt.size(); ++k) {
      slot[{Kind::gdt, i, k}] = items.size();
      items.push_back(
          {{doc::id_of(view.gdt[k]), std::string(gdt_kind_name(view.gdt[k].kind))}, Kind::gdt, i, k, {}, {}});
    }
  }
  const std::vector<SheetItem> tables = table_items(sheet);
  for (std::size_t t = 0; t < tables.size() && t < scene.tables.size(); ++t) {
    slot[{Kind::table, 0, t}] = items.size();
    items.push_back({tables[t], Kind::table, 0, t, {}, {}});
  }
  if (sheet.titleBlock && !scene.title_blocks.empty()) {
    slot[{Kind::title_block, 0, 0}] = items.size();
    items.push_back({{doc::id_of(*sheet.titleBlock), "title block"}, Kind::title_block, 0, 0, {}, {}});
  }

  // A child view's marks on its parent are the child's own ink.
  const auto child_mark = [](Kind kind) {
    return kind == Kind::section_mark || kind == Kind::detail_circle || kind == Kind::auxiliary_arrow;
  };
  const auto item_of = [&](const InkOwner& owner) -> InkItem* {
    InkOwner key = owner;
    if (owner.kind == Kind::caption) key = {Kind::view, owner.view, 0};
    if (child_mark(owner.kind)) {
      if (owner.view >= views) return nullptr;
      const std::optional<std::size_t> child = child_of(sheet, owner.view, owner.kind, owner.index);
      if (!child) return nullptr;
      key = {Kind::view, *child, 0};
      items[*child].parent = owner.view;
    }
    const auto found = slot.find({key.kind, key.view, key.index});
    return found == slot.end() ? nullptr : &items[found->second];
  };

  for (std::size_t n = 0; n < plot.texts.size() && n < owners.texts.size(); ++n) {
    const InkOwner& owner = owners.texts[n];
    InkItem* item = item_of(owner);
    if (item == nullptr) continue;
    const PaperBox box = paper_box(text_box(plot.texts[n]));
    if (child_mark(owner.kind)) {
      item->on_parent.push_back(box);
      continue;
    }
    item->boxes.push_back(box);
    if (owner.kind == Kind::caption) item->caption = box;
  }
  // A view's edges make one picture; a table's or a title block's rulings its frame.
  std::vector<std::pair<PaperBox, bool>> frames(items.size(), {PaperBox{}, false});
  for (std::size_t n = 0; n < plot.curves.size() && n < owners.curves.size(); ++n) {
    const InkOwner& owner = owners.curves[n];
    InkItem* item = item_of(owner);
    if (item == nullptr) continue;
    const CurveGeometry& curve = plot.curves[n].curve;
    const bool whole = owner.kind == Kind::view || owner.kind == Kind::table || owner.kind == Kind::title_block;
    if (whole) {
      auto& [box, started] = frames[static_cast<std::size_t>(item - items.data())];
      const PaperBox one = curve_box(curve);
      add_to(box, started, one.min_x, one.min_y);
      add_to(box, started, one.max_x, one.max_y);
    } else if (owner.kind == Kind::annotation && curve.kind == CurveGeometryKind::circle) {
      item->boxes.push_back(curve_box(curve));  // a balloon's circle is as solid as its number
    } else {
      append_strokes(curve, item->strokes);
    }
  }
  for (std::size_t n = 0; n < items.size(); ++n) {
    if (!frames[n].second) continue;
    items[n].boxes.insert(items[n].boxes.begin(), frames[n].first);
    items[n].frame = frames[n].first;
  }
  for (InkItem& item : items) {
    if (item.kind == Kind::gdt && item.index < scene.views[item.view].gdt.size()) {
      item.boxes.push_back(gdt_frame(scene.views[item.view], scene.views[item.view].gdt[item.index]));
    }
  }
  return items;
}

InkItem mark_ink(const SceneView& view, InkOwner::Kind kind, bool asme) {
  plot::SheetPlot plot;
  RecordEnds ends;
  if (kind == Kind::dimension) plot_dimensions(plot, view, asme, &ends);
  else if (kind == Kind::annotation) plot_annotations(plot, view, asme, &ends);
  else plot_gdt_symbols(plot, view, &ends);
  InkItem ink;
  ink.kind = kind;
  const std::size_t texts = ends.texts.empty() ? 0 : ends.texts.front();
  const std::size_t curves = ends.curves.empty() ? 0 : ends.curves.front();
  for (std::size_t n = 0; n < texts; ++n) ink.boxes.push_back(paper_box(text_box(plot.texts[n])));
  for (std::size_t n = 0; n < curves; ++n) {
    const CurveGeometry& curve = plot.curves[n].curve;
    if (kind == Kind::annotation && curve.kind == CurveGeometryKind::circle) ink.boxes.push_back(curve_box(curve));
    else append_strokes(curve, ink.strokes);
  }
  if (kind == Kind::gdt && !view.gdt.empty()) ink.boxes.push_back(gdt_frame(view, view.gdt.front()));
  return ink;
}

PastEdges past_edges(std::span<const PaperBox> boxes, double width, double height) {
  constexpr double kTolerance = 1e-6;
  PastEdges past;
  for (const PaperBox& box : boxes) {
    past.left = std::max(past.left, -box.min_x);
    past.bottom = std::max(past.bottom, -box.min_y);
    past.right = std::max(past.right, box.max_x - width);
    past.top = std::max(past.top, box.max_y - height);
  }
  for (double* edge : {&past.left, &past.right, &past.bottom, &past.top}) {
    if (!(*edge > kTolerance)) *edge = 0.0;
  }
  return past;
}

SheetFindings sheet_findings(std::span<const InkItem> items, double width, double height) {
  SheetFindings found;
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (any_overlap(items[i], i, items[j], j)) found.overlaps.push_back({items[i].item, items[j].item});
    }
  }
  for (const InkItem& item : items) {
    const PastEdges past = past_edges(all_boxes(item), width, height);
    if (past.any()) found.off_sheet.push_back({item.item, past});
  }
  return found;
}

ItemFindings findings_for(std::span<const InkItem> items, std::span<const std::string> ids, double width,
                          double height) {
  const auto named = [&](const InkItem& item) { return std::find(ids.begin(), ids.end(), item.item.id) != ids.end(); };
  ItemFindings found;
  for (std::size_t j = 0; j < items.size(); ++j) {
    if (named(items[j])) continue;
    bool covered = false;
    for (std::size_t i = 0; i < items.size() && !covered; ++i) {
      covered = named(items[i]) && any_overlap(items[i], i, items[j], j);
    }
    if (covered) found.overlaps.push_back(items[j].item);
  }
  for (const InkItem& item : items) {
    if (!named(item)) continue;
    const PastEdges past = past_edges(all_boxes(item), width, height);
    if (past.any()) found.off_sheet.push_back({item.item, past});
  }
  return found;
}

}  // namespace kelvo::drawing
