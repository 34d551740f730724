// Field definitions: the nodes read from their stored form, checked, evaluated as signed distances,
// bounded, and their finest size.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

#include "mesh/field.hpp"
#include "vector_ops.hpp"

namespace kelvo::field {

namespace {

using namespace vector_ops;

// Evaluates a solid described as a flat list of nodes as one signed distance, negative inside. A
// node's inputs are indices of earlier nodes, so evaluate and bounds each make a single forward
// pass, keep a result per node, and return the last node's as the whole field's. Both index
// parameters and inputs without testing them, so a list should pass check_nodes first. The names
// stand in the order of the enumerators, because kind_of_name casts an index to a kind and
// check_nodes does the reverse; a kind added in one place must be added at the same position in
// the other.
constexpr std::string_view kKindNames[] = {"sphere",       "box",        "capsule",      "cylinder",
                                           "torus",        "halfSpace",  "gyroid",       "cubicLattice",
                                           "bccLattice",   "octetLattice", "skeleton",   "union",
                                           "intersect",    "subtract",   "offset",       "shell"};

// Reads three consecutive numbers with no range check, so the caller must know that first + 2 is a
// valid index; for checked nodes node_fits guarantees it.
Vec3 point_at(const std::vector<double>& numbers, std::size_t first) {
  return {numbers[first], numbers[first + 1], numbers[first + 2]};
}

// The parameter count of a kind; skeletons take any multiple of four, checked apart.
std::size_t parameter_count(FieldNodeKind kind) {
  switch (kind) {
    case FieldNodeKind::sphere: return 4;
    case FieldNodeKind::box: return 7;
    case FieldNodeKind::capsule: return 8;
    case FieldNodeKind::cylinder: return 7;
    case FieldNodeKind::torus: return 8;
    case FieldNodeKind::half_space: return 6;
    case FieldNodeKind::gyroid:
    case FieldNodeKind::cubic_lattice:
    case FieldNodeKind::bcc_lattice:
    case FieldNodeKind::octet_lattice: return 9;
    case FieldNodeKind::skeleton: return 0;
    // The kinds that combine or alter other nodes hold one number: a blend width for union,
    // intersect and subtract, a distance for offset, a wall thickness for shell.
    default: return 1;
  }
}

// Tests one node against its own position in the list. Later code relies on the result to index
// parameters and inputs freely.
bool node_fits(const Node& node, std::size_t position) {
  for (const double number : node.parameters) {
    if (!std::isfinite(number)) return false;
  }
  for (const std::uint32_t input : node.inputs) {
    // An input must come before its user. This rules out cycles and self-reference, and means a
    // value is already computed when a later node reads it.
    if (input >= position) return false;
  }
  const std::size_t inputs = node.inputs.size();
  const std::vector<double>& p = node.parameters;
  switch (node.kind) {
    case FieldNodeKind::skeleton: {
      // Four numbers make one point, a position and a radius, so 8 to 256 numbers are 2 to 64
      // points.
      if (p.size() % 4 != 0 || p.size() < 8 || p.size() > 256 || inputs != 0) return false;
      for (std::size_t i = 0; i < p.size(); i += 4) {
        if (!(p[i + 3] > 0.0)) return false;
        // Two points in a row at the same place would make a segment of no length. Only neighbours
        // are compared, so a path may return to an earlier point.
        if (i > 0 && p[i] == p[i - 4] && p[i + 1] == p[i - 3] && p[i + 2] == p[i - 2]) return false;
      }
      return true;
    }
    case FieldNodeKind::gyroid:
    case FieldNodeKind::cubic_lattice:
    case FieldNodeKind::bcc_lattice:
    case FieldNodeKind::octet_lattice:
      // The cell size is a divisor in the distance functions, so it must be above zero.
      return p.size() == 9 && inputs == 0 && p[0] > 0.0;
    case FieldNodeKind::union_of:
    case FieldNodeKind::intersect:
    // The first input is the starting value and the others are folded into it, hence at least two.
    case FieldNodeKind::subtract: return p.size() == 1 && inputs >= 2;
    case FieldNodeKind::offset:
    case FieldNodeKind::shell: return p.size() == 1 && inputs == 1;
    default: return p.size() == parameter_count(node.kind) && inputs == 0;
  }
}

}  // namespace

FieldNodeKind kind_of_name(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kKindNames); ++i) {
    if (kKindNames[i] == name) return static_cast<FieldNodeKind>(i);
  }
  // An unknown name becomes a sphere instead of an error, and is then checked against a sphere's
  // four numbers and no inputs.
  return FieldNodeKind::sphere;
}

std::vector<Node> to_field_nodes(const std::vector<doc::FieldNodeRecord>& records) {
  std::vector<Node> nodes;
  nodes.reserve(records.size());
  for (const doc::FieldNodeRecord& record : records) {
    nodes.push_back({kind_of_name(record.type), record.numbers, record.inputs, nullptr});
  }
  attach_skins(nodes);
  return nodes;
}

// Builds each skeleton's skin once so that evaluate need not build it at every point. A node that
// already has one is skipped, so calling again is cheap, but a node whose parameters change keeps
// its old skin until that is cleared.
void attach_skins(std::vector<Node>& nodes) {
  for (Node& node : nodes) {
    if (node.kind == FieldNodeKind::skeleton && !node.skin) node.skin = make_skin(node.parameters);
  }
}

// Stops at the first node that does not fit and names it by its zero-based index; an unset reason
// means the list passed.
Reason check_nodes(const std::vector<Node>& nodes) {
  Reason reason;
  if (nodes.empty() || nodes.size() > kMaxNodes) {
    reason.set("field.display.node_count", "It has {count} nodes, and a field holds 1 to 256",
               {{"count", nodes.size()}});
    return reason;
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!node_fits(nodes[i], i)) {
      reason.set("field.display.malformed_node", "Node {node}, a {kind}, does not have the numbers and inputs of one",
                 {{"node", i}, {"kind", kKindNames[static_cast<std::size_t>(nodes[i].kind)]}});
      return reason;
    }
  }
  return reason;
}

// The larger of two values, raised where they are within k of each other so that the crease
// becomes a fillet. With a = 1, b = 0.5 and k = 1, h is 0.5 and the result 1 + 0.25 / 4 = 1.0625.
// The rise is greatest, k / 4, when a equals b, and nothing once they differ by k or more.
double smooth_max(double a, double b, double k) {
  const double larger = std::max(a, b);
  if (!(k > 0.0)) return larger;
  const double h = std::max(k - std::abs(a - b), 0.0) / k;
  return larger + h * h * k / 4.0;
}

double graded_value(const Vec3& p, double v_start, double v_end, const Vec3& start, const Vec3& end) {
  const Vec3 axis = sub3(end, start);
  const double squared = dot3(axis, axis);
  // Coinciding ends give no direction and would divide by zero, so the start value applies
  // throughout.
  if (v_start == v_end || !(squared > 0.0)) return v_start;
  const double t = std::clamp(dot3(sub3(p, start), axis) / squared, 0.0, 1.0);
  return v_start + (v_end - v_start) * t;
}

double gyroid_value(const Vec3& p, double s, Vec3* gradient) {
  const double sx = std::sin(s * p.x), cx = std::cos(s * p.x);
  const double sy = std::sin(s * p.y), cy = std::cos(s * p.y);
  const double sz = std::sin(s * p.z), cz = std::cos(s * p.z);
  if (gradient) *gradient = {s * (cx * cy - sz * sx), s * (cy * cz - sx * sy), s * (cz * cx - sy * sz)};
  return sx * cy + sy * cz + sz * cx;
}

// Unsigned distance to the surface where gyroid_value is zero, estimated by two Newton steps from
// p towards it. The result is the larger of the distance moved and a scaled first-order estimate;
// the caller subtracts half the wall to make a sheet.
double gyroid_distance(const Vec3& p, double cell) {
  const double s = 2.0 * std::numbers::pi / cell;
  Vec3 gradient;
  const double g = gyroid_value(p, s, &gradient);
  // The gradient vanishes at some points; this lower limit on its squared length keeps the
  // divisions below finite there.
  const double floor = 2.0 * s * s;
  const double G = std::sqrt(std::max(dot3(gradient, gradient), floor));
  Vec3 q = p;
  double value = g;
  for (int step = 0; step < 2; ++step) {
    // The first step uses the value and gradient already found at p; the second needs them afresh
    // at the moved point.
    if (step == 1) value = gyroid_value(q, s, &gradient);
    const double k = value / std::max(dot3(gradient, gradient), floor);
    q = {q.x - k * gradient.x, q.y - k * gradient.y, q.z - k * gradient.z};
  }
  return std::max(0.875 * std::abs(g) / G, length3(sub3(p, q)));
}

// Finds the squared distance D from p to the nearest strut axis, then takes the root once and
// subtracts the strut radius graded at p.
double lattice_distance(FieldNodeKind kind, const Vec3& p, double cell, double radius, double end_radius,
                        const Vec3& start, const Vec3& end) {
  double D = kInf;
  if (kind == FieldNodeKind::cubic_lattice) {
    // Moves p into the cell centred on its nearest lattice corner, where the three axes are the
    // only struts to compare. With cell 10, (12, 1, 3) becomes (2, 1, 3), the squared distances
    // are 10, 13 and 5, and D is 5.
    const Vec3 q{p.x - std::round(p.x / cell) * cell, p.y - std::round(p.y / cell) * cell,
                 p.z - std::round(p.z / cell) * cell};
    D = std::min({q.y * q.y + q.z * q.z, q.x * q.x + q.z * q.z, q.x * q.x + q.y * q.y});
  } else if (kind == FieldNodeKind::bcc_lattice) {
    for (const double sx : {1.0, -1.0}) {
      for (const double sy : {1.0, -1.0}) {
        // For each pair of signs, u and w stay constant along the diagonal (sx, sy, 1), and whole
        // values of both mark the struts through lattice corners.
        const double u = (sx * p.x - p.z) / cell;
        const double w = (sy * p.y - p.z) / cell;
        // The u and w directions are not at right angles in the distance below, so rounding each
        // alone could miss the nearest strut; all four surrounding ones are tried.
        for (const double u0 : {std::floor(u), std::floor(u) + 1.0}) {
          for (const double w0 : {std::floor(w), std::floor(w) + 1.0}) {
            const double du = (u - u0) * cell;
            const double dw = (w - w0) * cell;
            D = std::min(D, (du * du - du * dw + dw * dw) * 2.0 / 3.0);
          }
        }
      }
    }
    // Rounding must not leave a negative number for the square root.
    D = std::max(D, 0.0);
  } else {
    constexpr int triples[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    for (const auto& axes : triples) {
      for (const double sigma : {1.0, -1.0}) {
        // Struts run along face diagonals. With m = 0 they lie in planes through the cell corners,
        // with m = 0.5 in the planes halfway between, shifted by half a cell to match.
        for (const double m : {0.0, 0.5}) {
          const double pk = p[static_cast<std::size_t>(axes[2])] / cell;
          const double o = (pk - (std::round(pk - m) + m)) * cell;
          const double t = (p[static_cast<std::size_t>(axes[0])] - sigma * p[static_cast<std::size_t>(axes[1])]) / cell;
          const double t2 = (t - (std::round(t - m) + m)) * cell;
          // t2 is measured along (1, -sigma), whose length is the root of 2, so its square is
          // halved before the height off the plane is added.
          D = std::min(D, t2 * t2 / 2.0 + o * o);
        }
      }
    }
  }
  return std::sqrt(D) - graded_value(p, radius, end_radius, start, end);
}

// Computes the nodes in list order, each reading its inputs from values. An empty list gives kInf,
// which counts as outside everywhere.
double evaluate(const std::vector<Node>& nodes, const Vec3& p) {
  std::array<double, kMaxNodes> values;
  const std::size_t count = std::min(nodes.size(), kMaxNodes);
  for (std::size_t i = 0; i < count; ++i) {
    const Node& node = nodes[i];
    const std::vector<double>& a = node.parameters;
    double value = 0.0;
    switch (node.kind) {
      case FieldNodeKind::sphere: value = length3(sub3(p, point_at(a, 0))) - a[3]; break;
      case FieldNodeKind::box: {
        // The box is shrunk by its rounding radius h and the distance then reduced by h, so the
        // outer size stays as given. For a cube of side 10 at the origin with h = 1, the point (7,
        // 0, 0) gives q.x = 3 and a distance of 3 - 1 = 2.
        const double h = a[6];
        const Vec3 q{std::abs(p.x - a[0]) - (a[3] / 2 - h), std::abs(p.y - a[1]) - (a[4] / 2 - h),
                     std::abs(p.z - a[2]) - (a[5] / 2 - h)};
        const Vec3 outside{std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0)};
        value = length3(outside) + std::min(std::max({q.x, q.y, q.z}), 0.0) - h;
        break;
      }
      case FieldNodeKind::capsule:
        value = round_cone_distance(p, point_at(a, 0), point_at(a, 3), a[6], a[7]);
        break;
      case FieldNodeKind::cylinder: {
        const Vec3 ba = sub3(point_at(a, 3), point_at(a, 0));
        const Vec3 pa = sub3(p, point_at(a, 0));
        const double L = dot3(ba, ba);
        const double y = dot3(pa, ba);
        // The work is done in lengths scaled by L, the squared axis length, which avoids
        // normalising the axis; the final division by L undoes it. For an axis from the origin to
        // (0, 0, 2), radius 1 and p = (3, 0, 1), L is 4, x is 12 - 4 = 8, and the value 8 / 4 = 2.
        const Vec3 lateral{pa.x * L - ba.x * y, pa.y * L - ba.y * y, pa.z * L - ba.z * y};
        const double x = length3(lateral) - a[6] * L;
        const double yy = std::abs(y - L / 2) - L / 2;
        const double x2 = x * x;
        // yy carries one factor of the axis length, not L, so its square needs another L to be
        // comparable with x2.
        const double y2 = yy * yy * L;
        const double d = std::max(x, yy) < 0.0 ? -std::min(x2, y2) : (x > 0.0 ? x2 : 0.0) + (yy > 0.0 ? y2 : 0.0);
        value = sign(d) * std::sqrt(std::abs(d)) / L;
        break;
      }
      case FieldNodeKind::torus: {
        const Vec3 pc = sub3(p, point_at(a, 0));
        const Vec3 n = point_at(a, 3);
        // g is the height along n and rho the distance from the axis; both hold for a direction of
        // unit length.
        const double g = dot3(pc, n);
        const double rho = length3({pc.x - g * n.x, pc.y - g * n.y, pc.z - g * n.z});
        value = std::sqrt((rho - a[6]) * (rho - a[6]) + g * g) - a[7];
        break;
      }
      case FieldNodeKind::half_space: value = dot3(sub3(p, point_at(a, 0)), point_at(a, 3)); break;
      case FieldNodeKind::gyroid:
        value = gyroid_distance(p, a[0]) - graded_value(p, a[1], a[2], point_at(a, 3), point_at(a, 6)) / 2;
        break;
      case FieldNodeKind::cubic_lattice:
      case FieldNodeKind::bcc_lattice:
      case FieldNodeKind::octet_lattice:
        value = lattice_distance(node.kind, p, a[0], a[1], a[2], point_at(a, 3), point_at(a, 6));
        break;
      case FieldNodeKind::skeleton:
        if (node.skin) {
          value = node.skin->distance(p);
        } else {
          // Without an attached skin the value is the same, but the skin is built again for every
          // point evaluated.
          value = make_skin(a)->distance(p);
        }
        break;
      case FieldNodeKind::union_of: {
        const double k = a[0];
        value = values[node.inputs[0]];
        for (std::size_t j = 1; j < node.inputs.size(); ++j) {
          const double v = values[node.inputs[j]];
          double m = std::min(value, v);
          if (k > 0.0) {
            const double h = std::max(k - std::abs(value - v), 0.0) / k;
            // The mirror of smooth_max: the smaller value is lowered by up to k / 4. Inputs are
            // folded in one by one, so with three or more the blend can depend on their order.
            m -= h * h * k / 4.0;
          }
          value = m;
        }
        break;
      }
      case FieldNodeKind::intersect:
      case FieldNodeKind::subtract: {
        // Subtracting is intersecting with the complement, whose distance is the negated one. The
        // first input keeps its sign.
        const double flip = node.kind == FieldNodeKind::subtract ? -1.0 : 1.0;
        value = values[node.inputs[0]];
        for (std::size_t j = 1; j < node.inputs.size(); ++j) value = smooth_max(value, flip * values[node.inputs[j]], a[0]);
        break;
      }
      case FieldNodeKind::offset: value = values[node.inputs[0]] - a[0]; break;
      case FieldNodeKind::shell: {
        const double v = values[node.inputs[0]];
        // Keeps the wall inside the input's surface. With a thickness of 2, v = -1 gives -1,
        // inside the wall, while v = -5 gives 3, in the hollow.
        value = std::max(v, -v - a[0]);
        break;
      }
    }
    values[i] = value;
  }
  return count == 0 ? kInf : values[count - 1];
}

// Builds a box per node as three minimums followed by three maximums. A box may be larger than its
// shape, as later steps need only that it encloses it.
FieldBox bounds(const std::vector<Node>& nodes) {
  std::array<FieldBox, kMaxNodes> boxes;
  const std::size_t count = std::min(nodes.size(), kMaxNodes);
  // The inverted box is the neutral start for a union and the infinite one for an intersection, so
  // the first input replaces either.
  const FieldBox empty{kInf, kInf, kInf, -kInf, -kInf, -kInf};
  const FieldBox everywhere{-kInf, -kInf, -kInf, kInf, kInf, kInf};
  for (std::size_t i = 0; i < count; ++i) {
    const Node& node = nodes[i];
    const std::vector<double>& a = node.parameters;
    FieldBox box{};
    const auto around = [&](const Vec3& c, double rx, double ry, double rz) {
      box = {c.x - rx, c.y - ry, c.z - rz, c.x + rx, c.y + ry, c.z + rz};
    };
    switch (node.kind) {
      case FieldNodeKind::sphere: around(point_at(a, 0), a[3], a[3], a[3]); break;
      case FieldNodeKind::box: around(point_at(a, 0), a[3] / 2, a[4] / 2, a[5] / 2); break;
      case FieldNodeKind::capsule:
        for (std::size_t axis = 0; axis < 3; ++axis) {
          box[axis] = std::min(a[axis] - a[6], a[3 + axis] - a[7]);
          box[3 + axis] = std::max(a[axis] + a[6], a[3 + axis] + a[7]);
        }
        break;
      case FieldNodeKind::cylinder: {
        const Vec3 d = sub3(point_at(a, 3), point_at(a, 0));
        const double span = length3(d);
        for (std::size_t axis = 0; axis < 3; ++axis) {
          const double along = d[axis] / span;
          // A disc across the axis reaches less far along a coordinate the more the axis leans to
          // it: nothing along the axis itself, the full radius at right angles. The max guards the
          // root against rounding.
          const double e = a[6] * std::sqrt(std::max(1.0 - along * along, 0.0));
          box[axis] = std::min(a[axis], a[3 + axis]) - e;
          box[3 + axis] = std::max(a[axis], a[3 + axis]) + e;
        }
        break;
      }
      case FieldNodeKind::torus:
        for (std::size_t axis = 0; axis < 3; ++axis) {
          const double reach = a[6] * std::sqrt(std::max(1.0 - a[3 + axis] * a[3 + axis], 0.0)) + a[7];
          box[axis] = a[axis] - reach;
          box[3 + axis] = a[axis] + reach;
        }
        break;
      case FieldNodeKind::half_space:
        box = everywhere;
        for (std::size_t axis = 0; axis < 3; ++axis) {
          // Inside is the side the normal points away from, so a normal of exactly +x limits the
          // maximum x. A tilted half space limits no single coordinate and stays infinite.
          if (a[3 + axis] == 1.0) box[3 + axis] = a[axis];
          if (a[3 + axis] == -1.0) box[axis] = a[axis];
        }
        break;
      case FieldNodeKind::gyroid:
      case FieldNodeKind::cubic_lattice:
      case FieldNodeKind::bcc_lattice:
      case FieldNodeKind::octet_lattice: box = everywhere; break;
      case FieldNodeKind::skeleton: {
        std::shared_ptr<const Skin> skin = node.skin ? node.skin : make_skin(a);
        if (skin->nodes.empty()) {
          box = empty;
        } else {
          const SkinNode& root = skin->nodes[0];
          box = {root.min_x, root.min_y, root.min_z, root.max_x, root.max_y, root.max_z};
        }
        break;
      }
      case FieldNodeKind::union_of: {
        box = empty;
        for (const std::uint32_t input : node.inputs) {
          for (std::size_t axis = 0; axis < 3; ++axis) {
            box[axis] = std::min(box[axis], boxes[input][axis]);
            box[3 + axis] = std::max(box[3 + axis], boxes[input][3 + axis]);
          }
        }
        // Each blend lowers the distance by at most k / 4, and there is one fewer blend than
        // inputs: three inputs with k = 2 widen the box by 1.
        const double widen = static_cast<double>(node.inputs.size() - 1) * a[0] / 4.0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
          box[axis] -= widen;
          box[3 + axis] += widen;
        }
        break;
      }
      case FieldNodeKind::intersect:
        box = everywhere;
        for (const std::uint32_t input : node.inputs) {
          for (std::size_t axis = 0; axis < 3; ++axis) {
            // No widening is needed, as smooth_max only raises the distance and so removes
            // material. Inputs that do not meet leave a minimum above its maximum.
            box[axis] = std::max(box[axis], boxes[input][axis]);
            box[3 + axis] = std::min(box[3 + axis], boxes[input][3 + axis]);
          }
        }
        break;
      case FieldNodeKind::subtract:
      // Both operations only take material away from the first input, so its box still encloses
      // the result.
      case FieldNodeKind::shell: box = boxes[node.inputs[0]]; break;
      case FieldNodeKind::offset:
        box = boxes[node.inputs[0]];
        // A negative offset shrinks the shape, and the input's box is kept as it still encloses
        // it.
        if (a[0] > 0.0) {
          for (std::size_t axis = 0; axis < 3; ++axis) {
            box[axis] -= a[0];
            box[3 + axis] += a[0];
          }
        }
        break;
    }
    if (static_cast<std::uint8_t>(node.kind) > 15) box = FieldBox{};
    boxes[i] = box;
  }
  return count == 0 ? empty : boxes[count - 1];
}

// False for fields that run on without end, and also for the empty box, whose limits are infinite
// too.
bool is_bounded(const FieldBox& box) {
  return std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); });
}

// Takes the minimum over all nodes in the list, with radii and half widths as the measure. Half
// spaces, unions, intersections, subtractions and offsets add nothing of their own, so a list of
// half spaces alone returns kInf.
double smallest_size(const std::vector<Node>& nodes) {
  double smallest = kInf;
  const auto take = [&](double size) { smallest = std::min(smallest, size); };
  for (const Node& node : nodes) {
    const std::vector<double>& a = node.parameters;
    switch (node.kind) {
      case FieldNodeKind::sphere: take(a[3]); break;
      case FieldNodeKind::box: take(std::min({a[3], a[4], a[5]}) / 2); break;
      case FieldNodeKind::capsule: take(std::min(a[6], a[7])); break;
      case FieldNodeKind::cylinder: take(std::min(length3(sub3(point_at(a, 3), point_at(a, 0))) / 2, a[6])); break;
      case FieldNodeKind::torus: take(a[7]); break;
      case FieldNodeKind::gyroid:
        take(std::min(a[1], a[2]) / 2);
        // This second size shrinks as the walls thicken and can fall to zero or below, so the
        // result is not always positive.
        take(a[0] * 0.15 - std::max(a[1], a[2]) / 2);
        break;
      case FieldNodeKind::cubic_lattice:
      case FieldNodeKind::bcc_lattice:
      case FieldNodeKind::octet_lattice: {
        const double k = node.kind == FieldNodeKind::cubic_lattice ? 0.5
                         : node.kind == FieldNodeKind::bcc_lattice ? 0.34
                                                                   : 0.2041;
        take(std::min(a[1], a[2]));
        // With a cubic cell of 10 and radii 1 and 2, the two sizes are 1 and 0.5 * 10 - 2 = 3, so
        // the strut decides; thicker struts make this one decide instead.
        take(k * a[0] - std::max(a[1], a[2]));
        break;
      }
      case FieldNodeKind::skeleton:
        // The radius is the fourth number of each point, hence the start at 3.
        for (std::size_t i = 3; i < a.size(); i += 4) take(a[i]);
        break;
      case FieldNodeKind::shell: take(a[0] / 2); break;
      default: break;
    }
  }
  return smallest;
}

}  // namespace kelvo::field
