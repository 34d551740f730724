#pragma once
// Hole charts: placing, changing and removing one on a drawing view, and the rows each lists,
// worked out afresh from the holes the view draws on every read. A chart stores only its origin
// corner and its place on the sheet, so it can never list a hole the part does not have.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/undo_step.hpp"
#include "drawing/callouts.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/drawing_edits.hpp"
#include "drawing/table_edits.hpp"
#include "drawing/table_readers.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_frames.hpp"

namespace kelvo::drawing {

// The letters of the k-th distinct size (from 0), in bijective base 26: A..Z, AA, AB, ..., ZZ, AAA.
std::string hole_tag_letters(std::uint64_t k);
// Each hole's tag, for the whole view at once so that every chart on it names a hole alike: the
// letters of its size in the order sizes are first met, then its count within that size.
std::vector<std::string> hole_tags(std::span<const ViewHole> holes);


// Not on a flat pattern. `origin` is a corner "vx:<body>.<n>" that resolves now, kept exactly as
// sent. Left out, the chart reads down from the sheet's upper-left corner, 10 mm in, or from the
// clear place nearest that.
struct InsertHoleTable {
  doc::ViewNumber view;
  std::optional<std::string> origin;  // required
  std::optional<doc::TableGrowth> direction;
  TablePlace place;
};
Answer<Placed<doc::HoleTableNumber>> insert_hole_table(doc::Document& document, const InsertHoleTable& request,
                                                       doc::StepOptions options, const FaceReader& faces = {});
// The same values still make a step.
struct SetHoleTable {
  doc::HoleTableNumber table;
  std::optional<std::string> origin;
  std::optional<doc::TableGrowth> direction;
  TablePlace place;
};
Answer<Placed<doc::HoleTableNumber>> set_hole_table(doc::Document& document, const SetHoleTable& request,
                                                    doc::StepOptions options, const FaceReader& faces = {});

}  // namespace kelvo::drawing
