// drawing.set_title_block: a title block's place or stored words.
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"
#include "drawing/table_edits.hpp"
#include "table_replies.hpp"
#include "title_block_fields.hpp"

namespace kelvo::bus {
namespace drawing_set_title_block_detail {

// Registers the command that edits one title block and sends its arguments down the shared
// table-editing path. The definition builds its schema from the same field declarations the
// handler reads, both obtained through argument_fields. The handler gives edit_table the id field,
// the settings, drawing::set_title_block as the edit and title_block_outcome as the reply builder.
struct DrawingSetTitleBlockArguments {
  IdField<doc::TitleBlock> block{"block",
    "The title block to change, e.g. \"tb:1\". A block ID is unique in the document, so there is no sheet to name "
    "beside it."};
  TitleBlockFields fields;
};

Outcome set(Context& context) {
  const DrawingSetTitleBlockArguments& fields = argument_fields<DrawingSetTitleBlockArguments>();
  // The edit and outcome functions must both suit doc::TitleBlock, the type named by the id field;
  // swapping in another table's pair would mix record kinds.
  return edit_table(context, fields.block, fields.fields, drawing::set_title_block, title_block_outcome);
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
                 "block follows. " +
          std::string(placement_report) + "Undoable, and it changes no geometry.",
      .schema = fields.fields.schema(fields.block),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
