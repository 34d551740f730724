#include "drawing/view_rows.hpp"

namespace kelvo::drawing {

json view_annotation_rows(const doc::Document&, const doc::View&, const ViewBasis&, const json&) {
  return json::array();
}

json view_gdt_rows(const doc::Document&, const doc::View&, const ViewBasis&) { return json::array(); }

json view_hole_snaps(const doc::Document&, const doc::View&, const ViewBasis&) { return json::array(); }

json view_hole_tables_json(const doc::Document&, const doc::View&, const ViewBasis&) { return json::array(); }

}  // namespace kelvo::drawing
