// feature.dowel: matching sockets drilled into two pieces across the flat face they share. Two
// exact solids get cylinders cut with the kernel's booleans here; two mesh bodies take the mesh
// road (dowel_on_meshes.cpp). Every socket is measured against its piece before either piece is
// cut, so a refusal names the socket that would run out and leaves both pieces untouched.
#include <algorithm>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "dowel.hpp"
#include "joinery_commands.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "kelvo/messages.hpp"
#include "kernel/combine.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/motion.hpp"
#include "kernel/primitives.hpp"
#include "kernel/separation.hpp"

namespace kelvo::bus {
namespace feature_dowel_detail {

// As with the dovetail, the schema and the reading code share these members, so limits and
// fallbacks are stated once. The order of the two IDs shows only in the feature's name and in
// which side of the plane each piece is drilled from; both get the same sockets.
struct FeatureDowelArguments {
  JointPiecesField body_ids{
      "bodyIds",
      "The two pieces to join, e.g. [\"bd:1\", \"bd:2\"] - two solids that meet face to face on a "
      "plane, as feature.split leaves them: both exact, or both closed mesh bodies (a scan split for "
      "the print bed). The order does not matter.",
      true,
      {.min_items = 2, .max_items = 2}};
  // The diameter also decides the material kept round each socket: 5 mm asks for 2.5 mm, while 2
  // mm would ask for 1 mm and gets the 1.2 mm floor. A thinner dowel therefore fits a narrow face
  // on two counts.
  NumberField diameter{"diameter",
                       "The dowel's diameter in millimetres. Each socket is 2 x clearance wider.",
                       {.minimum = 0.5, .maximum = 100, .fallback = 5}};
  NumberField depth{"depth",
                    "How deep each socket goes into EACH piece, in millimetres, measured from the shared face. Every "
                    "socket must fit inside its piece; one that would run out is refused by position.",
                    {.minimum = 0.5, .maximum = 500, .fallback = 8}};
  // It acts on the radius and on each end. At the fallbacks the socket is 5 + 2 x 0.2 = 5.4 mm
  // across, and the pin is 2 x 8 - 2 x 0.2 = 15.6 mm long.
  NumberField clearance{"clearance",
                        "The slack round the dowel, in millimetres: added to the socket's radius and taken off each end "
                        "of the reported dowel length. 0.2 suits most FDM printers; a press fit is 0 with a bought pin.",
                        {.minimum = 0, .maximum = 5, .fallback = 0.2}};
  IntegerField count{"count",
                     "How many dowels. One goes where the shared face has the most room; two or more are spread as far "
                     "apart as the face allows, which is what stops the pieces turning. Refused, with how many fit, "
                     "when the face cannot take that many.",
                     {.minimum = 1, .maximum = 16, .fallback = 2}};
  SchemaField group{"group", group_schema()};
};

// {exact} names whichever piece is not a mesh. This is decided before exactness is checked, so the
// wording says only that the other piece is not a mesh body.
constexpr Refusal mixed_kinds{
    ErrorCode::invalid_argument, "dowel_join.mixed_kinds",
    "{mesh} is a mesh body and {exact} is not, and dowels join two pieces of one kind.",
    "Convert one to match - body.to_mesh makes a mesh body of an exact one - then dowel the two."};
constexpr Refusal clearance_eats_dowel{
    ErrorCode::invalid_argument, "dowel_join.clearance_eats_dowel",
    "A clearance of {clearance} mm at each end leaves no dowel in sockets {depth} mm deep.",
    "Pass a depth larger than the clearance - usually a few times the diameter."};
constexpr Refusal sockets_not_fused{ErrorCode::kernel_op_failed, "dowel.dowel_sockets_made_into",
                                    "The dowel sockets could not be made into one tool.",
                                    "Try a smaller diameter or fewer dowels, and report it if it persists."};
constexpr Refusal nothing_left{ErrorCode::result_invalid, "dowel.drilling_would_leave",
                               "Drilling the sockets would leave {id} with no material at all.",
                               "Pass a smaller diameter or depth."};

// The clamp repeats the schema's range of 1 to 16 and works on the 64-bit value before the cast.
// Cast first, a count of 4294967298 would wrap to 2; clamped first, it becomes 16.
feature::DowelParameters read_dowel_parameters(const json& args) {
  const FeatureDowelArguments& fields = argument_fields<FeatureDowelArguments>();
  return feature::dowel_parameters(fields.diameter.read(args), fields.depth.read(args), fields.clearance.read(args),
                                   static_cast<std::int32_t>(std::clamp<std::int64_t>(fields.count.read(args), 1, 16)));
}

// The socket's number, which every element of its cylinder carries after its own tag.
std::string socket_tag(std::size_t socket) {
  // Room for the prefix and the longest size_t, 6 + 20 characters and the terminator. The padding
  // keeps tags in socket order when sorted as text: socket 2 is dowel:000002 and comes before
  // dowel:000010.
  char number[32];
  std::snprintf(number, sizeof number, "dowel:%06zu", socket);
  return number;
}

// The union of one piece's socket cylinders, with their tags.
struct SocketTool {
  // Empty until the first socket has been placed; the loop in dowel_exact_pieces() takes an empty
  // solid to mean that there is nothing to fuse with yet.
  kernel::Solid solid;
  ElementTags tags;
};

// The exact road past the kind and number checks.
Outcome dowel_exact_pieces(Context& context, doc::Document& document, const JointPieces& pieces,
                           const feature::DowelParameters& parameters) {
  // One error object is reused for every kernel call below, so it must be tested after each call
  // and before the next. It is also tested before a missing plane is, or a kernel failure could be
  // reported as pieces that share no face.
  kernel::KernelError error;
  const std::optional<feature::SharedPlane> plane = shared_plane_of(pieces, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (!plane) return refuse_no_shared_face(pieces);
  const feature::JointAxes axes = feature::joint_frame(plane->normal);
  // The layout works in flat coordinates measured in this frame. socket_centres() is given the
  // same origin and axes to bring the centres back into space; a different frame there would put
  // the sockets off the face.
  const PlaneFrame frame{plane->origin, axes.u, axes.v, plane->normal};
  const JointRegions regions = flatten_joint_faces(pieces, *plane, frame, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  const feature::DowelLayout layout =
      feature::layout_dowels(regions.first, regions.second, parameters.margin, parameters.spacing, parameters.count);
  // A layout that cannot place the dowels asked for ends here, before a centre is read from it or
  // a cylinder made.
  if (std::optional<Outcome> refusal = refuse_layout(layout, parameters, pieces)) return std::move(*refusal);
  const std::vector<Vec3> centres = socket_centres(layout, plane->origin, axes);

  // One cylinder along +Z from the origin, placed at every socket: it starts half a millimetre
  // outside the shared face so that the cut never leaves a skin on it.
  const double r = parameters.socket_radius;
  const kernel::Solid cylinder = kernel::make_cylinder({0, 0, 0}, r, parameters.depth + 0.5, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  const PlaneFrame standard{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The part of a socket that lies inside a piece whose shared face is flat; the half millimetre
  // outside is not counted.
  const double least_volume = r * r * std::numbers::pi * parameters.depth * 0.995;

  const doc::Body* bodies[2] = {pieces.first, pieces.second};
  SocketTool tools[2];
  for (std::size_t piece = 0; piece < 2; ++piece) {
    const kernel::Solid& body = bodies[piece]->brep_solid();
    // The direction of drilling, into the piece: against the plane's normal for the first and
    // along it for the second. The two sockets at one centre therefore run away from each other
    // and line up across the face.
    const Vec3 d = piece == 0 ? scale3(plane->normal, -1.0) : plane->normal;
    // Taken from d instead of using axes.v, so that u, w and d form a right-handed frame for both
    // pieces. With v kept and the normal reversed, the first piece's frame would be a mirror
    // image, not a plain move.
    const Vec3 w = cross3(d, axes.u);
    SocketTool& tool = tools[piece];
    for (std::size_t k = 0; k < centres.size(); ++k) {
      // Starts half a millimetre back against d. At depth 8 the 8.5 mm cylinder thus runs from 0.5
      // mm outside the face to exactly 8 mm inside the piece.
      const PlaneFrame at{sub3(centres[k], scale3(d, 0.5)), axes.u, w, d};
      kernel::Solid socket = kernel::place(cylinder, standard, at, error);
      if (error.reports_failure()) return refuse_kernel_error(error);
      // Measures the socket against the uncut body, one socket at a time. Measuring the fused tool
      // would show that something runs out but not which centre to name in the refusal.
      const kernel::Solid inside = kernel::common(body.shape, socket.shape, error);
      if (error.reports_failure()) return refuse_kernel_error(error);
      const double volume = inside.empty() ? 0.0 : kernel::mass_properties(inside.shape, error).volume;
      if (error.reports_failure()) return refuse_kernel_error(error);
      if (volume < least_volume) return refuse_socket_runs_out(centres[k], *bodies[piece], parameters.depth);

      // The tags are read from the socket before it may be moved into the tool just below. Both
      // pieces use the same k, so the two halves of one dowel carry the same number.
      ElementTags tags = tool_name_tags(socket, true, "dowel", socket_tag(k));
      if (tool.solid.empty()) {
        tool = {std::move(socket), std::move(tags)};
        continue;
      }
      kernel::CombineHistory history;
      // Sockets are gathered into one tool so that each piece is cut once. The history links the
      // fused shape to its inputs, and the tags are passed to the merge in the same order as the
      // solids: tool first, new socket second.
      kernel::Solid fused = kernel::combine(tool.solid, socket, kernel::combine_fuse, error, &history);
      if (error.reports_failure()) return refuse_kernel_error(error);
      if (fused.empty()) return Outcome::failure(sockets_not_fused, json::object(), {pieces.first_id, pieces.second_id});
      tool.tags = merge_tool_tags(history, tool.tags, tags);
      tool.solid = std::move(fused);
    }
  }

  std::vector<JointResult> results;
  // Starts only after both tools are complete. The cuts go into results and the document gets them
  // together at the end, so a refusal on the second piece does not leave the first one drilled.
  for (std::size_t piece = 0; piece < 2; ++piece) {
    const doc::Body& body = *bodies[piece];
    JointResult result{&body};
    result.solid = kernel::combine(*body.find_brep_solid(), tools[piece].solid, kernel::combine_cut, error, &result.history);
    if (error.reports_failure()) return refuse_kernel_error(error);
    if (result.solid.empty()) return Outcome::failure(nothing_left, {{"id", body.id}}, {body.id});
    // The solids are separated and counted only when the cut left several. Two or more means that
    // the sockets have parted the piece, and the count goes into the refusal.
    if (kernel::holds_several_solids(result.solid.shape)) {
      const std::size_t parts = kernel::separate_solids_without_origins(result.solid.shape, error).size();
      if (error.reports_failure()) return refuse_kernel_error(error);
      if (parts >= 2) return refuse_sockets_part_piece(body, parts);
    }
    result.tool_tags = std::move(tools[piece].tags);
    results.push_back(std::move(result));
  }

  const std::optional<std::uint64_t> feature =
      record_joint(context, std::move(results), "Dowel " + pieces.first->name + " to " + pieces.second->name);
  if (!feature) return Outcome::failure(dowel_words().record_refused, json::object(), {pieces.first_id, pieces.second_id});
  json reply = joint_reply(document, *feature, pieces);
  add_dowel_members(reply, *plane, centres, parameters);
  return Outcome::success(std::move(reply), {joint_event(pieces)});
}

// Settles the questions that both roads share, then hands over. Exact pieces are drilled in
// dowel_exact_pieces(), meshes in dowel_on_meshes(), and both receive the same parameters.
Outcome make_dowels(Context& context) {
  doc::Document& document = *context.document_slot().document;
  JointPieces pieces;
  if (std::optional<Outcome> refusal = find_joint_pieces(document, argument_fields<FeatureDowelArguments>().body_ids,
                                                         context.args, dowel_words(), pieces)) {
    return std::move(*refusal);
  }
  const bool first_mesh = pieces.first->mesh_triangles() != nullptr;
  const bool second_mesh = pieces.second->mesh_triangles() != nullptr;
  if (first_mesh != second_mesh) {
    const std::string& mesh = first_mesh ? pieces.first_id : pieces.second_id;
    const std::string& other = first_mesh ? pieces.second_id : pieces.first_id;
    return invalid_argument_with_details(mixed_kinds, {{"mesh", mesh}, {"exact", other}}, {mesh, other});
  }
  // Only non-mesh pairs are tested for exactness. A pair of meshes would fail this test, although
  // it has a road of its own.
  if (!first_mesh) {
    for (const doc::Body* body : {pieces.first, pieces.second}) {
      if (std::optional<Outcome> refusal = refuse_inexact_piece(*body, dowel_words())) return std::move(*refusal);
    }
  }
  const feature::DowelParameters parameters = read_dowel_parameters(context.args);
  // The pin is 2 x (depth - clearance) long, so equal values already leave none. The schema cannot
  // catch this, because each number is in range by itself: depth 3 with clearance 5 passes its
  // limits and is refused here.
  if (parameters.depth <= parameters.clearance) {
    return invalid_argument_with_details(
        clearance_eats_dowel,
        {{"clearance", format_number(parameters.clearance)}, {"depth", format_number(parameters.depth)}}, {});
  }
  if (first_mesh) return dowel_on_meshes(context, document, pieces, parameters);
  return dowel_exact_pieces(context, document, pieces, parameters);
}

}  // namespace feature_dowel_detail

// Representations::mesh is set because the handler also takes mesh pieces. As with the dovetail,
// the document slot is dereferenced unchecked, so needs_document must stay true.
CommandDef feature_dowel() {
  using namespace feature_dowel_detail;
  const FeatureDowelArguments& fields = argument_fields<FeatureDowelArguments>();
  return {
      .name = "feature.dowel",
      .summary =
          "Join two pieces of a part with dowels: drill matching sockets into both pieces across the flat face they "
          "share, so they line up when glued or pressed together. The pieces are two exact solids that meet face to "
          "face on a plane, as feature.split leaves them (query.build_fit plans the cuts); the shared face is found, "
          "and every face of each piece on that plane counts. Sockets go only where they fit inside both pieces' "
          "faces with at least half the dowel's diameter of material round them (never under 1.2 mm) - one dowel "
          "where there is most room, two or more spread as far apart as the face allows. Each socket is diameter + "
          "2 x clearance wide and depth deep in each piece. The dowel itself is not made: the reply's dowel "
          "{diameter, length} is the pin to print with body.cylinder (it prints best lying down) or to buy - its "
          "length is 2 x depth less a clearance at each end. Only material is removed, so both pieces can still "
          "print cut face down. Refused when the pieces share no flat face, when the face has no room for a socket, "
          "when fewer dowels fit than count asks for (the refusal says how many do), and when a socket would run out "
          "of a piece thinner than depth. One feature, one undo; both bodies keep their IDs. Two mesh pieces (a scan "
          "split with feature.split) are dowelled the same way, the sockets cut as 48-sided prisms whose flats touch "
          "the socket's circle; their reply adds representation, and triangles, volume and closed per body. One mesh "
          "and one exact piece are refused.",
      .schema = object_schema(
          {fields.body_ids, fields.diameter, fields.depth, fields.clearance, fields.count, fields.group}),
      .handler = make_dowels,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
