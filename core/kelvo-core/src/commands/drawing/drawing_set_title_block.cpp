// drawing.set_title_block: a title block's place or stored words.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing/table_edits.hpp"
#include "drawing_replies.hpp"
#include "table_replies.hpp"
#include "title_block_fields.hpp"

namespace kelvo::bus {
namespace drawing_set_title_block_detail {

struct DrawingSetTitleBlockArguments {
  IdField<doc::TitleBlock> block{"block",
    "The title block to change, e.g. \"tb:1\". A block ID is unique in the document, so there is no sheet to name "
    "beside it."};
  TitleBlockFields fields;
  SchemaField group = drawing_group_field();
};

Outcome set(Context& context) {
  const DrawingSetTitleBlockArguments& fields = argument_fields<DrawingSetTitleBlockArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  const Named<doc::TitleBlock> block = named(fields.block, document, args);
  if (block.refusal) return *block.refusal;
  const drawing::SetTitleBlock request{doc::number_of(*block.record), title_block_words(fields.fields.fields, args),
                                       table_place(fields.fields.x, fields.fields.y, args)};
  return title_block_outcome(document, drawing::set_title_block(document, request, context.step<doc::StepOptions>()));
}

}  // namespace drawing_set_title_block_detail

CommandDef drawing_set_title_block() {
  using namespace drawing_set_title_block_detail;
  const DrawingSetTitleBlockArguments& fields = argument_fields<DrawingSetTitleBlockArguments>();
  return {
      .name = "drawing.set_title_block",
      .summary = "Change where a title block sits or any of its five stored words - absolute values only, and any "
                 "subset. Absent fields are left exactly as they are, so a retry is always safe and nothing here is "
                 "ever a nudge; send at least one. A word sent as the empty string is cleared. The derived cells are "
                 "changed where they live - doc.set_metadata, drawing.set_sheet, the sheet's revision table - and the "
                 "block follows. Undoable, and it changes no geometry.",
      .schema = object_schema({fields.block, fields.fields.x, fields.fields.y, fields.fields.fields, fields.group}),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // Every drawing command is: a record about a model may outlive what it names.
      .replay_references = ReplayReferences::lenient,
  };
}

}  // namespace kelvo::bus
