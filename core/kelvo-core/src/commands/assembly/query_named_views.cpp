// query.named_views: every saved view of the document, in the order made.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "display_state_arguments.hpp"
#include "document/assembly.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace query_named_views_detail {

// Rows follow the order named_views() gives; nothing is sorted or filtered here. Each view is
// written by named_view_json, so a change to a view's shape belongs there.
Outcome list_named_views(Context& context) {
  DocumentSlot& slot = context.document_slot();
  // The loop dereferences the document, and the definition below does not set needs_document, so
  // the empty slot is refused here.
  if (!slot.document) return refuse_no_document();
  // Begins as an array so that a document without views answers [] and not null.
  json views = json::array();
  for (const doc::NamedView& view : slot.document->named_views()) views.push_back(named_view_json(view));
  return Outcome::success({{"namedViews", std::move(views)}});
}

}  // namespace query_named_views_detail

// Marked readOnly, which holds because list_named_views only walks the views and reports them.
// Applying one is left to other commands.
CommandDef query_named_views() {
  using namespace query_named_views_detail;
  return {
      .name = "query.named_views",
      .summary = "Every named view this document holds, in the order they were made - each giving its camera (the "
                 "five channels view.set_camera takes), its display style, the section and explode states it shows "
                 "(null meaning uncut/assembled), and the entities it hides. Applying one is a composition: "
                 "view.set_camera with the camera, doc.set_visible for the hidden set. Nothing here says which view "
                 "is showing: that belongs to whoever is looking, exactly as a camera does.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_named_views,
      .command_class = CommandClass::other,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
