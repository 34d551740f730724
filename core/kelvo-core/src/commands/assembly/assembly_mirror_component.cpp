// assembly.mirror_component: one placement reflected in a plane into a new component of the
// opposite hand, with its own placement where the reflection lands and its nested parts mirrored
// too. The placement reflected is only read.
#include "assembly/component_build.hpp"
#include "assembly/component_mirror.hpp"
#include "assembly/recipe.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "document_frame/document_file.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/planar_support.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {
namespace assembly_mirror_component_detail {

// Placing the mirror again replays the outer recipe and one more per level below it.
static_assert(assembly::mirror_depth_limit + 1 == journal::max_replay_nesting);

constexpr Refusal occurrence_required{
    ErrorCode::invalid_argument, "assembly_edit.occurrence_required", "occurrence is required.",
    "Name the placement to mirror, e.g. \"oc:1\". query.tree lists one per row in the Placements folder."};
// Used by SourceWords::wrong, where {source} is the text the caller sent. It stays apart from
// no_such_placement so that the reply tells a wrong kind of ID from an ID that matches nothing.
constexpr Refusal not_a_placement{
    ErrorCode::invalid_argument, "assembly_edit.placement_id_2", "\"{source}\" is not a placement ID.",
    "A placement is \"oc:<n>\", e.g. \"oc:1\" - one copy of a part, listed in the Placements folder by query.tree. A "
    "cp: is refused here: it names the component itself, and a definition has no position for a plane to reflect it "
    "in."};
constexpr Refusal no_such_placement{
    ErrorCode::unknown_entity, "assembly_edit.placement_document_2", "There is no placement {source} in this document.",
    "query.tree lists every placement in the Placements folder, each naming the cp: it is a copy of."};
constexpr MessageTemplate curved_face_hint{
    "support_curved_face.mirror_occurrence",
    "A mirror needs a flat plane to reflect in - pick a planar face, a base plane (XY, XZ or YZ) or a construction "
    "plane."};

// Gives KindLookup the two refusals for the occurrence field. wrong attaches the entities it is
// handed, while unknown names the sent text itself as the entity.
struct SourceWords {
  static Outcome wrong(const std::string& text, std::vector<std::string> entities) {
    return Outcome::failure(not_a_placement, {{"source", text}}, std::move(entities));
  }
  static Outcome unknown(const std::string& text) {
    return Outcome::failure(no_such_placement, {{"source", text}}, {text});
  }
};
using MirroredPlacement = KindLookup<doc::Occurrence, doc::EntityKind::occurrence, SourceWords>;

// The handler reads its arguments through these fields and the command definition builds its
// schema from them, so a changed name or description takes effect in both.
struct MirrorComponentArguments {
  IdField<doc::Occurrence, MirroredPlacement> occurrence{
      "occurrence",
      "The placement to mirror, e.g. \"oc:1\". A cp: is refused here: it names the component itself, and a "
      "definition has no position for a plane to reflect it in."};
  // One member that stands for three arguments: the schema lists its plane, face and
  // construction_plane separately, and resolve_support turns what was sent into one origin and
  // normal.
  SupportFields support{"mirror in"};
  TextField name{"name",
                 "What to call the new component: omitted, it is the mirrored component's name followed with  Mirror "
                 "(Bracket becomes Bracket Mirror). This names the OUTER component only; parts inside a mirrored "
                 "sub-assembly always take the suffix, because each of them is an opposite hand version too."};
};

// The document file an "assembly.insert_component" step of a mirrored recipe embeds.
std::string part_document(const doc::Recorded& recipe, const doc::PartMetadata& metadata) {
  // The stored recipe is JSON, and is turned back into journal records here because that is the
  // form serialise_document_file writes.
  std::vector<journal::Record> records = assembly::recipe_records(doc::recorded_json(recipe), "");
  // Metadata that equals the default adds no record, so a part without metadata yields a file
  // holding just its recipe.
  if (metadata != doc::PartMetadata{}) {
    journal::Record& record = records.emplace_back();
    // The size is read after emplace_back, so it already counts this record: with three recipe
    // records the metadata record is the fourth and gets seq 4.
    record.seq = records.size();
    record.command = "doc.set_metadata";
    record.args = {{"fields", doc::metadata_to_json(metadata)}};
  }
  return serialise_document_file(records, "", "", "", nullptr);
}

// Each refusal returns before insert_component, the call that adds the mirror to the document, so
// a new check belongs above that call. The library builds the mirrored recipe, bodies and import
// data; this handler resolves the arguments, names and numbers the step, and writes the reply.
Outcome mirror_component_handler(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const MirrorComponentArguments& fields = argument_fields<MirrorComponentArguments>();
  if (!fields.occurrence.present(args)) return Outcome::failure(occurrence_required);

  // The text as sent is kept beside the resolved record because the library call below takes it
  // together with the placement's number.
  const std::string source = fields.occurrence.text(args);
  const Found<doc::Occurrence> found = fields.occurrence.resolve(document, args);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Occurrence* placement = found.record;
  const std::uint64_t occurrence = placement->number;
  // This may be null, and the code below allows for it: the name falls back to an empty string,
  // the step label to "Mirror Component" and the metadata to its default. The pointer is last read
  // while the draft is filled, before the insertion changes the document.
  const doc::Component* component = document.components().find(placement->component.value);

  sketch::Support support;
  Outcome refusal;
  // On success support is filled in; on failure refusal holds the answer to return. Only the
  // origin and the normal of the resolved frame go on to the mirror, since those two define a
  // plane.
  if (!resolve_support(document, args, "A mirror plane", curved_face_hint, support, refusal)) return refusal;

  assembly::ComponentMirror mirror;
  // part_document is passed as a function, so the library can have a document file written for a
  // nested part when the mirrored recipe needs to embed one. The results come back in mirror,
  // which is used only when no refusal is returned.
  if (std::optional<assembly::AssemblyRefusal> refused = assembly::mirror_component_placement(
          document, occurrence, source, support.frame.origin, support.frame.normal, part_document, mirror)) {
    return assembly_refusal(std::move(*refused));
  }

  // Read once and used for the draft, for the new bodies and for the featureId in the reply, so
  // that all of them name the same feature.
  const std::uint64_t feature = document.next_entity_number();
  doc::ComponentDraft draft;
  // A name that was sent wins; otherwise the suffix is added to the source component's name, so
  // Bracket becomes Bracket Mirror.
  draft.name = fields.name.find(args).value_or(component ? assembly::mirrored_name(component->name) : std::string());
  // The mirrored recipe becomes the new component's own source, so the component can later be
  // built without going back to the one it was reflected from.
  draft.source = std::move(mirror.recipe);
  draft.feature = feature;
  draft.arguments = doc::recorded(args);
  // The label names the component that was mirrored, not the new one: mirroring Bracket records
  // the step "Mirror Bracket", while the component it makes is called Bracket Mirror by default.
  draft.options = context.step<doc::StepOptions>(component ? "Mirror " + component->name : "Mirror Component");
  draft.options.group.clear();  // a mirror never joins another step
  // The metadata goes through copy_mirror_metadata instead of being assigned whole, because some
  // fields, such as the part number, must not pass to the opposite hand.
  draft.metadata = component ? assembly::copy_mirror_metadata(component->metadata) : doc::PartMetadata{};
  // The bodies were built before the feature had a number, so they are stamped here, ahead of the
  // move that hands them to insert_component.
  for (doc::ResultBody& body : mirror.bodies) body.feature_number = feature;
  // The draft, the bodies and the import data are moved away here. From this point the reply is
  // made from inserted and from the document.
  const doc::InsertedComponent inserted =
      doc::insert_component(document, std::move(draft), std::move(mirror.bodies), std::move(mirror.import));

  const std::string component_id = entity_text(doc::EntityKind::component, inserted.component);
  const std::string occurrence_id = entity_text(doc::EntityKind::occurrence, inserted.occurrence);
  // The faces and the bounding box are looked up in the document by the new body IDs, so they can
  // be worked out only after the insertion.
  return Outcome::success({{"componentId", component_id},
                           {"occurrenceId", occurrence_id},
                           {"featureId", entity_text(doc::EntityKind::feature, feature)},
                           {"bodyIds", inserted.body_ids},
                           {"faceIds", face_ids_of(document, inserted.body_ids)},
                           {"boundingBox", bounding_box_json(new_bodies_box(document, inserted.body_ids))}},
                          {Event{"component.changed", {{"componentId", component_id}, {"occurrenceId", occurrence_id}}},
                           Event{"geometry.changed", {{"bodyIds", inserted.body_ids}}}});
}

}  // namespace assembly_mirror_component_detail

// The schema is built from the same MirrorComponentArguments that the handler reads. A new
// argument has to be listed in object_schema as well as added to that struct, or callers will not
// see it.
CommandDef assembly_mirror_component() {
  using namespace assembly_mirror_component_detail;
  const MirrorComponentArguments& fields = argument_fields<MirrorComponentArguments>();
  return {
      .name = "assembly.mirror_component",
      .summary =
          "Mirror a placed component in a plane and get the OPPOSITE HAND version of it - a new component in its own "
          "right, placed where the reflection lands. The plane is a base plane, a planar face or a construction "
          "plane - the same three things a sketch can be drawn on - and the placement being mirrored is never "
          "touched. If it is a sub-assembly, its structure comes with it: every part inside becomes a mirrored "
          "component of its own, nested under the new placement exactly as it was under the old one. There is no "
          "geometric refusal: a reflection is an isometry, so a plane straight through the part is fine and so is "
          "the part's own plane of symmetry. Of the part-metadata, description, material and custom fields copy "
          "across; partNumber, revision and excludeFromBom deliberately do not - an opposite hand part is a "
          "different part, so give it its own part number with doc.set_metadata.",
      .schema = object_schema({fields.occurrence, fields.support.plane, fields.support.face,
                               fields.support.construction_plane, fields.name}),
      .handler = mirror_component_handler,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
