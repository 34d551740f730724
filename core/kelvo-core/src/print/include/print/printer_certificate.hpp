#pragma once
// The certificate trusted for a printer that speaks TLS, and how the one it shows is judged
// against it.
#include <optional>
#include <string>
#include <string_view>

#include "net/tls.hpp"

namespace kelvo::print {

struct PrinterCertificate {
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::string serial;  // never empty in a trusted certificate
  std::string issuer;  // may be empty
};

// Exactly 64 characters, each 0-9 or a-f.
bool is_sha256_fingerprint(std::string_view text);

enum class CertificateVerdict { matches, notPinned, changed, inspected, noSerial };

// The first that applies: `inspected` (another party than the printer issued the shown
// certificate), `noSerial`, `notPinned`, `matches` (equal fingerprints; serial and issuer take no
// part), `changed`.
CertificateVerdict certificate_verdict(const net::PeerCertificate& shown, bool inspected,
                                       const std::optional<PrinterCertificate>& trusted);
// "matches", "notPinned", "changed", "inspected", "noSerial".
std::string_view certificate_verdict_name(CertificateVerdict verdict);

}  // namespace kelvo::print
