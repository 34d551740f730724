/*
 * Maps what feature::bent_contour_run reports about a spine onto a command result. A bent run is
 * moved into the caller's `run` and nothing is returned; a failing status becomes a refusal that
 * quotes the ids of the curves concerned. Curves and ids are matched by position, so `ids` must
 * run parallel to `members`.
 */
#include "contour_flange_bends.hpp"

#include "feature/contour_run.hpp"

namespace kelvo::bus {
namespace contour_flange_bends_detail {

constexpr Refusal corner_not_straight{
    ErrorCode::invalid_argument, "sketch.contour_corner_not_straight",
    "This build bends a contour where two STRAIGHT runs meet, and \"{first}\" meets \"{second}\" at an angle with an "
    "arc on one side of it.",
    "Draw the corner you want bent between two lines, or draw the bend itself as an arc that runs tangentially into "
    "both its neighbours \u2014 an arc already tangent at both ends is carried through as the bend you drew, at the "
    "radius you drew it."};
constexpr Refusal doubles_back{
    ErrorCode::invalid_argument, "sketch.contour_doubles_back",
    "\"{first}\" and \"{second}\" double back on each other, so there is no corner there to bend.",
    "A contour flange follows one open run that goes somewhere. Redraw that pair without the reversal, or make the "
    "two halves as two parts."};
constexpr Refusal run_eaten_by_bends{
    ErrorCode::invalid_argument, "sketch.contour_run_eaten_by_bends",
    "Spine curve \"{curve}\" is {length} mm long and the bends at its ends need {eaten} mm of it, so there is no "
    "straight left between them.",
    "Lengthen that run, move the corners further apart, or fold the part from stock with a smaller bendRadius \u2014 "
    "a bend eats `bendRadius + thickness / 2` times the tangent of half its own turn off each of its two neighbours."};

}  // namespace contour_flange_bends_detail

std::optional<Outcome> contour_flange_bends(const std::vector<CurveGeometry>& members,
                                            const std::vector<std::string>& ids, double radius,
                                            std::vector<CurveGeometry>& run) {
  using namespace contour_flange_bends_detail;
  using Status = feature::ContourRun::Status;
  feature::ContourRun bent = feature::bent_contour_run(members, radius);
  // The position means two things: for the two corner statuses it is the curve before the corner,
  // with ids[i + 1] after it, and for an eaten run it is that run itself.
  const std::size_t i = bent.at;
  switch (bent.status) {
    case Status::bent:
      // `run` is written on this path alone, so a refusal leaves the caller's vector as it was.
      run = std::move(bent.run);
      return std::nullopt;
    case Status::corner_not_straight:
    case Status::doubles_back:
      return Outcome::failure(bent.status == Status::doubles_back ? doubles_back : corner_not_straight,
                              {{"first", ids[i]}, {"second", ids[i + 1]}}, {ids[i], ids[i + 1]});
    case Status::run_eaten_by_bends:
      // Leaves the switch for the shared return below. With a radius of 2.5 and square bends at
      // both ends, a run loses 2 × 2.5 × tan 45° = 5 mm, so one of 4 mm is refused.
      break;
  }
  return Outcome::failure(
      run_eaten_by_bends,
      {{"curve", ids[i]}, {"length", format_number(bent.length)}, {"eaten", format_number(bent.eaten)}}, {ids[i]});
}

}  // namespace kelvo::bus
