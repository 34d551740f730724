/*
 * Turns command arguments and the calibration file on disk into either usable values or a ready
 * refusal, and turns calibrations back into JSON for the replies. For a change, read_fit_identity
 * and open_fit_store_for_change each hand back their data beside an optional refusal, which has to
 * be looked at before the data is used; saved_fit_store then writes the altered file and answers.
 * For a read, load_fit_store_for_read gives the file and fit_store_not_read explains one that came
 * back unread. Nothing is cached here: the path is taken from the session's settings and the file
 * loaded again on each call.
 */
#include "fit_calibration_shared.hpp"

#include "base/build_info.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/settings/settings_refusals.hpp"
#include "print/identity_name.hpp"

namespace kelvo::bus {

namespace fit_calibration_shared_detail {

constexpr MessageTemplate printer_name_hint{"fit_calibration_store.printer_name.hint",
                                            "Name the printer the way you will recognise it later, e.g. \"Prusa MK4\"."};
constexpr MessageTemplate material_name_hint{
    "fit_calibration_store.material_name.hint",
    "Name the material the way you will recognise it later, e.g. \"PLA\" or \"PETG black\"."};
// The limit of 5 is written out in this sentence, while read_fit_identity tests
// print::most_nozzle, so a change to that constant needs a change here too.
constexpr MessageTemplate nozzle_out_of_range{
    "fit_calibration_store.nozzle_out_of_range",
    "`nozzle` is the nozzle diameter in millimetres, and must be more than 0 and at most 5."};
constexpr MessageTemplate nozzle_out_of_range_hint{
    "fit_calibration_store.nozzle_out_of_range.hint",
    "Send 0.4 for the common nozzle - the number printed on it, in millimetres."};
constexpr MessageTemplate nowhere{"fit_calibration_store.nowhere", "This Kelvo has nowhere to keep fit calibrations."};
constexpr MessageTemplate nowhere_hint{
    "fit_calibration_store.nowhere.hint",
    "It was started without a configuration directory, so nothing can be kept. Start Kelvo normally, or set "
    "KELVO_FIT_CALIBRATIONS to the file the calibrations should live in."};
// Used both to refuse a change and to explain a read that lists nothing; each use has to supply
// `path` in the arguments.
constexpr MessageTemplate newer_file{
    "fit_calibration_store.newer_file",
    "{path} is a version of the calibration file this build of Kelvo does not understand, so it has been left alone."};
constexpr MessageTemplate newer_file_hint{
    "fit_calibration_store.newer_file.hint",
    "A newer Kelvo probably wrote it. Update Kelvo, or move that file aside and record your calibrations again."};
// Replacing a file that would not parse would erase every calibration in it over one mistyped
// character, so the change is refused and the file kept for mending.
constexpr MessageTemplate unreadable_file{
    "fit_calibration_store.unreadable_file",
    "{path} could not be read as a calibration file, so it has been left alone."};
constexpr MessageTemplate unreadable_file_hint{
    "fit_calibration_store.unreadable_file.hint",
    "Mend it by hand - it must be valid JSON that this user may read - or move it aside and record your calibrations "
    "again."};

// The causes share one error code, so only the message and its hint tell a missing path from a
// file that is too new or unreadable.
Outcome refuse_no_calibration_store(const MessageTemplate& message, const MessageTemplate& hint, json args) {
  return Outcome::failure(make_error(ErrorCode::no_calibration_store, message, hint, std::move(args)));
}

}  // namespace fit_calibration_shared_detail

using namespace fit_calibration_shared_detail;

Outcome refuse_fit_argument(const MessageTemplate& message, const MessageTemplate& hint, json args) {
  return Outcome::failure(make_error(ErrorCode::invalid_argument, message, hint, std::move(args)));
}

// A name that was not sent is read as an empty string, so missing and empty names meet the same
// check. The identity is filled in even when a refusal is set.
FitIdentityRead read_fit_identity(const FitIdentityFields& fields, const json& args) {
  FitIdentityRead read;
  read.identity.printer = fields.printer.find(args).value_or("");
  read.identity.material = fields.material.find(args).value_or("");
  read.identity.nozzle = fields.nozzle.read(args);
  // The tuples point at the strings inside `read` instead of copying them. Their order decides
  // what is reported when several parts are bad: the loop returns at the first problem, so a bad
  // printer name hides a bad material and a bad nozzle.
  for (const auto& [name, value, hint] : {std::tuple{"printer", &read.identity.printer, &printer_name_hint},
                                          std::tuple{"material", &read.identity.material, &material_name_hint}}) {
    const Reason problem = print::check_identity_name(*value, name);
    if (!problem.empty()) {
      read.refusal = Outcome::failure(make_error(ErrorCode::invalid_argument, {problem.key, problem.template_text},
                                                 *hint, message_arguments_json(problem.args)));
      return read;
    }
  }
  // Written as a negated range so that NaN is refused too: it fails both comparisons, whereas
  // testing `nozzle <= 0 || nozzle > most_nozzle` would let it through. 0 is refused and 0.4
  // passes.
  if (!(read.identity.nozzle > 0 && read.identity.nozzle <= print::most_nozzle)) {
    read.refusal = refuse_fit_argument(nozzle_out_of_range, nozzle_out_of_range_hint, json::object());
  }
  return read;
}

FitStoreForChange open_fit_store_for_change(const Context& context) {
  FitStoreForChange opened;
  const std::filesystem::path& path = context.session->settings().fit_calibrations_file;
  if (path.empty()) {
    opened.refusal = refuse_no_calibration_store(nowhere, nowhere_hint, json::object());
    return opened;
  }
  opened.file = print::load_fit_calibrations(path);
  // `understood` is tested before `readable`, so a file with both flags down is reported as too
  // new. The loaded file stays in `opened` beside the refusal; a caller that saved it anyway would
  // replace the very file the message says was left alone.
  if (!opened.file.understood) {
    opened.refusal = refuse_no_calibration_store(newer_file, newer_file_hint, {{"path", path_to_utf8(path)}});
  } else if (!opened.file.readable) {
    opened.refusal = refuse_no_calibration_store(unreadable_file, unreadable_file_hint, {{"path", path_to_utf8(path)}});
  }
  return opened;
}

// Picks its sentence in the same order as open_fit_store_for_change, so a read and a change give
// the same reason for the same file. `file` has to come from this session's store, because the
// path in the sentence is taken from the settings and not from `file`.
json fit_store_not_read(const Context& context, const print::FitCalibrationFile& file) {
  if (file.understood && file.readable) return nullptr;
  const MessageTemplate& why = file.understood ? unreadable_file : newer_file;
  const json args = {{"path", path_to_utf8(context.session->settings().fit_calibrations_file)}};
  return message_payload(render_message(why.text, args), why.id, args);
}

json fit_line_json(const std::optional<print::FitLine>& line) {
  if (!line) return nullptr;
  return {{"offset", line->offset},
          {"scale", line->scale},
          {"scaleMeasured", line->scaleMeasured},
          {"worstResidual", line->worstResidual}};
}

json fit_calibration_json(const print::FitCalibration& calibration) {
  // Starts from an explicit empty array so that a list without readings goes out as [] and not as
  // null, which is what a default json value would give.
  const auto readings = [](const std::vector<print::FitReading>& list) {
    json rows = json::array();
    for (const print::FitReading& reading : list) {
      rows.push_back({{"nominal", reading.nominal}, {"measured", reading.measured}});
    }
    return rows;
  };
  // The two lines are worked out from the readings for each reply, holes and pins apart, so they
  // agree with the lists sent beside them.
  return {{"printer", calibration.printer},
          {"material", calibration.material},
          {"nozzle", calibration.nozzle},
          {"holes", readings(calibration.holes)},
          {"pins", readings(calibration.pins)},
          {"holeFit", fit_line_json(print::fit_line(calibration.holes))},
          {"pinFit", fit_line_json(print::fit_line(calibration.pins))}};
}

// Has no refusal to give, unlike the opening for a change: a file that could not be used comes
// back with its flags down, for fit_store_not_read to explain.
print::FitCalibrationFile load_fit_store_for_read(const Context& context) {
  const std::filesystem::path& path = context.session->settings().fit_calibrations_file;
  return path.empty() ? print::FitCalibrationFile{} : print::load_fit_calibrations(path);
}

// Does not test for an empty path, so it belongs after an open_fit_store_for_change that gave no
// refusal. The event travels only with the success, so a failed save announces no change.
Outcome saved_fit_store(const Context& context, const print::FitCalibrationFile& file, json result) {
  const Reason failure = print::save_fit_calibrations(file, context.session->settings().fit_calibrations_file);
  if (!failure.empty()) return refuse_not_saved(failure);
  return Outcome::success(std::move(result), {Event{"calibration.changed", json::object()}});
}

}  // namespace kelvo::bus
