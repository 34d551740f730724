// core.delete_printer: forgets one printer, named exactly as query.printers lists it, and its key.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/settings/settings_refusals.hpp"
#include "print/printer_access.hpp"
#include "printer_shared.hpp"

namespace kelvo::bus {
namespace core_delete_printer_detail {

// Removes one printer from the stored list and then the key kept for it. The handler finds the
// record by name, works out its credential's name, erases the record, saves the file and only then
// removes the credential. A refusal at any point before the save succeeds leaves both the file's
// entry and the key in use.
struct DeletePrinterArguments {
  TextField name{"name", "The printer, exactly as query.printers lists it.", {.required = true}};
};

Outcome forget(Context& context) {
  PrinterNameRead name = read_printer_name(argument_fields<DeletePrinterArguments>().name, context.args);
  if (name.refusal) return std::move(*name.refusal);
  PrinterStoreForChange store = load_printers_for_change(context);
  if (store.refusal) return std::move(*store.refusal);
  print::PrinterRecord* printer = find_printer(store.file, name.name);
  if (!printer) return unknown_printer_refusal(store.file, name.name);
  // The credential's name is worked out before the erase, because `printer` points into the vector
  // and no longer points at this record afterwards. An empty keyRef means there is no key to
  // remove, and the empty string carries that to the test below.
  const std::string credential =
      printer->keyRef.empty() ? std::string()
                              : print::printer_credential_name(context.session->settings().printer_credential_prefix, printer->keyRef);
  // Turns the pointer back into a position: for the third printer the subtraction gives 2, so
  // begin() + 2 is erased.
  store.file.printers.erase(store.file.printers.begin() + (printer - store.file.printers.data()));
  if (const Reason failure = print::save_printers(store.file, context.session->settings().printers_file); !failure.empty()) {
    return refuse_not_saved(failure);
  }
  // Only once the file no longer names it, so that a failed write leaves the printer whole.
  if (!credential.empty()) credential_store(context).remove(credential);
  // The event carries an empty object, the same one core.set_printer sends after a save.
  return Outcome::success({{"name", name.name}}, {Event{"printers.changed", json::object()}});
}

}  // namespace core_delete_printer_detail

CommandDef core_delete_printer() {
  using namespace core_delete_printer_detail;
  const DeletePrinterArguments& fields = argument_fields<DeletePrinterArguments>();
  return {
      .name = "core.delete_printer",
      .summary =
          "Forget one printer, named exactly as query.printers lists it, and the key kept for it. A printer that is "
          "not there is reported rather than ignored, because the likeliest cause is a typo. Nothing else in the "
          "list is touched. Not undoable and not in the timeline.",
      .schema = object_schema({fields.name}),
      .handler = forget,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
