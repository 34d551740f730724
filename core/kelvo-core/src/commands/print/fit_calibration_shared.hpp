#pragma once
// What the fit calibration commands share: the identity of a calibration read from the
// arguments, the store opened for a change, and the refusals they answer alike.
#include <optional>
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "print/fit_calibration.hpp"

namespace kelvo::bus {

struct Context;

struct FitIdentity {
  std::string printer;
  std::string material;
  double nozzle = 0;
};

// The identity, or the refusal of its first bad part: the printer's name, the material's, then the
// nozzle's range.
struct FitIdentityRead {
  FitIdentity identity;
  std::optional<Outcome> refusal;
};
// The three fields that name a calibration, as each command that names one declares them.
struct FitIdentityFields {
  const TextField& printer;
  const TextField& material;
  const NumberField& nozzle;
};
FitIdentityRead read_fit_identity(const FitIdentityFields& fields, const json& args);

// The store as the change will rewrite it, or why it may not be: no store path, a file this build
// does not understand, or one that is there but cannot be read.
struct FitStoreForChange {
  print::FitCalibrationFile file;
  std::optional<Outcome> refusal;
};
FitStoreForChange open_fit_store_for_change(const Context& context);

// The store a read looks at: empty without a store path.
print::FitCalibrationFile load_fit_store_for_read(const Context& context);
// {offset, scale, scaleMeasured, worstResidual}, or null without a line.
json fit_line_json(const std::optional<print::FitLine>& line);
// A calibration as the replies show it: its identity, its readings and the line through each list.
json fit_calibration_json(const print::FitCalibration& calibration);
// Why a calibration file that is there lists nothing, as a sentence object; null when it was read.
json fit_store_not_read(const Context& context, const print::FitCalibrationFile& file);

// The saved store's answer: the result with calibration.changed, or FILE_LOCKED when the file could
// not be written (and was left as it was).
Outcome saved_fit_store(const Context& context, const print::FitCalibrationFile& file, json result);

// INVALID_ARGUMENT, no entities.
Outcome refuse_fit_argument(const MessageTemplate& message, const MessageTemplate& hint, json args);

}  // namespace kelvo::bus
