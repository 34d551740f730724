/*
 * Translates between JSON and the records behind section states and named views. Readers take a
 * JSON argument and return either the parsed value or a finished refusal, so a command can pass
 * the refusal straight on; they stop at the first fault and do not change the document. The
 * refusal texts are constants at the top, with placeholders filled in where the refusal is made.
 * One set of camera fields serves both the published schema and the reader, which keeps the two in
 * agreement on names. The remaining functions write records back out as JSON.
 */
#include "display_state_arguments.hpp"

#include "assembly_commands.hpp"
#include "assembly_shared.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/record_lookups.hpp"
#include "document/assembly.hpp"
#include "document/camera.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/camera_json.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/point_arguments.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace display_state_arguments_detail {

constexpr MessageTemplate origin_required{"section.origin_required_say_where",
                                          "`origin` is required - say where the cutting plane sits."};
// The hint for creating a plane; read_section_plane swaps in the moving hint below when its
// `moving` flag is set.
constexpr MessageTemplate origin_required_hint{
    "section.origin_required_say_where.hint",
    "Give a point on the plane in millimetres in the document's own axes, e.g. {example}. A section state with no "
    "plane draws nothing and means nothing, which is why there is no empty create here."};
constexpr MessageTemplate origin_required_moving_hint{
    "section.origin_required_say_where.hint_2",
    "Give a point on the plane in millimetres in the document's own axes, e.g. {example}. The plane is sent whole - "
    "both fields, even when only one changed - so a retry is safe."};
// Shared by two refusals, a missing normal and a zero one, so rewording it changes both.
constexpr MessageTemplate normal_hint{
    "section.normal_required_say_side.hint",
    "Give the direction pointing at the material to remove, e.g. {example} to cut away everything above the plane. "
    "Negating the normal flips the cut."};
constexpr MessageTemplate normal_required{"section.normal_required_say_side",
                                          "`normal` is required - say which side to cut away."};
constexpr MessageTemplate normal_zero{"section.normal_zero_length_name",
                                      "`normal` is zero length, so it does not name a side to cut away."};
// Borrows the text of normal_hint but carries its own message ID, so the two stay separate
// messages. Only the text is shared; the {example} placeholder must be filled for each.
constexpr MessageTemplate normal_zero_hint{"section.normal_zero_length_name.hint", normal_hint.text};

constexpr Refusal camera_required_object{ErrorCode::invalid_argument, "named_view.camera_must_object_target",
                                         "`camera` must be an object with target, distance, azimuth, elevation and "
                                         "projection.",
                                         "Send the five channels query.camera answers, e.g. {example}."};
// {key} is the name of the first absent member, in the order read_camera_argument walks them.
constexpr Refusal camera_field_required{
    ErrorCode::invalid_argument, "named_view.camera_field_required",
    "`camera.{key}` is required - the camera arrives whole.",
    "A saved view's camera is one fact in five channels: target, distance, azimuth, elevation and projection. Send all "
    "five, exactly as query.camera answers them."};
constexpr Refusal camera_distance{
    ErrorCode::invalid_argument, "named_view.camera_distance_must_positive",
    "`camera.distance` must be a positive number of millimetres.",
    "The distance is from the target to the eye - the zoom. query.camera answers the shared camera's if you want the "
    "picture as it stands."};
constexpr Refusal camera_elevation{ErrorCode::invalid_argument, "named_view.camera_elevation_must_between",
                                   "`camera.elevation` must be between -90 and 90 degrees.",
                                   "90 is straight down from the top, -90 straight up from underneath."};
constexpr Refusal camera_projection{
    ErrorCode::invalid_argument, "named_view.camera_projection_must_perspective",
    "`camera.projection` must be \"perspective\" or \"orthographic\".",
    "Which lens this view was saved through - query.camera answers the shared camera's."};
constexpr Refusal section_not_state{
    ErrorCode::invalid_argument, "section.not_state_id", "\"{id}\" is not a section state ID.",
    "A section state is \"sx:<n>\", e.g. \"sx:1\". query.section_states lists every one this document holds."};
constexpr Refusal hidden_not_array{
    ErrorCode::invalid_argument, "named_view.hiddenids_must_array_entity", "`hiddenIds` must be an array of entity IDs.",
    "The entities this picture hides - applying the view hides these and shows everything else. Send [] for a view "
    "that hides nothing."};
constexpr Refusal hidden_not_id{
    ErrorCode::invalid_argument, "named_view.hiddenids_holds_entity_id",
    "`hiddenIds` holds \"{id}\", which is not an entity ID.",
    "Each entry names something this document holds, e.g. \"bd:1\" or \"sk:2\". query.tree lists them."};
// Paired with the general unknown-entity message, so only the hint is particular to `hiddenIds`.
constexpr MessageTemplate unknown_hidden_hint{
    "entity.unknown_entity.hint_2",
    "`hiddenIds` names what this view hides, so each entry must exist when the view is saved. Re-query the tree "
    "(query.tree)."};

// Complete and valid as it stands: all five members are present, the distance is positive, the
// elevation lies within range and the projection is one of the two accepted words. Keep it that
// way if the camera's rules change, since a caller may send it back unaltered.
constexpr const char* kCameraExample =
    "{\"target\": {\"x\": 0, \"y\": 0, \"z\": 0}, \"distance\": 250, \"azimuth\": -90, \"elevation\": 30, "
    "\"projection\": \"perspective\"}";

// A value that is not text becomes empty text instead of throwing, as get<std::string>() would on
// a number or null. Callers can then run one check on the text and refuse in their own words.
std::string text_of(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }


// Both the message and the hint see the same arguments, so either may use {example}; the example
// is JSON text quoted to the reader, not parsed here.
Outcome plane_refusal(const MessageTemplate& message, const MessageTemplate& hint, const char* example) {
  return Outcome::failure(make_error(ErrorCode::invalid_argument, message, hint, {{"example", example}}));
}

// The refusal is a template parameter taken by reference, which needs an object with static
// storage; the namespace-scope constants above qualify. Each kind thereby gets its own wording at
// compile time.
template <doc::EntityKind Kind, const Refusal& not_state>
struct StateWords {
  // The refusal for text that is not an ID of this kind. The text fills {id}, and the entities are
  // passed along with the failure.
  static Outcome wrong(const std::string& text, std::vector<std::string> entities) {
    return Outcome::failure(not_state, {{"id", text}}, std::move(entities));
  }
  // The refusal for an ID whose record the document does not hold; the kind alone selects the
  // words.
  static Outcome unknown(const std::string& text) { return unknown_record_refusal(Kind, text); }
};
using SectionShown = KindLookup<doc::SectionState, doc::EntityKind::section_state,
                                StateWords<doc::EntityKind::section_state, section_not_state>, true>;
using ExplodeShown = KindLookup<doc::ExplodeState, doc::EntityKind::explode_state,
                                StateWords<doc::EntityKind::explode_state, not_explode_state_id>, true>;

}  // namespace display_state_arguments_detail

using namespace display_state_arguments_detail;

std::variant<std::pair<Vec3, Vec3>, Outcome> read_section_plane(const json* sent_origin, const json* sent_normal,
                                                              bool moving) {
  // The origin is checked first, so a request with neither field is told about the origin.
  // `moving` changes only this hint; the normal's refusals read the same when creating and when
  // moving.
  if (!sent_origin) {
    return plane_refusal(origin_required, moving ? origin_required_moving_hint : origin_required_hint,
                         "{\"origin\": {\"x\": 0, \"y\": 0, \"z\": 25}}");
  }
  if (!sent_normal) {
    return plane_refusal(normal_required, normal_hint, "{\"normal\": {\"x\": 0, \"y\": 0, \"z\": 1}}");
  }
  const Vec3 origin = point3_from_json(*sent_origin);
  const Vec3 normal = point3_from_json(*sent_normal);
  // Only a normal exactly zero names no side; any other, however short, scales to unit length.
  if (normal.x == 0.0 && normal.y == 0.0 && normal.z == 0.0) {
    return plane_refusal(normal_zero, normal_zero_hint, "{\"x\": 0, \"y\": 0, \"z\": 1}");
  }
  // The normal goes back as sent, not scaled: (0, 0, 5) stays (0, 0, 5), so a caller that needs
  // unit length must scale it.
  return std::pair{origin, normal};
}

json vec3_json(const Vec3& v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

json section_state_json(const doc::SectionState& state) {
  return {{"id", id_text(state)}, {"name", state.name}, {"origin", vec3_json(state.origin)},
          {"normal", vec3_json(state.normal)}};
}

// Starts from the shared point schema and replaces only its description, so a change to how points
// are described reaches the camera too. It stands before CameraMembers because that struct's
// initialiser calls it.
json camera_target_schema() {
  json target = point3_schema();
  target["description"] = "What the camera looks at. A point in document space, millimetres, Z-up.";
  return target;
}

// The members of a camera, all five required.
struct CameraMembers {
  // The names given to these fields are the JSON keys, used for the schema, for the lookups and in
  // the refusal of a missing member. Renaming one changes what clients must send.
  SchemaField target{"target", camera_target_schema(), true};
  NumberField distance{"distance", positive_length_schema("Millimetres from the target to the eye - the zoom."), true};
  NumberField azimuth{"azimuth",
                      "Degrees around +Z measured from +X, so -90 looks along +Y at the front of the model. Any angle "
                      "is accepted and stored wrapped into (-180, 180].",
                      {.required = true}};
  // The limits here only describe the range to clients; read_camera_argument tests it again and
  // must be changed together with them.
  NumberField elevation{"elevation",
                        {{"type", "number"},
                         {"minimum", -90},
                         {"maximum", 90},
                         {"description",
                          "Degrees above the XY plane. 90 is straight down from the top, -90 straight up from "
                          "underneath, and both poles are legal."}},
                        true};
  // The two choices are repeated as literals in read_camera_argument, so a new lens has to be
  // added in both places.
  TextField projection{"projection", "Which lens this view was saved through.",
                       {.choices = {"perspective", "orthographic"}, .required = true}};
};

json camera_schema(std::string description) {
  const CameraMembers& members = argument_fields<CameraMembers>();
  return object_schema(std::move(description), {members.target, members.distance, members.azimuth, members.elevation,
                                                members.projection});
}

// Built once on first use and returned by reference, so the words stay valid for the life of the
// program.
const std::vector<std::string>& display_style_words() {
  static const std::vector<std::string> words{"shaded", "shaded_edges", "wireframe", "zebra", "curvature"};
  return words;
}

std::variant<doc::ViewCamera, Outcome> read_camera_argument(const json& value) {
  // Looking up members needs an object, so text, arrays and null are turned away before any field
  // is read.
  if (!value.is_object()) return Outcome::failure(camera_required_object, {{"example", kCameraExample}});
  const CameraMembers& members = argument_fields<CameraMembers>();
  // The order decides which absence is reported: a camera holding only a target is refused for
  // `distance`, even though three more members are missing.
  for (const ArgumentField* member : std::initializer_list<const ArgumentField*>{
           &members.target, &members.distance, &members.azimuth, &members.elevation, &members.projection}) {
    if (!member->present(value)) return Outcome::failure(camera_field_required, {{"key", member->name()}});
  }
  doc::ViewCamera camera;
  // The dereference relies on the loop above having found the target present.
  camera.target = read_defaulted_point(*members.target.find(value));
  // A distance that yields no value falls back to 0, which the positive check below refuses; a
  // projection that yields none becomes empty text and fails the comparison with the two words.
  camera.distance = members.distance.find(value).value_or(0.0);
  camera.azimuth = members.azimuth.find(value).value_or(0.0);
  camera.elevation = members.elevation.find(value).value_or(0.0);
  camera.projection = members.projection.find(value).value_or("");
  // Written as a negated comparison so that NaN is refused along with zero and negative distances;
  // `distance <= 0.0` would let NaN through.
  if (!(camera.distance > 0.0)) return Outcome::failure(camera_distance);
  // Both ends are allowed: 90 and -90 pass, 90.5 does not. Azimuth has no such test because any
  // angle is accepted.
  if (!(camera.elevation >= -90.0 && camera.elevation <= 90.0)) return Outcome::failure(camera_elevation);
  if (camera.projection != "perspective" && camera.projection != "orthographic") {
    return Outcome::failure(camera_projection);
  }
  return camera;
}

namespace display_state_arguments_detail {

// The body shared by both read_shown_state overloads: Record fixes the type of number written and
// Lookup supplies the wording. An empty result means success, and `into` is left untouched when a
// refusal is returned.
template <typename Record, typename Lookup>
std::optional<Outcome> read_state_number(const doc::Document& document, const json& value, bool null_clears,
                                         doc::RecordNumber<Record::kind>& into) {
  // Null counts as an answer only where clearing is allowed. Otherwise it goes on to the lookup as
  // empty text, like any other value that is not a string.
  if (null_clears && value.is_null()) {
    into = {};
    return std::nullopt;
  }
  Found<Record> found = find_record<Record, Lookup>(document, text_of(value));
  if (found.refusal) return std::move(found.refusal);
  // Only the record's number is stored, not a pointer to the record, so the result does not depend
  // on where the document keeps it.
  into = doc::RecordNumber<Record::kind>{found.record->number};
  return std::nullopt;
}

}  // namespace display_state_arguments_detail

// The type of `into` picks the overload, and with it the kind of state looked for.
std::optional<Outcome> read_shown_state(const doc::Document& document, const json& value, bool null_clears,
                                        doc::SectionStateNumber& into) {
  return read_state_number<doc::SectionState, SectionShown>(document, value, null_clears, into);
}

std::optional<Outcome> read_shown_state(const doc::Document& document, const json& value, bool null_clears,
                                        doc::ExplodeStateNumber& into) {
  return read_state_number<doc::ExplodeState, ExplodeShown>(document, value, null_clears, into);
}

// Accepts the whole list or none of it: the first bad entry ends the reading. Order and repeats
// are kept, so ["bd:2", "bd:1", "bd:2"] comes back as three entries, and [] gives an empty list.
std::variant<std::vector<std::string>, Outcome> resolve_hidden_ids(const doc::Document& document, const json& value) {
  if (!value.is_array()) return Outcome::failure(hidden_not_array);
  std::vector<std::string> ids;
  ids.reserve(value.size());
  for (const json& entry : value) {
    std::string text = text_of(entry);
    // Form is checked before existence, so malformed text is told it is no ID, while a well-formed
    // ID the document lacks is reported as unknown.
    if (!id_kind(text)) return Outcome::failure(hidden_not_id, {{"id", text}});
    if (!document.has_entity(text)) {
      return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_entity_message,
                                                       unknown_hidden_hint, {{"id", text}}, {text}));
    }
    // Moved only now, after both refusals that quote the text.
    ids.push_back(std::move(text));
  }
  return ids;
}

json named_view_json(const doc::NamedView& view) {
  // A view may show no section or explode state; its number then tests false and is written as
  // null, so the key is present either way.
  const auto id_or_null = [](auto number) { return number ? json(doc::id_text(number)) : json(nullptr); };
  return {{"id", doc::id_text(view)},
          {"name", view.name},
          {"camera", doc::camera_to_json(view.camera)},
          {"displayStyle", view.display_style},
          {"section", id_or_null(view.section)},
          {"explode", id_or_null(view.explode)},
          {"hiddenIds", view.hidden_ids}};
}

}  // namespace kelvo::bus
