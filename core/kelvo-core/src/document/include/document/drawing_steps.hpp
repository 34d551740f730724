#pragma once
// The drawing steps of a document (making and changing drawings, sheets, views, annotations and
// tables, each one labelled undo step) and the finders of what they make, with what they take
// beside the drawing records themselves. They stand apart from the document's own header, so that
// a new drawing step recompiles the drawing commands only. Their callers have already checked
// every argument, so a step only reports a drawing, sheet, view or item that is no longer there,
// by a null or false result with nothing changed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/drawing_records.hpp"
#include "document/undo_step.hpp"

namespace kelvo::doc {

class Document;

// One entry of a reposition list: a title block, table or view on the sheet and its new page
// position; a view made along its parent's line (projected, section or auxiliary) reads `x` as its
// new offset from the parent, and a dimension its text's new place in its view's millimetres.
struct SheetItemMove {
  EntityKind kind = EntityKind::title_block;
  std::uint64_t number = 0;
  double x = 0.0;  // millimetres from the sheet's lower-left corner
  double y = 0.0;

  bool operator==(const SheetItemMove&) const = default;
};

// How a step that adds an item places it: whether nobody gave its place, so a later default
// placement may move it, and what it moves on its sheet to make room, in the same step.
struct Placing {
  bool byDefault = false;
  std::vector<SheetItemMove> moves;
};

// The verb followed by " datum" for a datum symbol and by " feature control frame" for any
// other kind: "Add datum", "Remove feature control frame".
std::string gdt_step_label(std::string_view verb, GdtKind kind);

// Each change is one labelled undo step holding the one drawing it changed, before and after,
// and one revision. Drawings, sheets and views are addressed by number (the n of their id); a
// number that names nothing gives null or false and changes nothing: no counter, no revision,
// no step. The options' label, when not empty, replaces the default label word for word. A
// returned pointer points into the drawings and is valid until they next change. The finders
// compare the whole id text, so only an id's canonical spelling finds its record.
const Drawing* add_drawing(Document& document, std::string name, DraftingStandard standard, ProjectionAngle projection,
                           StepOptions options);
// A new sheet: its name (empty: "Sheet<n>" after its place in the drawing), its size in millimetres
// and the scale its views draw at unless they choose their own.
struct SheetDraft {
  std::string name;
  double width = 0.0;
  double height = 0.0;
  double scale = 1.0;
};
const Sheet* add_sheet(Document& document, DrawingNumber drawing, SheetDraft draft, StepOptions options);
bool delete_drawing(Document& document, DrawingNumber drawing, StepOptions options);
bool remove_sheet(Document& document, SheetNumber sheet, StepOptions options);
// `position` is 1-based within the sheet's drawing; outside 1..count nothing changes (false).
// What a set_sheet writes: each present member, and the title blocks and tables it moves.
struct SheetChange {
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> scale;
  std::optional<std::uint64_t> position;
  std::vector<SheetItemMove> moves;
};
bool set_sheet(Document& document, SheetNumber sheet, SheetChange change, StepOptions options);
const Drawing* find_drawing(const Document& document, std::string_view id);
const Sheet* find_sheet(const Document& document, std::string_view id);
const Drawing* find_drawing_of_sheet(const Document& document, std::string_view id);
const View* find_drawing_view(const Document& document, std::string_view id);
const Sheet* find_sheet_of_view(const Document& document, std::string_view id);
const Drawing* find_drawing_of_view(const Document& document, std::string_view id);
// The same by typed number, for a library that already holds the record's number.
const Sheet* find_sheet_of_view(const Document& document, ViewNumber view);
const Drawing* find_drawing_of_view(const Document& document, ViewNumber view);

// A view's name (empty: "View<n>" after its place on the sheet it joins), the bodies it draws
// (none: every body) and its own scale (none: its sheet's or its parent's).
struct ViewLook {
  std::string name;
  std::vector<BodyNumber> bodies;
  std::optional<double> scale;
  bool hiddenLines = false;
  bool tangentEdges = false;
};

// A base view: its look, which way it looks and where its centre sits on the sheet (millimetres
// from the lower-left corner).
struct ViewDraft {
  ViewLook look;
  ViewDirection direction = ViewDirection::front;
  double x = 0.0;
  double y = 0.0;
  Placing placing;
};

// A flat pattern's view: the one sheet-metal body developed, placed like a base view.
struct FlatViewDraft {
  std::string name;
  BodyNumber body;
  double x = 0.0;
  double y = 0.0;
  std::optional<double> scale;
  Placing placing;
};

// A view made from a parent view and put on its sheet: its look, and how far from the parent it
// sits (paper millimetres). A projected or section view folds off `side`; an auxiliary view's
// hinge aims it instead.
struct ChildViewDraft {
  ViewLook look;
  ProjectionSide side = ProjectionSide::right;
  double offset = 0.0;
  Placing placing;
};

// A detail view: its look, the parent's circle it enlarges and where its centre sits on the sheet.
struct DetailViewDraft {
  ViewLook look;
  DetailWindow window;
  double x = 0.0;
  double y = 0.0;
  Placing placing;
};

const View* place_view(Document& document, SheetNumber sheet, ViewDraft draft, StepOptions options);
const View* flat_pattern_view(Document& document, SheetNumber sheet, FlatViewDraft draft, StepOptions options);
// Children go on their parent's sheet. `section` is where the cut crosses the parent's picture.
const View* project_view(Document& document, ViewNumber parent, ChildViewDraft draft, StepOptions options);
const View* section_view(Document& document, ViewNumber parent, ChildViewDraft draft, double section,
                         StepOptions options);
const View* detail_view(Document& document, ViewNumber parent, DetailViewDraft draft, StepOptions options);
const View* auxiliary_view(Document& document, ViewNumber parent, ChildViewDraft draft, AuxiliaryHinge hinge,
                           StepOptions options);
// Removes the view and every view made from it, at any depth, on its sheet.
bool remove_view(Document& document, ViewNumber view, StepOptions options);

// What a set_view writes: each present member; a present-and-empty inner optional clears the
// field. `detail` is written only on a detail view and `auxiliary` only on an auxiliary view. A
// place or an offset sent is a place someone gave.
struct ViewChange {
  std::optional<std::vector<BodyNumber>> bodies;
  std::optional<ViewDirection> direction;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<std::optional<double>> scale;
  std::optional<bool> hiddenLines;
  std::optional<bool> tangentEdges;
  std::optional<double> offset;
  std::optional<std::optional<double>> section;
  std::optional<DetailWindow> detail;
  std::optional<AuxiliaryHinge> auxiliary;
  std::optional<std::optional<ViewBreak>> broken;
  std::optional<std::optional<ViewBreakout>> breakout;
};
bool set_view(Document& document, ViewNumber view, ViewChange change, StepOptions options);

// `entity_keys` are the operands accepted unfound during a replay (the records' `unresolved`).
const Annotation* add_annotation(Document& document, ViewNumber view, AnnotationKind kind, std::string text,
                                 std::vector<std::string> entities, double x, double y, StepOptions options,
                                 std::vector<std::string> entity_keys);
// One step for the whole list; the numbers in input order. Empty, recording nothing, when the
// view is missing or the list is empty.
std::vector<AnnotationNumber> add_balloons(Document& document, ViewNumber view, std::vector<Annotation> balloons,
                                           StepOptions options);
// `placing`: whether nobody gave the dimension's place, and the dimensions placed by default that
// move to make room for it, in the same step. A place sent to set_dimension is a place someone gave.
const DrawingDimension* add_dimension(Document& document, ViewNumber view, DimensionKind kind,
                                      std::vector<std::string> entities, double x, double y, StepOptions options,
                                      DimensionTolerance tolerance, std::optional<std::int32_t> precision,
                                      bool dualUnits, std::vector<std::string> entity_keys, Placing placing = {});
const GdtSymbol* add_gdt_symbol(Document& document, ViewNumber view, GdtSymbol symbol, StepOptions options);
// Entity keys are written only together with present entities.
bool set_annotation(Document& document, AnnotationNumber annotation, std::optional<AnnotationKind> kind,
                    std::optional<std::string> text, std::optional<std::vector<std::string>> entities,
                    std::optional<double> x, std::optional<double> y, StepOptions options,
                    std::vector<std::string> entity_keys);
bool set_dimension(Document& document, DimensionNumber dimension, std::optional<DimensionKind> kind,
                   std::optional<std::vector<std::string>> entities, std::optional<double> x, std::optional<double> y,
                   StepOptions options, std::optional<DimensionTolerance> tolerance,
                   std::optional<std::optional<std::int32_t>> precision, std::optional<bool> dualUnits,
                   std::vector<std::string> entity_keys);
// A value equal to the stored one is success without a step.
bool set_gdt_symbol(Document& document, GdtNumber symbol, GdtSymbol value, StepOptions options);
bool remove_annotation(Document& document, AnnotationNumber annotation, StepOptions options);
bool remove_dimension(Document& document, DimensionNumber dimension, StepOptions options);
bool remove_gdt_symbol(Document& document, GdtNumber symbol, StepOptions options);
const Annotation* find_drawing_annotation(const Document& document, std::string_view id);
const View* find_view_of_annotation(const Document& document, std::string_view id);
const DrawingDimension* find_drawing_dimension(const Document& document, std::string_view id);
const View* find_view_of_dimension(const Document& document, std::string_view id);
const GdtSymbol* find_gdt_frame(const Document& document, std::string_view id);
const View* find_view_of_gdt_symbol(const Document& document, std::string_view id);

// Bend and hole tables belong to a view, the others to a sheet; a sheet has one title block at
// most, so a second insert gives null. A place sent to a set step is a place someone gave.
const BendTable* insert_bend_table(Document& document, ViewNumber view, double x, double y, TableGrowth direction,
                                   StepOptions options, Placing placing = {});
const HoleTable* insert_hole_table(Document& document, ViewNumber view, std::string origin, double x, double y,
                                   TableGrowth direction, StepOptions options, Placing placing = {});
const BomTable* insert_bom_table(Document& document, SheetNumber sheet, double x, double y, BomMode mode,
                                 TableGrowth direction, std::vector<std::string> columns, StepOptions options,
                                 Placing placing = {});
const RevisionTable* insert_revision_table(Document& document, SheetNumber sheet, double x, double y,
                                           TableGrowth direction, std::vector<RevisionRow> rows, StepOptions options,
                                           Placing placing = {});
const TitleBlock* insert_title_block(Document& document, SheetNumber sheet, double x, double y, std::string company,
                                     std::string drawn, std::string checked, std::string approved, std::string date,
                                     StepOptions options, Placing placing = {});
bool set_bend_table(Document& document, BendTableNumber table, std::optional<double> x, std::optional<double> y,
                    std::optional<TableGrowth> direction, StepOptions options);
bool set_hole_table(Document& document, HoleTableNumber table, std::optional<std::string> origin, std::optional<double> x,
                    std::optional<double> y, std::optional<TableGrowth> direction, StepOptions options);
bool set_bom_table(Document& document, BomTableNumber table, std::optional<double> x, std::optional<double> y,
                   std::optional<BomMode> mode, std::optional<TableGrowth> direction,
                   std::optional<std::vector<std::string>> columns, StepOptions options);
bool set_revision_table(Document& document, RevisionTableNumber table, std::optional<double> x, std::optional<double> y,
                        std::optional<TableGrowth> direction, std::optional<std::vector<RevisionRow>> rows,
                        StepOptions options);
bool set_title_block(Document& document, TitleBlockNumber block, std::optional<double> x, std::optional<double> y,
                     std::optional<std::string> company, std::optional<std::string> drawn,
                     std::optional<std::string> checked, std::optional<std::string> approved,
                     std::optional<std::string> date, StepOptions options);
bool remove_bend_table(Document& document, BendTableNumber table, StepOptions options);
bool remove_hole_table(Document& document, HoleTableNumber table, StepOptions options);
bool remove_bom_table(Document& document, BomTableNumber table, StepOptions options);
bool remove_revision_table(Document& document, RevisionTableNumber table, StepOptions options);
bool remove_title_block(Document& document, TitleBlockNumber block, StepOptions options);
const BendTable* find_bend_table(const Document& document, std::string_view id);
const View* find_view_of_bend_table(const Document& document, std::string_view id);
const HoleTable* find_hole_table(const Document& document, std::string_view id);
const View* find_view_of_hole_table(const Document& document, std::string_view id);
const BomTable* find_bom_table(const Document& document, std::string_view id);
const Sheet* find_sheet_of_bom_table(const Document& document, std::string_view id);
const RevisionTable* find_revision_table(const Document& document, std::string_view id);
const Sheet* find_sheet_of_revision_table(const Document& document, std::string_view id);
const TitleBlock* find_title_block(const Document& document, std::string_view id);
const Sheet* find_sheet_of_title_block(const Document& document, std::string_view id);

}  // namespace kelvo::doc
