#pragma once
// The checks the view-making edits share, each giving the refusal for what it was sent in the words
// of the kind of view being made.
#include <optional>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/view_edits.hpp"

namespace kelvo::drawing {

// A view placed at a point of the sheet takes a finite `x` and `y`; `hint` says which kind of view
// it is.
enum class PositionHint { base, detail };
std::optional<DrawingRefusal> check_view_position(std::optional<double> x, std::optional<double> y,
                                                  PositionHint hint);

// A scale is finite and above zero. Who the view follows when it has none differs by kind, and so
// does the hint: "base" the sheet, "projected" and "auxiliary" the parent, "detail" twice the parent.
std::optional<DrawingRefusal> check_view_scale(std::optional<double> scale, std::string_view from);
// The refusal of a sent scale past the largest a sheet can print.
DrawingRefusal scale_past_print();
// The first view of the sheet that would draw past the largest printable scale were the sheet's
// own scale `sheet_scale`, refused by name.
std::optional<DrawingRefusal> views_past_print(const doc::Sheet& sheet, double sheet_scale);
// The view, or with `detail_of` a new detail of it, drawing at `scale`, refused by name when that is
// past the largest printable scale.
std::optional<DrawingRefusal> check_drawn_scale(const doc::View& view, double scale, bool detail_of);

// An offset is finite and above zero, worded for a projected or an auxiliary view.
std::optional<DrawingRefusal> check_view_offset(double offset, bool auxiliary);

}  // namespace kelvo::drawing
