#pragma once
// The scale a drawing view draws at, inherited down its chain of parent views.
#include <optional>
#include <string>

#include "document/drawing.hpp"

namespace kelvo::drawing {

// A parent walk stops at a view without a parent, at a parent not on the sheet, or after this
// many links, so a malformed chain can never loop.
inline constexpr int kMaxViewParentLinks = 64;

// Whether the view names a parent at all (a base view does not).
bool has_parent(const doc::View& view);
// The parent's id text as a sentence names it; empty for a base view.
std::string parent_id(const doc::View& view);
// The view's parent on the same sheet; null for a base view and for a parent the sheet lacks.
const doc::View* parent_view(const doc::Sheet& sheet, const doc::View& view);

// The largest scale a view may draw at. Past it the kernel's own tolerance (1e-7 mm) prints wider
// than a fine pen line, so what the sheet shows is the kernel's noise rather than the part, and
// the paper lengths of a part of any size leave what the page arithmetic can hold.
inline constexpr double kMaxDrawingScale = 1e6;

// Whether a scale is one a sheet can print: greater than zero and at most kMaxDrawingScale.
bool printable_scale(double scale);

// The first own scale up the view's parent chain, times two for each detail view passed on the
// way; where the chain ends without one, the sheet's scale.
// `sheet_scale`, when given, stands for the sheet's own.
double view_effective_scale(const doc::Sheet& sheet, const doc::View& view,
                            std::optional<double> sheet_scale = std::nullopt);

}  // namespace kelvo::drawing
