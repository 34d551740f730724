#pragma once
// A Bambu printer in LAN mode: the record that names it, the certificate check every connection
// to it passes before anything is sent (MQTT, FTP control, FTP data), one MQTT connection logged in
// with the user "bblp" and the access code, and the status query over it.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/credential_store.hpp"
#include "kelvo/message_record.hpp"
#include "net/mqtt.hpp"
#include "net/tls.hpp"
#include "print/printer_certificate.hpp"
#include "print/printer_job.hpp"
#include "print/printer_store.hpp"

namespace kelvo::print {

struct BambuTarget {
  std::string name;      // the printer's name, used only inside sentences
  std::string host;      // without the brackets of an IPv6 address
  int ftpPort = 990;
  int mqttPort = 8883;
  platform::SecretText accessCode;  // leaves the core only as the MQTT and the FTP password
  std::optional<PrinterCertificate> certificate;  // the pin; its serial names the MQTT topics
};

// The printer a record names: its host and MQTT port as its host text gives them (8883 unless it
// names another), FTP on 990, the pin, and the access code read from the store now (empty when
// none is kept). The caller wipes the code as soon as the exchange that needed it returns.
BambuTarget bambu_target_for(platform::CredentialStore& store, std::string_view credential_prefix,
                             const PrinterRecord& printer);

// Every connection of one exchange (a status query; an upload and its start request) is dialled
// through one dialer, so that they share one TLS context: the FTP data connection must resume the
// control connection's session.
using BambuDialer = net::TlsDialer;
using TlsBambuDialer = net::ContextDialer;
// The dialer `make` gives; one of its own when there is no maker or it gives none.
std::unique_ptr<BambuDialer> bambu_dialer(const std::function<std::unique_ptr<BambuDialer>()>& make);

// Empty when the certificate the connection at `address` showed is the pinned one; else the
// sentence that says why nothing is sent on it: inspected, no serial, not pinned, or changed.
IdentifiedSentences check_bambu_certificate(const BambuTarget& target, std::string_view address,
                                            const net::PeerCertificate& facts);

// One MQTT connection to the printer.
struct BambuLink {
  std::unique_ptr<net::TlsConnection> connection;
  std::string buffer;    // received and not yet taken off as packets
  std::string address;   // host:mqttPort
  bool noConnection = false;
  IdentifiedSentences refusal;  // the certificate check's, when it stopped the link
  std::optional<int> refusedCode;  // a non-zero CONNACK return code
  std::string failure;   // why the dial, the CONNECT or the CONNACK failed
};

// Dials (at most 10 seconds), checks the certificate, writes CONNECT (client id "kelvo-" and 16
// random hexadecimal digits) and waits for the CONNACK until the time-out after the check. No
// connection is kept when CONNECT could not be written or no CONNACK came.
BambuLink open_bambu_link(BambuDialer& dialer, const BambuTarget& target, int timeoutSeconds);

std::string report_topic(std::string_view serial);
std::string request_topic(std::string_view serial);
std::string pushall_payload(std::string_view sequence_id);
// The report a payload on the report topic carries; none unless its "print" holds a "gcode_state".
std::optional<PrinterStatusReport> parse_print_report(std::string_view payload);

bool wait_for_connack(net::TlsConnection& connection, std::string& buffer, std::chrono::steady_clock::time_point deadline,
                      std::string& failure, int& return_code);
bool wait_for_report(net::TlsConnection& connection, std::string& buffer, std::chrono::steady_clock::time_point deadline,
                     std::string& failure, std::string_view topic, std::optional<PrinterStatusReport>& report);

struct BambuStatus {
  bool reachable = false;        // a TLS connection to the MQTT port was made
  bool keyAccepted = false;
  bool keyAcceptedKnown = false;  // whether the printer said anything about the access code
  std::optional<PrinterStatusReport> report;
  std::string address;
  IdentifiedSentences message;   // the one sentence that tells the outcome
};

// Subscribes to the report topic, asks for "pushall" and waits for the first report that carries
// a print state.
BambuStatus query_bambu_status(BambuDialer& dialer, const BambuTarget& target, int timeoutSeconds);

// A stored Bambu printer asked over MQTT with the access code kept for it, which is let go as soon
// as the query returns.
BambuStatus ask_bambu_status(platform::CredentialStore& store, std::string_view credential_prefix,
                             const PrinterRecord& printer, BambuDialer& dialer, int timeoutSeconds);

}  // namespace kelvo::print
