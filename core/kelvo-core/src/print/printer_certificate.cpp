/*
 * Judges the certificate a printer shows against the one trusted for it, and checks the written
 * form of fingerprints.
 */
#include "print/printer_certificate.hpp"

namespace kelvo::print {

CertificateVerdict certificate_verdict(const net::PeerCertificate& shown, bool inspected,
                                       const std::optional<PrinterCertificate>& trusted) {
  // The order decides: `inspected` wins even over a matching fingerprint, and a certificate
  // without a serial is `noSerial` whether or not one is trusted.
  if (inspected) return CertificateVerdict::inspected;
  if (shown.serial.empty()) return CertificateVerdict::noSerial;
  if (!trusted) return CertificateVerdict::notPinned;
  return trusted->sha256 == shown.sha256 ? CertificateVerdict::matches : CertificateVerdict::changed;
}

std::string_view certificate_verdict_name(CertificateVerdict verdict) {
  switch (verdict) {
    case CertificateVerdict::matches: return "matches";
    case CertificateVerdict::notPinned: return "notPinned";
    case CertificateVerdict::changed: return "changed";
    case CertificateVerdict::inspected: return "inspected";
    case CertificateVerdict::noSerial: break;
  }
  return "noSerial";
}

}  // namespace kelvo::print

namespace kelvo::print {

// Capitals are refused because `certificate_verdict` compares fingerprints byte for byte: "AB" and
// "ab" would read as a changed certificate.
bool is_sha256_fingerprint(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace kelvo::print
