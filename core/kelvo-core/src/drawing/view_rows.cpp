#include "drawing/view_rows.hpp"

namespace kelvo::drawing {

json view_dimension_rows(const doc::Document&, const doc::View&, const ViewBasis&) { return json::array(); }

json view_gdt_rows(const doc::Document&, const doc::View&, const ViewBasis&) { return json::array(); }

}  // namespace kelvo::drawing
