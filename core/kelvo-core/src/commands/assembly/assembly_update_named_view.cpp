// assembly.update_named_view: replaces the fields of a saved view that the call sends, each whole;
// clearing is an explicit null or [], never an absence.
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "display_state_arguments.hpp"
#include "document/assembly.hpp"
#include "document/camera.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/camera_json.hpp"

namespace kelvo::bus {
namespace assembly_update_named_view_detail {

// Returned when `namedView` is not among the arguments. The handler asks that before it resolves
// the id, so a missing view and a malformed one are refused in different words.
constexpr Refusal view_required{
    ErrorCode::invalid_argument, "named_view.namedview_required_name_view",
    "`namedView` is required - name the view to update.",
    "A named view is \"nv:<n>\", e.g. \"nv:1\". query.named_views lists every one this document holds, and "
    "assembly.create_named_view makes one."};
constexpr Refusal not_view_id{
    ErrorCode::invalid_argument, "named_view.not_view_id", "\"{id}\" is not a named view ID.",
    "A named view is \"nv:<n>\", e.g. \"nv:1\". query.named_views lists every one this document holds."};

// The wording UpdatedView's lookup refuses with: `wrong` for text that does not read as a view id,
// with the text quoted back, and `unknown` for an id the document holds no view under.
struct ViewWords {
  static Outcome wrong(const std::string& text, std::vector<std::string> entities) {
    return Outcome::failure(not_view_id, {{"id", text}}, std::move(entities));
  }
  static Outcome unknown(const std::string& text) { return unknown_record_refusal(doc::EntityKind::named_view, text); }
};
using UpdatedView = KindLookup<doc::NamedView, doc::EntityKind::named_view, ViewWords, true>;

// The handler and the command's schema both take these fields from argument_fields, so a name or
// limit changed here changes in both. Only `namedView` is demanded; for the other fields absence
// means the stored value is kept.
struct UpdateViewArguments {
  IdField<doc::NamedView, UpdatedView> named_view{
      "namedView",
      "The view to update, e.g. \"nv:1\". query.named_views lists every one this document holds; "
      "assembly.create_named_view makes one."};
  SchemaField camera{"camera", camera_schema("The new camera, all five channels - one fact, arriving whole. Left out, "
                                             "the stored camera is kept.")};
  TextField display_style{"displayStyle", "The new display style. Left out, kept.", {.choices = display_style_words()}};
  SchemaField section{"section",
                      {{"description", "The section state this view shows through, e.g. \"sx:1\" - or null to make "
                                       "the view uncut. Left out, kept."}}};
  SchemaField explode{"explode",
                      {{"description", "The explode state this view shows, e.g. \"ex:1\" - or null to make the view "
                                       "assembled. Left out, kept."}}};
  TextListField hidden_ids{"hiddenIds",
                           "The new hidden set, whole - what the view hides, everything else shown. Send [] to hide "
                           "nothing. Left out, kept.",
                           false, {.max_items = 100000}};
};

// Each field that was sent is read into an optional first, and the document is updated by one call
// after the last of them. A refusal in any field therefore returns before the view is touched,
// even when the fields before it read well.
Outcome update_named_view(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const UpdateViewArguments& fields = argument_fields<UpdateViewArguments>();
  if (!fields.named_view.present(args)) return Outcome::failure(view_required);
  const std::string id = fields.named_view.text(args);
  const Found<doc::NamedView> found = fields.named_view.resolve(document, args);
  if (found.refusal) return std::move(*found.refusal);
  const doc::NamedView* view = found.record;
  std::optional<doc::ViewCamera> camera;
  // member_of tells absence from an explicit null: an absent camera leaves the optional empty and
  // the stored one stands, while a null goes to read_camera_argument like any other value.
  if (const json* sent = member_of(fields.camera, args)) {
    auto read = read_camera_argument(*sent);
    if (Outcome* refusal = std::get_if<Outcome>(&read)) return std::move(*refusal);
    camera = std::get<doc::ViewCamera>(read);
  }
  std::optional<std::string> display_style = fields.display_style.find(args);
  // An empty optional means the field was not sent. With {"section": null} `section` becomes
  // engaged while `explode` stays empty, so the update can clear the first and keep the second.
  std::optional<doc::SectionStateNumber> section;
  std::optional<doc::ExplodeStateNumber> explode;
  // A null clears: the view becomes uncut, or assembled.
  const auto read_state = [&](const auto& field, auto& into) -> std::optional<Outcome> {
    const json* sent = member_of(field, args);
    if (!sent) return std::nullopt;
    // emplace engages the optional before the value is read into it, which is what lets a null
    // reach the update as a sent value. If the read refuses, the half-read optional is dropped
    // with the handler's return.
    return read_shown_state(document, *sent, true, into.emplace());
  };
  if (std::optional<Outcome> refusal = read_state(fields.section, section)) return std::move(*refusal);
  if (std::optional<Outcome> refusal = read_state(fields.explode, explode)) return std::move(*refusal);
  // An engaged but empty list is the sent [], which hides nothing; a disengaged one keeps the
  // stored set. Testing the list for emptiness instead would merge the two.
  std::optional<std::vector<std::string>> hidden;
  if (const json* sent = member_of(fields.hidden_ids, args)) {
    auto read = resolve_hidden_ids(document, *sent);
    if (Outcome* refusal = std::get_if<Outcome>(&read)) return std::move(*refusal);
    hidden = std::move(std::get<std::vector<std::string>>(read));
  }
  // The number is copied out before the update, and the record pointer is not used after it.
  const std::uint64_t number = view->number;
  const bool changed = document.update_named_view(number, std::move(camera), std::move(display_style),
                                                  std::move(section), std::move(explode), std::move(hidden));
  std::vector<Event> events;
  // A call that leaves the view as it was still succeeds, with `changed` false and no event for
  // listeners to act on.
  if (changed) events.push_back(Event{"named_view.changed", {{"namedViewId", id}}});
  // The view is looked up again by its id, so the reply shows the camera as stored after the
  // update, including when the call sent none.
  return Outcome::success(
      {{"namedView", id}, {"camera", doc::camera_to_json(
          document.find(doc::parse_number<doc::NamedViewNumber>(id))->camera)}, {"changed", changed}},
      std::move(events));
}

}  // namespace assembly_update_named_view_detail

CommandDef assembly_update_named_view() {
  using namespace assembly_update_named_view_detail;
  const UpdateViewArguments& fields = argument_fields<UpdateViewArguments>();
  return {
      .name = "assembly.update_named_view",
      .summary =
          "Re-aim a saved view - replace fields of a named view, field by field. A field you send is replaced whole "
          "(the camera always arrives as all five channels); a field you leave out is kept, because a view's fields "
          "are independent facts and re-aiming the camera says nothing about the hidden set. Clearing is an explicit "
          "value, never an absence: section null makes the view uncut, explode null makes it assembled, hiddenIds [] "
          "makes it hide nothing. Sending the same call twice changes nothing the second time. Saved with the file; "
          "not undoable and not in the timeline, for the reason the view itself is not.",
      .schema = object_schema({fields.named_view, fields.camera, fields.display_style, fields.section, fields.explode,
                               fields.hidden_ids}),
      .handler = update_named_view,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
