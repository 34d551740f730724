#pragma once
// The network printers the user has added, kept in their own settings file beside the documents:
// each printer's name, the interface it speaks, its address, the reference to its key in the
// credential store and, for a Bambu printer, the certificate trusted for it. The key itself is
// never kept here.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "kelvo/reason.hpp"
#include "print/printer_certificate.hpp"

namespace kelvo::print {

struct KeptMembers;

struct PrinterRecord {
  std::string name;
  std::string kind;
  std::string host;
  std::string keyRef;  // empty when no key is kept
  std::optional<PrinterCertificate> certificate;  // only for "bambu"
  std::shared_ptr<const KeptMembers> extra;  // members of the entry this build does not know, kept as read
};

struct PrinterFile {
  std::vector<PrinterRecord> printers;
  std::shared_ptr<const KeptMembers> extra;
  // False when the file carries a version this build does not read.
  bool understood = true;
  // False when a file is there but could not be read or parsed: it lists nothing, and a change
  // must not replace what a person can still mend by hand.
  bool readable = true;
};

// "octoprint", "prusalink", "moonraker", "bambu": compared byte for byte.
const std::vector<std::string>& printer_kinds();

// The first of "printer_name.empty", ".edge_space" and ".too_long" (over 80 bytes) that the name
// earns; empty when it is acceptable. Names are never trimmed.
Reason check_printer_name(std::string_view name);

PrinterFile load_printers(const std::filesystem::path& path);
// The stored printer of exactly that name, byte for byte; none when the file holds no such printer.
PrinterRecord* find_printer(PrinterFile& file, std::string_view name);
// The printers' names joined by ", ", or "(none)" when there are none: what a refusal of an
// unknown name offers instead.
std::string printer_roster(const PrinterFile& file);
// The whole text of the file: version 1, members in byte order, no key or password ever.
std::string printers_json_text(const PrinterFile& file);
// Empty when saved; else "printer_store.not_saved", the file left as it was.
Reason save_printers(const PrinterFile& file, const std::filesystem::path& path);

}  // namespace kelvo::print
