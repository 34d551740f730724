// doc.set_metadata: writes the part-metadata record of a component definition or of the document,
// field by field, as one undo step when anything changes.
#include <array>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/assembly.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "document_commands.hpp"
#include "kelvo/text_length.hpp"
#include "modelling/change_events.hpp"
#include "modelling/entity_names.hpp"

namespace kelvo::bus {
namespace doc_set_metadata_detail {

// Counted in characters by character_count, and shared by the four text fields and the values
// inside custom. The checks use a strict comparison, so 500 passes and 501 is refused. The field
// descriptions below spell the same number out in prose, so a change here has to be made there
// too.
constexpr std::size_t kValueMax = 500;
// Measured for a key sent as null as well, since the length check in merge_custom comes before the
// null check. 120 characters pass, 121 are refused.
constexpr std::size_t kCustomKeyMax = 120;
// Limits the record that would result, not the number of keys in one call: with 64 stored,
// replacing the value of one of them passes, while adding a new key gives 65 and is refused.
constexpr std::size_t kCustomEntriesMax = 64;

// Answers both a missing `fields` and one that is not an object, such as a string or null.
constexpr Refusal fields_required{ErrorCode::invalid_argument, "metadata.fields_required_say_properties",
                                  "`fields` is required - say which properties to change.",
                                  "Send an object naming at least one of partNumber, description, material, revision, "
                                  "excludeFromBom or custom."};
constexpr Refusal fields_empty{
    ErrorCode::invalid_argument, "metadata.fields_names_nothing_set", "`fields` names nothing to set.",
    "Send at least one of partNumber, description, material, revision, excludeFromBom or custom. A field left out is "
    "untouched, so an empty object could only mean a call that does nothing."};
// The key in the message is the first member of `fields` that matches none of the known names.
// Free-form names belong one level down, inside custom, where this check does not look.
constexpr Refusal field_unknown{ErrorCode::invalid_argument, "metadata.fields_names_unknown",
                                "`fields` names `{key}`, which is not a metadata field.",
                                "The fields are partNumber, description, material, revision, excludeFromBom and custom "
                                "- put anything else inside custom, whose keys are yours."};
constexpr Refusal field_not_string{ErrorCode::invalid_argument, "metadata.field_not_string", "`{key}` is not a string.",
                                   "Send a string to set it, or null to clear it. A field left out is untouched."};
// A template of its own rather than part of a Refusal, because two messages share it: the one for
// a plain field and the one for a custom value. One argument object fills both texts, with count
// used by the message and limit by the hint.
constexpr MessageTemplate too_long_hint{
    "metadata.field_too_long.hint",
    "A metadata value is at most {limit} characters. Put the detail in a description document, not in a table cell."};
constexpr MessageTemplate field_too_long{"metadata.field_too_long", "`{key}` is {count} characters long."};
constexpr MessageTemplate not_showable_hint{
    "metadata.field_not_showable.hint",
    "Send at least one character that is not a space, and no line breaks or other control characters - or null to "
    "clear it."};
constexpr MessageTemplate field_not_showable{"metadata.field_not_showable",
                                             "`{key}` is not a value a table cell could show."};
constexpr Refusal exclude_not_boolean{
    ErrorCode::invalid_argument, "metadata.excludefrombom_boolean", "`excludeFromBom` is not a boolean.",
    "Send true to keep this part out of the BOM, or false or null to put it back - false is the default and is stored "
    "as absence."};
// Reports the length of the key instead of repeating it, so an overlong key does not end up inside
// the error text.
constexpr Refusal custom_key_too_long{ErrorCode::invalid_argument, "metadata.custom_key_too_long",
                                      "`custom` names a key {count} characters long.",
                                      "A custom key is at most {limit} characters - it is a column heading, not a "
                                      "sentence."};
constexpr Refusal custom_key_not_heading{
    ErrorCode::invalid_argument, "metadata.custom_names_key_heading",
    "`custom` names a key that is not a heading a person could read.",
    "A key needs at least one character that is not a space, and no line breaks or other control characters."};
constexpr Refusal custom_value_not_string{ErrorCode::invalid_argument, "metadata.custom_value_not_string",
                                          "`custom.{key}` is not a string.",
                                          "Send a string to set it, or null to clear that key. A key left out is "
                                          "untouched."};
constexpr MessageTemplate custom_value_too_long{"metadata.custom_value_too_long",
                                                "`custom.{key}` is {count} characters long."};
constexpr MessageTemplate custom_value_not_showable{"metadata.custom_value_not_showable",
                                                    "`custom.{key}` is not a value a table cell could show."};
// The count is the size of the map after merging, so it can be far larger than the number of keys
// in the call that was refused.
constexpr Refusal custom_too_many{
    ErrorCode::invalid_argument, "metadata.custom_too_many_keys", "`custom` would hold {count} keys.",
    "A record holds at most {limit} custom keys - a map a person cannot read in a table has stopped being metadata. "
    "Clear keys you no longer need by sending each as null."};
// The example object is passed in as an argument because its own braces would clash with the
// placeholder braces of the template.
constexpr Refusal custom_not_object{ErrorCode::invalid_argument, "metadata.custom_object", "`custom` is not an object.",
                                    "Send an object of string values - {example} - with null clearing a key, or null "
                                    "in place of the object to clear every key."};

// Gives the member a description and no type, which is why it also serves the boolean
// excludeFromBom and the object custom. Wrong types are therefore caught by the checks in
// apply_fields and its helpers, each with a refusal that names the field.
json text_field(const char* description) { return {{"description", description}}; }

// The members of `fields`, in the order they are written into the record.
struct MetadataMembers {
  SchemaField part_number{"partNumber",
                          text_field("The part number a BOM row shows, e.g. \"PN-0042\". A string of at most 500 "
                                     "characters, stored exactly as sent, or null to clear it.")};
  SchemaField description{"description",
                          text_field("One line saying what this part is, e.g. \"M8 flanged bracket, left hand\". A "
                                     "string of at most 500 characters, or null to clear it.")};
  SchemaField material{
      "material",
      text_field("The material as a free name, e.g. \"6061-T6\". A name today - a later material library resolves it, "
                 "and a name it does not know is a fact to disclose there, never a reason to refuse a record here. A "
                 "string of at most 500 characters, or null to clear it.")};
  SchemaField revision{"revision", text_field("The revision as a free string, e.g. \"B\" or \"3\". A string of at "
                                              "most 500 characters, or null to clear it.")};
  SchemaField exclude_from_bom{
      "excludeFromBom",
      text_field("true keeps this part out of the BOM, where the omission is counted rather than silent. false is the "
                 "default and is stored as absence, so false and null are the same clearing.")};
  SchemaField custom{
      "custom",
      text_field("Fields a schema cannot foresee, e.g. {\"supplier\": \"Misumi\", \"finish\": \"anodised\"}. An "
                 "object of string values, upserted per key: a key left out is untouched, a key sent as null is "
                 "cleared, and null in place of the whole object clears every key. Keys are at most 120 characters, "
                 "values at most 500, and a record holds at most 64 - a map a person cannot read in a table has "
                 "stopped being metadata.")};
};


// Joins a message and a hint that are declared apart into one failure. The same args fill the
// placeholders of both, so they must carry what either text names.
Outcome refuse(ErrorCode code, const MessageTemplate& message, const MessageTemplate& hint, json args) {
  return Outcome::failure(make_error(code, message, hint, std::move(args)));
}

// A string stored as sent, null clearing, anything else refused; an absent member leaves `value`.
std::optional<Outcome> read_metadata_text_field(const json& fields, const SchemaField& member, std::string& value) {
  // Two kinds of nothing are kept apart here: a null pointer means the member was not sent and the
  // stored value stays, while a JSON null is a sent value that clears it.
  const json* sent = member.find(fields);
  if (sent == nullptr) return std::nullopt;
  const std::string& key = member.name();
  if (sent->is_null()) {
    value.clear();
    return std::nullopt;
  }
  if (!sent->is_string()) return Outcome::failure(field_not_string, {{"key", key}});
  // The string test above must come first, because asking a JSON value of another type for a
  // string reference throws.
  const std::string& text = sent->get_ref<const std::string&>();
  const std::size_t count = character_count(text);
  if (count > kValueMax) {
    return refuse(ErrorCode::invalid_argument, field_too_long, too_long_hint,
                  {{"key", key}, {"count", count}, {"limit", kValueMax}});
  }
  // An empty string is not a second way to clear a field: it passes through this check like other
  // text, and null is what clears.
  if (!text_is_showable(text)) return refuse(ErrorCode::invalid_argument, field_not_showable, not_showable_hint, {{"key", key}});
  value = text;
  return std::nullopt;
}

// Keys in byte order: null removes, a string sets; the entry cap is checked on the merged map.
std::optional<Outcome> merge_custom(const json& sent, std::map<std::string, std::string>& custom) {
  // Changes are made in the caller's map as the loop runs, so a refusal halfway leaves the earlier
  // keys merged. That has no effect on the document because set_metadata hands in a working copy
  // and drops it on refusal.
  for (const auto& [key, value] : sent.items()) {
    const std::size_t key_count = character_count(key);
    if (key_count > kCustomKeyMax) return Outcome::failure(custom_key_too_long, {{"count", key_count}, {"limit", kCustomKeyMax}});
    if (!text_is_showable(key)) return Outcome::failure(custom_key_not_heading);
    if (value.is_null()) {
      // Erasing a key that is not there does nothing, so clearing an unknown key is accepted and
      // sending the same clearing twice gives the same record.
      custom.erase(key);
      continue;
    }
    if (!value.is_string()) return Outcome::failure(custom_value_not_string, {{"key", key}});
    const std::string& text = value.get_ref<const std::string&>();
    const std::size_t count = character_count(text);
    if (count > kValueMax) {
      return refuse(ErrorCode::invalid_argument, custom_value_too_long, too_long_hint,
                    {{"key", key}, {"count", count}, {"limit", kValueMax}});
    }
    if (!text_is_showable(text)) {
      return refuse(ErrorCode::invalid_argument, custom_value_not_showable, not_showable_hint, {{"key", key}});
    }
    custom[key] = text;
  }
  // Checked after the loop so that the order of keys does not matter. With 64 stored, adding "a"
  // and clearing a stored "b" passes through 65 and ends at 64, which is accepted; a check inside
  // the loop would refuse it.
  if (custom.size() > kCustomEntriesMax) {
    return Outcome::failure(custom_too_many, {{"count", custom.size()}, {"limit", kCustomEntriesMax}});
  }
  return std::nullopt;
}

// Every field of `fields` written into `record`, in the fixed order; the first fault is the refusal.
std::optional<Outcome> apply_fields(const json& fields, doc::PartMetadata& record) {
  const MetadataMembers& m = argument_fields<MetadataMembers>();
  // The list of accepted names. A new metadata field has to be added here, to the code below that
  // writes it, and to the schema list in DocSetMetadataArguments; left out here, it would be
  // refused as unknown.
  const SchemaField* const members[] = {&m.part_number, &m.description,      &m.material,
                                        &m.revision,    &m.exclude_from_bom, &m.custom};
  // Names are checked before any value is read, so a misspelt name is reported even when another
  // field also has a bad value, and nothing has been written to the record by then.
  for (const auto& [key, value] : fields.items()) {
    if (std::none_of(std::begin(members), std::end(members),
                     [&](const SchemaField* member) { return member->name() == key; })) {
      return Outcome::failure(field_unknown, {{"key", key}});
    }
  }
  // Each pair ties a member to the string it fills, held by pointer so that the write lands in
  // `record` itself. The order of the pairs decides which fault is reported when several values
  // are bad.
  for (auto [member, text] :
       {std::pair{&m.part_number, &record.partNumber}, std::pair{&m.description, &record.description},
        std::pair{&m.material, &record.material}, std::pair{&m.revision, &record.revision}}) {
    if (std::optional<Outcome> refusal = read_metadata_text_field(fields, *member, *text)) return refusal;
  }
  // Null and false both store false, so the record cannot tell them apart. Numbers and strings are
  // not converted: 1 or "true" is refused.
  if (const json* exclude = m.exclude_from_bom.find(fields)) {
    if (exclude->is_null()) {
      record.excludeFromBom = false;
    } else if (exclude->is_boolean()) {
      record.excludeFromBom = exclude->get<bool>();
    } else {
      return Outcome::failure(exclude_not_boolean);
    }
  }
  if (const json* custom = m.custom.find(fields)) {
    if (custom->is_null()) {
      record.custom.clear();
    } else if (custom->is_object()) {
      // Handled last, so the outcome of the merge can be returned directly as the outcome of the
      // whole call.
      return merge_custom(*custom, record.custom);
    } else {
      return Outcome::failure(custom_not_object, {{"example", "{\"supplier\": \"Misumi\"}"}});
    }
  }
  return std::nullopt;
}

struct DocSetMetadataArguments {
  MetadataEntityField entity = metadata_entity_field();
  SchemaField fields{"fields",
                     [] {
                       // The nested schema is built from the same MetadataMembers object that
                       // apply_fields reads with, so the names a client is shown are the names the
                       // handler looks up.
                       const MetadataMembers& m = argument_fields<MetadataMembers>();
                       return object_schema(
                           "The fields to change. An upsert: a field left out is untouched, a field sent as null is "
                           "cleared, and nothing else moves. An empty object is refused - naming nothing to set is a "
                           "mistake, not a no-op.",
                           {m.part_number, m.description, m.material, m.revision, m.exclude_from_bom, m.custom});
                     }(),
                     true};
  SchemaField group{"group", group_schema()};
};

// Works on a copy of the stored record and hands it to the document as the last step, so each
// refusal before that leaves the document as it was. The document pointer is used without a check,
// which relies on needs_document in the command definition.
Outcome set_metadata(Context& context) {
  const DocSetMetadataArguments& arguments = argument_fields<DocSetMetadataArguments>();
  doc::Document& document = *context.document_slot().document;
  // The entity is settled before `fields` is looked at, so a bad entity is reported first when
  // both are wrong. An empty owner stands for the document's own record.
  MetadataTarget target = resolve_metadata_entity(document, context);
  if (target.refusal) return std::move(*target.refusal);
  const json* fields = arguments.fields.find(context.args);
  if (!fields || !fields->is_object()) return Outcome::failure(fields_required);
  if (fields->empty()) return Outcome::failure(fields_empty);

  const doc::PartMetadata* stored = document.find_metadata(target.owner);
  // Starting from the stored values is what makes a left-out field keep its content. With revision
  // "B" stored and just material sent, the new record still has "B". With no record stored, it
  // starts from the defaults.
  doc::PartMetadata record = stored ? *stored : doc::PartMetadata{};
  if (std::optional<Outcome> refusal = apply_fields(*fields, record)) return std::move(*refusal);

  // Must be built before the record is moved into the document further down, because the reply
  // shows the record's contents.
  json result = {{"entity", metadata_entity_json(target.id)}, {"metadata", doc::metadata_to_json(record)}};
  // Compares whole records after merging, so resending values that are already stored ends here,
  // with changed false and neither an undo step nor an event.
  if (stored && record == *stored) {
    result["changed"] = false;
    Outcome unchanged = Outcome::success(std::move(result));
    // A call that changes nothing is no step of the model.
    unchanged.unrecorded = true;
    return unchanged;
  }
  // Looked up just for the undo label: a component named Bracket gives "Edit properties of
  // Bracket", and the document's own record gets the plain label.
  const doc::Component* component = target.owner ? document.find(*target.owner) : nullptr;
  const std::string label = component ? "Edit properties of " + component->name : "Edit properties";
  // The record is given away here and must not be read afterwards. A false result is answered as
  // an unknown component.
  if (!document.set_metadata(target.owner, std::move(record), context.step<doc::StepOptions>(label))) {
    return unknown_component_refusal(target.id);
  }
  result["changed"] = true;
  // The event is built after the write has succeeded, so refused and unchanged calls announce
  // nothing.
  return Outcome::success(std::move(result), {metadata_changed_event(document, target.owner)});
}

}  // namespace doc_set_metadata_detail

CommandDef doc_set_metadata() {
  using namespace doc_set_metadata_detail;
  // The same argument object that set_metadata reads from, so the published schema and the handler
  // share one set of field definitions.
  const DocSetMetadataArguments& arguments = argument_fields<DocSetMetadataArguments>();
  return {
      .name = "doc.set_metadata",
      .summary =
          "Write the part-metadata record a BOM row and a title block read - part number, description, material and "
          "revision, an exclude-from-BOM flag, and custom fields for what a schema cannot foresee (supplier, finish, "
          "coating). Name a component definition (\"cp:1\") to write its record, or leave entity out to write the "
          "document's own - a part file's part IS the document, so that record is what a title block reads for a "
          "part drawing. Occurrences and bodies carry no record: every placement of a part answers its definition's, "
          "which is what makes a parts list one row per part. An upsert per field: a field left out is untouched, a "
          "field sent as null is cleared, and what you send is stored exactly as sent - so a forgotten field is never "
          "an erased value and a retry is safe. Values are one line each; mass is deliberately not a field, because "
          "mass is derived from the geometry and a typed mass beside a computed one is two places the same fact "
          "lives. Undoable, and not a timeline feature: editing a property creates nothing.",
      .schema = object_schema({arguments.entity, arguments.fields, arguments.group}),
      .handler = set_metadata,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // Its texts are free, and may read like a body's id; a body it names is refused for its own reason.
      .representations = Representations::any,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
