/*
 * Loads the list of printers from its JSON file, checks each entry, and writes the list back.
 * load_printers turns usable entries into PrinterRecords and sets aside members it does not know;
 * printers_json_text puts those back under the members it owns, so a load followed by a save keeps
 * them. The name rules in check_printer_name apply on loading too, and find_printer relies on the
 * names then being unique.
 */
#include "print/printer_store.hpp"

#include <algorithm>

#include "kelvo/messages.hpp"
#include "print/printer_host.hpp"
#include "kept_members.hpp"
#include "kept_store.hpp"
#include "stores/store_files.hpp"

namespace kelvo::print {

namespace fs = std::filesystem;

namespace {

// The "certificate" member of a stored printer entry, when it is an object with a fingerprint and a
// serial that is not empty; the issuer is empty unless it is a text.
std::optional<PrinterCertificate> read_printer_certificate(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto member = entry.find("certificate");
  if (member == entry.end() || !member->is_object()) return std::nullopt;
  const auto sha256 = member->find("sha256");
  const auto serial = member->find("serial");
  if (sha256 == member->end() || !sha256->is_string() || serial == member->end() || !serial->is_string()) {
    return std::nullopt;
  }
  PrinterCertificate certificate{sha256->get<std::string>(), serial->get<std::string>(), {}};
  if (!is_sha256_fingerprint(certificate.sha256) || certificate.serial.empty()) return std::nullopt;
  if (const auto issuer = member->find("issuer"); issuer != member->end() && issuer->is_string()) {
    certificate.issuer = issuer->get<std::string>();
  }
  return certificate;
}

// As the file keeps it: {sha256, serial, issuer}.
json printer_certificate_json(const PrinterCertificate& certificate) {
  return {{"sha256", certificate.sha256}, {"serial", certificate.serial}, {"issuer", certificate.issuer}};
}


constexpr MessageTemplate name_empty{"printer_name.empty", "`name` may not be empty."};
constexpr MessageTemplate name_edge_space{
    "printer_name.edge_space",
    "`name` may not begin or end with a space. Kelvo does not trim it, because a trimmed name would be a different "
    "printer from the one you name later."};
constexpr MessageTemplate name_too_long{"printer_name.too_long", "`name` is longer than 80 characters."};
constexpr MessageTemplate not_saved{"printer_store.not_saved",
                                    "Your printers could not be saved to {path} ({reason}). Check that the folder is "
                                    "writable."};

// Space, or the bytes 9 to 13: tab, line feed, vertical tab, form feed and carriage return. The
// test does not depend on the locale.
bool is_edge_space(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Null when the member is missing or not a text. The pointer leads into `entry` itself, so it is
// good only while that entry lives and is not changed.
const std::string* text_member(const json& entry, const char* name) {
  const auto member = entry.find(name);
  return member != entry.end() && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

}  // namespace

const std::vector<std::string>& printer_kinds() {
  static const std::vector<std::string> kinds{"octoprint", "prusalink", "moonraker", "bambu"};
  return kinds;
}

// Returns an empty Reason for a usable name, otherwise the first rule broken. The empty test must
// come first, because front() and back() are undefined on an empty text.
Reason check_printer_name(std::string_view name) {
  Reason reason;
  const MessageTemplate* problem = nullptr;
  if (name.empty()) {
    problem = &name_empty;
  } else if (is_edge_space(name.front()) || is_edge_space(name.back())) {
    problem = &name_edge_space;
  } else if (name.size() > 80) {
    problem = &name_too_long;
  }
  if (problem) reason.set(problem->id, problem->text);
  return reason;
}

// An entry that is no object, lacks a name, kind or host, breaks a name or host rule, or has a
// kind outside printer_kinds is skipped without failing the load. The `understood` and `readable`
// flags are passed on from the store read.
PrinterFile load_printers(const fs::path& path) {
  settings::KeptStoreRead store = settings::read_kept_store(path, "printers");
  PrinterFile file{.extra = keep_members(std::move(store.extra)), .understood = store.understood, .readable = store.readable};
  const json& entries = store.entries;
  const std::vector<std::string>& kinds = printer_kinds();
  for (const json& entry : entries) {
    if (!entry.is_object()) continue;
    const std::string* name = text_member(entry, "name");
    const std::string* kind = text_member(entry, "kind");
    const std::string* host = text_member(entry, "host");
    if (!name || !kind || !host) continue;
    if (!check_printer_name(*name).empty() || !check_printer_host(*host).empty()) continue;
    if (std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) continue;
    // Of two entries with one name the first is the printer; names differing in case are two.
    if (std::any_of(file.printers.begin(), file.printers.end(),
                    [&](const PrinterRecord& kept) { return kept.name == *name; })) {
      continue;
    }
    PrinterRecord record{.name = *name, .kind = *kind, .host = *host};
    if (const std::string* key_ref = text_member(entry, "keyRef")) record.keyRef = *key_ref;
    if (*kind == "bambu") record.certificate = read_printer_certificate(entry);
    json extra = json::object();
    for (const auto& [key, value] : entry.items()) {
      // Members with a field in PrinterRecord are held back from the extras, so each value has one
      // home. Anything else, say a "note", travels in `extra` and is written out again.
      if (key != "name" && key != "kind" && key != "host" && key != "keyRef" && key != "certificate") {
        extra[key] = value;
      }
    }
    record.extra = keep_members(std::move(extra));
    file.printers.push_back(std::move(record));
  }
  return file;
}

std::string printers_json_text(const PrinterFile& file) {
  json entries = json::array();
  for (const PrinterRecord& printer : file.printers) {
    // The kept members go in first and the record's own are laid over them, so the record wins. An
    // empty keyRef, or a certificate on a printer that is not bambu, is erased rather than written
    // empty.
    json entry = kept_json(printer.extra);
    entry["name"] = printer.name;
    entry["kind"] = printer.kind;
    entry["host"] = printer.host;
    if (!printer.keyRef.empty()) {
      entry["keyRef"] = printer.keyRef;
    } else {
      entry.erase("keyRef");
    }
    if (printer.certificate && printer.kind == "bambu") {
      entry["certificate"] = printer_certificate_json(*printer.certificate);
    } else {
      entry.erase("certificate");
    }
    entries.push_back(std::move(entry));
  }
  json root = kept_json(file.extra);
  root["printers"] = std::move(entries);
  root["version"] = 1;
  return dump_json(root, 2) + "\n";
}

Reason save_printers(const PrinterFile& file, const fs::path& path) {
  return save_kept_store(path, printers_json_text(file), not_saved);
}

// Matches the exact bytes, case included, and returns null when nothing matches. The pointer leads
// into `file.printers`, so adding or removing printers can invalidate it.
PrinterRecord* find_printer(PrinterFile& file, std::string_view name) {
  for (PrinterRecord& printer : file.printers) {
    if (printer.name == name) return &printer;
  }
  return nullptr;
}

// Two printers give "Garage, Office"; an empty list gives "(none)", so a sentence built around it
// still reads.
std::string printer_roster(const PrinterFile& file) {
  std::string roster;
  for (const PrinterRecord& printer : file.printers) roster += (roster.empty() ? "" : ", ") + printer.name;
  return roster.empty() ? std::string("(none)") : roster;
}

}  // namespace kelvo::print
