#include "print/printer_certificate.hpp"

namespace kelvo::print {

CertificateVerdict certificate_verdict(const net::PeerCertificate& shown, bool inspected,
                                       const std::optional<PrinterCertificate>& trusted) {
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

bool is_sha256_fingerprint(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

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

json printer_certificate_json(const PrinterCertificate& certificate) {
  return {{"sha256", certificate.sha256}, {"serial", certificate.serial}, {"issuer", certificate.issuer}};
}

}  // namespace kelvo::print
