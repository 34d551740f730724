/*
 * Turns the arguments of the view commands into the values the drawing library takes, and the
 * library's answers into replies. A reader that can fail puts its trouble in a `refusal` beside
 * the value, and the first one met ends the read: read_projected builds on read_child, which
 * checks the parent view, then the body ids, and only then copies the other settings. view_outcome
 * works the other way, from an answer to a failure or to JSON with its event. The functions that
 * return fields hold wording that several commands share.
 */
#include "view_replies.hpp"

#include "bus/command/refusals.hpp"
#include "document/drawing_records.hpp"
#include "drawing/view_scale.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "drawing_replies.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace view_replies_detail {

constexpr MessageTemplate too_many_bodies{"drawing_view.bodies_too_many",
                                          "`bodies` lists {count} bodies; a view draws at most {most}."};
constexpr MessageTemplate too_many_bodies_hint{
    "drawing_view.bodies_too_many.hint",
    "Leave bodies out for every solid body in the document, which keeps including bodies added later, or name only "
    "the ones this view draws."};
constexpr MessageTemplate not_body_hint{
    "id_text.not_body.hint_drawing_view",
    "A view draws bodies - \"bd:<n>\", e.g. \"bd:1\". query.tree lists every one this document holds."};

// Ten times the bodies of the largest assembly a sheet sensibly shows; every one is looked up.
constexpr std::size_t max_view_bodies = 10000;

// Checks the form of the ids. Whether the bodies exist is asked here only when a later entry fails
// to parse; a list that parses to its end is returned without that check, so the caller must still
// handle numbers that name nothing.
ViewBodies parse_bodies(const doc::Document& document, const json& list) {
  ViewBodies read;
  // Tested before the loop so that an oversized list costs no parsing; a list of exactly 10000
  // passes.
  if (list.size() > max_view_bodies) {
    read.refusal = Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, too_many_bodies,
                                                             too_many_bodies_hint,
                                                             {{"count", list.size()}, {"most", max_view_bodies}}, {}));
    return read;
  }
  std::vector<doc::BodyNumber> numbers;
  for (const json& element : list) {
    // Reading a string out of a JSON number or object would throw, so an entry that is no string
    // goes on as empty text.
    const std::string text = element.is_string() ? element.get<std::string>() : std::string();
    const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
    // For ["bd:7", "sh:1"] the second entry stops the loop with bd:7 already in `numbers`. bd:7 is
    // then checked against the document, and sh:1 is refused only if that check finds nothing.
    if (!parsed || parsed->kind != doc::EntityKind::body) {
      // The bodies are answered for in the order sent: one before this entry that is gone or no
      // solid is refused first.
      if (std::optional<drawing::DrawingRefusal> earlier = drawing::check_view_bodies(document, numbers)) {
        read.refusal = drawing_refusal_outcome(*earlier);
        return read;
      }
      // Text that parsed as an id of another kind is also listed as an entity of the error; text
      // that is no id at all appears only in the message.
      std::vector<std::string> entities;
      if (parsed) entities.push_back(text);
      read.refusal = Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, not_body_id, not_body_hint,
                                                               {{"text", text}}, std::move(entities)));
      return read;
    }
    numbers.push_back(doc::BodyNumber{parsed->index});
  }
  // Set only on full success. An empty list therefore gives an engaged, empty vector, which
  // differs from no vector at all: for a projected view the first means every solid body and the
  // second the parent's bodies.
  read.numbers = std::move(numbers);
  return read;
}

// The members of a window, each described by the field that holds it.
struct WindowMembers {
  NumberField x{"x", {{"type", "number"}}, false};
  NumberField y{"y", {{"type", "number"}}, false};
  NumberField radius{"radius", {{"type", "number"}}, false};
};

}  // namespace view_replies_detail


using namespace view_replies_detail;

// The three failures are tested before the view is looked up, because the pointers in `place` are
// dereferenced unchecked and need an id that names a view in this document.
Outcome view_outcome(const doc::Document& document, const drawing::ViewAnswer& answer, Outcome face_refusal) {
  if (answer.refusal) return drawing_refusal_outcome(*answer.refusal);
  if (answer.kernel_failure) return refuse_kernel_error(*answer.kernel_failure);
  // The answer only says that a face was refused; the words are in the Outcome that face_reader
  // filled. The caller has to pass that same Outcome, or the reply is the default one.
  if (answer.face_refused) return face_refusal;
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(answer.view.value);
  json result = drawing::view_to_json(*place.sheet, *place.view, place.drawing->projection);
  result["view"] = doc::id_text(answer.view);
  result["sheet"] = doc::id_of(*place.sheet);
  result["drawing"] = doc::id_of(*place.drawing);
  add_sheet_findings(result, answer);
  return drawing_changed(std::move(result), doc::number_of(*place.drawing));
}

// The reader captures both arguments by reference, so the document and `refusal` must outlive it.
// `refusal` is written during the library call and is worth reading only afterwards.
drawing::FaceReader face_reader(const doc::Document& document, Outcome& refusal) {
  return {
      .read = [&document, &refusal](std::string_view text,
                                    kernel::Face& face) { return read_face_argument(document, text, face, refusal); },
      .surface_words = [](const kernel::Face& face) { return message_record_from_json(surface_kind_message(face)); },
  };
}

// Zero is excluded and the maximum itself is allowed. The limit is spelled out in the sentence but
// taken from a constant in the schema, so a change to one needs the other changed too.
SchemaField nullable_scale_field(std::string description) {
  description += " At most 1000000 (1000000:1), the largest scale a sheet prints.";
  return SchemaField("scale", {{"type", {"number", "null"}},
                               {"exclusiveMinimum", 0},
                               {"maximum", drawing::kMaxDrawingScale},
                               {"description", std::move(description)}});
}

// {} gives an empty outer value, {"scale": null} an engaged outer value with nothing inside, and
// {"scale": 0.5} gives 0.5. A value of another type reads like null.
std::optional<std::optional<double>> nullable_number(const SchemaField& field, const json& args) {
  const json* value = field.find(args);
  if (value == nullptr) return std::nullopt;
  if (value->is_number()) return std::optional<double>(value->get<double>());
  // Returning an empty inner optional engages the outer one; std::nullopt here would turn a sent
  // null into "left out".
  return std::optional<double>();
}

std::optional<double> view_scale(const SchemaField& field, const json& args) {
  // Folds "left out" and null into one empty value. A caller that must tell "leave the scale
  // alone" from "follow again" needs nullable_number instead.
  return nullable_number(field, args).value_or(std::nullopt);
}

ViewBodies view_bodies(const TextListField& field, const doc::Document& document, const json& args) {
  const json* list = field.find(args);
  // A value that is not an array counts as left out and is not refused here.
  if (list == nullptr || !list->is_array()) return {};
  return parse_bodies(document, *list);
}

ViewBodies view_body(const TextField& field, const doc::Document& document, const json& args) {
  // Wraps the text in a list of one so that the same parser and refusals apply. Unlike
  // view_bodies, a missing argument is still parsed, as empty text, and does not come back as
  // "left out".
  return parse_bodies(document, json::array({field.find(args).value_or("")}));
}

// The parent is resolved first, so a request with both a bad view and a bad body id is answered
// for the view.
ChildRead read_child(const ChildFields& fields, const doc::Document& document, const json& args) {
  ChildRead read;
  const Named<doc::View> parent = named(fields.view, document, args);
  if (parent.refusal) {
    read.refusal = parent.refusal;
    return read;
  }
  ViewBodies bodies = view_bodies(fields.bodies, document, args);
  if (bodies.refusal) {
    read.refusal = std::move(bodies.refusal);
    return read;
  }
  // parent.record is dereferenced only here, after the refusal check. `numbers` stays empty when
  // bodies were left out, which keeps that case apart from an empty list.
  read.child = {doc::number_of(*parent.record), fields.name.find(args).value_or(""), std::move(bodies.numbers),
                view_scale(fields.scale, args), fields.hidden_lines.find(args), fields.tangent_edges.find(args)};
  return read;
}

ProjectedRead read_projected(const IdField<doc::View>& view, const ChoiceField<doc::ProjectionSide>& side,
                             const BoolField& hidden_lines, const ProjectedFields& shared,
                             const doc::Document& document, const json& args) {
  // ChildFields holds only references; the braced one lives until this full expression ends, which
  // is long enough for the call. Hidden lines come in separately because ProjectedFields has no
  // member for them.
  ChildRead read =
      read_child({view, shared.name, shared.bodies, shared.scale, hidden_lines, shared.tangent_edges}, document, args);
  // On a refusal the request keeps its default values and must not be used.
  if (read.refusal) return {.refusal = std::move(read.refusal)};
  return {.request = {std::move(read.child), side.find(args), shared.offset.find(args)}};
}

ChoiceField<doc::ViewDirection> view_direction_field(std::string description,
                                                     std::optional<doc::ViewDirection> fallback) {
  using D = doc::ViewDirection;
  return {"direction",
          std::move(description),
          {{"front", D::front},
           {"back", D::back},
           {"left", D::left},
           {"right", D::right},
           {"top", D::top},
           {"bottom", D::bottom},
           {"isometric", D::isometric}},
          fallback};
}

// The lambda runs at once, while the base class is being built, so capturing `description` by
// reference and moving from it is sound. Schema and read use the same WindowMembers, which keeps
// their member names equal.
WindowField::WindowField(std::string name, std::string description)
    : ArgumentField(std::move(name), [&description] {
        const WindowMembers& members = argument_fields<WindowMembers>();
        return object_schema(std::move(description), {members.x, members.y, members.radius});
      }(), false) {}

// Anything but an object counts as left out. With {"radius": 12} the radius is found and the finds
// for x and y give nothing, so the caller can change one member and keep the rest.
std::optional<drawing::WindowChange> WindowField::read(const json& args) const {
  const json* sent = given(args);
  if (sent == nullptr || !sent->is_object()) return std::nullopt;
  const WindowMembers& members = argument_fields<WindowMembers>();
  return drawing::WindowChange{members.x.find(*sent), members.y.find(*sent), members.radius.find(*sent)};
}

ChoiceField<doc::ProjectionSide> projection_side_field(std::string description) {
  using S = doc::ProjectionSide;
  return {"side",
          std::move(description),
          {{"left", S::left}, {"right", S::right}, {"above", S::above}, {"below", S::below}},
          std::nullopt,
          true};
}

// The designated initialisers must keep the order in which SheetPlaceFields declares its members,
// or this does not compile; the same holds for projected_fields.
SheetPlaceFields sheet_place_fields() {
  return {
      .sheet = IdField<doc::Sheet>{"sheet",
                                   "The sheet to place the view on, e.g. \"sh:1\". query.drawings lists every one this "
                                   "document holds."},
      .name = TextField{"name",
                        "What to call it. Left out, it is named View<n> counting within this sheet, so the first view "
                        "of every sheet is View1. doc.rename can change it."},
      .x = NumberField{"x",
                       "Millimetres from the sheet's lower-left corner, to the right. Left out, the middle of the "
                       "sheet where the view's picture lies on the page there, or the nearest place clear of what the "
                       "sheet already holds and on the page, its picture kept nearest the middle; a sent y keeps that "
                       "search on its line. Nothing sent is clamped to the page: the reply's offSheet says how far a "
                       "view reaches past it."},
      .y = NumberField{"y",
                       "Millimetres from the sheet's lower-left corner, upward. Left out, the middle of the sheet, or "
                       "the nearest place clear of what the sheet already holds and on the page; a sent x keeps that "
                       "search on its line."},
      .scale = nullable_scale_field(
          "The drawn length over the model length: 1 is full size, 0.5 is 1:2, 2 is 2:1. Greater than zero. Left out "
          "or null, this view draws at its SHEET's scale and keeps following it."),
  };
}

// Side and hidden lines are not part of this set, so each command brings its own fields for them
// to read_projected. A null scale here follows the parent view, while the one in
// sheet_place_fields follows the sheet.
ProjectedFields projected_fields() {
  return {
      .name =
          TextField{"name", "What to call it. Left out, View<n> counting within this sheet. doc.rename can change it."},
      .bodies = TextListField{"bodies",
                              "The bodies to draw. Left out, the same ones the view it is projected from draws - a "
                              "side view of a different part is not a thing. An empty list means every solid body in "
                              "the document."},
      .offset = NumberField{"offset",
                            "Millimetres on the page between this view and the one it is projected from, greater than "
                            "zero. Left out, the two are spaced from the part's own size so the rooms for their "
                            "dimensions and captions just clear, the parent and the views along its lines moving as "
                            "one, where they were placed by default, to room that holds them all; failing that, "
                            "further along the side past what stands in the new view's room while the page lasts - "
                            "worked out once and then an ordinary number a drag can change. Where nothing clears, the "
                            "reply's overlaps names what it lands on, and offSheet how far it reaches past the page."},
      .scale = nullable_scale_field(
          "The drawn length over the model length, greater than zero. Left out or null, this view draws at the scale "
          "of the one it is projected from and keeps following it - which is what puts a whole arrangement on one "
          "scale."),
      .tangent_edges = BoolField{"tangentEdges",
                                 "Whether the smooth join where a fillet runs out into the face it blends into is "
                                 "drawn, as a thin continuous line. Left out, whatever the view this one is projected "
                                 "from uses."},
  };
}

}  // namespace kelvo::bus
