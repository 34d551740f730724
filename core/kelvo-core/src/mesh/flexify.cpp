#include "mesh/flexify.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include "mesh/mesh_boolean.hpp"
#include "mesh/mesh_primitives.hpp"
#include "mesh/solid.hpp"
#include "solid/solid_input.hpp"

namespace kelvo::mesh {
namespace flexify_detail {

using mesh_flexify::HingeSizes;
using mesh_flexify::Joint;
using mesh_flexify::JointSizes;

// A joint's two operations on the segment behind it and the one ahead, in the joint's own frame.
struct JointSolids {
  std::function<Solid(const Solid&, const RigidMotion&)> behind;
  std::function<Solid(const Solid&, const RigidMotion&)> ahead;
};

struct Tools {
  Solid behind;
  Solid ahead;
};

// Thrown from inside the work when a step leaves a library error: the result's reason is set.
struct StepFailed {};

FlexifyResult refused(const char* key, const char* text) {
  FlexifyResult result;
  result.reason.set(key, text, json::object());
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

Solid turned(const Triangles& triangles, const Vec3& axis, double angle) {
  return Solid::from_triangles(triangles).transformed(RigidMotion::rotation({}, axis, angle));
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

// Cuts the body into segments with the gap tools and the joint operations, then checks that each
// segment is one solid. The joint operations report into the same `result`.
void cut_segments(const Solid& body, const std::vector<RigidMotion>& frames, const Tools& tools,
                  const std::vector<JointSolids>& joints, bool ring, FlexifyResult& result) {
  const std::size_t n = frames.size();
  std::vector<Solid> segments;
  try {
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
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = (i + 1) % n;
        const Solid ahead = joints[i].ahead(
            apply(body, tools.ahead.transformed(frames[i]), SolidOperation::intersect, result), frames[i]);
        segments.push_back(joints[k].behind(
            apply(ahead, tools.behind.transformed(frames[k]), SolidOperation::intersect, result), frames[k]));
      }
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
      result.reason.set("mesh.flexify.segment_empty", "A segment holds no material", json::object());
    } else {
      result.reason.set("mesh.flexify.segment_in_pieces",
                        "A segment would print as {pieces, plural, one {# separate piece} other {# separate pieces}}",
                        {{"pieces", pieces.size()}});
    }
    return;
  }
  for (const Solid& segment : kept) {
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

// The body read as a solid, with its volume and the reach of the joints over it; false with the
// reason set when it cannot be read.
bool read_body(const Triangles& triangles, const std::vector<Joint>& joints, Solid& body, double& reach,
               FlexifyResult& result) {
  body = Solid::from_triangles(triangles);
  if (!usable(body)) {
    solid_status_reason(result.reason, body);
    return false;
  }
  result.body_volume = body.volume();
  reach = reach_of(body.bounds(), joints);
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

FlexifyResult flexify_segments(const Triangles& triangles, const std::vector<mesh_flexify::Joint>& joints,
                               const mesh_flexify::JointSizes& sizes, bool ring) {
  return flexify_segments(triangles, joints, std::vector<mesh_flexify::JointSizes>(joints.size(), sizes), ring);
}

FlexifyResult flexify_segments(const Triangles& triangles, const std::vector<mesh_flexify::Joint>& joints,
                               const std::vector<mesh_flexify::JointSizes>& sizes, bool ring) {
  using namespace flexify_detail;
  if (joints.empty() || (ring && joints.size() < 3) || !valid_ball_sizes(sizes, joints.size())) return unjointable();
  FlexifyResult result;
  try {
    Solid body;
    double reach = 0.0;
    if (!read_body(triangles, joints, body, reach, result)) return result;
    const double c = sizes.front().clearance / 2;
    const double e = std::tan(sizes.front().bend_angle / 2);
    double largest_room = 0.0;
    for (const JointSizes& s : sizes) largest_room = std::max(largest_room, s.room_radius);
    const double r = reach + largest_room + 1;
    const std::uint32_t gap_sides = circle_segments(r, 0.02, 192);
    Tools tools{Solid::from_triangles(revolve_triangles(
                    {{0, -(r + e * r + c)}, {r, -(r + e * r + c)}, {r, -(e * r + c)}, {0, -c}}, gap_sides)),
                Solid::from_triangles(
                    revolve_triangles({{0, c}, {r, e * r + c}, {r, r + e * r + c}, {0, r + e * r + c}}, gap_sides))};
    if (!usable(tools.behind) || !usable(tools.ahead)) return joint_unbuilt();

    // One set of joint solids per distinct ball radius.
    struct BallSolids {
      Solid room, cavity, socket, ball;
    };
    std::map<double, BallSolids> built;
    std::vector<JointSolids> operations;
    std::vector<RigidMotion> frames;
    for (std::size_t i = 0; i < joints.size(); ++i) {
      const JointSizes& s = sizes[i];
      auto found = built.find(s.ball_radius);
      if (found == built.end()) {
        const std::uint32_t round = circle_segments(s.room_radius, 0.01, 128);
        const std::uint32_t neck_sides = circle_segments(s.neck_radius, 0.01, 64);
        BallSolids solids;
        solids.room = turned(sphere_triangles(s.room_radius, round), kPoleAxis, kPhase[0]);
        solids.cavity = turned(sphere_triangles(s.cavity_radius, round), kPoleAxis, kPhase[1]);
        // The mouth: a cone from the centre opening backwards, cut out of the socket's sphere.
        const Solid mouth =
            turned(cylinder_triangles(2 * s.socket_radius, 0.0, std::tan(s.opening_angle) * 2 * s.socket_radius, round),
                   kPoleAxis, kPhase[2])
                .transformed(RigidMotion::rotation({}, {1, 0, 0}, std::numbers::pi));
        solids.socket = solid_boolean(turned(sphere_triangles(s.socket_radius, round), kPoleAxis, kPhase[3]), mouth,
                                      SolidOperation::cut);
        const Solid neck = turned(cylinder_triangles(s.neck_length, s.neck_radius, s.neck_radius, neck_sides),
                                  kPoleAxis, kPhase[4])
                               .transformed(RigidMotion::translation({0, 0, -s.neck_length}));
        solids.ball = solid_boolean(turned(sphere_triangles(s.ball_radius, round), kPoleAxis, kPhase[5]), neck,
                                    SolidOperation::join);
        if (!usable(mouth) || !usable(neck) || !usable(solids.room) || !usable(solids.cavity) ||
            !usable(solids.socket) || !usable(solids.ball)) {
          return joint_unbuilt();
        }
        found = built.emplace(s.ball_radius, std::move(solids)).first;
      }
      const BallSolids& solids = found->second;
      operations.push_back(
          {[&result, solids](const Solid& segment, const RigidMotion& frame) {
             return apply(apply(segment, solids.room.transformed(frame), SolidOperation::cut, result),
                          solids.ball.transformed(frame), SolidOperation::join, result);
           },
           [&result, solids](const Solid& segment, const RigidMotion& frame) {
             return apply(apply(segment, solids.socket.transformed(frame), SolidOperation::join, result),
                          solids.cavity.transformed(frame), SolidOperation::cut, result);
           }});
      frames.push_back(joint_frame(joints[i].position, joints[i].direction));
    }
    cut_segments(body, frames, tools, operations, ring, result);
    return result;
  } catch (const std::exception& failure) {
    FlexifyResult failed;
    library_failure_reason(failed.reason, failure);
    return failed;
  }
}

FlexifyResult flexify_hinged(const Triangles& triangles, const std::vector<mesh_flexify::Joint>& joints,
                             const Vec3& axis, const mesh_flexify::HingeSizes& s, bool ring) {
  using namespace flexify_detail;
  const bool sizes_ok = s.pin_radius > 0 && s.clearance > 0 && s.pin_radius < s.bore_radius &&
                        s.bore_radius < s.knuckle_radius && s.half_width > s.knuckle_radius + s.clearance &&
                        s.bend_angle > 0 && s.bend_angle < std::numbers::pi / 2 &&
                        std::abs(std::sqrt(dot3(axis, axis)) - 1.0) <= 1e-6;
  if (joints.empty() || (ring && joints.size() < 3) || !sizes_ok) return unjointable();
  FlexifyResult result;
  try {
    Solid body;
    double reach = 0.0;
    if (!read_body(triangles, joints, body, reach, result)) return result;
    const double t = s.half_width + 1 + s.room_radius + reach;
    const double u = std::tan(s.bend_angle / 2) * t + s.clearance / 2;
    const double c = s.clearance / 2;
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
      return Solid::from_triangles(prism);
    };
    Tools tools{pentagon(-1.0), pentagon(1.0)};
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
    for (const Solid* solid : std::initializer_list<const Solid*>{&tools.behind, &tools.ahead, &knuckle, &outer_room, &pin, &middle_room}) {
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
        }};
    std::vector<RigidMotion> frames;
    for (const Joint& joint : joints) {
      frames.push_back(frame_motion(axis, cross3(joint.direction, axis), joint.direction, joint.position));
    }
    cut_segments(body, frames, tools, std::vector<JointSolids>(joints.size(), hinge), ring, result);
    return result;
  } catch (const std::exception& failure) {
    FlexifyResult failed;
    library_failure_reason(failed.reason, failure);
    return failed;
  }
}

}  // namespace kelvo::mesh
