#pragma once
// What the removals of a record a view or a sheet holds share: the record named by its own id, and
// the reply naming it again with the view, or the sheet and the drawing, that held it.
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "document/drawing_records.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {

template <typename Record, typename Number>
Outcome run_removal(Context& context, const IdField<Record>& field,
                    drawing::Answer<drawing::RemovedItem> (*remove)(doc::Document&, Number, doc::StepOptions)) {
  doc::Document& document = *context.document_slot().document;
  const Named<Record> record = named(field, document, context.args);
  if (record.refusal) return *record.refusal;
  const Number number = doc::number_of(*record.record);
  const drawing::Answer<drawing::RemovedItem> removed = remove(document, number, context.step<doc::StepOptions>());
  if (removed.refusal) return drawing_refusal_outcome(*removed.refusal);
  const drawing::RemovedItem& from = removed.result;
  json reply{{field.name(), doc::id_text(number)}};
  if (from.view) {
    reply["view"] = doc::id_text(from.view);
  } else {
    reply["sheet"] = doc::id_text(from.sheet);
    reply["drawing"] = doc::id_text(from.drawing);
  }
  return drawing_changed(std::move(reply), from.drawing);
}

}  // namespace kelvo::bus
