// drawing.set_view: a placed view's bodies, aim, place, offset, cut, window, hinge, break or
// break-out, scale and line flags.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing/view_settings.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_set_view_detail {

// Registers the command that changes a placed view and translates its arguments into one SetView
// request. Small member structs describe the nested objects and serve both the schema and the
// readers below. Those readers keep apart a setting left out, one sent as null and one sent with a
// value, and that difference travels through nested optionals into the edit. The handler resolves
// the view and its bodies first, then runs the edit and builds the reply from its answer and any
// face refusal.
json nullable(const char* type, std::string description, json members = json::object()) {
  // Members are copied first, so the type and description set next win over any the members carry.
  // An object schema passed in thus ends up with the type [object, null], and nullable with number
  // gives [number, null].
  json schema = members;
  schema["type"] = {type, "null"};
  schema["description"] = std::move(description);
  return schema;
}

// The members of a break and of a break-out, each described by the field that holds it.
struct BreakMembers {
  // The nested braces become a JSON object with a type of string and an enum array of x and y,
  // because each inner pair starts with a string.
  SchemaField axis{"axis", {{"type", "string"}, {"enum", {"x", "y"}}}, true};
  NumberField from{"from", {{"type", "number"}}, true};
  NumberField to{"to", {{"type", "number"}}, true};
  // The one member of a break that break_change hands on as an optional, so the default gap is not
  // filled in here.
  NumberField gap{"gap", {{"type", "number"}}, false};
};

// No member is marked the way axis, from and to are above: each may be missing, so a call can send
// depth alone to a view that already has a break-out.
struct PocketMembers {
  NumberField x{"x", {{"type", "number"}}, false};
  NumberField y{"y", {{"type", "number"}}, false};
  NumberField radius{"radius", {{"type", "number"}}, false};
  NumberField depth{"depth", {{"type", "number"}}, false};
};

// Declared once so that the auxiliary schema and auxiliary_face() use the same key.
struct AuxiliaryMembers {
  SchemaField face{"face", {{"type", "string"}}, true};
};

// The three member structs have to stand above this one, because the default initialisers here
// read their fields to build the nested schemas.
struct DrawingSetViewArguments {
  IdField<doc::View> view{"view", "The view to change, e.g. \"vw:1\"."};
  // Absent and empty differ: an absent list leaves the bodies alone, while an empty one is a
  // change in itself.
  TextListField bodies{
      "bodies",
      "The bodies the view draws, e.g. [\"bd:1\"]. An empty list means every solid body in the document, which is "
      "how a view that named bodies goes back to following the whole part."};
  ChoiceField<doc::ViewDirection> direction = view_direction_field(
      "Which way a base view looks. Only a view placed with drawing.place_view has one; every other view is aimed by "
      "the view it hangs off.");
  NumberField x{"x",
                "Millimetres from the sheet's lower-left corner, to the right: where a base, detail or flat-pattern "
                "view sits."};
  NumberField y{"y", "Millimetres from the sheet's lower-left corner, upward."};
  NumberField offset{"offset",
                     "How far a projected, section or auxiliary view lies from the view it hangs off, in millimetres "
                     "on the page, greater than zero. It slides along the line the view already lies on."};
  // Three cases share this key: absent keeps the cut, a number sets it, null removes it. It goes
  // through nullable_number in set(), as scale does.
  SchemaField section{
      "section",
      nullable("number",
               "Where the cut crosses the view this one is projected from, in that view's own millimetres. A number "
               "moves the cut - and adds one to a view that had none, which is the same thing drawing.section_view "
               "makes. null takes the cut AWAY and leaves an ordinary projected view behind.")};
  WindowField detail{"detail",
                     "On a detail view, move or resize the circle it enlarges, on the view it enlarges and in that "
                     "view's own millimetres - any subset of x, y and radius."};
  // Not wrapped in nullable(), unlike broken and breakout: an auxiliary can be aimed at another
  // face, but the schema offers no null to take the face away.
  SchemaField auxiliary{
      "auxiliary",
      object_schema("On an auxiliary view, the planar face it looks square at, e.g. {\"face\": \"fc:1.4\"}. The hinge "
                    "is worked out from the face afresh - send the same face after a model edit to re-attach a "
                    "dangling auxiliary, or another face to re-aim it.",
                    {argument_fields<AuxiliaryMembers>().face})};
  // The lambda runs while the field is initialised and builds the member list from BreakMembers,
  // so the schema and break_change() cannot drift apart on key names.
  SchemaField broken{
      "broken",
      nullable("object",
               "The view's own break: {axis, from, to, gap}. axis \"x\" takes a run out of the picture's width and "
               "\"y\" out of its height; from and to are where the run starts and ends, in this view's own "
               "millimetres along the axis, to greater than from; gap is how far apart the two ends are then drawn, "
               "greater than zero, 10 when left out. null draws the view whole again. Refused on a detail, an "
               "auxiliary, a section and an isometric view, and on a projected child along the axis it shares with "
               "the view it was projected from - send it to that view, and the child is broken by the same band.",
               [] {
                 const BreakMembers& members = argument_fields<BreakMembers>();
                 return object_schema({members.axis, members.from, members.to, members.gap});
               }())};
  // Same construction as broken, with PocketMembers as the source that pocket_change() also reads.
  SchemaField breakout{
      "breakout",
      nullable(
          "object",
          "The view's own break-out, a local section: {x, y, radius, depth} in this view's own millimetres - x "
          "and y the window's centre (required on a new break-out), radius its size, and depth how far behind "
          "the surface inside the window the floor lies, both greater than zero and defaulted off the picture "
          "when left out - a quarter of its smaller extent, and half its thickness. Sent to a view that has "
          "one, the keys given replace those stored. The floor's boundary comes back as cut, to hatch, and the "
          "window's edge as breakoutBoundary, to draw thin. null fills the pocket in. Refused on a detail, an "
          "auxiliary and a section view, and on a view drawn with a break - a view carries one of the two.",
          [] {
            const PocketMembers& members = argument_fields<PocketMembers>();
            return object_schema({members.x, members.y, members.radius, members.depth});
          }())};
  SchemaField scale = nullable_scale_field(
      "The view's own scale, the drawn length over the model length, greater than zero. null puts this view back on "
      "the scale it inherits - the view it was projected from, twice the view it is a detail of, or its sheet's.");
  BoolField hidden_lines{"hiddenLines", "Whether the edges the solid hides are drawn dashed."};
  BoolField tangent_edges{"tangentEdges",
                          "Whether the smooth joins where a fillet runs out are drawn as thin continuous lines."};
  SchemaField group = drawing_group_field();
};

// A setting sent as an object or null: left out, null (an empty inner value), or the object.
const json* object_or_null(const SchemaField& field, const json& args, bool& sent) {
  // The pointer is null only when the key is missing; a key sent as JSON null still gives a
  // pointer, to a null value.
  const json* value = field.find(args);
  // Reported separately because the return value alone is nullptr both for a missing key and for
  // null. A missing broken gives nullptr with sent false, broken null gives nullptr with sent
  // true, and an object gives its pointer with sent true.
  sent = value != nullptr;
  // Whatever is not an object comes back as nullptr, so the callers handle it exactly as they
  // handle null.
  return value && value->is_object() ? value : nullptr;
}

// The outer optional says whether the key was sent, the inner one whether a break is wanted. Empty
// outside means leave the break alone, empty inside means remove it, and both filled means draw
// this one.
std::optional<std::optional<drawing::BreakChange>> break_change(const SchemaField& field, const json& args) {
  bool sent = false;
  const json* band = object_or_null(field, args, sent);
  // Has to be tested before the pointer, which is also null for a key that was sent as null.
  if (!sent) return std::nullopt;
  // The inner type is spelled out on purpose. Returning std::nullopt here would empty the outer
  // optional instead, and a null meant to make the view whole would read as no change.
  if (band == nullptr) return std::optional<drawing::BreakChange>();
  const BreakMembers& members = argument_fields<BreakMembers>();
  const json* axis = members.axis.find(*band);
  // The axis becomes a flag that is true for y. An axis of y with from 20 and to 50 gives true,
  // 20, 50 and an empty gap; a missing from or to would read as 0.
  return drawing::BreakChange{axis != nullptr && *axis == "y", members.from.find(*band).value_or(0.0),
                              members.to.find(*band).value_or(0.0), members.gap.find(*band)};
}

// Uses the same two-level answer as break_change(): not sent, sent as null to fill the pocket in,
// or sent with values.
std::optional<std::optional<drawing::PocketChange>> pocket_change(const SchemaField& field, const json& args) {
  bool sent = false;
  const json* pocket = object_or_null(field, args, sent);
  if (!sent) return std::nullopt;
  // An engaged outer optional around an empty inner one, which keeps removal distinct from the
  // std::nullopt above.
  if (pocket == nullptr) return std::optional<drawing::PocketChange>();
  const PocketMembers& members = argument_fields<PocketMembers>();
  // No value_or here, unlike the break: each member stays optional so the edit can tell a key that
  // was given from one to keep or default. Sending depth 5 alone yields three empty members and a
  // 5.
  return drawing::PocketChange{members.x.find(*pocket), members.y.find(*pocket), members.radius.find(*pocket),
                               members.depth.find(*pocket)};
}

// One optional is enough, since there is no removal case: empty means the key was not sent.
std::optional<std::string> auxiliary_face(const SchemaField& field, const json& args) {
  const json* sent = field.find(args);
  if (sent == nullptr) return std::nullopt;
  const json* face = argument_fields<AuxiliaryMembers>().face.find(*sent);
  // The is_string test guards get, which throws on a value of another type. Such a value still
  // returns a filled optional, so the setting counts as sent.
  return face != nullptr && face->is_string() ? face->get<std::string>() : std::string();
}

Outcome set(Context& context) {
  const DrawingSetViewArguments& fields = argument_fields<DrawingSetViewArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  const Named<doc::View> view = named(fields.view, document, args);
  // Both refusals, for the view and then for its bodies, leave before the edit, so a bad id
  // changes nothing.
  if (view.refusal) return *view.refusal;
  ViewBodies bodies = view_bodies(fields.bodies, document, args);
  // Checked before numbers is moved out of bodies into the request.
  if (bodies.refusal) return *bodies.refusal;
  // Designated initialisers must follow the order in which SetView declares its members, so a new
  // setting has to be placed to match. It also needs a field in the arguments struct and an entry
  // in the schema list.
  const drawing::SetView request{.view = doc::number_of(*view.record),
                                 .bodies = std::move(bodies.numbers),
                                 .direction = fields.direction.find(args),
                                 .x = fields.x.find(args),
                                 .y = fields.y.find(args),
                                 .scale = nullable_number(fields.scale, args),
                                 .hidden_lines = fields.hidden_lines.find(args),
                                 .tangent_edges = fields.tangent_edges.find(args),
                                 .offset = fields.offset.find(args),
                                 .section = nullable_number(fields.section, args),
                                 .detail = fields.detail.read(args),
                                 .auxiliary_face = auxiliary_face(fields.auxiliary, args),
                                 .broken = break_change(fields.broken, args),
                                 .breakout = pocket_change(fields.breakout, args)};
  // Passed to the face reader and later moved into the reply, so it must outlive the edit call.
  Outcome face_refusal;
  // The face reader fills the refusal while the edit runs, so the edit runs first.
  const drawing::ViewAnswer answer =
      drawing::set_view(document, request, context.step<doc::StepOptions>(), face_reader(document, face_refusal));
  // C++ does not fix the order in which arguments are evaluated, so folding the edit into this
  // call could move face_refusal away before the edit had written to it.
  return view_outcome(document, answer, std::move(face_refusal));
}

}  // namespace drawing_set_view_detail

CommandDef drawing_set_view() {
  using namespace drawing_set_view_detail;
  // The schema below names every field separately; one left out of that list would be read by
  // set() without being described to callers.
  const DrawingSetViewArguments& fields = argument_fields<DrawingSetViewArguments>();
  return {
      .name = "drawing.set_view",
      .summary =
          "Change a view's settings - the bodies it draws, where it looks, where it sits, its offset, its section "
          "cut, its detail window, its auxiliary face, its break or break-out, its scale and its line flags - "
          "absolute values only, and any subset. A view made by drawing.project_view takes offset instead of x, y "
          "and direction, because it has one degree of freedom rather than three: it is aimed and aligned by the "
          "view it was projected from, and sending the wrong pair is refused rather than quietly stored. Each key "
          "means something only on some kinds of view, and one a view's kind does not carry is refused. Absent "
          "fields are left exactly as they are, so a retry is always safe and nothing here is ever a nudge; send at "
          "least one. A break belongs to the view that owns the axis - a top view of a shaft broken along its "
          "length is broken by the front view's own band, because the two share the axis - so it is sent to the "
          "base view, or to a projected child only along the axis it does not share. A view is drawn with a break "
          "or a break-out, never both, and a detail of a broken-out view shows the pocket. The reply is the view as "
          "query.drawings lists it. " +
          std::string(placement_report) + "Undoable, and it changes no geometry - a view is a picture, not a shape.",
      .schema = object_schema({fields.view, fields.bodies, fields.direction, fields.x, fields.y, fields.offset,
                               fields.section, fields.detail, fields.auxiliary, fields.broken, fields.breakout,
                               fields.scale, fields.hidden_lines, fields.tangent_edges, fields.group}),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
