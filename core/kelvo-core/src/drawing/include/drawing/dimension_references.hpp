#pragma once
// What a dimension (and every other drawing record that points into the model) names: corners
// "vx:<body>.<n>" and edges "eg:<body>.<n>" of exact bodies, never anything in the picture. The
// resolvers turn one id into geometry of the current model and never refuse: whatever does not
// resolve now (a body gone or no longer exact, a number the body no longer knows, a kernel failure)
// is "not found", which the argument reader turns into a refusal and a measurement into a dangling
// dimension. The reader of `entities` checks a dimension's list against the model as it is now,
// except for the ids a replay could not find again, which it takes as they are.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/view_snaps.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/solid.hpp"

namespace kelvo::drawing {

struct CircularEdge {
  Vec3 centre{};  // millimetres, document axes
  Vec3 axis{};    // as the kernel reports it, not normalised
  double radius = 0.0;
  bool found = false;
};

// Remembers, for one command or one query, what the kernel said of each body it was asked about,
// so a view with fifty dimensions on one body lists that body's vertices once. Nothing outlives the
// call that made it: every edit may change what an id resolves to.
class ReferenceResolver {
public:
  explicit ReferenceResolver(const doc::Document& document) : document_(document) {}

  // Reads what a view's snap lists already measured, so the same call asks nothing twice. The
  // list is not copied: it must outlive the resolver's questions.
  void adopt(const std::vector<BodyMeasures>& measured);

  std::optional<Vec3> corner(std::string_view text);
  CircularEdge circular_edge(std::string_view text);
  // The corner ids at the edge's first and last end, in the kernel's order; straight edges only.
  std::optional<std::array<std::string, 2>> straight_edge_corners(std::string_view text);
  // "straight", "circular", "elliptical" or "curved"; none when the text names no measurable edge.
  std::optional<std::string> edge_curve_class(std::string_view text);

  // How many times the kernel was asked for a body's vertices through this resolver.
  std::size_t vertex_reads() const { return vertex_reads_; }

private:
  struct BodyEntry {
    const doc::Body* body = nullptr;
    const BodyMeasures* measured = nullptr;  // what the view already asked the kernel, when it did
    bool vertices_read = false;
    std::vector<kernel::VertexInfo> vertices;  // empty when the kernel could not list them
    std::map<std::uint64_t, std::optional<kernel::EdgeMeasure>> edges;
    std::map<std::uint64_t, std::optional<kernel::EdgeEnds>> ends;
  };
  struct Located {
    BodyEntry* entry = nullptr;
    std::uint64_t index = 0;
  };

  std::optional<Located> locate(std::string_view text, doc::EntityKind kind);
  BodyEntry* body_entry(std::uint64_t owner);
  const std::vector<kernel::VertexInfo>& vertices_of(BodyEntry& entry);
  const kernel::EdgeMeasure* edge_of(const Located& at);

  const doc::Document& document_;
  std::map<std::uint64_t, BodyEntry> bodies_;
  std::size_t vertex_reads_ = 0;
};

// One-off forms of the resolver's questions, for a caller that asks one.
std::optional<Vec3> resolve_corner(const doc::Document& document, std::string_view text);
CircularEdge resolve_circular_edge(const doc::Document& document, std::string_view text);
std::optional<std::array<std::string, 2>> straight_edge_corners(const doc::Document& document, std::string_view text);
std::optional<std::string> edge_curve_class(const doc::Document& document, std::string_view text);

// Exact text equality, byte for byte.
bool list_has_entity_id(const std::vector<std::string>& list, std::string_view id);

struct DimensionEntities {
  bool given = false;  // present and accepted
  std::vector<std::string> entities;  // what the dimension stores
  std::optional<DrawingRefusal> refusal;
  std::vector<std::string> unresolved;  // taken from the replay list, in the order met
};

// `entities` as sent, read for `kind`: one straight edge on a linear kind stands for its two ends,
// two straight edges meeting at a corner on an angular kind for the apex and one corner along each;
// otherwise the exact count of corners (or one circular edge) that exist now. Ids in
// `replay_unresolved` (the ones a replay could not find again) are taken unresolved. Left out,
// neither given nor refused.
DimensionEntities read_dimension_entities(const doc::Document& document,
                                          const std::optional<std::vector<std::string>>& sent,
                                          doc::DimensionKind kind, const std::vector<std::string>& replay_unresolved);
DimensionEntities read_dimension_entities(ReferenceResolver& resolver,
                                          const std::optional<std::vector<std::string>>& sent,
                                          doc::DimensionKind kind, const std::vector<std::string>& replay_unresolved);

}  // namespace kelvo::drawing
