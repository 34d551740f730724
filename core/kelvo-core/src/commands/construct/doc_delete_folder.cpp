// doc.delete_folder: removes a browser folder and releases what it held, never deleting it; one
// undo step puts the folder and every filing back.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "folder_arguments.hpp"

namespace kelvo::bus {
namespace doc_delete_folder_detail {

// Worded for a call that leaves the argument out; an id that is given but does not resolve gets
// the refusal from resolve instead.
constexpr Refusal folder_required{ErrorCode::invalid_argument, "folder.folder_required_name_folder",
                                  "`folder` is required - name the folder to delete.",
                                  "A folder is \"fd:<n>\", e.g. \"fd:1\". query.tree lists every one this document "
                                  "holds."};

// Read by the handler and listed in the schema by doc_delete_folder, so an argument added here
// must be added to that list as well.
struct DeleteFolderArguments {
  FolderField folder{"folder",
                     "The folder to delete, e.g. \"fd:1\". query.tree lists every one this document holds. Anything "
                     "inside it is released rather than deleted."};
  SchemaField group{"group", group_schema()};
};

// Everything that can refuse happens before the one call that changes the document.
Outcome delete_folder(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const FolderField& folder = argument_fields<DeleteFolderArguments>().folder;
  // Tested before resolve, so that a missing argument is answered with this command's own hint.
  if (!folder.present(context.args)) return Outcome::failure(folder_required);
  const Found<doc::Folder> read = folder.resolve(document, context.args);
  if (read.refusal) return std::move(*read.refusal);
  // Taken before the deletion, because read.record refers to the very folder that delete_folder
  // removes. Reading it afterwards could touch a record that is gone.
  const std::uint64_t number = read.record->number;
  const json id = folder_id_json(number);
  // The document does the releasing and answers how many things it let go; the reply passes that
  // count on unchanged.
  const std::uint64_t released = document.delete_folder(number, context.step<doc::StepOptions>());
  // The event uses the same folder.changed type as creating or filing, so a listener finds out
  // that the folder is gone by looking it up.
  return Outcome::success({{"folder", id}, {"released", released}}, {Event{"folder.changed", {{"folderId", id}}}});
}

}  // namespace doc_delete_folder_detail

CommandDef doc_delete_folder() {
  using namespace doc_delete_folder_detail;
  const DeleteFolderArguments& fields = argument_fields<DeleteFolderArguments>();
  return {
      .name = "doc.delete_folder",
      .summary =
          "Remove a browser folder. What was in it is NOT deleted: bodies, sketches and placements go back to the "
          "Bodies, Sketches and Placements folders they came from, and folders inside it move up to where it was. A "
          "folder is organisation, so deleting one must never delete a part - the reply says how many things were "
          "released so you can tell somebody where their parts went. Saved with the file, and undoable, which puts "
          "the folder and every filing back exactly as they were.",
      .schema = object_schema({fields.folder, fields.group}),
      .handler = delete_folder,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
