// core.delete_fit_calibration: forgets one fit calibration, named exactly as the list shows it.
#include <algorithm>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "fit_calibration_shared.hpp"

namespace kelvo::bus {
namespace core_delete_fit_calibration_detail {

// Removes the calibration whose printer, material and nozzle match the arguments, then saves the
// store. The handler reads the identity, opens the store and searches it, in that order, and each
// step can end the call with its own refusal, so saving is reached only after an entry was erased.
// The two messages here answer a search that finds nothing.
constexpr MessageTemplate unknown{"fit_calibration_store.unknown",
                                  "There is no fit calibration for that printer, material and nozzle."};
// The value of `any` selects the wording: none prints (none), and other values print the roster.
constexpr MessageTemplate unknown_hint{
    "fit_calibration_store.unknown.hint",
    "This installation has: {any, select, none {(none)} other {{roster}}}. query.fit_calibrations lists them exactly "
    "as they must be sent."};

struct DeleteFitArguments {
  TextField printer{"printer", "The printer, exactly as query.fit_calibrations reports it.", {.required = true}};
  TextField material{"material", "The material, exactly as query.fit_calibrations reports it.", {.required = true}};
  NumberField nozzle{"nozzle", "The nozzle diameter in millimetres, exactly as query.fit_calibrations reports it.",
                     {.required = true}};
};

Outcome forget(Context& context) {
  const DeleteFitArguments& fields = argument_fields<DeleteFitArguments>();
  FitIdentityRead identity = read_fit_identity({fields.printer, fields.material, fields.nozzle}, context.args);
  // The identity is settled before the store is opened, so a bad argument is refused without
  // reading the calibrations.
  if (identity.refusal) return std::move(*identity.refusal);
  FitStoreForChange store = open_fit_store_for_change(context);
  if (store.refusal) return std::move(*store.refusal);
  const FitIdentity& named = identity.identity;
  // This has to stay a reference: the erase below must change the same store.file that is saved
  // afterwards.
  std::vector<print::FitCalibration>& calibrations = store.file.calibrations;
  const auto found = std::find_if(calibrations.begin(), calibrations.end(), [&](const print::FitCalibration& entry) {
    return entry.same_identity(named.printer, named.material, named.nozzle);
  });
  // This test must come before the erase, which needs an iterator to a real element and not end().
  if (found == calibrations.end()) return refuse_fit_argument(unknown, unknown_hint, message_arguments_json(print::fit_roster_args(store.file)));
  // Removes a single entry, the first match, since find_if stops there; the others keep their
  // order.
  calibrations.erase(found);
  return saved_fit_store(context, store.file,
                         {{"printer", named.printer}, {"material", named.material}, {"nozzle", named.nozzle}});
}

}  // namespace core_delete_fit_calibration_detail

CommandDef core_delete_fit_calibration() {
  using namespace core_delete_fit_calibration_detail;
  const DeleteFitArguments& fields = argument_fields<DeleteFitArguments>();
  return {
      .name = "core.delete_fit_calibration",
      .summary =
          "Forget one fit calibration, named by its printer, material and nozzle exactly as query.fit_calibrations "
          "reports them. One that is not there is reported rather than ignored, because the likeliest cause is a "
          "typo; nothing else in the file is touched. Calibrations live beside the documents, so this is not "
          "undoable and not in the timeline.",
      .schema = object_schema({fields.printer, fields.material, fields.nozzle}),
      .handler = forget,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
