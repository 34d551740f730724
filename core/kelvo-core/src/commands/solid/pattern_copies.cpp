// The copies of a pattern's body: an exact body's copies moved one by one and fused in one boolean
// into one tool that becomes a body or is joined to, cut from or intersected with the bodies it
// meets; a mesh body's copies gathered into one new mesh.
#include <cinttypes>
#include <cstdio>
#include <new>
#include <utility>

#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "body_copies.hpp"
#include "body_pattern.hpp"
#include "document/document.hpp"
#include "feature/copy_names.hpp"
#include "feature/history_names.hpp"
#include "feature/tool_union.hpp"
#include "kernel/assembly.hpp"
#include "kernel/combine.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/tool_application.hpp"

namespace kelvo::bus {
namespace pattern_copies_detail {

constexpr Refusal copies_not_combined{
    ErrorCode::result_invalid, "sketch.copies_combined_into_body", "The copies could not be combined into one body.",
    "Try a larger spacing or a smaller count \u2014 copies that lie almost exactly on top of each other can defeat the "
    "kernel's tolerances."};
constexpr Refusal too_many_mesh_copies{
    ErrorCode::result_invalid, "sketch.many_copies_would_hold",
    "That many copies of {body} would hold more corners than one mesh body can index.",
    "Send a smaller count, or pattern a decimated copy of the scan."};

// A mesh body's 32-bit indices reach this many corners.
constexpr std::uint64_t kMostMeshCorners = 4294967295u;
// Far below what the indices allow, and what a mesh pattern may hold in memory: memory is
// overcommitted here, so a larger reservation would succeed and the process be killed later.
constexpr std::uint64_t kMostMeshPatternBytes = std::uint64_t{1} << 30;

// The rectangular step and the circular turn of instance k, both k times the step between
// adjacent instances, multiplied left to right.
Vec3 rectangular_offset(const PatternRequest& request, std::uint64_t k) {
  return scale3(request.direction, static_cast<double>(k) * request.spacing);
}
double circular_turn(const PatternRequest& request, std::uint64_t k) { return static_cast<double>(k) * request.angle; }

}  // namespace pattern_copies_detail

std::string instance_tag(std::uint64_t instance) {
  char text[32];
  std::snprintf(text, sizeof text, "copy:%06" PRIu64, instance);
  return text;
}

kernel::Solid move_instance(const PatternRequest& request, const kernel::Solid& shape, std::uint64_t k,
                            kernel::KernelError& error, kernel::MotionHistory& history) {
  using namespace pattern_copies_detail;
  switch (request.kind) {
    case PatternKind::rectangular:
      return kernel::translate_body_with_history(shape, rectangular_offset(request, k), error, history);
    case PatternKind::circular:
      return kernel::rotate_body(shape, request.axis_origin, request.direction, circular_turn(request, k), error,
                                 history);
    case PatternKind::path:
      break;
  }
  if (request.fixed) {
    return kernel::translate_body_with_history(shape, sub3(request.frames[k].origin, request.frames[0].origin),
                                               error, history);
  }
  return kernel::place_with_history(shape, request.frames[0], request.frames[k], error, history);
}

RigidMotion instance_motion(const PatternRequest& request, std::uint64_t k) {
  using namespace pattern_copies_detail;
  if (request.kind == PatternKind::circular) {
    return RigidMotion::rotation(request.axis_origin, request.direction, circular_turn(request, k));
  }
  return RigidMotion::translation(rectangular_offset(request, k));
}

Outcome pattern_exact_body(Context& context, doc::Document& document, PatternRequest& request, const doc::Body& operand,
                           BodyOperation operation, std::vector<const doc::Body*> targets) {
  using namespace pattern_copies_detail;
  const kernel::Solid& shape = operand.brep_solid();
  if (request.kind == PatternKind::path) {
    if (std::optional<Outcome> refusal = place_on_path(request, {&shape})) return std::move(*refusal);
  }
  // A fuse cannot take sheets and wires, which are held together as they are. Solid copies are
  // united in one boolean, as a hole's tools are: fused a pair at a time, each fuse would walk the
  // whole tool grown so far, and the time would grow with the square of the count.
  const bool fuse = shape.shape.solidity() == kernel::Solidity::solid;
  std::optional<kernel::Solid> tool;
  feature::ElementNameLists tool_names;
  feature::ToolPieces pieces;
  for (std::uint64_t k = 1; k < request.count; ++k) {
    if (request.skip.skipped[k]) continue;
    kernel::KernelError error;
    kernel::MotionHistory history;
    kernel::Solid copy = move_instance(request, shape, k, error, history);
    if (error.reports_failure() || copy.empty()) return refuse_kernel_error(error);
    feature::ElementNameLists copy_names = feature::moved_copy_names(operand, history, instance_tag(k));
    if (fuse) {
      pieces.add(std::move(copy), std::move(copy_names));
      continue;
    }
    if (!tool) {
      tool = std::move(copy);
      tool_names = std::move(copy_names);
      continue;
    }
    kernel::CombineHistory combined;
    kernel::Solid grown = kernel::assemble_bodies(*tool, copy, error, combined);
    if (error.reports_failure()) return refuse_kernel_error(error);
    if (grown.empty()) return Outcome::failure(copies_not_combined);
    tool_names = feature::map_history_names(tool_names, copy_names, combined);
    tool = std::move(grown);
  }
  if (fuse) {
    kernel::KernelError error;
    kernel::Solid united;
    switch (std::move(pieces).unite(united, tool_names, error)) {
      case feature::PiecesUnion::failed:
        return refuse_kernel_error(error);
      case feature::PiecesUnion::left_nothing:
        return Outcome::failure(copies_not_combined);
      case feature::PiecesUnion::united:
        break;
    }
    tool = std::move(united);
  }

  if (operation == BodyOperation::new_body) {
    return add_built_body(context, {.base_name = "pattern",
                                    .built = std::move(*tool),
                                    .segments = operand.segments,
                                    .feature = doc::FeatureNumber{document.next_entity_number()},
                                    .source_body = doc::BodyNumber{operand.number},
                                    .face_copies = feature::copied_faces(operand, tool_names)});
  }
  ToolApplication application;
  application.candidates = std::move(targets);
  application.operation = operation;
  application.origins = std::move(tool_names);
  application.tool = std::move(*tool);
  application.shape_word = "pattern";
  return apply_extrude_operation(context, document, application);
}

Outcome pattern_mesh_body(Context& context, const PatternRequest& request, const doc::Body& operand) {
  using namespace pattern_copies_detail;
  const mesh::Triangles& source = *operand.mesh_triangles();
  const std::uint64_t vertices = source.positions.size() / 3;
  const std::uint64_t copies = request.skip.copies_left;
  const std::uint64_t bytes_per_copy =
      source.positions.size() * sizeof(double) + source.triangles.size() * sizeof(std::uint32_t);
  // Both products stay far inside 64 bits: a body holds at most 2^32 corners and makes at most 99 copies.
  if (vertices * copies > kMostMeshCorners || bytes_per_copy * copies > kMostMeshPatternBytes) {
    return Outcome::failure(too_many_mesh_copies, {{"body", request.operand_text}}, {request.operand_text});
  }
  mesh::Triangles gathered;
  try {
    gathered.positions.reserve(source.positions.size() * copies);
    gathered.triangles.reserve(source.triangles.size() * copies);
    for (std::uint64_t k = 1; k < request.count; ++k) {
      if (request.skip.skipped[k]) continue;
      mesh::append_triangles(gathered, mesh::transform_triangles(source, instance_motion(request, k)));
    }
  } catch (const std::bad_alloc&) {
    return Outcome::failure(too_many_mesh_copies, {{"body", request.operand_text}}, {request.operand_text});
  }
  // Unknown: copies closer than the body is wide pass through one another.
  return add_mesh_copy_body(context, operand, std::move(gathered), "pattern");
}

}  // namespace kelvo::bus
