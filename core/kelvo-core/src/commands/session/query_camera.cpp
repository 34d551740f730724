// query.camera: where the shared camera of the caller's document stands.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/camera.hpp"
#include "modelling/camera_json.hpp"

namespace kelvo::bus {
namespace query_camera_detail {

// Copies nothing back into the slot: the camera goes out through the same camera_to_json that
// view.set_camera uses for its result and its camera.changed event, so a client can read all three
// with one parser.
Outcome report_camera(Context& context) {
  return Outcome::success({{"camera", doc::camera_to_json(context.document_slot().camera)}});
}

}  // namespace query_camera_detail

// Sits on Road::view with view.set_camera and the selection commands, whose handlers likewise
// reach their state through context.document_slot().
CommandDef query_camera() {
  using namespace query_camera_detail;
  return {
      .name = "query.camera",
      .summary = "Where the shared camera is for the document this connection is on: what it looks at, how far off, "
                 "its bearing and height, and its projection. Session state, not document state \u2014 it is never "
                 "saved and never undone.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = report_camera,
      .command_class = CommandClass::other,
      .road = Road::view,
  };
}

}  // namespace kelvo::bus
