#pragma once
// Curves written as the whole text of an R2000 DXF drawing in millimetres, for the programs that
// drive lasers, waterjets and punches. The text is built in memory and handed back: storing it is
// the caller's business. Every entry point writes the same skeleton (header, tables, blocks,
// entities, objects) and differs only in its layers and entities.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/reason.hpp"
#include "plot/curves.hpp"
#include "plot/sheet_plot.hpp"

namespace kelvo::plot {

// An entity's own colour (an AutoCAD colour index, 0 for the layer's), line weight (hundredths
// of a millimetre, negative for the layer's) and line type (empty for the layer's).
struct DxfInk {
  int colour = 0;
  int lineweight = -1;
  std::string_view linetype;
};

// One record of the layer table.
struct DxfLayer {
  std::string name;
  std::string linetype = "CONTINUOUS";
  std::int32_t lineweight = 0;  // hundredths of a millimetre
};

// One line type beyond ByBlock, ByLayer and CONTINUOUS: dash, gap, dash, ... in millimetres.
struct DxfLinetype {
  std::string name;
  std::vector<double> pattern;
};

// The text of a file being built, appended to only. Entities take handles from 100 (hex) upward in
// the order written; table records take theirs from one allocator that passes over every fixed
// handle and, once it would reach the entities, continues above them, so no handle is held twice.
class DxfWriter {
public:
  std::string text;

  // How many entities and table records (further line types and layers) the file will hold, so
  // that records can be placed above the entities and the header's seed above them all.
  DxfWriter(std::uint64_t entities, std::uint64_t records);

  void integer(int code, std::int64_t value);
  void text_pair(int code, std::string_view value);
  void real(int code, double value);
  void handle(int code, std::uint64_t value);
  // The pairs that begin every entity; takes the next entity handle. Colour 0, a negative line
  // weight and no line type are left to the layer.
  void entity_head(std::string_view type, std::string_view layer, std::string_view subclass, int colour,
                   int lineweight, std::string_view linetype = {});
  void table_head(std::string_view name, std::uint64_t table_handle, std::int64_t records);

  void write_header();
  void write_tables(const std::vector<DxfLayer>& layers, const std::vector<DxfLinetype>& linetypes);
  void write_blocks();
  void write_objects();

  // One curve as its entity; a kind without one, a spline without knots or with a weight list of
  // another length than its poles', or a number that is not finite, writes nothing and takes no
  // handle.
  void write_curve(const Curve& curve, std::string_view layer, DxfInk ink = {});
  void write_arc(const Curve& curve, std::string_view layer, DxfInk ink = {});
  void write_ellipse(const Curve& curve, std::string_view layer, DxfInk ink = {});
  void write_spline(const Curve& curve, std::string_view layer, DxfInk ink = {});
  // One plotted text as a TEXT entity in the style Standard.
  void write_text(const PlotText& text, std::string_view layer, DxfInk ink = {});
  // One plotted fill as a fan of SOLID triangles from its first point, which covers a convex
  // outline exactly; a fill that cannot be filled writes nothing.
  void write_fill(const PlotFill& fill, std::string_view layer, DxfInk ink = {});

private:
  std::uint64_t next_entity_ = 0x100;
  std::uint64_t entities_ = 0;
  std::uint64_t records_ = 0;
  std::uint64_t next_record_ = 0x23;

  std::uint64_t take_record_handle();
  std::uint64_t highest_handle() const;
};

// How many SOLID entities write_fill writes for the fill.
std::uint64_t dxf_fill_entities(const PlotFill& fill);
// Whether write_curve writes an entity for the curve.
bool dxf_writes_entity(const Curve& curve);

// Each returns the empty text and sets `reason` when there is nothing to draw.
// Layers "0", then "CONSTRUCTION" and "CENTERLINE" when some curve belongs on them.
std::string write_curves_dxf(const std::vector<Curve>& curves, Reason& reason);
// Layer "0", then each named layer that has a curve, once, in input order.
std::string write_layers_dxf(const std::vector<CurveLayer>& layers, Reason& reason);
// A plotted sheet in paper millimetres, the sheet's lower-left at the origin: every pen on its
// layer with its line type and weight, highlighted ink in amber, then every fill, then every text. Dimensions are
// lines and text, never DIMENSION entities, so a receiving program cannot re-measure the paper.
std::string write_sheet_dxf(const SheetPlot& sheet, Reason& reason);
// A plotted curve as the writer's record: a full turn of an arc ends a whole turn after its start,
// an ellipse's minor radius is held to its major one, a spline's knots are spelled out by their
// multiplicities. None for a spline too short to be one.
std::optional<Curve> sheet_dxf_curve(const CurveGeometry& curve);

// The shortest text that reads back as the same double, plain or with an exponent, whichever is
// shorter; a whole number ends ".0"; either zero is "0.0".
std::string dxf_real(double value);
// A text value as the ASCII a DXF reader takes: degree, plus-minus and diameter signs as the %%
// codes, other characters beyond ASCII as \U+XXXX, control characters as spaces, a broken UTF-8
// sequence as "?". A percent sign of the words followed by another, or by a sign written as a %%
// code, gets a word joiner (\U+2060) after it, so no reader sees a control code the words did not hold.
std::string dxf_text(std::string_view utf8);
// A layer name a reader accepts: control characters and <>/\":;?*|=` become "_", and an empty name
// is "0".
std::string dxf_layer_name(std::string_view name);

}  // namespace kelvo::plot
