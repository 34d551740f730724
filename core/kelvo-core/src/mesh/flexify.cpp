#include "mesh/flexify.hpp"

#include "flexify_cuts.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <span>

#include "mesh/mesh_boolean.hpp"
#include "mesh/mesh_primitives.hpp"
#include "mesh/solid.hpp"
#include "solid/solid_input.hpp"

namespace kelvo::mesh {
namespace flexify_detail {

using mesh_flexify::HingeSizes;
using mesh_flexify::Joint;
using mesh_flexify::JointSizes;

using flexify_cuts::CutOrder;

// A joint's two operations on the segment behind it and the one ahead, in the joint's own frame,
// and the corners of the solids the second one puts on.
struct JointSolids {
  std::function<Solid(const Solid&, const RigidMotion&)> behind;
  std::function<Solid(const Solid&, const RigidMotion&)> ahead;
  std::vector<Vec3> ahead_corners;
};

// A joint's gap tools in its frame: the one behind it and the one ahead, each the other mirrored in
// the joint's plane, and the two side by side.
struct Tools {
  Solid behind;
  Solid ahead;
  Solid both;
  // Whether a point of the joint's frame lies inside `behind`, with a margin.
  std::function<bool(const Vec3&)> behind_holds;

  bool ahead_holds(const Vec3& p) const { return behind_holds({p.x, p.y, -p.z}); }
};

Tools gap_tools(Solid behind, Solid ahead, std::function<bool(const Vec3&)> behind_holds) {
  Solid both = side_by_side({behind, ahead});
  return {std::move(behind), std::move(ahead), std::move(both), std::move(behind_holds)};
}

// How far inside a tool a corner must lie to count as held.
constexpr double kHeldMargin = 1e-6;

// Thrown from inside the work when a step leaves a library error: the result's reason is set.
struct StepFailed {};

FlexifyResult refused(const char* key, const char* text) {
  FlexifyResult result;
  result.reason.set(key, text);
  return result;
}

FlexifyResult unjointable() { return refused("mesh.flexify.sizes_unjointable", "Those joint sizes make no joint"); }

Solid checked(Solid solid, FlexifyResult& result) {
  if (solid.status() != SolidStatus::ok) {
    solid_error_reason(result.reason, solid.status());
    throw StepFailed{};
  }
  return solid;
}

Solid apply(const Solid& a, const Solid& b, SolidOperation operation, FlexifyResult& result) {
  return checked(solid_boolean(a, b, operation), result);
}

bool usable(const Solid& solid) { return solid.status() == SolidStatus::ok && !solid.empty(); }

// Round tools are polygons whose corners all sit at the same angles, and a cap is a fan whose
// seams run out to them: a corner line of one tool passing through another's cap then lies a
// rounding error from a seam, which leaves slivers thinner than doubles can hold. Each kind of
// tool is turned about its own axis by an angle of its own, none a whole number of any other's
// steps away.
constexpr double kPhase[] = {0.173, 0.311, 0.449, 0.587, 0.725, 0.863};
constexpr Vec3 kPoleAxis{0, 0, 1};  // a ball joint's tools are round about its Z axis
constexpr Vec3 kPinAxis{1, 0, 0};   // a hinge's about its pin

// The tools are balls, cylinders, cones and prisms the core builds, which never pass through
// themselves: no boolean need check them.
Solid built(const Triangles& triangles) { return Solid::from_triangles(triangles, SelfIntersection::clean); }

Solid turned(const Triangles& triangles, const Vec3& axis, double angle) {
  return built(triangles).transformed(RigidMotion::rotation({}, axis, angle));
}

double reach_of(const Box& box, const std::vector<Joint>& joints) {
  double reach = 0.0;
  for (const Joint& joint : joints) {
    for (int corner = 0; corner < 8; ++corner) {
      const Vec3 p{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                   corner & 4 ? box.max.z : box.min.z};
      const Vec3 d{p.x - joint.position.x, p.y - joint.position.y, p.z - joint.position.z};
      reach = std::max(reach, std::sqrt(dot3(d, d)));
    }
  }
  return reach;
}

RigidMotion frame_motion(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& origin) {
  RigidMotion motion;
  motion.linear = {x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z};
  motion.offset = origin;
  return motion;
}

Vec3 frame_z(const RigidMotion& frame) { return {frame.linear[2], frame.linear[5], frame.linear[8]}; }

// A point of document space in a joint's frame, whose axes are orthonormal.
Vec3 in_frame(const RigidMotion& frame, const Vec3& point) {
  const Vec3 d{point.x - frame.offset.x, point.y - frame.offset.y, point.z - frame.offset.z};
  const std::array<double, 9>& m = frame.linear;
  return {m[0] * d.x + m[3] * d.y + m[6] * d.z, m[1] * d.x + m[4] * d.y + m[7] * d.z,
          m[2] * d.x + m[5] * d.y + m[8] * d.z};
}

std::vector<Vec3> corners_of(std::initializer_list<const Solid*> solids) {
  std::vector<Vec3> corners;
  for (const Solid* solid : solids) {
    const std::vector<double> p = solid->to_triangles().positions;
    for (std::size_t at = 0; at + 2 < p.size(); at += 3) corners.push_back({p[at], p[at + 1], p[at + 2]});
  }
  return corners;
}

// Joint i's solids for the segment ahead of it lie wholly inside the tool behind joint k: put on
// the segment between them once that is cut off, they make the same solid as put on all that is
// ahead of joint i before it is. The tool is convex, so its holding every corner is enough.
bool ahead_solids_behind(const std::vector<JointSolids>& joints, const std::vector<RigidMotion>& frames,
                         const Tools& tools, std::size_t i, std::size_t k) {
  for (const Vec3& corner : joints[i].ahead_corners) {
    if (!tools.behind_holds(in_frame(frames[k], RigidMotion::apply(frames[i], corner)))) return false;
  }
  return true;
}

std::vector<Solid> cut_tool_by_tool(const Solid& body, const std::vector<RigidMotion>& frames, const Tools& tools,
                                  const std::vector<JointSolids>& joints, bool ring, FlexifyResult& result) {
  const std::size_t n = frames.size();
  std::vector<Solid> segments;
  if (!ring) {
    Solid rest = body;
    Solid piece = apply(body, tools.behind.transformed(frames[0]), SolidOperation::intersect, result);
    for (std::size_t i = 0; i < n; ++i) {
      segments.push_back(joints[i].behind(piece, frames[i]));
      rest = joints[i].ahead(apply(rest, tools.ahead.transformed(frames[i]), SolidOperation::intersect, result),
                             frames[i]);
      if (i + 1 < n) piece = apply(rest, tools.behind.transformed(frames[i + 1]), SolidOperation::intersect, result);
    }
    segments.push_back(rest);
    return segments;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = (i + 1) % n;
    const Solid ahead =
        joints[i].ahead(apply(body, tools.ahead.transformed(frames[i]), SolidOperation::intersect, result), frames[i]);
    segments.push_back(joints[k].behind(
        apply(ahead, tools.behind.transformed(frames[k]), SolidOperation::intersect, result), frames[k]));
  }
  return segments;
}

// The same segments with one boolean on what is left of the body per joint, and round a ring one on
// the body per segment.
std::vector<Solid> cut_once_per_joint(const Solid& body, const std::vector<RigidMotion>& frames, const Tools& tools,
                                      const std::vector<JointSolids>& joints, bool ring, FlexifyResult& result) {
  const std::size_t n = frames.size();
  std::vector<Solid> segments;
  if (!ring) {
    Solid rest = body;
    std::optional<std::size_t> waiting;  // the joint whose socket or fork goes on the next segment
    for (std::size_t i = 0; i < n; ++i) {
      const Vec3 forward = frame_z(frames[i]);
      // Both tools at once: what lies behind the joint and what lies ahead come out side by side.
      const double plane = dot3(forward, frames[i].offset);
      std::vector<Solid> sides = apply(rest, tools.both.transformed(frames[i]), SolidOperation::intersect, result)
                                     .grouped_by([&](const Vec3& p) { return dot3(forward, p) > plane ? 0 : 1; }, 2);
      Solid ahead = std::move(sides[0]), behind = std::move(sides[1]);
      if (waiting) behind = joints[*waiting].ahead(behind, frames[*waiting]);
      waiting.reset();
      segments.push_back(joints[i].behind(behind, frames[i]));
      rest = std::move(ahead);
      if (i + 1 < n && ahead_solids_behind(joints, frames, tools, i, i + 1)) {
        waiting = i;
      } else {
        rest = joints[i].ahead(rest, frames[i]);
      }
    }
    segments.push_back(rest);
    return segments;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = (i + 1) % n;
    Solid segment;
    if (ahead_solids_behind(joints, frames, tools, i, k)) {
      const Solid wedge = apply(apply(body, tools.ahead.transformed(frames[i]), SolidOperation::intersect, result),
                                tools.behind.transformed(frames[k]), SolidOperation::intersect, result);
      segment = joints[i].ahead(wedge, frames[i]);
    } else {
      segment = apply(joints[i].ahead(apply(body, tools.ahead.transformed(frames[i]), SolidOperation::intersect, result),
                                      frames[i]),
                      tools.behind.transformed(frames[k]), SolidOperation::intersect, result);
    }
    segments.push_back(joints[k].behind(segment, frames[k]));
  }
  return segments;
}

// An axis-aligned box as a solid.
Solid box_solid(const Box& box) {
  Triangles block = extrude_triangles(
      {{box.min.x, box.min.y}, {box.max.x, box.min.y}, {box.max.x, box.max.y}, {box.min.x, box.max.y}},
      box.max.z - box.min.z);
  for (std::size_t at = 2; at < block.positions.size(); at += 3) block.positions[at] += box.min.z;
  return built(block);
}

// A tool carried to a joint and read back as doubles: its corners carried into place are exact
// products, and every boolean on them, and on what they cut, weighs them again; rounded they are
// plain numbers a few quadrillionths of a millimetre away. Exact still when the rounded one would
// not be a clean solid.
Solid placed(const Solid& tool, const RigidMotion& frame) {
  const Solid moved = tool.transformed(frame);
  const Triangles triangles = moved.to_triangles();
  const Solid rounded = Solid::from_triangles(triangles, self_intersection_of(triangles));
  return rounded.status() == SolidStatus::ok ? rounded : moved;
}

// Every segment cut from the body in one boolean: the region of each (ahead of the joint before it,
// behind the joint after it, clipped to the body's box) made first, all of them side by side, and
// the body's parts sorted by the region they lie in. The same segments as cut one joint after the
// other wherever the regions do not overlap and each lies ahead of every earlier joint (as cutting
// one joint after the other leaves only what does), and each joint's socket or fork lies behind
// the next joint; otherwise nothing, and the caller cuts joint by joint.
std::optional<std::vector<Solid>> cut_by_slabs(const Solid& body, const std::vector<RigidMotion>& frames,
                                               const Tools& tools, const std::vector<JointSolids>& joints, bool ring,
                                               FlexifyResult& result) {
  const std::size_t n = frames.size();
  for (std::size_t i = 0; i + (ring ? 0 : 1) < n; ++i) {
    if (!ahead_solids_behind(joints, frames, tools, i, (i + 1) % n)) return std::nullopt;
  }
  Box reach = body.bounds();
  for (std::size_t axis = 0; axis < 3; ++axis) {
    reach.min[axis] -= 1;
    reach.max[axis] += 1;
  }
  const Solid box = box_solid(reach);
  // Region s lies ahead of joint s - 1 and behind joint s; round a ring, ahead of s and behind s + 1.
  const std::size_t count = ring ? n : n + 1;
  const auto after = [&](std::size_t s) -> std::optional<std::size_t> {
    if (ring) return s;
    return s == 0 ? std::nullopt : std::optional<std::size_t>(s - 1);
  };
  const auto before = [&](std::size_t s) -> std::optional<std::size_t> {
    if (ring) return (s + 1) % n;
    return s == n ? std::nullopt : std::optional<std::size_t>(s);
  };
  std::vector<Solid> regions;
  std::vector<std::vector<Vec3>> corners;
  for (std::size_t s = 0; s < count; ++s) {
    Solid region = box;
    if (const std::optional<std::size_t> j = after(s)) {
      region = apply(region, placed(tools.ahead, frames[*j]), SolidOperation::intersect, result);
    }
    if (const std::optional<std::size_t> j = before(s)) {
      region = apply(region, placed(tools.behind, frames[*j]), SolidOperation::intersect, result);
    }
    regions.push_back(region);
    corners.push_back(corners_of({&regions.back()}));
  }
  const auto all_held = [&](std::size_t s, std::size_t j, bool ahead) {
    for (const Vec3& corner : corners[s]) {
      const Vec3 p = in_frame(frames[j], corner);
      if (!(ahead ? tools.ahead_holds(p) : tools.behind_holds(p))) return false;
    }
    return true;
  };
  bool apart = true;
  for (std::size_t s = 0; s < count && apart; ++s) {
    if (!ring) {
      // Ahead of every joint before the one it starts at; that apart, no two regions meet.
      for (std::size_t j = 0; j + 1 < s; ++j) {
        if (!all_held(s, j, true)) return std::nullopt;
      }
      continue;
    }
    // Round a ring, apart from every region but its neighbours: behind one of its joints or ahead
    // of the other.
    for (std::size_t t = 0; t < n && apart; ++t) {
      if (t == s || (t + 1) % n == s || (s + 1) % n == t) continue;
      apart = all_held(s, t, false) || all_held(s, (t + 1) % n, true);
    }
  }
  std::vector<Solid> parts;
  if (apart) {
    const auto ahead_of = [&](std::size_t j, const Vec3& p) {
      return dot3(frame_z(frames[j]), p) > dot3(frame_z(frames[j]), frames[j].offset);
    };
    parts = apply(body, side_by_side(regions), SolidOperation::intersect, result)
                .grouped_by(
                    [&](const Vec3& p) {
                      for (std::size_t s = 0; s < count; ++s) {
                        const std::optional<std::size_t> a = after(s), b = before(s);
                        if ((!a || ahead_of(*a, p)) && (!b || !ahead_of(*b, p))) return s;
                      }
                      return count - 1;
                    },
                    count);
  } else {
    // Regions round a ring that could meet, as each segment of a ring is cut from the whole body
    // anyway: one boolean per segment, on its region alone.
    for (const Solid& region : regions) parts.push_back(apply(body, region, SolidOperation::intersect, result));
  }
  std::vector<Solid> segments;
  for (std::size_t s = 0; s < count; ++s) {
    Solid segment = parts[s];
    if (const std::optional<std::size_t> j = after(s)) segment = joints[*j].ahead(segment, frames[*j]);
    if (const std::optional<std::size_t> j = before(s)) segment = joints[*j].behind(segment, frames[*j]);
    segments.push_back(std::move(segment));
  }
  return segments;
}

// Cuts the body into segments with the gap tools and the joint operations, then checks that each
// segment is one solid. The joint operations report into the same `result`.
void cut_segments(const Solid& body, const std::vector<RigidMotion>& frames, const Tools& tools,
                  const std::vector<JointSolids>& joints, bool ring, CutOrder order, FlexifyResult& result) {
  std::vector<Solid> segments;
  try {
    std::optional<std::vector<Solid>> all_at_once;
    if (order == CutOrder::slabs) all_at_once = cut_by_slabs(body, frames, tools, joints, ring, result);
    if (all_at_once) {
      segments = std::move(*all_at_once);
    } else if (order == CutOrder::tool_by_tool) {
      segments = cut_tool_by_tool(body, frames, tools, joints, ring, result);
    } else {
      segments = cut_once_per_joint(body, frames, tools, joints, ring, result);
    }
  } catch (const StepFailed&) {
    return;
  }
  const double sliver = std::max(result.body_volume, 1.0) * 1e-6;
  std::vector<Solid> kept;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    std::vector<Solid> pieces;
    for (Solid& piece : segments[s].decompose()) {
      if (!piece.empty() && piece.volume() > sliver) pieces.push_back(std::move(piece));
    }
    if (pieces.size() == 1) {
      kept.push_back(std::move(pieces.front()));
      continue;
    }
    result.failed_segment = s;
    result.piece_count = pieces.size();
    if (pieces.empty()) {
      result.reason.set("mesh.flexify.segment_empty", "A segment holds no material");
    } else {
      result.reason.set("mesh.flexify.segment_in_pieces",
                        "A segment would print as {pieces, plural, one {# separate piece} other {# separate pieces}}",
                        {{"pieces", pieces.size()}});
    }
    return;
  }
  result.segments_self_intersection = SelfIntersection::clean;
  for (const Solid& segment : kept) {
    if (segment.self_intersection() != SelfIntersection::clean) result.segments_self_intersection = SelfIntersection::unknown;
    result.segments.push_back(segment.to_triangles());
    result.volumes.push_back(segment.volume());
    // Features finer than doubles can hold folded onto each other: a failure, never a segment.
    if (check_welded(result.segments.back()) != SolidStatus::ok) {
      result.segments.clear();
      result.volumes.clear();
      solid_error_reason(result.reason, SolidStatus::boolean_failed);
      return;
    }
  }
  result.ok = true;
}

// The body read as a solid with its volume, checked whole for passing through itself unless that
// is known, and the answer written back; false with the reason set when it cannot be read. Every
// solid of a cut is known clean so as it is made, once: the booleans then need not look again at
// each step.
bool read_body(const Triangles& triangles, std::span<SelfIntersection> known, Solid& body, FlexifyResult& result) {
  SelfIntersection answer = known.empty() ? SelfIntersection::unknown : known.front();
  if (answer == SelfIntersection::unknown) {
    answer = self_intersection_of(triangles);
    if (!known.empty()) known.front() = answer;
  }
  body = Solid::from_triangles(triangles, answer);
  if (!usable(body)) {
    solid_status_reason(result.reason, body);
    return false;
  }
  result.body_volume = body.volume();
  return true;
}

FlexifyResult joint_unbuilt() {
  return refused("mesh.flexify.joint_unbuilt", "The joint's own shape could not be built");
}

bool valid_ball_sizes(const std::vector<JointSizes>& sizes, std::size_t joints) {
  if (sizes.size() != joints) return false;
  for (const JointSizes& s : sizes) {
    const bool ok = s.ball_radius > 0 && s.clearance > 0 && s.ball_radius < s.cavity_radius &&
                    s.cavity_radius < s.socket_radius && s.bend_angle > 0 && s.bend_angle < std::numbers::pi / 2 &&
                    s.neck_length > s.room_radius && s.bend_angle == sizes.front().bend_angle &&
                    s.clearance == sizes.front().clearance;
    if (!ok) return false;
  }
  return true;
}

// What a ball cut is made of: the gap tools, and per joint its frame and its room, ball, socket
// and cavity, one set for each distinct ball.
struct BallSolids {
  Solid room, cavity, socket, ball;
};
struct BallPlan {
  Tools tools;
  std::vector<BallSolids> solids;  // per joint
  std::vector<RigidMotion> frames;
};

bool build_ball_solids(const JointSizes& s, BallSolids& solids) {
  const std::uint32_t round = circle_segments(s.room_radius, 0.01, 128);
  const std::uint32_t neck_sides = circle_segments(s.neck_radius, 0.01, 64);
  solids.room = turned(sphere_triangles(s.room_radius, round), kPoleAxis, kPhase[0]);
  solids.cavity = turned(sphere_triangles(s.cavity_radius, round), kPoleAxis, kPhase[1]);
  // The mouth: a cone from the centre opening backwards, cut out of the socket's sphere.
  const Solid mouth =
      turned(cylinder_triangles(2 * s.socket_radius, 0.0, std::tan(s.opening_angle) * 2 * s.socket_radius, round),
             kPoleAxis, kPhase[2])
          .transformed(RigidMotion::rotation({}, {1, 0, 0}, std::numbers::pi));
  solids.socket =
      solid_boolean(turned(sphere_triangles(s.socket_radius, round), kPoleAxis, kPhase[3]), mouth, SolidOperation::cut);
  const Solid neck = turned(cylinder_triangles(s.neck_length, s.neck_radius, s.neck_radius, neck_sides), kPoleAxis,
                            kPhase[4])
                         .transformed(RigidMotion::translation({0, 0, -s.neck_length}));
  solids.ball =
      solid_boolean(turned(sphere_triangles(s.ball_radius, round), kPoleAxis, kPhase[5]), neck, SolidOperation::join);
  return usable(mouth) && usable(neck) && usable(solids.room) && usable(solids.cavity) && usable(solids.socket) &&
         usable(solids.ball);
}

// False when a solid of the joint cannot be built.
bool plan_ball_cut(const Solid& body, const std::vector<Joint>& joints, const std::vector<JointSizes>& sizes,
                   BallPlan& plan) {
  const double c = sizes.front().clearance / 2;
  const double e = std::tan(sizes.front().bend_angle / 2);
  double largest_room = 0.0;
  for (const JointSizes& s : sizes) largest_room = std::max(largest_room, s.room_radius);
  const double r = reach_of(body.bounds(), joints) + largest_room + 1;
  const std::uint32_t gap_sides = circle_segments(r, 0.02, 192);
  // Round the axis the tools are polygons of gap_sides corners: a point holds inside the one behind
  // when it lies under the cone through the polygon's flats (inside its rim's inscribed circle).
  const double flats = std::cos(std::numbers::pi / gap_sides);
  plan.tools = gap_tools(
      built(
          revolve_triangles({{0, -(r + e * r + c)}, {r, -(r + e * r + c)}, {r, -(e * r + c)}, {0, -c}}, gap_sides)),
      built(revolve_triangles({{0, c}, {r, e * r + c}, {r, r + e * r + c}, {0, r + e * r + c}}, gap_sides)),
      [=](const Vec3& p) {
        const double radial = std::hypot(p.x, p.y);
        return radial <= r * flats - kHeldMargin && p.z <= -(c + e * radial / flats) - kHeldMargin &&
               p.z >= -(r + e * r + c) + kHeldMargin;
      });
  if (!usable(plan.tools.behind) || !usable(plan.tools.ahead) || !usable(plan.tools.both)) return false;
  std::map<double, BallSolids> built;
  for (std::size_t i = 0; i < joints.size(); ++i) {
    auto found = built.find(sizes[i].ball_radius);
    if (found == built.end()) {
      BallSolids solids;
      if (!build_ball_solids(sizes[i], solids)) return false;
      found = built.emplace(sizes[i].ball_radius, std::move(solids)).first;
    }
    plan.solids.push_back(found->second);
    plan.frames.push_back(joint_frame(joints[i].position, joints[i].direction));
  }
  return true;
}

}  // namespace flexify_detail

std::uint32_t circle_segments(double radius, double tolerance, std::uint32_t cap) {
  std::uint32_t sides = 24;
  if (radius > tolerance) {
    const double angle = std::acos(1.0 - tolerance / radius);
    if (angle > 0.0) {
      const double count = std::ceil(std::numbers::pi / angle);
      sides = count >= cap ? cap : static_cast<std::uint32_t>(count);
    }
  }
  sides = std::clamp<std::uint32_t>(sides, 24, std::max<std::uint32_t>(cap, 24));
  return (sides + 3) / 4 * 4;
}

Triangles cylinder_along_x(double radius, double x0, double x1, std::uint32_t sides) {
  Triangles cylinder = cylinder_triangles(x1 - x0, radius, radius, sides);
  // Turned a quarter about Y: z becomes x.
  std::vector<double>& p = cylinder.positions;
  for (std::size_t at = 0; at + 2 < p.size(); at += 3) {
    const double x = p[at], z = p[at + 2];
    p[at] = z + x0;
    p[at + 2] = -x + 0.0;
  }
  return cylinder;
}

RigidMotion joint_frame(const Vec3& position, const Vec3& direction) {
  const Vec3 w = std::abs(direction.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
  Vec3 x = unit_vector_or_zero(cross3(w, direction));
  if (x == Vec3{}) x = {1, 0, 0};
  const Vec3 y = cross3(direction, x);
  return flexify_detail::frame_motion(x, y, direction, position);
}

namespace flexify_cuts {

FlexifyResult ball_segments(const Triangles& triangles, const std::vector<mesh_flexify::Joint>& joints,
                            const std::vector<mesh_flexify::JointSizes>& sizes, bool ring, CutOrder order,
                            std::span<SelfIntersection> known) {
  using namespace flexify_detail;
  if (joints.empty() || (ring && joints.size() < 3) || !valid_ball_sizes(sizes, joints.size())) return unjointable();
  FlexifyResult result;
  try {
    Solid body;
    if (!read_body(triangles, known, body, result)) return result;
    BallPlan plan;
    if (!plan_ball_cut(body, joints, sizes, plan)) return joint_unbuilt();
    std::vector<JointSolids> operations;
    std::map<double, std::vector<Vec3>> corners;  // of each distinct socket and cavity
    for (std::size_t i = 0; i < joints.size(); ++i) {
      const BallSolids& solids = plan.solids[i];
      auto found = corners.find(sizes[i].ball_radius);
      if (found == corners.end()) {
        found = corners.emplace(sizes[i].ball_radius, corners_of({&solids.socket, &solids.cavity})).first;
      }
      operations.push_back(
          {[&result, solids](const Solid& segment, const RigidMotion& frame) {
             return apply(apply(segment, solids.room.transformed(frame), SolidOperation::cut, result),
                          solids.ball.transformed(frame), SolidOperation::join, result);
           },
           [&result, solids](const Solid& segment, const RigidMotion& frame) {
             return apply(apply(segment, solids.socket.transformed(frame), SolidOperation::join, result),
                          solids.cavity.transformed(frame), SolidOperation::cut, result);
           },
           found->second});
    }
    cut_segments(body, plan.frames, plan.tools, operations, ring, order, result);
    return result;
  } catch (const std::exception& failure) {
    FlexifyResult failed;
    library_failure_reason(failed.reason, failure);
    return failed;
  }
}

FlexifyResult hinged_segments(const Triangles& triangles, const std::vector<mesh_flexify::Joint>& joints,
                              const Vec3& axis, const mesh_flexify::HingeSizes& s, bool ring, CutOrder order,
                              std::span<SelfIntersection> known) {
  using namespace flexify_detail;
  const bool sizes_ok = s.pin_radius > 0 && s.clearance > 0 && s.pin_radius < s.bore_radius &&
                        s.bore_radius < s.knuckle_radius && s.half_width > s.knuckle_radius + s.clearance &&
                        s.bend_angle > 0 && s.bend_angle < std::numbers::pi / 2 &&
                        std::abs(std::sqrt(dot3(axis, axis)) - 1.0) <= 1e-6;
  if (joints.empty() || (ring && joints.size() < 3) || !sizes_ok) return unjointable();
  FlexifyResult result;
  try {
    Solid body;
    if (!read_body(triangles, known, body, result)) return result;
    const double t = s.half_width + 1 + s.room_radius + reach_of(body.bounds(), joints);
    const double e = std::tan(s.bend_angle / 2);
    const double c = s.clearance / 2;
    const double u = e * t + c;
    // The pentagons lie in (y, z) and run along x from -t to t.
    const auto pentagon = [&](double sign) {
      Triangles prism = extrude_triangles({{0, sign * c}, {t, sign * u}, {t, sign * (u + t)}, {-t, sign * (u + t)},
                                           {-t, sign * u}},
                                          2 * t);
      std::vector<double>& p = prism.positions;
      for (std::size_t at = 0; at + 2 < p.size(); at += 3) {
        const double a = p[at], b = p[at + 1], h = p[at + 2];
        p[at] = h - t;
        p[at + 1] = a;
        p[at + 2] = b;
      }
      face_outward(prism);
      return built(prism);
    };
    const Tools tools = gap_tools(pentagon(-1.0), pentagon(1.0), [=](const Vec3& p) {
      return std::abs(p.x) <= t - kHeldMargin && std::abs(p.y) <= t - kHeldMargin &&
             p.z <= -(c + e * std::abs(p.y)) - kHeldMargin && p.z >= -(u + t) + kHeldMargin;
    });
    const std::uint32_t round = circle_segments(s.room_radius, 0.01, 128);
    const std::uint32_t pin_sides = circle_segments(s.pin_radius, 0.01, 64);
    const std::uint32_t bore_sides = circle_segments(s.bore_radius, 0.01, 64);
    const double reach_out = s.half_width + s.clearance;
    const Solid knuckle = turned(cylinder_along_x(s.knuckle_radius, -s.half_width, s.half_width, round), kPinAxis, kPhase[0]);
    const Solid outer_room =
        solid_union({turned(cylinder_along_x(s.room_radius, s.knuckle_radius, reach_out, round), kPinAxis, kPhase[1]),
                     turned(cylinder_along_x(s.room_radius, -reach_out, -s.knuckle_radius, round), kPinAxis, kPhase[1])});
    const Solid pin = turned(cylinder_along_x(s.pin_radius, -s.half_width, s.half_width, pin_sides), kPinAxis, kPhase[2]);
    const Solid middle_room = solid_union(
        {turned(cylinder_along_x(s.room_radius, -s.room_radius, s.room_radius, round), kPinAxis, kPhase[3]),
         turned(cylinder_along_x(s.bore_radius, -reach_out, reach_out, bore_sides), kPinAxis, kPhase[4])});
    for (const Solid* solid : {&tools.behind, &tools.ahead, &tools.both, &knuckle, &outer_room, &pin, &middle_room}) {
      if (!usable(*solid)) return joint_unbuilt();
    }
    const JointSolids hinge{
        [&](const Solid& segment, const RigidMotion& frame) {
          const Solid with_knuckle = apply(segment, knuckle.transformed(frame), SolidOperation::join, result);
          return apply(apply(with_knuckle, outer_room.transformed(frame), SolidOperation::cut, result),
                       pin.transformed(frame), SolidOperation::join, result);
        },
        [&](const Solid& segment, const RigidMotion& frame) {
          return apply(apply(segment, knuckle.transformed(frame), SolidOperation::join, result),
                       middle_room.transformed(frame), SolidOperation::cut, result);
        },
        corners_of({&knuckle, &middle_room})};
    std::vector<RigidMotion> frames;
    for (const Joint& joint : joints) {
      frames.push_back(frame_motion(axis, cross3(joint.direction, axis), joint.direction, joint.position));
    }
    cut_segments(body, frames, tools, std::vector<JointSolids>(joints.size(), hinge), ring, order, result);
    return result;
  } catch (const std::exception& failure) {
    FlexifyResult failed;
    library_failure_reason(failed.reason, failure);
    return failed;
  }
}

BallCutParts ball_cut_parts(const Triangles& triangles, const std::vector<mesh_flexify::Joint>& joints,
                            const std::vector<mesh_flexify::JointSizes>& sizes) {
  using namespace flexify_detail;
  BallCutParts parts;
  FlexifyResult ignored;
  Solid body;
  BallPlan plan;
  if (joints.empty() || !valid_ball_sizes(sizes, joints.size()) || !read_body(triangles, {}, body, ignored) ||
      !plan_ball_cut(body, joints, sizes, plan)) {
    return parts;
  }
  parts.behind = plan.tools.behind.to_triangles();
  parts.ahead = plan.tools.ahead.to_triangles();
  for (const BallSolids& solids : plan.solids) {
    parts.joints.push_back({solids.room.to_triangles(), solids.ball.to_triangles(), solids.socket.to_triangles(),
                            solids.cavity.to_triangles()});
  }
  parts.frames = plan.frames;
  return parts;
}

}  // namespace flexify_cuts

FlexifyResult flexify_segments(const Triangles& triangles, const std::vector<mesh_flexify::Joint>& joints,
                               const mesh_flexify::JointSizes& sizes, bool ring, std::span<SelfIntersection> known) {
  return flexify_segments(triangles, joints, std::vector<mesh_flexify::JointSizes>(joints.size(), sizes), ring, known);
}

FlexifyResult flexify_segments(const Triangles& triangles, const std::vector<mesh_flexify::Joint>& joints,
                               const std::vector<mesh_flexify::JointSizes>& sizes, bool ring,
                               std::span<SelfIntersection> known) {
  return flexify_cuts::ball_segments(triangles, joints, sizes, ring, flexify_cuts::CutOrder::slabs, known);
}

FlexifyResult flexify_hinged(const Triangles& triangles, const std::vector<mesh_flexify::Joint>& joints,
                             const Vec3& axis, const mesh_flexify::HingeSizes& sizes, bool ring,
                             std::span<SelfIntersection> known) {
  return flexify_cuts::hinged_segments(triangles, joints, axis, sizes, ring, flexify_cuts::CutOrder::slabs, known);
}

}  // namespace kelvo::mesh
