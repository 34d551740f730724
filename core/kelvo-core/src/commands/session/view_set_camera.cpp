// view.set_camera: points the shared camera of the caller's document at a standard view, at what
// the caller spells out, or at the whole of what is selected or visible.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/assembly_records.hpp"
#include "document/camera.hpp"
#include "modelling/camera_json.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace view_set_camera_detail {

// The backquotes around {fields} belong to the message, and fields_given supplies the ones between
// names, so two extras read `target`, `distance`.
constexpr Refusal named_takes_no{
    ErrorCode::invalid_argument, "view_camera.named_takes_no", "A named view takes no `{fields}`.",
    "A named view turns the camera and keeps the target and the distance it already had. Send type look_at to move "
    "those."};
// Covers a missing view and also a name that named_view_angles does not know.
constexpr Refusal view_required{ErrorCode::invalid_argument, "view_camera.view_required",
                                "`view` is required when type is named.",
                                "One of front, back, left, right, top, bottom, home, iso."};
constexpr Refusal fit_takes_no{
    ErrorCode::invalid_argument, "view_camera.fit_takes_no", "A fit takes no `{fields}`.",
    "A fit computes the target and the distance from what is in the document and keeps the bearing it has. Send "
    "type look_at to set those by hand."};
constexpr Refusal view_on_look_at{
    ErrorCode::invalid_argument, "view_camera.view_on_look_at", "`view` belongs to type named, not to look_at.",
    "Send type named with that view, or spell the orientation out as azimuth and elevation."};
constexpr Refusal look_at_empty{
    ErrorCode::invalid_argument, "view_camera.look_at_empty",
    "A look_at names none of the camera channels, so it asks for nothing.",
    "Name at least one of target, distance, azimuth, elevation or projection. query.camera reports where the camera "
    "is now."};

// Takes the choices from the table in doc::named_views, so a view added there appears in the
// schema without a change here.
std::vector<std::string> named_view_names() {
  std::vector<std::string> names;
  for (const doc::NamedViewAngles& row : doc::named_views()) names.emplace_back(row.name);
  return names;
}

// The point schema whose omitted coordinates are 0, under the target's own description.
json point_schema_describing(std::string description) {
  json schema = point3_schema();
  schema["description"] = std::move(description);
  return schema;
}

// Just type is required. Which of the other fields may accompany it depends on its value, and
// set_camera enforces that, since each field here is declared on its own.
struct SetCameraArguments {
  TextField type{"type",
                 "named snaps to one of the eight standard views, keeping the target and the distance. look_at moves "
                 "the channels you name and keeps the rest, so it is both \"look at this point\" and \"orbit to this "
                 "bearing\". fit keeps the bearing and moves the target and the distance so the model fills the "
                 "frame.",
                 {.choices = {"named", "look_at", "fit"}, .required = true}};
  TextField view{"view",
                 "Which standard view, for type named. Refused with look_at, which spells an orientation out in "
                 "azimuth and elevation instead.",
                 {.choices = named_view_names()}};
  PointField target{"target",
                    point_schema_describing("What the camera looks at, and what an orbit turns about. A point in "
                                            "document space, millimetres, Z-up. For type look_at only: a named view "
                                            "keeps the target it was given.")};
  NumberField distance{"distance",
                       positive_length_schema("Millimetres from the target to the eye \u2014 the zoom. For type "
                                              "look_at only: a named view keeps the distance it was given."),
                       false};
  // Has no minimum or maximum because set_camera wraps the value, whereas elevation below is
  // bounded and stored as given.
  NumberField azimuth{"azimuth",
                      "Degrees around +Z measured from +X, so -90 looks along +Y at the front of the model. Any angle "
                      "is accepted and reported back wrapped into (-180, 180]. For type look_at only."};
  NumberField elevation{"elevation",
                        "Degrees above the XY plane. 90 is straight down from the top, -90 straight up from "
                        "underneath, and both poles are legal. For type look_at only.",
                        {.minimum = -90.0, .maximum = 90.0}};
  TextField projection{"projection",
                       "Allowed with any type. Omitted, a named view goes orthographic for the six axis-aligned ones "
                       "and keeps what it had for Home and Iso, and a look_at or a fit keeps what it had.",
                       {.choices = {"perspective", "orthographic"}}};
};

// The fields among these that the call carries, in this order, as the refusal names them.
std::string fields_given(const json& args, std::initializer_list<std::reference_wrapper<const ArgumentField>> fields) {
  // Returns an empty string when none is present, which callers take as nothing to refuse.
  // Presence is what counts, not the value. For target and azimuth it builds target`, `azimuth,
  // without the outer backquotes, because the refusal messages already have them.
  std::string listed;
  for (const ArgumentField& field : fields) {
    if (!field.present(args)) continue;
    if (!listed.empty()) listed += "`, `";
    listed += field.name();
  }
  return listed;
}

// Stores the camera; camera.changed only when it moved, so repeating a call tells nobody anything.
Outcome apply_camera(DocumentSlot& slot, const doc::ViewCamera& camera) {
  // Compared before the store, since afterwards the slot would always equal the new camera and no
  // event would ever go out.
  const bool changed = !doc::cameras_equal(camera, slot.camera);
  slot.camera = camera;
  json shown = doc::camera_to_json(camera);
  std::vector<Event> events;
  // The event takes a copy of shown and the result then moves it, so this line must stay ahead of
  // the return.
  if (changed) events.push_back(Event{"camera.changed", {{"camera", shown}}});
  return Outcome::success({{"camera", std::move(shown)}}, std::move(events));
}

// Edits a copy of the slot's camera and hands it to apply_camera at the end of each branch, so a
// refusal leaves the shared camera as it was. The named and fit branches return for themselves;
// look_at is what remains of the declared choices. Projection is accepted with all three.
Outcome set_camera(Context& context) {
  const SetCameraArguments& arguments = argument_fields<SetCameraArguments>();
  const json& args = context.args;
  DocumentSlot& slot = context.document_slot();
  doc::ViewCamera camera = slot.camera;
  const std::optional<std::string> projection = arguments.projection.find(args);
  const std::string type = arguments.type.read(args);

  if (type == "named") {
    // Extra channels are refused rather than ignored, so a caller who sends a distance with a
    // named view learns that it would have had no effect. Projection is left out of the list
    // because it is allowed.
    const std::string extra =
        fields_given(args, {arguments.target, arguments.distance, arguments.azimuth, arguments.elevation});
    if (!extra.empty()) return Outcome::failure(named_takes_no, {{"fields", extra}});
    const std::optional<std::string> view = arguments.view.find(args);
    // Folds both failures into one empty optional: no view given, or a view without angles. Past
    // the check below, view is known to hold a value, which the later *view relies on.
    const std::optional<doc::NamedViewAngles> angles = view ? doc::named_view_angles(*view) : std::nullopt;
    if (!angles) return Outcome::failure(view_required);
    camera.azimuth = angles->azimuth;
    camera.elevation = angles->elevation;
    // An explicit projection wins over the view's own habit. So top with perspective stays
    // perspective, top alone turns orthographic, and home alone keeps whatever the camera had.
    if (projection) {
      camera.projection = *projection;
    } else if (doc::is_axis_view(*view)) {
      camera.projection = "orthographic";
    }
    return apply_camera(slot, camera);
  }

  if (type == "fit") {
    // The list has view as well as the four channels, because a fit keeps its bearing and a view
    // would ask for another.
    const std::string extra = fields_given(
        args, {arguments.view, arguments.target, arguments.distance, arguments.azimuth, arguments.elevation});
    if (!extra.empty()) return Outcome::failure(fit_takes_no, {{"fields", extra}});
    // With no document open the box is a default Bounds3, and it still goes through fit_camera, so
    // that function has to cope with a box that encloses nothing. The selection is passed along so
    // that the fit can frame what is selected.
    const doc::Bounds3 box = slot.document ? doc::model_bounds(*slot.document, slot.selection) : doc::Bounds3{};
    camera = doc::fit_camera(camera, box);
    // Comes after the fit because fit_camera's result replaces the whole camera; set earlier, the
    // caller's choice would last only if fit_camera carried it over.
    if (projection) camera.projection = *projection;
    return apply_camera(slot, camera);
  }

  // Tested ahead of the empty check, so a look_at carrying just a view is told that view is
  // misplaced rather than that it asked for nothing.
  if (arguments.view.present(args)) return Outcome::failure(view_on_look_at);
  // Coordinates left out of a target count as 0 and not as the current ones: a target naming only
  // x = 5 moves to (5, 0, 0), whatever y and z were before.
  const std::optional<Vec3> target =
      arguments.target.present(args) ? std::optional<Vec3>(arguments.target.read(args)) : std::nullopt;
  const std::optional<double> distance = arguments.distance.find(args);
  const std::optional<double> azimuth = arguments.azimuth.find(args);
  const std::optional<double> elevation = arguments.elevation.find(args);
  // Projection alone is enough to pass, which makes a look_at with nothing else the way to switch
  // projection without moving the camera.
  if (!target && !distance && !azimuth && !elevation && !projection) {
    return Outcome::failure(look_at_empty);
  }
  // Each channel is replaced on its own and the rest keep the slot's values. Azimuth 45 alone
  // therefore orbits about the present target at the present distance and height.
  if (target) camera.target = *target;
  if (distance) camera.distance = *distance;
  // Wraps into (-180, 180], so 270 is stored as -90 and -180 as 180. The camera in the reply can
  // thus differ from the number that was sent.
  if (azimuth) camera.azimuth = doc::normalize_angle(*azimuth);
  if (elevation) camera.elevation = *elevation;
  if (projection) camera.projection = *projection;
  return apply_camera(slot, camera);
}

}  // namespace view_set_camera_detail

// Leaves readOnly unset because the handler stores a new camera, and lists in its schema every
// field of SetCameraArguments; a field added there must be added here too for clients to see it.
CommandDef view_set_camera() {
  using namespace view_set_camera_detail;
  const SetCameraArguments& arguments = argument_fields<SetCameraArguments>();
  return {
      .name = "view.set_camera",
      .summary =
          "Point the shared camera \u2014 the one view the human and every connected AI looking at this document "
          "look through. Each open document has its own, so switching between them changes the view without moving "
          "any camera. A turntable: a target, a distance from it, a bearing and a height, so there is no roll. "
          "Session state, like the selection: never saved, never undone, and it changes no geometry. The person at "
          "the window sees every move you make here, so move the camera to SHOW them something, never as a routine "
          "step before a command or a screenshot - view.screenshot renders through the camera as it stands, and the "
          "person may have pointed it on purpose.",
      .schema = object_schema({arguments.type, arguments.view, arguments.target, arguments.distance, arguments.azimuth,
                               arguments.elevation, arguments.projection}),
      .handler = set_camera,
      .command_class = CommandClass::other,
      .road = Road::view,
  };
}

}  // namespace kelvo::bus
