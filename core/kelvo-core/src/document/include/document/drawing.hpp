#pragma once
// Engineering drawings of the document's own model: drawings, their sheets, the views placed on
// a sheet and what is drawn on a view or a page. Every record is a recipe, never a picture:
// curves, measured values, table rows and derived title-block cells are worked out afresh on
// every read, so a model edit never leaves a drawing stale. References between records are typed
// numbers and a record's id text is made from its kind and number where it is written; nothing
// points anywhere, so undo can keep a drawing before and after a change whole.
//
// Coordinates: paper = millimetres from the sheet's lower-left corner (views, tables, title
// blocks); view = the view's own model-sized millimetres (text of dimensions, notes and GD&T,
// breaks, break-outs); parent view = the view coordinates of the view's parent (detail windows,
// section positions).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "document/record_numbers.hpp"

namespace kelvo::doc {

// Stored codes outside these tables are read as the first value (bom mode: parts only).
enum class DraftingStandard : std::int32_t { iso = 0, asme = 1 };
enum class ProjectionAngle : std::int32_t { first = 0, third = 1 };
enum class ViewDirection : std::uint8_t { front, back, left, right, top, bottom, isometric };
enum class ProjectionSide : std::uint8_t { left, right, above, below };
enum class DimensionKind : std::uint8_t {
  aligned,
  horizontal,
  vertical,
  radial,
  diameter,
  angular,
  ordinate_x,
  ordinate_y,
};
enum class AnnotationKind : std::uint8_t {
  note,
  centre_mark,
  centreline,
  surface_finish,
  weld,
  callout,
  balloon,
  bend_callout,
};
enum class ToleranceKind : std::uint8_t { none, symmetric, deviation, limits, fit };
enum class GdtKind : std::uint8_t { datum, frame };
enum class MaterialModifier : std::uint8_t { none, mmc, lmc };
enum class GdtCharacteristic : std::uint8_t {
  straightness,
  flatness,
  circularity,
  cylindricity,
  profile_line,
  profile_surface,
  angularity,
  perpendicularity,
  parallelism,
  position,
  concentricity,
  symmetry,
  circular_runout,
  total_runout,
};
enum class TableGrowth : std::uint8_t { up, down };
enum class BomMode : std::uint8_t { parts_only = 0, structured = 1 };

// Only the fields of the stored kind mean anything; a fit's deviations are derived on read.
struct DimensionTolerance {
  ToleranceKind kind = ToleranceKind::none;
  double upper = 0.0;  // symmetric +/- value, upper deviation or upper limit
  double lower = 0.0;  // lower deviation or lower limit
  std::string designation;  // the ISO 286 class of a fit, such as "H7"

  bool operator==(const DimensionTolerance&) const = default;
};

// The measured value is never stored. A dimension whose entity count does not suit its kind, or
// whose `unresolved` list is not empty, is dangling: kept, drawn marked, never dropped.
struct DrawingDimension {
  std::uint64_t number = 0;
  DimensionKind kind = DimensionKind::aligned;
  std::vector<std::string> entities;
  double x = 0.0;  // text position, view millimetres
  double y = 0.0;
  DimensionTolerance tolerance;
  std::optional<std::int32_t> precision;  // decimals; empty for the default rendering
  bool dualUnits = false;
  std::vector<std::string> unresolved;  // operands accepted unfound during a replay
  bool placedByDefault = false;  // the layout may move it; a place someone gave stays

  bool operator==(const DrawingDimension&) const = default;
};

struct Annotation {
  std::uint64_t number = 0;
  AnnotationKind kind = AnnotationKind::note;
  std::string text;  // stored verbatim
  std::vector<std::string> entities;
  double x = 0.0;  // view millimetres
  double y = 0.0;
  std::vector<std::string> unresolved;

  bool operator==(const Annotation&) const = default;
};

struct DatumReference {
  std::string label;
  MaterialModifier modifier = MaterialModifier::none;

  bool operator==(const DatumReference&) const = default;
};

// A datum feature symbol or a feature control frame; the frame fields mean nothing on a datum.
struct GdtSymbol {
  std::uint64_t number = 0;
  GdtKind kind = GdtKind::datum;
  std::vector<std::string> entities;
  double x = 0.0;  // view millimetres
  double y = 0.0;
  std::string label;  // a datum's letter
  GdtCharacteristic characteristic = GdtCharacteristic::straightness;
  double tolerance = 0.0;  // zone size, mm
  bool diameter = false;
  MaterialModifier modifier = MaterialModifier::none;
  std::vector<DatumReference> datums;

  bool operator==(const GdtSymbol&) const = default;
};

// Its rows are worked out on read, never stored.
struct HoleTable {
  std::uint64_t number = 0;
  std::string origin;  // the vx: corner every row is measured from
  double x = 0.0;      // paper position of the header row's lower-left corner
  double y = 0.0;
  TableGrowth direction = TableGrowth::up;
  bool placedByDefault = false;  // the layout may move it; a place someone gave stays

  bool operator==(const HoleTable&) const = default;
};

struct BendTable {
  std::uint64_t number = 0;
  double x = 0.0;  // paper
  double y = 0.0;
  TableGrowth direction = TableGrowth::up;
  bool placedByDefault = false;

  bool operator==(const BendTable&) const = default;
};

// Its rows are the parts list's answer, asked afresh.
struct BomTable {
  std::uint64_t number = 0;
  double x = 0.0;  // paper
  double y = 0.0;
  BomMode mode = BomMode::parts_only;
  TableGrowth direction = TableGrowth::up;
  std::vector<std::string> columns;  // in print order
  bool placedByDefault = false;

  bool operator==(const BomTable&) const = default;
};

struct RevisionRow {
  std::string zone;
  std::string rev;
  std::string description;
  std::string date;
  std::string approved;

  bool operator==(const RevisionRow&) const = default;
};

// Unlike the other tables its rows are stored: they are a person's words about the print.
struct RevisionTable {
  std::uint64_t number = 0;
  double x = 0.0;  // paper
  double y = 0.0;
  TableGrowth direction = TableGrowth::up;
  std::vector<RevisionRow> rows;  // in print order from the header
  bool placedByDefault = false;

  bool operator==(const RevisionTable&) const = default;
};

// Every cell other than the five typed words is derived on read.
struct TitleBlock {
  std::uint64_t number = 0;
  double x = 0.0;  // paper position of the lower-left corner
  double y = 0.0;
  std::string company;
  std::string drawn;
  std::string checked;
  std::string approved;
  std::string date;
  bool placedByDefault = false;

  bool operator==(const TitleBlock&) const = default;
};

struct DetailWindow {
  double x = 0.0;  // centre, parent view millimetres
  double y = 0.0;
  double radius = 0.0;

  bool operator==(const DetailWindow&) const = default;
};

struct AuxiliaryHinge {
  std::string face;    // the planar fc: face the view looks square at
  double angle = 0.0;  // the face's direction on the parent's paper, worked out once

  bool operator==(const AuxiliaryHinge&) const = default;
};

struct ViewBreak {
  bool axis = false;  // false "x": a band of the width; true "y": a band of the height
  double from = 0.0;  // view millimetres
  double to = 0.0;
  double gap = 0.0;  // how far apart the two ends are drawn

  bool operator==(const ViewBreak&) const = default;
};

struct ViewBreakout {
  double x = 0.0;  // window centre, view millimetres
  double y = 0.0;
  double radius = 0.0;
  double depth = 0.0;  // floor behind the surface, along the line of sight

  bool operator==(const ViewBreakout&) const = default;
};

// The kind of a view follows from which fields are set: a base view has no parent; a projected
// view has a parent and neither detail nor auxiliary (a section view also has `section`); a
// detail view has `detail`; an auxiliary view has `auxiliary`; a flat-pattern view has
// `flatPattern` and names its one body.
struct View {
  std::uint64_t number = 0;
  std::string name;
  std::vector<BodyNumber> bodies;  // empty: every solid body, resolved on each read
  ViewDirection direction = ViewDirection::front;
  double x = 0.0;  // paper position of a base or detail view's origin
  double y = 0.0;
  std::optional<double> scale;  // empty: inherited (drawing/view_scale.hpp)
  bool hiddenLines = false;
  bool tangentEdges = false;
  ViewNumber parent;  // a view on the same sheet; none for a base view
  ProjectionSide side = ProjectionSide::right;
  double offset = 0.0;  // paper distance from the parent
  std::optional<double> section;  // where the cut crosses the parent, parent view millimetres
  std::optional<DetailWindow> detail;
  std::optional<AuxiliaryHinge> auxiliary;
  std::optional<ViewBreak> broken;      // never together with a breakout
  std::optional<ViewBreakout> breakout;
  bool flatPattern = false;
  // Where nobody gave it a place (a base or detail view's x and y, a child's offset), so a later
  // default placement may move it to make room; a place someone gave stays.
  bool placedByDefault = false;
  std::vector<DrawingDimension> dimensions;
  std::vector<Annotation> annotations;
  std::vector<GdtSymbol> gdt;
  std::vector<HoleTable> holeTables;
  std::vector<BendTable> bendTables;

  bool operator==(const View&) const = default;
};

// Two lengths and no size name or orientation: comparing them says which way round it is.
struct Sheet {
  std::uint64_t number = 0;
  std::string name;
  double width = 0.0;  // paper millimetres as drawn
  double height = 0.0;
  double scale = 1.0;  // drawn length over model length, followed by views without their own
  std::vector<View> views;
  std::vector<BomTable> boms;
  std::vector<RevisionTable> revisionTables;
  std::optional<TitleBlock> titleBlock;

  void clear_title_block() { titleBlock.reset(); }
  // The first view of this sheet with the number, or null.
  const View* find_view(ViewNumber number) const;
  View* find_view(ViewNumber number);

  bool operator==(const Sheet&) const = default;
};

// Carries no units: its dimensions read in the document's units.
struct Drawing {
  std::uint64_t number = 0;
  std::string name;
  DraftingStandard standard = DraftingStandard::iso;
  ProjectionAngle projection = ProjectionAngle::first;
  std::vector<Sheet> sheets;  // page order; a new drawing has none

  std::size_t sheet_count() const { return sheets.size(); }

  bool operator==(const Drawing&) const = default;
};

// The entity kind of a record nested in a drawing.
template <typename T>
constexpr EntityKind drawing_item_kind() {
  if constexpr (std::is_same_v<T, Sheet>) return EntityKind::sheet;
  else if constexpr (std::is_same_v<T, View>) return EntityKind::drawing_view;
  else if constexpr (std::is_same_v<T, DrawingDimension>) return EntityKind::dimension;
  else if constexpr (std::is_same_v<T, Annotation>) return EntityKind::annotation;
  else if constexpr (std::is_same_v<T, GdtSymbol>) return EntityKind::gdt;
  else if constexpr (std::is_same_v<T, HoleTable>) return EntityKind::hole_table;
  else if constexpr (std::is_same_v<T, BendTable>) return EntityKind::bend_table;
  else if constexpr (std::is_same_v<T, BomTable>) return EntityKind::bom_table;
  else if constexpr (std::is_same_v<T, RevisionTable>) return EntityKind::revision_table;
  else {
    static_assert(std::is_same_v<T, TitleBlock>, "not a record nested in a drawing");
    return EntityKind::title_block;
  }
}

// A drawing record's own typed number, and the id text made from it ("vw:3").
template <typename T>
auto number_of(const T& record) {
  if constexpr (std::is_same_v<T, Drawing>) return DrawingNumber{record.number};
  else return RecordNumber<drawing_item_kind<T>()>{record.number};
}
template <typename T>
std::string id_of(const T& record) {
  return id_text(number_of(record));
}

}  // namespace kelvo::doc
