// query.vertices: every corner of a body at its exact position, with how many edges meet there.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "geometry_commands.hpp"
#include "document/document.hpp"
#include "kernel/naming_capture.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/tessellation_reply.hpp"

namespace kelvo::bus {
namespace query_vertices_detail {

struct QueryVerticesArguments {
  TextField body = drawn_body_field();
};

Outcome list_vertices(Context& context) {
  const QueryVerticesArguments& fields = argument_fields<QueryVerticesArguments>();
  DrawnBody drawn;
  // The null pointer stands where the other drawing queries pass their segments field, as this
  // command has none.
  if (std::optional<Outcome> refusal = find_drawn_body(context, fields.body, nullptr, drawn)) {
    return std::move(*refusal);
  }
  const doc::Body& body = *drawn.body;
  kernel::KernelError error;
  const std::vector<kernel::VertexInfo> corners = kernel::vertices(body.brep_solid().shape, error);
  // Returning here keeps a kernel failure from looking like a body without corners, for which the
  // loop below gives an empty array and a successful reply.
  if (error.reports_failure()) return refuse_kernel_error(error);
  json vertices = json::array();
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vec3& at = corners[i].position;
    vertices.push_back(
        {{"id", body.vertex_id(i)}, {"position", point_json(at.x, at.y, at.z)}, {"valence", corners[i].valence}});
  }
  return Outcome::success({{"bodyId", body.id}, {"units", "mm"}, {"upAxis", "Z"}, {"vertices", std::move(vertices)}});
}

}  // namespace query_vertices_detail

// Unlike the edge and triangle queries, this definition sets no representations and leaves that
// member at its default.
CommandDef query_vertices() {
  using namespace query_vertices_detail;
  const QueryVerticesArguments& fields = argument_fields<QueryVerticesArguments>();
  return {
      .name = "query.vertices",
      .summary =
          "Every corner point of a body \u2014 the exact points, not mesh nodes, so they never move when the display "
          "density changes. Each carries how many edges meet there: three at a box's corner, two where a cylinder's "
          "seam ends. This is what to snap a dimension to, measure between, or hand a construction that wants a "
          "point in space \u2014 construct.plane type three_point takes three of these. There is no segments argument "
          "because a vertex has no length to discretise. A vertex ID is a durable identity, like fc: and eg:: it "
          "keeps naming the same corner through later features, and a corner an edit consumes leaves the list rather "
          "than renumbering the ones after it.",
      .schema = object_schema({fields.body}),
      .readOnly = true,
      .handler = list_vertices,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
