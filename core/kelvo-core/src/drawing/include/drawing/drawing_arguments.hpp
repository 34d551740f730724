#pragma once
// The readers every drawing command names its drawing, sheet or view with, and its scale and
// sheet size: each gives a value or the refusal its handler answers with, never both, and reads
// the arguments the same way whether or not the schema checked them first (a replay does not).
// They only read.
#include <cstdint>
#include <optional>
#include <string>

#include "document/document.hpp"
#include "drawing/drawing_refusal.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// The number and id text of the record an argument names; only the refusal when it names none.
struct ResolvedEntity {
  std::uint64_t number = 0;
  std::string id;
  std::optional<DrawingRefusal> refusal;
};

// `drawing` of drawing.add_sheet; `resolve_drawing_to_delete` reads it with drawing.delete's own
// sentence for a missing argument.
ResolvedEntity resolve_drawing_argument(const doc::Document& document, const json& args);
ResolvedEntity resolve_drawing_to_delete(const doc::Document& document, const json& args);
ResolvedEntity resolve_sheet_argument(const doc::Document& document, const json& args);
ResolvedEntity resolve_view_argument(const doc::Document& document, const json& args);
// `dimension` of drawing.set_dimension and drawing.remove_dimension: a dimension is named by its id
// alone, never with its view.
ResolvedEntity resolve_dimension_argument(const doc::Document& document, const json& args);

struct NumberArgument {
  bool given = false;
  double value = 1.0;  // 1 when not sent
  std::optional<DrawingRefusal> refusal;
};
// `scale`: a finite number above zero.
NumberArgument read_scale_argument(const json& args);

struct SheetSizeArguments {
  bool changed = false;  // size, width or orientation was sent
  double width = 0.0;    // millimetres as drawn
  double height = 0.0;
  std::optional<DrawingRefusal> refusal;
};
// `size` or `width` with `height`, and `orientation`, against the sheet's current lengths (for a
// new sheet, the first size of the table landscape: 297 by 210). Without an orientation the sheet
// keeps the way round it was, or, for two lengths, the way round they were sent.
SheetSizeArguments read_sheet_size_arguments(const json& args, double current_width, double current_height);

// The lengths a new sheet starts from: the table's first size, landscape.
double default_sheet_width();
double default_sheet_height();

}  // namespace kelvo::drawing

namespace kelvo::drawing {

// The tables and the title block named by their own argument (`bom`, `table`, `block`,
// `bendTable`), each with its family's sentences for a missing, malformed or unknown id.
ResolvedEntity resolve_bom_table_argument(const doc::Document& document, const json& args);
ResolvedEntity resolve_revision_table_argument(const doc::Document& document, const json& args);
ResolvedEntity resolve_title_block_argument(const doc::Document& document, const json& args);
ResolvedEntity resolve_bend_table_argument(const doc::Document& document, const json& args);

}  // namespace kelvo::drawing
