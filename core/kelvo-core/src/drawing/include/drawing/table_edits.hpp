#pragma once
// Placing, changing and removing the tables of a sheet or a view and a sheet's title block: each
// checks what it is given first, in its family's fixed order, then changes the document through
// one drawing step (one undo step, one revision), or refuses with the document untouched.
#include <optional>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/sheet_item.hpp"
#include "drawing/view_edits.hpp"

namespace kelvo::drawing {

// Where a table's header row (a title block's lower-left corner) goes, in sheet millimetres. What
// is left out takes the family's default place when that is clear, else the clear place nearest
// it on the sheet (with every row the table lists now); with no clear place left, the default
// place, and the answer says what the table covers there. A sent place answers what the table's
// frame covers there; every answer, and every change, says whether it leaves the page. `faces`
// reads the faces of the threads the sheet's callouts name, whose words the answer weighs.
struct TablePlace {
  std::optional<double> x;
  std::optional<double> y;
};

// Left out, the table stands on the title block's room in the lower-right corner, its right edge
// 10 mm in, listing the parts only, stacking up, with the default columns.
struct InsertBom {
  doc::SheetNumber sheet;
  std::optional<doc::BomMode> mode;
  std::optional<doc::TableGrowth> direction;
  std::optional<std::vector<std::string>> columns;
  TablePlace place;
};
Answer<Placed<doc::BomTableNumber>> insert_bom(doc::Document& document, const InsertBom& request,
                                               doc::StepOptions options, const FaceReader& faces = {});
// The table is never re-anchored.
struct SetBom {
  doc::BomTableNumber table;
  std::optional<doc::BomMode> mode;
  std::optional<doc::TableGrowth> direction;
  std::optional<std::vector<std::string>> columns;
  TablePlace place;
};
Answer<Placed<doc::BomTableNumber>> set_bom(doc::Document& document, const SetBom& request, doc::StepOptions options,
                                            const FaceReader& faces = {});

// One revision as sent, each word left out where it was.
struct RevisionRowWords {
  std::optional<std::string> zone;
  std::optional<std::string> rev;
  std::optional<std::string> description;
  std::optional<std::string> date;
  std::optional<std::string> approved;
};
// Left out, an empty block reading down from the sheet's upper-right corner, 10 mm in from both
// edges.
struct InsertRevisionTable {
  doc::SheetNumber sheet;
  std::optional<doc::TableGrowth> direction;
  std::optional<std::vector<RevisionRowWords>> rows;
  TablePlace place;
};
Answer<Placed<doc::RevisionTableNumber>> insert_revision_table(doc::Document& document,
                                                               const InsertRevisionTable& request,
                                                               doc::StepOptions options, const FaceReader& faces = {});
// `rows` replaces the whole list.
struct SetRevisionTable {
  doc::RevisionTableNumber table;
  std::optional<doc::TableGrowth> direction;
  std::optional<std::vector<RevisionRowWords>> rows;
  TablePlace place;
};
Answer<Placed<doc::RevisionTableNumber>> set_revision_table(doc::Document& document, const SetRevisionTable& request,
                                                            doc::StepOptions options, const FaceReader& faces = {});

// The five words a title block stores, as sent: each left out where it was, the empty text
// clearing it.
struct TitleBlockWords {
  std::optional<std::string> company;
  std::optional<std::string> drawn;
  std::optional<std::string> checked;
  std::optional<std::string> approved;
  std::optional<std::string> date;

  bool any() const { return company || drawn || checked || approved || date; }
};
// A sheet carries one block at most. Left out, the block sits in the lower-right corner 10 mm in
// from both edges with every word empty.
struct InsertTitleBlock {
  doc::SheetNumber sheet;
  TitleBlockWords fields;
  TablePlace place;
};
Answer<Placed<doc::TitleBlockNumber>> insert_title_block(doc::Document& document, const InsertTitleBlock& request,
                                                         doc::StepOptions options, const FaceReader& faces = {});
struct SetTitleBlock {
  doc::TitleBlockNumber block;
  TitleBlockWords fields;
  TablePlace place;
};
Answer<Placed<doc::TitleBlockNumber>> set_title_block(doc::Document& document, const SetTitleBlock& request,
                                                      doc::StepOptions options, const FaceReader& faces = {});

// On a flat-pattern view only, checked before anything else. Left out, the chart reads down from
// the sheet's upper-left corner, 10 mm in.
struct InsertBendTable {
  doc::ViewNumber view;
  std::optional<doc::TableGrowth> direction;
  TablePlace place;
};
Answer<Placed<doc::BendTableNumber>> insert_bend_table(doc::Document& document, const InsertBendTable& request,
                                                       doc::StepOptions options, const FaceReader& faces = {});
struct SetBendTable {
  doc::BendTableNumber table;
  std::optional<doc::TableGrowth> direction;
  TablePlace place;
};
Answer<Placed<doc::BendTableNumber>> set_bend_table(doc::Document& document, const SetBendTable& request,
                                                    doc::StepOptions options, const FaceReader& faces = {});

Answer<RemovedItem> remove_bom(doc::Document& document, doc::BomTableNumber table, doc::StepOptions options);
Answer<RemovedItem> remove_revision_table(doc::Document& document, doc::RevisionTableNumber table,
                                           doc::StepOptions options);
Answer<RemovedItem> remove_title_block(doc::Document& document, doc::TitleBlockNumber block,
                                        doc::StepOptions options);
Answer<RemovedItem> remove_bend_table(doc::Document& document, doc::BendTableNumber table, doc::StepOptions options);
Answer<RemovedItem> remove_hole_table(doc::Document& document, doc::HoleTableNumber table, doc::StepOptions options);

}  // namespace kelvo::drawing
