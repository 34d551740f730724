#pragma once
// What feature.dowel's two roads share: its words for the frame's refusals, the refusals of the
// layout and of the sockets, the socket centres, and the reply members that describe the joint.
// The exact road is feature_dowel.cpp; the mesh road (dowel_on_meshes.cpp) starts once both
// pieces are found to be mesh bodies.
#include <cstdint>
#include <optional>
#include <vector>

#include "bus/command/outcome.hpp"
#include "joinery_commands.hpp"
#include "feature/dowel_layout.hpp"
#include "feature/joint_faces.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

struct Context;

const JointWords& dowel_words();

// A closed mesh whose every shell faces into its material; the drain holes refuse it in the same words.
inline constexpr Refusal mesh_triangles_inward{ErrorCode::invalid_argument, "dowel_join.triangles_inward",
                                               "{name} ({id})'s triangles face INWARD, so its outside reads as its inside.",
                                               "Turn them outward with feature.repair_mesh. Nothing was changed."};

// "noSharedFace": the pieces meet on no plane at all.
Outcome refuse_no_shared_face(const JointPieces& pieces);
// The refusal of a layout that placed nothing: "noOverlap", "tooNarrow" or "tooFew"; none once the
// sockets are placed.
std::optional<Outcome> refuse_layout(const feature::DowelLayout& layout, const feature::DowelParameters& parameters,
                                     const JointPieces& pieces);
// "runsOut": the socket at `centre` does not stay inside `body` for `depth`.
Outcome refuse_socket_runs_out(const Vec3& centre, const doc::Body& body, double depth);
// The sockets leave `body` in `count` pieces.
Outcome refuse_sockets_part_piece(const doc::Body& body, std::uint64_t count);

// The placed centres on the plane: origin + x u + y v, in placing order.
std::vector<Vec3> socket_centres(const feature::DowelLayout& layout, const Vec3& origin, const feature::JointAxes& axes);

// plane, sockets, socketDiameter, depth and dowel, added to `reply`.
void add_dowel_members(json& reply, const feature::SharedPlane& plane, const std::vector<Vec3>& centres,
                       const feature::DowelParameters& parameters);

// The mesh road: both pieces are mesh bodies.
Outcome dowel_on_meshes(Context& context, doc::Document& document, const JointPieces& pieces,
                          const feature::DowelParameters& parameters);

}  // namespace kelvo::bus
