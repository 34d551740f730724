#pragma once
// What the table commands share: the words of a table's growth and of a parts list's mode, the
// readers of a table's place and of the parts list's, revision table's and title block's own
// fields, and their replies - the table as query.drawings lists it, with the ids of what holds it.
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "document/drawing_records.hpp"
#include "drawing/table_edits.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {

ChoiceField<doc::TableGrowth> table_growth_field(std::string description);
ChoiceField<doc::BomMode> bom_mode_field(std::string description);

drawing::TablePlace table_place(const NumberField& x, const NumberField& y, const json& args);
// The texts of a list of texts; nothing when it was left out.
std::optional<std::vector<std::string>> text_list(const SchemaField& field, const json& args);
// The members of a revision row and of a title block's words, which their schemas are made of.
struct RevisionRowMembers {
  SchemaField zone;
  SchemaField rev;
  SchemaField description;
  SchemaField date;
  SchemaField approved;
  RevisionRowMembers();
};
struct TitleBlockWordMembers {
  SchemaField company;
  SchemaField drawn;
  SchemaField checked;
  SchemaField approved;
  SchemaField date;
  TitleBlockWordMembers();
};
// `rows`: each row's words as sent.
std::optional<std::vector<drawing::RevisionRowWords>> revision_rows(const SchemaField& field, const json& args);
// `fields`: the five words as sent.
drawing::TitleBlockWords title_block_words(const SchemaField& field, const json& args);

// A sheet's table (`bom`, `table`) or a view's chart (`holeTable`, `bendTable`) as listed, its id
// again under `key`, with what holds it; the refusal unchanged.
Outcome bom_table_outcome(const doc::Document& document, const drawing::Answer<doc::BomTableNumber>& answer);
Outcome revision_table_outcome(const doc::Document& document,
                               const drawing::Answer<doc::RevisionTableNumber>& answer);
Outcome title_block_outcome(const doc::Document& document, const drawing::Answer<doc::TitleBlockNumber>& answer);
Outcome bend_table_outcome(const doc::Document& document, const drawing::Answer<doc::BendTableNumber>& answer);
Outcome hole_table_outcome(const doc::Document& document, const drawing::Answer<doc::HoleTableNumber>& answer);
// The same for a table just placed or changed, with what it covers (`overlaps`) and what of it
// lies past the page (`offSheet`).
template <typename Number>
Outcome placed_outcome(const doc::Document& document, const drawing::Answer<drawing::Placed<Number>>& answer,
                       Outcome (*outcome)(const doc::Document&, const drawing::Answer<Number>&)) {
  Outcome reply = outcome(document, {answer.result.record, answer.refusal});
  if (reply.ok) {
    add_sheet_findings(reply.result, answer.result);
  }
  return reply;
}

// Every table command's one path: the record `target` names (or its refusal), the request the
// kind's field set reads, the library's edit and the kind's reply, saying what the table now
// covers. A thread's face the sheet's reading cannot read only leaves that callout's words out, so
// its refusal is not the command's.
template <typename Record, typename Fields, typename Request, typename Number>
Outcome edit_table(Context& context, const IdField<Record>& target, const Fields& fields,
                   drawing::Answer<drawing::Placed<Number>> (*edit)(doc::Document&, const Request&, doc::StepOptions,
                                                                     const drawing::FaceReader&),
                   Outcome (*reply)(const doc::Document&, const drawing::Answer<Number>&)) {
  doc::Document& document = *context.document_slot().document;
  const Named<Record> named_record = named(target, document, context.args);
  if (named_record.refusal) return *named_record.refusal;
  const Request request = fields.template request<Request>(doc::number_of(*named_record.record), context.args);
  Outcome unread;
  return placed_outcome(document, edit(document, request, context.step<doc::StepOptions>(), face_reader(document, unread)),
                        reply);
}

// The same path for a table placed anew: the place is searched clear of what the sheet holds, and
// the reply names what it covers where no clear room was left.
template <typename Record, typename Fields, typename Request, typename Number>
Outcome insert_table(Context& context, const IdField<Record>& target, const Fields& fields,
                     drawing::Answer<drawing::Placed<Number>> (*insert)(doc::Document&, const Request&,
                                                                         doc::StepOptions, const drawing::FaceReader&),
                     Outcome (*reply)(const doc::Document&, const drawing::Answer<Number>&)) {
  doc::Document& document = *context.document_slot().document;
  const Named<Record> named_record = named(target, document, context.args);
  if (named_record.refusal) return *named_record.refusal;
  const Request request = fields.template request<Request>(doc::number_of(*named_record.record), context.args);
  Outcome unread;
  return placed_outcome(document, insert(document, request, context.step<doc::StepOptions>(), face_reader(document, unread)),
                        reply);
}

}  // namespace kelvo::bus
