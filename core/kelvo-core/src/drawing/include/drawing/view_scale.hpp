#pragma once
// The scale a drawing view draws at, inherited down its chain of parent views.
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

// The first own scale up the view's parent chain, times two for each detail view passed on the
// way; where the chain ends without one, the sheet's scale.
double view_effective_scale(const doc::Sheet& sheet, const doc::View& view);

}  // namespace kelvo::drawing
