#pragma once
// Reaching a stored printer: its key in the credential store (kept by name, never in a file), the
// header that carries it, and the TLS reach of a Bambu printer that pins or checks its certificate.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/credential_store.hpp"
#include "kelvo/reason.hpp"
#include "net/http.hpp"
#include "print/printer_certificate.hpp"
#include "print/printer_store.hpp"

namespace kelvo::print {

// The credential a printer's key is kept under: the prefix and the printer's key reference.
std::string printer_credential_name(std::string_view prefix, std::string_view key_ref);
// True only when the printer has a key reference and the store holds a secret under its name;
// asked of the store every time.
bool printer_key_stored(platform::CredentialStore& store, std::string_view prefix, const PrinterRecord& printer);
// The printer's kept key; none when it has no key reference or the store holds nothing under it.
std::optional<platform::SecretText> read_printer_key(platform::CredentialStore& store, std::string_view prefix,
                                                     const PrinterRecord& printer);

// A store of this exchange's own holding the printer's kept key alone, under the same name (nothing
// when `store` is null or keeps none): read once from the session's store by the thread that owns
// it, it goes with an exchange run on another thread, which then reaches no shared store.
std::unique_ptr<platform::CredentialStore> copy_printer_key(platform::CredentialStore* store, std::string_view prefix,
                                                            const PrinterRecord& printer);

// A byte below 0x20 or 0x7F: such a key would become header lines of its own in every request
// that carries it, so it is neither kept nor sent.
bool has_control_bytes(std::string_view key);

// The request headers of a printer whose kind sends its key: "X-Api-Key" with the kept key, or none
// when no usable key is kept. The map wipes its storage when it goes.
struct KeyHeaders {
  net::HttpHeaders headers;
  bool keySent = false;
  KeyHeaders() = default;
  KeyHeaders(const KeyHeaders&) = delete;
  KeyHeaders& operator=(const KeyHeaders&) = delete;
  ~KeyHeaders() { clear(); }
  void clear();
};
void read_key_headers(KeyHeaders& out, platform::CredentialStore& store, std::string_view prefix,
                      const PrinterRecord& printer);

// A printer's key change and the file written after it. The key is kept before the file is written;
// when the file cannot be written the store is put back as it was (the earlier key restored, or a
// credential made now removed), so a refusal really changes nothing. A key sent empty is forgotten
// only once the file no longer names it.
struct KeyedSave {
  Reason keyFailure;   // the store refused the key; the file was not written
  Reason fileFailure;  // the file could not be written; the store is as it was
};
using PrinterFileWriter = std::function<Reason(const PrinterFile&)>;
KeyedSave save_with_key(PrinterFile& file, std::size_t index, const std::optional<std::string>& key,
                        platform::CredentialStore& store, std::string_view prefix, const PrinterFileWriter& write);

// What a TLS connection to a Bambu printer showed; only the handshake and the close travel over it.
struct BambuReach {
  bool reached = false;
  PrinterCertificate certificate;  // empty when nothing was reached
  bool systemTrusted = false;      // an authority of this computer issued it: the connection is inspected
  std::string address;             // host (no brackets), ":", port
  std::string failure;             // when not reached
};
BambuReach reach_bambu(std::string_view host, int timeout_seconds);
// A Bambu printer that did not complete a secure connection, for the status read and the reach check.
inline constexpr MessageTemplate bambu_no_secure_connection{
    "bambu_status.no_secure_connection",
    "{name} did not complete a secure connection at {address} ({failure}). Check that it is switched on, on this "
    "network and in LAN mode, and that the host is right."};
// How the certificate a reach showed stands against the one trusted for the printer.
CertificateVerdict reach_verdict(const BambuReach& reach, const std::optional<PrinterCertificate>& trusted);

}  // namespace kelvo::print
