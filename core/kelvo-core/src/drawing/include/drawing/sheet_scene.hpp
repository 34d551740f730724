#pragma once
// What is on one drawing sheet, ready to be plotted: per view, in the view's own picture
// millimetres (the part's lengths, unscaled and unplaced), the curves it draws grouped by pen role,
// its dimension, annotation and GD&T records, the marks its child views put on it, its break
// lines, tags and origin marks; and, in sheet millimetres, the sheet's tables and title block. A
// view's point (u, v) lands on the sheet at (x + scale * u, y + scale * v). Plain values owning
// everything they hold; the composer builds one for an output and it is thrown away after.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drawing/dimension_label.hpp"
#include "drawing/gdt_cells.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/types.hpp"

namespace kelvo::drawing {

// A dimension as the label writer reads it: the one record, so the drawn label and the answered one agree.
using SceneDimension = DimensionLabel;

struct SceneAnnotation {
  std::string kind;
  std::string text;  // a dangling one still carries its words
  double x = 0.0;
  double y = 0.0;
  std::vector<Vec2> points;  // where each leader lands
  bool dangling = false;
  // Beside each point of a callout, the radius of the hole's circle drawn round it, where the view
  // looks down the hole: its leader stops on that circle. 0, or no entry, where no circle is drawn.
  std::vector<double> rims;
  // Beside each point of a callout on a wall the view sees from the side (a shaft's thread), how
  // far across the picture the wall's outline stands from it, either way: its leader ends there,
  // on the side of its words. Zero, or no entry, where it ends on the point.
  std::vector<Vec2> outlines;

  bool operator==(const SceneAnnotation&) const = default;
};

// A section view's cutting line on its parent.
struct SceneSectionMark {
  std::string side;     // where the section view sits: "left", "right", "above" or "below"
  double section = 0.0;  // where the plane crosses this picture, x for left and right, else y
  std::string arrow;    // the way the section looks: "left", "right", "up", "down", or empty for none
  std::string label;    // the section view's name, at both ends of the line

  bool operator==(const SceneSectionMark&) const = default;
};

struct SceneDetailCircle {
  double x = 0.0;
  double y = 0.0;
  double radius = 0.0;
  std::string label;  // the detail view's name

  bool operator==(const SceneDetailCircle&) const = default;
};

struct SceneAuxiliaryArrow {
  double dx = 1.0;  // unit direction of the auxiliary view's stored angle
  double dy = 0.0;
  std::string label;

  bool operator==(const SceneAuxiliaryArrow&) const = default;
};

struct SceneBreakLine {
  bool along_y = false;  // the break shortens the picture along y; otherwise along x
  double at = 0.0;       // where the cut falls along that axis
  double lo = 0.0;       // how far across the part the line reaches
  double hi = 0.0;

  bool operator==(const SceneBreakLine&) const = default;
};

struct SceneTag {
  std::string tag;  // a hole's letters and number or a bend's number
  double x = 0.0;   // where its leader lands
  double y = 0.0;

  bool operator==(const SceneTag&) const = default;
};

struct SceneOriginMark {
  double x = 0.0;
  double y = 0.0;
  double radius = 2.0;  // sheet millimetres

  bool operator==(const SceneOriginMark&) const = default;
};

// One stroke of a thread drawn by the sheet's standard, in the view's own millimetres.
struct ThreadStroke {
  kernel::Curve2d curve;
  bool dashed = false;      // a root line as the standard or its being hidden dashes it
  bool hidden = false;      // behind material, drawn only where the view draws hidden lines
  bool thread_end = false;  // the thick line across where the thread stops

  bool operator==(const ThreadStroke&) const = default;
};

struct SceneView {
  std::string caption;
  double x = 0.0;  // where the picture's origin lands on the sheet
  double y = 0.0;
  double scale = 1.0;  // paper millimetres per picture millimetre
  bool hidden_lines = false;   // `hidden` is drawn
  bool tangent_edges = false;  // `tangent` is drawn
  std::vector<kernel::Curve2d> visible;
  std::vector<kernel::Curve2d> hidden;
  std::vector<kernel::Curve2d> tangent;
  std::vector<kernel::Curve2d> cut;  // hatched inside
  std::vector<kernel::Curve2d> breakout_boundary;
  std::vector<kernel::Curve2d> detail_boundary;  // thin, round a detail
  std::vector<kernel::Curve2d> bend_lines;  // lines
  std::vector<ThreadStroke> threads;
  std::vector<SceneDimension> dimensions;
  std::vector<SceneAnnotation> annotations;
  std::vector<SceneGdt> gdt;
  std::vector<SceneSectionMark> section_marks;
  std::vector<SceneDetailCircle> detail_circles;
  std::vector<SceneAuxiliaryArrow> auxiliary_arrows;
  std::vector<SceneBreakLine> break_lines;
  std::vector<SceneTag> tags;  // of the view's first hole table or first bend table
  double tag_gap = 2.5;        // between a tag or a detail label and what it marks, mm
  std::vector<SceneOriginMark> origin_marks;

  bool operator==(const SceneView&) const = default;
};

struct SceneTableColumn {
  std::string key;
  std::string label;  // after heading replacement
  double width = 0.0;

  bool operator==(const SceneTableColumn&) const = default;
};

struct SceneTableRow {
  std::vector<std::string> cells;  // in column order
  std::int32_t level = 0;          // nesting depth of a structured parts-list row

  bool operator==(const SceneTableRow&) const = default;
};

// A hole table, bend table, parts list or revision table.
struct SceneTable {
  double x = 0.0;  // anchor, sheet millimetres
  double y = 0.0;
  bool grows_up = true;  // rows stack upward from the anchor, the heading below them
  double row_height = 8.0;
  bool dangling = false;  // hole and bend tables only
  std::vector<SceneTableColumn> columns;
  std::vector<SceneTableRow> rows;

  bool operator==(const SceneTable&) const = default;
};

struct SceneTitleCell {
  std::string label;  // after heading replacement
  std::string value;
  double x = 0.0;  // the cell's box, from the block's corner
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::string key;  // which cell it is: "title", "scale" ...

  bool operator==(const SceneTitleCell&) const = default;
};

struct SceneTitleBlock {
  double x = 0.0;  // anchor, sheet millimetres
  double y = 0.0;
  double width = 180.0;
  double height = 42.0;
  std::vector<SceneTitleCell> cells;

  bool operator==(const SceneTitleBlock&) const = default;
};

struct SheetScene {
  double width = 0.0;
  double height = 0.0;
  std::string standard = "iso";  // or "asme": the plotter draws the ASME forms
  std::vector<SceneView> views;  // in the sheet's order
  // Each view's hole tables then bend tables, in view order, then the parts lists, then the
  // revision tables.
  std::vector<SceneTable> tables;
  std::vector<SceneTitleBlock> title_blocks;  // at most one from the composer

  bool operator==(const SheetScene&) const = default;
};

}  // namespace kelvo::drawing
