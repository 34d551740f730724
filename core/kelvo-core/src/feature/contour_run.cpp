/*
 * Rounds the corners between consecutive contour members with arcs of one radius and returns the
 * resulting run. It takes each member's travelled ends, works out a bend for each corner, checks
 * that the members are long enough for the bends at both ends, and only then writes the run. The
 * first corner or member that fails sets the status and its index and ends the work, so a failed
 * result has an empty run.
 */
#include "feature/contour_run.hpp"

#include <cmath>

#include "feature/chain_member_ends.hpp"

namespace kelvo::feature {
namespace contour_run_detail {

constexpr double kSmoothTurn = 1e-6;
constexpr double kReversal = 3.141591653589793;
constexpr double kShortestRun = 1e-6;

struct Bend {
  bool present = false;
  double setback = 0.0;
  Vec2 start;
  Vec2 end;
  CurveGeometry arc;
};

TravelledMember travelled(const CurveGeometry& curve) {
  TravelledMember member;
  member.forward = curve.forward ? 1 : 0;
  if (curve.kind == CurveGeometryKind::line) {
    member.kind = 0;
    member.first = curve.start;
    member.second = curve.end;
  } else if (curve.kind == CurveGeometryKind::arc) {
    member.kind = 2;
    member.centre = curve.center;
    member.radius = curve.radius;
    member.first_angle = curve.start_angle;
    member.second_angle = curve.end_angle;
  } else {
    // chain_member_ends gives this kind default ends, so the corners on either side of such a
    // curve stay unbent.
    member.kind = 1;  // no ends worth bending at
  }
  return member;
}

Vec2 along(const Vec2& point, const Vec2& direction, double distance) {
  return {point.x + distance * direction.x, point.y + distance * direction.y};
}

}  // namespace contour_run_detail

ContourRun bent_contour_run(const std::vector<CurveGeometry>& members, double radius) {
  using namespace contour_run_detail;
  using Status = ContourRun::Status;
  ContourRun out;
  std::vector<MemberEnds> ends;
  ends.reserve(members.size());
  for (const CurveGeometry& member : members) ends.push_back(chain_member_ends(travelled(member)));

  // bends[i] sits between member i and member i + 1.
  std::vector<Bend> bends(members.size());
  for (std::size_t i = 0; i + 1 < members.size(); ++i) {
    const MemberEnds& a = ends[i];
    const MemberEnds& b = ends[i + 1];
    if (!a.valid || !b.valid) continue;
    // For unit headings c is the sine of the turn and d its cosine, with c > 0 for a left turn.
    // From (1, 0) to (0, 1), c is 1, d is 0 and the turn is a quarter circle.
    const double c = a.end_direction.x * b.start_direction.y - a.end_direction.y * b.start_direction.x;
    const double d = a.end_direction.x * b.start_direction.x + a.end_direction.y * b.start_direction.y;
    const double turn = std::atan2(std::fabs(c), d);
    if (turn <= kSmoothTurn) continue;
    // A full reversal has to stop here, because 1 + d would be zero in the setback below.
    if (!a.straight || !b.straight || turn >= kReversal) {
      out.status = !a.straight || !b.straight ? Status::corner_not_straight : Status::doubles_back;
      out.at = i;
      return out;
    }
    Bend& bend = bends[i];
    bend.present = true;
    // tan(θ/2) as sin θ / (1 + cos θ): a square corner's setback comes out as the radius itself.
    bend.setback = radius * std::fabs(c) / (1 + d);
    bend.start = along(a.end, a.end_direction, -bend.setback);
    bend.end = along(b.start, b.start_direction, bend.setback);
    const double side = c > 0 ? 1.0 : -1.0;
    const Vec2 centre{bend.start.x - side * radius * a.end_direction.y,
                      bend.start.y + side * radius * a.end_direction.x};
    // The arc's angles run counterclockwise, so a right turn starts them at the bend's end, and
    // the last argument carries the travel sense.
    const Vec2& from = c > 0 ? bend.start : bend.end;
    const double first_angle = std::atan2(from.y - centre.y, from.x - centre.x);
    bend.arc = arc_geometry(centre, radius, first_angle, first_angle + turn, c > 0);
  }

  for (std::size_t i = 0; i < members.size(); ++i) {
    // The last entry of bends is never filled, so its setback stays 0 for the last member. At
    // radius 5, a member between two square corners loses 5 + 5 = 10. Members without bends skip
    // the length test, however short.
    const double eaten = (i > 0 ? bends[i - 1].setback : 0.0) + bends[i].setback;
    if (eaten > 0 && ends[i].length - eaten < kShortestRun) {
      out.status = Status::run_eaten_by_bends;
      out.at = i;
      out.length = ends[i].length;
      out.eaten = eaten;
      return out;
    }
  }

  std::vector<CurveGeometry>& run = out.run;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const bool bent_before = i > 0 && bends[i - 1].present;
    if (bent_before || bends[i].present) {
      // Only straight members get bends, so a shortened member can be rebuilt as a line from its
      // trimmed ends.
      CurveGeometry line;
      line.kind = CurveGeometryKind::line;
      line.start = bent_before ? bends[i - 1].end : ends[i].start;
      line.end = bends[i].present ? bends[i].start : ends[i].end;
      run.push_back(line);
    } else {
      run.push_back(members[i]);
    }
    if (bends[i].present) run.push_back(bends[i].arc);
  }
  return out;
}

}  // namespace kelvo::feature
