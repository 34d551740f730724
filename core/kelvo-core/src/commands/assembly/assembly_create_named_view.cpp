// assembly.create_named_view: a saved picture - the camera the client sends and what it shows.
// Nothing changes in the model and no undo step is made; the recipe keeps the call.
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "display_state_arguments.hpp"
#include "document/assembly.hpp"
#include "document/camera.hpp"
#include "document/document.hpp"
#include "modelling/camera_json.hpp"

namespace kelvo::bus {
namespace assembly_create_named_view_detail {

// Answers a call without a camera with its own explanation. The handler tests for this itself
// although the field is marked as required, so the reason for not using the shared camera reaches
// the caller.
constexpr Refusal camera_required{
    ErrorCode::invalid_argument, "named_view.camera_required_say_where",
    "`camera` is required - say where this view stands.",
    "Send the five channels query.camera answers (target, distance, azimuth, elevation, projection). The core "
    "deliberately never fills them in from the shared camera: a saved view replayed from a file must not depend on "
    "what a window happened to be showing."};

struct CreateViewArguments {
  TextField name{"name",
                 "What to call it in the browser. Left out, it is named View<n>. Worth setting when a document holds "
                 "several - \"Front cut\", \"Exploded from above\" - and doc.rename can change it later."};
  SchemaField camera{"camera",
                     camera_schema("Where this view stands - the five channels query.camera answers, all five "
                                   "required: the camera is one fact and arrives whole. The azimuth is stored wrapped "
                                   "into (-180, 180]."),
                     true};
  // Left out, the handler stores shaded_edges. That word stands in this description and again in
  // create_named_view, and the two have to be changed together.
  TextField display_style{"displayStyle",
                          "How the picture is drawn. Left out, shaded_edges - the default every capture uses.",
                          {.choices = display_style_words()}};
  TextField section{"section",
                    "The section state this picture shows through, e.g. \"sx:1\". Left out, the view is uncut. This is "
                    "the one place an active section is recorded - per view, never globally, so a file cannot open cut "
                    "open."};
  TextField explode{"explode", "The explode state this picture shows, e.g. \"ex:1\". Left out, the view is assembled."};
  // The list is a complete statement and not a change to what is hidden now, so an absent list and
  // an empty one both describe a view that hides nothing.
  TextListField hidden_ids{"hiddenIds",
                           "The entities this picture hides - the WHOLE hide/show statement: applying the view hides "
                           "these and shows everything else, so a body made after the view was saved is shown. Each "
                           "must exist when the view is saved. Left out, the view hides nothing.",
                           false, {.max_items = 100000}};
};

// Builds the whole view in a local value and adds it to the document at the end, so a bad camera,
// state or hidden id leaves no half-made view behind. It takes no feature number and prepares no
// step options, in line with a view not being a modelling step.
Outcome create_named_view(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const CreateViewArguments& fields = argument_fields<CreateViewArguments>();
  const json* sent_camera = member_of(fields.camera, args);
  if (!sent_camera) return Outcome::failure(camera_required);
  auto camera = read_camera_argument(*sent_camera);
  // read_camera_argument answers with either a refusal or a camera. The refusal has to be ruled
  // out first, because the std::get below throws if the variant holds the other type.
  if (Outcome* refusal = std::get_if<Outcome>(&camera)) return std::move(*refusal);
  doc::NamedView view;
  view.camera = std::get<doc::ViewCamera>(camera);
  // An absent name is passed on as empty text, and the name in the reply is taken from the stored
  // view instead of from here.
  view.name = fields.name.find(args).value_or("");
  view.display_style = fields.display_style.find(args).value_or("shaded_edges");
  // Reads one optional state id into the view. When the key was not sent it returns nullopt and
  // leaves the member at its default, which is how a view comes to be uncut or assembled. When it
  // returns an outcome, that is a refusal and the command stops.
  const auto read_state = [&](const auto& field, auto& into) -> std::optional<Outcome> {
    const json* sent = member_of(field, args);
    return sent ? read_shown_state(document, *sent, false, into) : std::nullopt;
  };
  // The section is read before the explode state, so if both ids are bad the answer is about the
  // section.
  if (std::optional<Outcome> refusal = read_state(fields.section, view.section)) return std::move(*refusal);
  if (std::optional<Outcome> refusal = read_state(fields.explode, view.explode)) return std::move(*refusal);
  if (const json* sent = member_of(fields.hidden_ids, args)) {
    // Resolves the list as a whole and gives back either a refusal or the ids to store. One entry
    // that cannot be resolved therefore refuses the entire call, and no shortened list is saved.
    auto hidden = resolve_hidden_ids(document, *sent);
    if (Outcome* refusal = std::get_if<Outcome>(&hidden)) return std::move(*refusal);
    view.hidden_ids = std::move(std::get<std::vector<std::string>>(hidden));
  }
  // The local view is moved into the document and must not be used afterwards. stored refers to
  // the document's own copy, so the reply is built from it straight away.
  const doc::NamedView& stored = document.add_named_view(std::move(view));
  // The camera in the reply comes from the stored view, so the caller sees what was kept and not
  // what was sent. An azimuth of 270, for instance, is kept as -90 under the wrapping that the
  // schema describes. The event names the view alone, since no geometry has changed.
  return Outcome::success(
      {{"namedView", doc::id_text(stored)}, {"name", stored.name}, {"camera", doc::camera_to_json(stored.camera)}},
      {Event{"named_view.changed", {{"namedViewId", doc::id_text(stored)}}}});
}

}  // namespace assembly_create_named_view_detail

CommandDef assembly_create_named_view() {
  using namespace assembly_create_named_view_detail;
  // The handler reads through the same CreateViewArguments fields, so a key listed here and the
  // key looked up there cannot drift apart.
  const CreateViewArguments& fields = argument_fields<CreateViewArguments>();
  return {
      .name = "assembly.create_named_view",
      .summary =
          "Save the picture - a named view: one camera plus what is showing, to return to later. Stores the camera you "
          "SEND (the five channels query.camera answers - the core deliberately never reads the shared camera for "
          "you, so a saved view cannot depend on what a window happened to be showing), a display style, optionally "
          "which section state cuts the picture and which explode state arranges it, and the entities the picture "
          "hides. Applying a view is a composition you make: view.set_camera with the stored camera, and "
          "doc.set_visible for the hidden set - there is deliberately no apply command, because a journaled apply "
          "would repoint every reader's camera when the file reopens. Nothing about the model changes: query.measure, "
          "query.tessellate and every export keep answering the whole part. Saved with the file. Not undoable and not "
          "in the timeline: choosing a picture is not a modelling step. Nothing global records which view is showing "
          "- that belongs to whoever is looking, exactly as a camera does.",
      .schema = object_schema(
          {fields.name, fields.camera, fields.display_style, fields.section, fields.explode, fields.hidden_ids}),
      .handler = create_named_view,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
