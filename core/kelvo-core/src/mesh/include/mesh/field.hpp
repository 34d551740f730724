#pragma once
// Field bodies: implicit solids given as a list of nodes, each a shape or an operation on earlier
// nodes, the last one being the body. The signed distance of a point (negative inside), the box the
// body lies in, the finest size it names, the skins of its skeleton nodes, and its display skin.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kelvo/display_mesh.hpp"
#include "kelvo/field_definition.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/reason.hpp"

namespace kelvo::field {

// Stored kind names map to these by position; a name outside the table reads as sphere.
enum class FieldNodeKind : std::uint8_t {
  sphere = 0,
  box = 1,
  capsule = 2,
  cylinder = 3,
  torus = 4,
  half_space = 5,
  gyroid = 6,
  cubic_lattice = 7,
  bcc_lattice = 8,
  octet_lattice = 9,
  skeleton = 10,
  union_of = 11,
  intersect = 12,
  subtract = 13,
  offset = 14,
  shell = 15,
};

// The most nodes a definition holds: the evaluator's value table.
inline constexpr std::size_t kMaxNodes = 256;

// --- Skeleton skins ------------------------------------------------------------------------------

// One node of a skin's box hierarchy; children are -1 for a leaf.
struct SkinNode {
  double min_x = 0.0, min_y = 0.0, min_z = 0.0;
  double max_x = 0.0, max_y = 0.0, max_z = 0.0;
  double largest_radius = 0.0;
  std::int32_t first_segment = 0;
  std::int32_t end_segment = 0;
  std::int32_t left = -1;
  std::int32_t right = -1;

  // At most the distance from the point to anything inside the node.
  double lower_bound(const Vec3& p) const;
};

// A skeleton node's tube as tapered segments under a box hierarchy, made once per node list.
struct Skin {
  std::vector<double> segments;  // start xyz, end xyz, radius at start, radius at end
  std::vector<SkinNode> nodes;   // pre-order; node 0 is the root

  std::int32_t build_hierarchy(std::int32_t first, std::int32_t end);
  double distance(const Vec3& p) const;
};

struct Sample {
  Vec3 position;
  double radius = 0.0;
};

// One span of the centripetal Catmull-Rom curve through the skeleton, with its cubic radius.
struct SkinSpan {
  Vec3 c0, c1, c2, c3;
  double u0 = 0.0, u1 = 0.0, u2 = 0.0, u3 = 0.0;
  double r1 = 0.0, r2 = 0.0, m1 = 0.0, m2 = 0.0;

  Sample at(double x) const;
  void refine(double a, double b, const Sample& start, const Sample& end, int depth,
              std::vector<Sample>& samples) const;
};

std::vector<Sample> skeleton_samples(const std::vector<double>& parameters);
std::shared_ptr<const Skin> make_skin(const std::vector<double>& parameters);
double round_cone_distance(const Vec3& p, const Vec3& a, const Vec3& b, double r1, double r2);

// --- Nodes, evaluation and bounds ----------------------------------------------------------------

struct Node {
  FieldNodeKind kind = FieldNodeKind::sphere;
  std::vector<double> parameters;
  std::vector<std::uint32_t> inputs;
  std::shared_ptr<const Skin> skin;  // skeleton nodes only
};

// min x, y, z, max x, y, z. Empty when a min exceeds its max; unbounded when a number is infinite.
using FieldBox = std::array<double, 6>;

FieldNodeKind kind_of_name(std::string_view name);
std::vector<Node> to_field_nodes(const std::vector<doc::FieldNodeRecord>& records);
void attach_skins(std::vector<Node>& nodes);

// Whether the list is what the evaluator relies on: 1 to 256 nodes, each with its kind's parameter
// count, inputs naming earlier nodes only, and skeleton points with radii above 0 and no point on
// the one before. Empty when it is; else the reason.
Reason check_nodes(const std::vector<Node>& nodes);

// The signed distance from the definition, negative inside. Expects a list check_nodes accepts.
double evaluate(const std::vector<Node>& nodes, const Vec3& p);
FieldBox bounds(const std::vector<Node>& nodes);
bool is_bounded(const FieldBox& box);
double smallest_size(const std::vector<Node>& nodes);

double smooth_max(double a, double b, double k);
double graded_value(const Vec3& p, double v_start, double v_end, const Vec3& start, const Vec3& end);
double gyroid_value(const Vec3& p, double frequency, Vec3* gradient);
double gyroid_distance(const Vec3& p, double cell);
double lattice_distance(FieldNodeKind kind, const Vec3& p, double cell, double radius, double end_radius,
                        const Vec3& start, const Vec3& end);

// --- Display skin and sampling budgets -----------------------------------------------------------

struct Grid {
  double min_x = 0.0, min_y = 0.0, min_z = 0.0;
  double max_x = 0.0, max_y = 0.0, max_z = 0.0;
  double cell = 0.0;
};

// The sample budget the display keeps its grid within.
inline constexpr double kDisplaySampleBudget = 4194304.0;

struct DisplaySkin {
  DisplayMesh mesh;  // its face triangle counts stay empty
  double spacing = 0.0;
  double smallest = 0.0;
  Reason failure;
};

DisplaySkin display_skin(const std::vector<Node>& nodes, std::int32_t segments);
double display_spacing(const FieldBox& box, double smallest, std::int32_t segments);
double grid_node_estimate(const Grid& grid);
double fit_grid_cell_size(const FieldBox& box, double cell, double budget);

}  // namespace kelvo::field
