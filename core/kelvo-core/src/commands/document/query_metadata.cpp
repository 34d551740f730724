// query.metadata: the part-metadata record of a component definition or of the document, as stored.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "document_commands.hpp"

namespace kelvo::bus {
namespace query_metadata_detail {

struct QueryMetadataArguments {
  // Shares its builder with resolve_metadata_entity, which does the actual reading of the
  // argument; here the field only feeds the schema.
  MetadataEntityField entity = metadata_entity_field();
};

Outcome read_metadata(Context& context) {
  const doc::Document& document = *context.document_slot().document;
  // Settles which record is meant before anything is looked up: no owner for the document, a
  // component number for a definition.
  MetadataTarget target = resolve_metadata_entity(document, context);
  // Must come before find_metadata. A refused target has no owner either, so without this return a
  // request for a body, say "bd:1", would be answered with the document's own record.
  if (target.refusal) return std::move(*target.refusal);
  const doc::PartMetadata* record = document.find_metadata(target.owner);
  // A null record means nothing has been set and becomes an empty object, so the caller sees
  // success with {} and not an error. entity is null when the document's own record was read.
  return Outcome::success(
      {{"entity",
          metadata_entity_json(target.id)}, {"metadata", record ? doc::metadata_to_json(*record) : json::object()}});
}

}  // namespace query_metadata_detail

CommandDef query_metadata() {
  using namespace query_metadata_detail;
  return {
      .name = "query.metadata",
      .summary =
          "The part-metadata record as stored - part number, description, material, revision, the exclude-from-BOM "
          "flag and any custom fields. Name a component definition (\"cp:1\") to read its record, or leave entity out "
          "to read the document's own - a part file's part IS the document. Sparse: only what has been set is "
          "present, so an unset record is an empty object, and empty is an answer rather than an error. Occurrences "
          "and bodies carry no record of their own - a placement reads its definition's, and a body's part is the "
          "definition or document that owns it.",
      .schema = object_schema({argument_fields<QueryMetadataArguments>().entity}),
      .readOnly = true,
      .handler = read_metadata,
      .command_class = CommandClass::other,
      .needs_document = true,
      // A body it names is refused for its own reason: a body's record is its part's.
      .representations = Representations::any,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
