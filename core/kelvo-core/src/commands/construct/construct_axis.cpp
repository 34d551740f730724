// construct.axis: an infinite line taken once from a cylindrical face, stored with the face's id
// so that a later query can say whether the face is still there.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "construction_geometry.hpp"
#include "document/construction_steps.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace construct_axis_detail {

// Any type other than "cylinder" gets this, including a missing one, because the handler turns an
// absent type into an empty string before comparing. {type} is filled with the text as it was
// read.
constexpr Refusal unknown_axis_type{
    ErrorCode::invalid_argument, "sketch.unknown_construction_axis_type",
    "Unknown construction axis type \"{type}\".",
    "The types are: cylinder."};
constexpr Refusal axis_needs_cylinder{
    ErrorCode::invalid_argument, "sketch.construction_axis_type_cylinder",
    "A construction axis of type cylinder needs a cylinder, and none was given.",
    "Pass cylinder, e.g. \"fc:1.2\". query.tree at depth 3 lists a body's faces."};
// The hint chooses its middle sentence by the `kind` argument: "sphere" gives the permanent
// refusal, "cone" the one for this build only, and any other kind adds nothing. The handler passes
// face.surface_kind for that choice and a separately worded `surface` for the message itself.
constexpr Refusal axis_face_not_cylinder{
    ErrorCode::invalid_argument, "sketch.axis_face_not_cylinder", "Face {face} is {surface}.",
    "A construction axis runs down a cylinder; pick a cylindrical face - a bore, a boss or a fillet's own surface.{kind, "
    "select, sphere { A sphere has no axis of its own - every line through its centre is one - so it is refused "
    "permanently, not only in this build.} cone { A cone's axis is as well defined and is refused only in this build.} "
    "other {}}"};

// These fields are used twice: construct_axis() builds the schema from them and the handler reads
// the call through them, so each key is spelled once. A new field must also be added to the
// object_schema list at the end, or callers would not see it.
struct ConstructAxisArguments {
  TextField type{"type",
                 "Which construction to perform. cylinder: the axis of the cylindrical face in `cylinder` - a bore's "
                 "centreline, a boss's, or the spine of a fillet's own surface.",
                 {.choices = {"cylinder"}, .required = true}};
  TextField cylinder{"cylinder",
                     "For type cylinder: the cylindrical face whose axis this is, e.g. \"fc:1.2\". query.tree at depth 3 "
                     "lists a body's faces. The axis runs in the face's own direction and there is no flip - every "
                     "consumer of an axis spells its sense itself, with a signed angle."};
  TextField name{"name", "Optional axis name. Defaults to Axis<n>."};
  BoolField preview{"preview",
                    "Answer with the line this call would produce, and create nothing. Every argument is validated and "
                    "every refusal is written exactly as it would be for a real call - only the last step differs. The "
                    "reply carries axisId: null and name: null, no axis.changed event is emitted and the document is "
                    "unchanged. For showing the result of a pick before it is committed.",
                    false};
  SchemaField group{"group", group_schema()};
};

// Checks run in the order type, cylinder, face, and the first to fail is the one answered. Preview
// branches off after all of them, so a trial call and a real one are refused alike.
Outcome construct_axis_from(Context& context) {
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  const ConstructAxisArguments& fields = argument_fields<ConstructAxisArguments>();
  const std::string type = fields.type.find(context.args).value_or("");
  if (type != "cylinder") {
    return Outcome::failure(unknown_axis_type, {{"type", type}});
  }
  const std::optional<std::string> cylinder = fields.cylinder.find(context.args);
  if (!cylinder) {
    return Outcome::failure(axis_needs_cylinder);
  }
  kernel::Face face;
  Outcome refusal;
  // When this returns false, `refusal` already holds the complete answer and is passed on as it
  // is.
  if (!read_face_argument(document, *cylinder, face, refusal)) return refusal;
  // has_axis guards the axis_point and axis values that are copied below, so a face that reports a
  // cylinder but carries no axis is turned away as well.
  if (face.surface != "cylinder" || !face.has_axis) {
    return Outcome::failure(axis_face_not_cylinder,
                            {{"face", *cylinder}, {"surface", surface_kind_message(face)}, {"kind", face.surface_kind}},
                            {*cylinder});
  }

  // No stored axis exists yet, so a record is filled by hand and sent through the same JSON writer
  // as a real one, which keeps the two replies alike in layout.
  if (fields.preview.read(context.args)) {
    doc::ConstructionAxis axis{.type = type, .cylinder = *cylinder, .origin = face.axis_point, .direction = face.axis};
    return preview_reply(doc::construction_axis_to_json(axis, document), "axisId");
  }
  // Origin and direction go over as the face reports them, neither normalised nor flipped here, so
  // the axis keeps the face's own sense.
  doc::AxisDraft draft{.type = type, .cylinder = *cylinder, .origin = face.axis_point, .direction = face.axis};
  // The draft is moved from here, so nothing below may read it; the reply looks the axis up again
  // by its number.
  const std::uint64_t number =
      document.add_construction_axis(with_creation_texts(std::move(draft), context, fields.name));
  const doc::ConstructionAxis* added = document.find(doc::AxisNumber{number});
  // A null result is answered with an id rebuilt from the kind and the number, so the refusal can
  // still name the axis that was not found.
  if (!added) {
    return unknown_construction_axis_refusal(
        doc::format_entity_id(doc::make_entity_id(doc::EntityKind::construction_axis, number)));
  }
  return created_reply(doc::construction_axis_to_json(*added, document), "axisId", "axis.changed");
}

}  // namespace construct_axis_detail

// The handler dereferences slot.document without testing it, so it counts on needs_document
// staying true.
CommandDef construct_axis() {
  using namespace construct_axis_detail;
  return {
      .name = "construct.axis",
      .summary =
          "Create a construction axis - an infinite line the model can be built against. It is reported as a point on "
          "the line plus a unit direction and has no ends: the length a viewport draws is the viewport's own choice. "
          "query.axis reads one back, and cylinderIssue says later whether the face it was built from is still there.",
      .schema = [] {
        // The lambda is called on the spot, so `schema` receives the finished object and not a
        // callback; it only gives `fields` a name inside the initialiser.
        const ConstructAxisArguments& fields = argument_fields<ConstructAxisArguments>();
        return object_schema({fields.type, fields.cylinder, fields.name, fields.preview, fields.group});
      }(),
      .handler = construct_axis_from,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
