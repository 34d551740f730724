// query.printers: the printers this installation sends to, as the printers file lists them.
#include "base/build_info.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "printer_shared.hpp"

namespace kelvo::bus {
namespace query_printers_detail {

// Loads the printers file and turns that one loaded value into a read-only reply. The same `file`
// yields both the printer rows and notRead, so an empty list and the reason for it come from a
// single read. The handler looks at no arguments, which is why the definition below pairs it with
// an empty schema.
Outcome list(Context& context) {
  const print::PrinterFile file = load_printers_for_read(context);
  json printers = json::array();
  // Rows keep the order of file.printers. Each goes through printer_json, which takes the context
  // as well as the record because a row tells more than the record alone.
  for (const print::PrinterRecord& printer : file.printers) printers.push_back(printer_json(context, printer));
  const std::filesystem::path& path = context.session->settings().printers_file;
  // An unset path goes out as null, not as "", so a client can tell that no file is configured.
  // The rows are moved into the reply and must not be used after this.
  return Outcome::success({{"printers", std::move(printers)},
                           {"canStoreKeys", credential_store(context).available()},
                           {"notRead", printers_not_read(context, file)},
                           {"path", path.empty() ? json(nullptr) : json(path_to_utf8(path))}});
}

}  // namespace query_printers_detail

CommandDef query_printers() {
  return {
      .name = "query.printers",
      .summary =
          "The printers this installation sends to: each with the name you gave it, its kind (the local API it speaks "
          "- octoprint, prusalink, moonraker or bambu), its host on your network, hasKey - whether an API key or "
          "access code is kept for it - and certificate: for a Bambu printer the certificate trusted for it (sha256, "
          "serial, issuer), else null. The key itself is never shown: it is kept in the desktop's Secret Service, "
          "never in a Kelvo file. canStoreKeys is false where this computer has no credential store. path is the "
          "file the list is kept in. Answers an empty list on a fresh installation; when the file is there but could "
          "not be read (not valid JSON, not readable by this user, or written by a newer Kelvo) the list is empty and "
          "notRead says why in a sentence (message, messageId, messageArgs), else notRead is null.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = query_printers_detail::list,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
