/*
 * Gives a chain member's end points, unit headings and length in the direction it is travelled,
 * for lines (kind 0) and arcs (kind 2); other kinds and members that are too short get default
 * ends.
 */
#include "feature/chain_member_ends.hpp"

#include <cmath>

namespace kelvo::feature {
namespace chain_member_ends_detail {

// Below this a run or an arc has no direction worth reporting.
constexpr double kShortestMember = 1e-6;

Vec2 point_on_circle(const TravelledMember& arc, double angle) {
  return {arc.centre.x + arc.radius * std::cos(angle), arc.centre.y + arc.radius * std::sin(angle)};
}

}  // namespace chain_member_ends_detail

MemberEnds chain_member_ends(const TravelledMember& member) {
  using namespace chain_member_ends_detail;
  MemberEnds ends;
  if (member.kind == 0) {
    const Vec2 from = member.forward ? member.first : member.second;
    const Vec2 to = member.forward ? member.second : member.first;
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // Written as a negation so that a NaN length is refused too; it also guards the division
    // below.
    if (!(length > kShortestMember)) return ends;
    const Vec2 direction{(to.x - from.x) / length, (to.y - from.y) / length};
    return {from, direction, to, direction, length, true, true};
  }
  if (member.kind == 2) {
    const double sweep = std::abs(member.second_angle - member.first_angle);
    if (!(member.radius > kShortestMember) || !(sweep > kShortestMember)) return ends;
    const double sign = member.forward ? 1.0 : -1.0;
    const double from = member.forward ? member.first_angle : member.second_angle;
    const double to = member.forward ? member.second_angle : member.first_angle;
    // The tangent is the radius direction turned by a quarter turn, with its sign following the
    // travel: at angle 0 a forward arc heads (0, 1) and a reversed one (0, -1).
    const auto heading = [sign](double angle) { return Vec2{-sign * std::sin(angle), sign * std::cos(angle)}; };
    return {point_on_circle(member, from), heading(from), point_on_circle(member, to), heading(to),
            member.radius * sweep, false, true};
  }
  return ends;
}

}  // namespace kelvo::feature
