// drawing.remove_title_block: a sheet's title block off it.
#include "bus/command/command_def.hpp"
#include "drawing/table_edits.hpp"
#include "removal_replies.hpp"

namespace kelvo::bus {
namespace drawing_remove_title_block_detail {

// The sentence for a title block id left out, in drawing_replies.cpp, quotes the argument as
// `block`, so renaming the field here means changing that sentence too.
struct DrawingRemoveTitleBlockArguments {
  IdField<doc::TitleBlock> block{"block",
    "The title block to remove, e.g. \"tb:1\". A block ID is unique in the document, so there is no sheet to name "
    "beside it. query.drawings lists every one, on the sheet it is placed on."};
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) {
  // The field and the edit are a pair: `block` resolves to a doc::TitleBlock and
  // drawing::remove_title_block takes one off. A handler for another kind of table has to change
  // both together.
  return run_removal(context, argument_fields<DrawingRemoveTitleBlockArguments>().block, drawing::remove_title_block);
}

}  // namespace drawing_remove_title_block_detail

CommandDef drawing_remove_title_block() {
  using namespace drawing_remove_title_block_detail;
  const DrawingRemoveTitleBlockArguments& fields = argument_fields<DrawingRemoveTitleBlockArguments>();
  return {
      .name = "drawing.remove_title_block",
      .summary = "Take the title block off its sheet. The five stored words go with it; the derived cells were never "
                 "stored, so nothing about the document changes. Undoable, and one Ctrl+Z puts the block back with "
                 "every word exactly as it was.",
      .schema = object_schema({fields.block, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
