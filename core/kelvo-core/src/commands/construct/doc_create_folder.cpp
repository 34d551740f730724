// doc.create_folder: a named row of the browser that bodies, sketches, placements and other
// folders are filed into; one undo step, and no timeline feature.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"
#include "folder_arguments.hpp"

namespace kelvo::bus {
namespace doc_create_folder_detail {

// Both command functions use this struct: the handler reads values through the fields, and
// doc_create_folder builds the schema from them.
struct CreateFolderArguments {
  TextField name{"name",
                 "What to call it in the browser, e.g. \"Fasteners\". Left out, it is named Folder<n>, and doc.rename "
                 "can change it later."};
  FolderField parent{"parent",
                     "The folder to make this one inside, e.g. \"fd:1\". Leave it out for the top of the document, "
                     "where it sits after Bodies, Sketches and the rest. Nesting is as deep as you like; a folder "
                     "cannot be put inside itself.",
                     false};
  SchemaField group{"group", group_schema()};
};

// Resolves the parent first and creates the folder last, so a refused parent leaves the document
// as it was.
Outcome create_folder(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const CreateFolderArguments& fields = argument_fields<CreateFolderArguments>();
  // Number 0 stands for no parent, which puts the folder at the top of the document.
  std::uint64_t parent = 0;
  // A parent left out and a parent sent as null end the same way: the lookup is skipped and the
  // number stays 0. Only a value that is really there can be refused.
  if (const json* given = fields.parent.find(context.args); given && !given->is_null()) {
    const Found<doc::Folder> read = fields.parent.resolve(document, context.args);
    if (read.refusal) return std::move(*read.refusal);
    parent = read.record->number;
  }
  // A missing name goes in as an empty string, and the document settles what the folder is called.
  // The returned reference is the stored folder, which is why the reply below reads the id and the
  // name from it and not from the arguments: a caller who sent no name learns the chosen one
  // there.
  const doc::Folder& folder = document.create_folder(fields.name.find(context.args).value_or(std::string()), parent,
                                                     context.step<doc::StepOptions>());
  // The event carries only the folder's id, so a listener that needs the name or the parent has to
  // look them up.
  return Outcome::success({{"folder", id_text(folder)}, {"name", folder.name}, {"parent", folder_id_json(parent)}},
                          {Event{"folder.changed", {{"folderId", id_text(folder)}}}});
}

}  // namespace doc_create_folder_detail

// The summary and the field descriptions are text for the caller, so a change in the handler's
// behaviour has to be matched in them by hand.
CommandDef doc_create_folder() {
  using namespace doc_create_folder_detail;
  const CreateFolderArguments& fields = argument_fields<CreateFolderArguments>();
  return {
      .name = "doc.create_folder",
      .summary =
          "Make a folder in the browser to organise this document - Fasteners, Frame, Old versions. A folder is a way "
          "of arranging rows and nothing else: it changes no geometry, no position, no joint, no parts list, no export "
          "and no timeline order, so moving a body into one does not move the body. Bodies, sketches, component "
          "placements and other folders can be filed into it with doc.move_to_folder, and a filed thing is drawn "
          "inside the folder rather than in the Bodies or Sketches folder it would otherwise sit in - which is why the "
          "Bodies folder's count goes down when you file something. Name it now or let it be called Folder<n> and "
          "rename it later with doc.rename. Give a parent folder to nest it; leave parent out and it sits at the top "
          "of the document beside Bodies and Sketches. Saved with the file, and undoable - filing thirty rows in one "
          "drag is exactly the thing Ctrl+Z has to reach. Not a timeline feature: organising is not modelling.",
      .schema = object_schema({fields.name, fields.parent, fields.group}),
      .handler = create_folder,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
