// query.fit_calibrations: every fit calibration this installation keeps, with the line through
// each list of readings.
#include "base/build_info.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "fit_calibration_shared.hpp"

namespace kelvo::bus {
namespace query_fit_calibrations_detail {

// Loads the store once and answers both the listing and notRead from that one copy, so the two
// cannot disagree about what was found. An unreadable store is still a success here: the reply
// carries an explanation instead of being refused.
Outcome list(Context& context) {
  // Starts as an explicit array because a default-constructed json is null; with no calibrations
  // the caller gets [] and can loop over it without a check.
  json listed = json::array();
  const print::FitCalibrationFile store = load_fit_store_for_read(context);
  for (const print::FitCalibration& calibration : store.calibrations) {
    listed.push_back(fit_calibration_json(calibration));
  }
  // A reference into the session's settings, so it must not outlive them. An empty path is
  // reported as null rather than as an empty string.
  const std::filesystem::path& path = context.session->settings().fit_calibrations_file;
  return Outcome::success({{"calibrations", std::move(listed)},
                           {"path", path.empty() ? json(nullptr) : json(path_to_utf8(path))},
                           {"notRead", fit_store_not_read(context, store)}});
}

}  // namespace query_fit_calibrations_detail

// The schema has no members, so the handler reads nothing from context.args; what it reports
// depends on the session's settings and the stored file alone.
CommandDef query_fit_calibrations() {
  return {
      .name = "query.fit_calibrations",
      .summary =
          "Every fit calibration this installation has recorded. Each is one printer, material and nozzle: the "
          "coupon's holes and pins as designed (nominal) and as measured, and the line through each list (measured = "
          "offset + scale x nominal, in millimetres). holeFit and pinFit are separate because a machine that prints "
          "holes small prints pins large. scaleMeasured is false when every reading was one size, so the scale is 1 "
          "by assumption; worstResidual is the furthest any reading sits from its line, so a mistyped reading shows. "
          "A fit is null for a list with no readings. path is the file they live in. A fresh installation answers an "
          "empty list; when the file is there but could not be read (not valid JSON, not readable by this user, or "
          "written by a newer Kelvo) the list is empty and notRead says why in a sentence (message, messageId, "
          "messageArgs), else notRead is null.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = query_fit_calibrations_detail::list,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
