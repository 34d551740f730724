// feature.mirror: one body reflected in a plane, the image kept as a body of its own or joined to,
// cut from or intersected with the bodies it meets. The body reflected is only read.
#include <utility>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "body_copies.hpp"
#include "document/document.hpp"
#include "feature/copy_names.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/motion.hpp"
#include "modelling/feature_operation.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/planar_support.hpp"
#include "modelling/tool_application.hpp"

namespace kelvo::bus {
namespace feature_mirror_detail {

constexpr Refusal not_a_body{ErrorCode::invalid_argument, "sketch.body_id", "\"{body}\" is not a body ID.",
                             "A body is \"bd:<n>\", e.g. \"bd:1\". query.tree lists the bodies this document holds."};
constexpr MessageTemplate curved_face_hint{
    "support_curved_face.mirror",
    "A mirror needs a flat plane to reflect in \u2014 pick a planar face, a base plane (XY, XZ or YZ) or a "
    "construction plane."};
// Only the mesh branch of run_feature_mirror returns this, with {operation} filled by the word for
// join, cut or intersect. A mesh body sent with new_body goes on to be mirrored.
constexpr Refusal mesh_cannot_combine{
    ErrorCode::invalid_argument, "sketch.mirror_mesh_cannot_combine",
    "{id} is a mesh body, and a mirror's {operation} needs exact geometry: joining, cutting or intersecting triangles "
    "is a mesh boolean, which Kelvo does not have yet.",
    "Send operation \"new_body\" (the default) to make the image a mesh body of its own."};
// For the reflected body itself, when it is neither "brep" nor able to hand out triangles.
// Unsuitable entries in `targets` get not_exact_target instead, whose advice is to drop the body
// from the list.
constexpr MessageTemplate not_exact_operand{
    "not_exact.mirror",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A mirror reflects exact bodies and mesh bodies."};
constexpr MessageTemplate not_exact_target{
    "not_exact.mirror_targets",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A mirror's join, cut or intersect combines the image with exact bodies only - leave it "
    "out of `targets`."};

// A text that reads as an id of another kind is named as an entity.
struct MirroredBody : NamedBodies<unknown_body_hint> {
  // The raw text fills the sentence either way; `is_an_id` is passed on so that id_entities can
  // decide whether the text is also listed as an entity of the refusal.
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(not_a_body, {{"body", text}}, id_entities(text, is_an_id));
  }
};

// One declaration serves two readers: feature_mirror() builds the schema from these fields and
// run_feature_mirror reads the arguments through them. A field added here also has to be put in
// the object_schema list.
struct FeatureMirrorArguments {
  SupportFields support{"mirror in"};
  IdField<doc::Body, MirroredBody> body{"body",
                                        "The body to reflect, e.g. \"bd:1\". It is left exactly where it is and "
                                        "keeps its id, name and material whatever `operation` says."};
  ChoiceField<BodyOperation> operation = operation_field_sent_only(
      "What to do with the image; new_body when left out. new_body makes a body of its own. join adds the image to "
      "a body it meets \u2014 joining it to the body it was reflected from is the ordinary call, and how a symmetric "
      "part is made. cut subtracts it from every body it meets, and intersect keeps only what it and each body it "
      "meets have in common. The last three modify bodies that already exist, which keep their IDs, names and "
      "visibility, and no new body is made. A body the image does not meet is left alone and is no error, but "
      "meeting none is refused with NOTHING_TO_MEET; join may meet only one body.");
  IdListField targets = targets_field(
      "The bodies this mirror may modify, e.g. [\"bd:1\"]; every body of the document, the mirrored one included, "
      "when left out. Refused with new_body, which makes a body of its own.");
  TextField name{"name",
                 "Name of the new body, new_body only. Refused with join, cut and intersect, whose result keeps the "
                 "name of the body it modified."};
  SchemaField group{"group", group_schema()};
};

// Checks run in a fixed order, and the first failure is the one reported: body, plane, operation
// and its companion keys, representation, then targets. With an unknown body and a curved face in
// one call, the caller hears about the body. Geometry is built only after all of them pass.
Outcome run_feature_mirror(Context& context) {
  const FeatureMirrorArguments& fields = argument_fields<FeatureMirrorArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;

  // Kept as it was sent, because the mesh refusal below quotes it and lists it as the entity
  // concerned.
  const std::string text = fields.body.text(args);
  const Found<doc::Body> found = fields.body.resolve(document, args);
  // This return has to come before the dereference on the next line, since a refused lookup has no
  // record to offer.
  if (found.refusal) return *found.refusal;
  const doc::Body& body = *found.record;
  // resolve_support has two results: `support` is read only after it returns true, `refusal` only
  // after it returns false.
  sketch::Support support;
  Outcome refusal;
  if (!resolve_support(document, args, "A mirror plane", curved_face_hint, support, refusal)) return refusal;
  // The operation is worked out first because it decides which companions are allowed: `targets`
  // is refused with new_body, and `name` with the other three. A join sent with a `name` therefore
  // stops here.
  const BodyOperation operation = operation_sent(fields.operation, args);
  if (std::optional<Outcome> refused = refuse_operation_companions(args, operation)) return std::move(*refused);

  // A reference into `support`, so `support` must stay alive and unchanged until the image is
  // made. Both the mesh and the exact branch reflect in this frame's origin and normal.
  const PlaneFrame& plane = support.frame;
  // Each path through this block returns, so the code after it can call brep_solid() knowing the
  // body is exact.
  if (body.representation != "brep") {
    const mesh::Triangles* mesh = body.mesh_triangles();
    // Tested before the operation, so a body without triangles is told that it cannot be mirrored
    // at all, even when a join was asked for. It also guards the dereference of `mesh` below.
    if (!mesh) return refuse_not_exact(body, not_exact_operand, json::object());
    if (operation != BodyOperation::new_body) {
      return Outcome::failure(mesh_cannot_combine, {{"id", text}, {"operation", operation_word(operation)}}, {text});
    }
    // A reflection crosses no triangles that did not cross before, nor parts any that did.
    return add_mesh_copy_body(context, body, mesh::mirror_mesh(*mesh, plane.origin, plane.normal), "mirror",
                              body.mesh_self_intersection);
  }

  // Stays empty for new_body, which modifies no existing body. For the other operations it is
  // resolved before the kernel is called, so a bad target is refused before any reflection is
  // computed.
  std::vector<const doc::Body*> targets;
  if (operation != BodyOperation::new_body) {
    if (std::optional<Outcome> refused = resolve_exact_targets(document, args, not_exact_target, targets)) {
      return std::move(*refused);
    }
  }
  kernel::KernelError error;
  kernel::MotionHistory history;
  // `error` and `history` are both filled by this call. The history is what later lets faces of
  // the image be traced back to faces of the body.
  kernel::Solid image = kernel::mirror_body_with_history(body.brep_solid(), plane.origin, plane.normal, error, history);
  // An empty solid is turned away along with a reported failure, so neither branch below has to
  // deal with an image that holds nothing.
  if (error.reports_failure() || image.empty()) return refuse_kernel_error(error);

  // Worked out once, ahead of the split, because both outcomes need it: a new body turns it into
  // face copies, and a combination carries it along as the tool's origins.
  feature::ElementNameLists origins = feature::moved_copy_names(body, history, {});
  if (operation == BodyOperation::new_body) {
    // Designated initialisers have to follow the order in which the struct declares its members,
    // so these entries cannot be rearranged freely. `image` is moved from here, which is harmless
    // to the code below because this branch returns.
    return add_built_body(context, {.base_name = "mirror",
                                    .built = std::move(image),
                                    .segments = body.segments,
                                    .feature = doc::FeatureNumber{document.next_entity_number()},
                                    .source_body = doc::BodyNumber{body.number},
                                    .face_copies = feature::copied_faces(body, origins)});
  }
  // Only join, cut and intersect get this far. The image becomes the tool and the resolved targets
  // the candidates it may modify; `targets`, `origins` and `image` are all moved from and must not
  // be read afterwards. The function called is named for extrudes but takes any tool described
  // this way, with `shape_word` saying what made it.
  ToolApplication application;
  application.candidates = std::move(targets);
  application.operation = operation;
  application.origins = std::move(origins);
  application.tool = std::move(image);
  application.shape_word = "mirror";
  return apply_extrude_operation(context, document, application);
}

}  // namespace feature_mirror_detail

// The handler dereferences the document slot without a test of its own, so it depends on
// `needs_document` being set. `representations` admits mesh bodies, which the handler then limits
// to new_body.
CommandDef feature_mirror() {
  using namespace feature_mirror_detail;
  const FeatureMirrorArguments& fields = argument_fields<FeatureMirrorArguments>();
  return {
      .name = "feature.mirror",
      .summary =
          "Reflect one body in a plane and do something with the image: keep it as a body of its own, or join it to "
          "/ cut it from / intersect it with the bodies it meets. The plane is a base plane, a planar face or a "
          "construction plane \u2014 the same three things a sketch can be drawn on. The body being mirrored is never "
          "modified, unless it is itself one the image is joined to, cut from or intersected with. There is no "
          "geometric refusal, because a reflection is an isometry: a plane straight through the body is accepted (the "
          "halves swap), and so is the body's own plane of symmetry. A mesh body is mirrored too, into a new mesh "
          "body whose triangles still face outward; its join, cut and intersect are refused, because combining "
          "triangles needs mesh booleans.",
      .schema = object_schema({fields.support.plane, fields.support.face, fields.support.construction_plane,
                               fields.body, fields.operation, fields.targets, fields.name, fields.group}),
      .handler = run_feature_mirror,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
      .beside = beside_when_large,
  };
}

}  // namespace kelvo::bus
