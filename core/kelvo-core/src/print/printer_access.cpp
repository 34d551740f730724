/*
 * Ties a printer record to its key in the credential store and to the certificate it shows. The
 * record holds only a `keyRef`; prefix plus `keyRef` names the credential, and reading, copying
 * and saving all build that name the same way. Saving spans two stores, the credentials and the
 * printers file, so its order of steps and its undo keep them in agreement. The Bambu functions
 * open a TLS connection to learn the certificate, then judge it against the one trusted.
 */
#include "print/printer_access.hpp"

#include <memory>
#include <utility>

#include "base/discovery.hpp"
#include "net/tls.hpp"
#include "print/printer_host.hpp"

namespace kelvo::print {

std::string printer_credential_name(std::string_view prefix, std::string_view key_ref) {
  return std::string(prefix) + std::string(key_ref);
}

bool printer_key_stored(platform::CredentialStore& store, std::string_view prefix, const PrinterRecord& printer) {
  return !printer.keyRef.empty() && store.has(printer_credential_name(prefix, printer.keyRef));
}

std::optional<platform::SecretText> read_printer_key(platform::CredentialStore& store, std::string_view prefix,
                                                     const PrinterRecord& printer) {
  if (printer.keyRef.empty()) return std::nullopt;
  return store.read(printer_credential_name(prefix, printer.keyRef));
}

// The copy files the key under the same full name, so `read_printer_key` works on it with the same
// prefix and record. With a null store, no `keyRef` or no stored key, the copy is simply empty.
std::unique_ptr<platform::CredentialStore> copy_printer_key(platform::CredentialStore* store, std::string_view prefix,
                                                            const PrinterRecord& printer) {
  std::unique_ptr<platform::CredentialStore> copy = platform::memory_credential_store();
  if (!store || printer.keyRef.empty()) return copy;
  const std::string name = printer_credential_name(prefix, printer.keyRef);
  if (const std::optional<platform::SecretText> key = store->read(name)) copy->store(name, key->bytes());
  return copy;
}

bool has_control_bytes(std::string_view key) {
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    // A line break inside a header value would end the header early; tab and DEL are refused as
    // well, while bytes from 0x80 up pass.
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

void KeyHeaders::clear() {
  // Must come before the map is cleared, which would release the strings with the key still in
  // them.
  for (auto& [name, value] : headers) platform::wipe_secret(value);
  headers.clear();
  keySent = false;
}

void read_key_headers(KeyHeaders& out, platform::CredentialStore& store, std::string_view prefix,
                      const PrinterRecord& printer) {
  // Cleared first, so that a missing or unusable key leaves no header from an earlier printer and
  // `keySent` false.
  out.clear();
  std::optional<platform::SecretText> key = read_printer_key(store, prefix, printer);
  if (!key || has_control_bytes(key->bytes())) return;
  out.headers["X-Api-Key"] = key->bytes();
  out.keySent = true;
}

// `key` has three meanings: absent leaves the stored key alone, empty forgets it, and other text
// replaces it. `index` must lie within `file.printers`, and the record's `keyRef` is changed in
// place before `write` sees the file.
KeyedSave save_with_key(PrinterFile& file, std::size_t index, const std::optional<std::string>& key,
                        platform::CredentialStore& store, std::string_view prefix, const PrinterFileWriter& write) {
  KeyedSave saved;
  PrinterRecord& printer = file.printers[index];
  std::string forget;  // a credential to remove once the file no longer names it
  std::optional<platform::SecretText> earlier;
  if (key && !key->empty()) {
    if (printer.keyRef.empty()) {
      printer.keyRef = random_hex(16);
    } else {
      // Held so that the old key can be put back under the same name if the file cannot be
      // written.
      earlier = store.read(printer_credential_name(prefix, printer.keyRef));
    }
    // Stored before the file is written, so that a saved file does not name a key the store
    // refused.
    saved.keyFailure = store.store(printer_credential_name(prefix, printer.keyRef), *key);
    if (!saved.keyFailure.empty()) return saved;
  } else if (key && !printer.keyRef.empty()) {
    forget = printer_credential_name(prefix, printer.keyRef);
    printer.keyRef.clear();
  }
  saved.fileFailure = write(file);
  if (!saved.fileFailure.empty()) {
    // Undo the credential: the earlier key returns, or a newly made one is removed, since the file
    // on disk does not name it.
    if (key && !key->empty()) {
      const std::string name = printer_credential_name(prefix, printer.keyRef);
      if (earlier) {
        (void)store.store(name, earlier->bytes());
      } else {
        store.remove(name);
      }
    }
    return saved;
  }
  // Removed only after the file is saved; had the write failed, the file on disk would still refer
  // to this key.
  if (!forget.empty()) store.remove(forget);
  return saved;
}

// Only the certificate is read before the connection closes. `failure` is left filled only when no
// connection was made, and `address` is set either way.
BambuReach reach_bambu(std::string_view host, int timeout_seconds) {
  BambuReach reach;
  const PrinterProbe probe = printer_probe("bambu", host);
  reach.address = probe.host + ":" + std::to_string(probe.port);
  std::unique_ptr<net::TlsClientContext> context = net::open_tls_client();
  std::unique_ptr<net::TlsConnection> connection =
      net::connect_tls(*context, probe.host, probe.port, timeout_seconds, reach.failure);
  if (!connection) return reach;
  const net::PeerCertificate& shown = connection->certificate();
  reach.reached = true;
  reach.failure.clear();
  reach.certificate = {shown.sha256, shown.serial, shown.issuer};
  reach.systemTrusted = shown.systemTrusted;
  connection->close();
  return reach;
}

CertificateVerdict reach_verdict(const BambuReach& reach, const std::optional<PrinterCertificate>& trusted) {
  // Only the two fields that `certificate_verdict` reads are filled in.
  net::PeerCertificate shown;
  shown.sha256 = reach.certificate.sha256;
  shown.serial = reach.certificate.serial;
  return certificate_verdict(shown, reach.systemTrusted, trusted);
}

}  // namespace kelvo::print
