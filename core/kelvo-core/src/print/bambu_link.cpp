/*
 * Opens an MQTT connection to a printer on the local network, checks who is answering, and asks
 * once what the printer is doing. bambu_target_for gathers the address, access code and pinned
 * certificate into a BambuTarget; open_bambu_link dials, compares the certificate with the pin and
 * only then sends the access code. Its BambuLink records how far that got, and callers have to
 * read the outcomes in the order query_bambu_status does. After that the query subscribes to the
 * report topic, publishes its request and waits for a report that holds a state, passing one
 * receive buffer from wait to wait.
 */
#include "print/bambu_link.hpp"

#include <algorithm>
#include <chrono>

#include "bambu_exchange.hpp"
#include "base/discovery.hpp"
#include "print/printer_access.hpp"
#include "print/printer_host.hpp"
#include "print/printer_http.hpp"
#include "printer_answers.hpp"

namespace kelvo::print {

namespace {

// The four certificate sentences come from check_bambu_certificate, which serves uploads, start
// requests and status queries alike. A status query returns them as they are; the sending code
// wraps them as the {stop} of a longer sentence.
constexpr MessageTemplate certificate_not_pinned{
    "bambu_send.certificate.not_pinned",
    "{name} answered at {address}, but no certificate is trusted for it yet. Save it again with core.set_printer "
    "while it is switched on, then send again."};
// {named} picks the wording for the issuer: "yes" quotes it, anything else falls back to the
// general phrase.
constexpr MessageTemplate certificate_inspected{
    "bambu_send.certificate.inspected",
    "{name} answered at {address}, but the certificate it showed was issued by {named, select, yes {\"{issuer}\"} "
    "other {an authority this computer trusts}} rather than by the printer: a program on this computer - usually an "
    "antivirus's HTTPS or web scanning - is inspecting the connection, and Kelvo will not send the printer's access "
    "code through it. Exclude {host} from that program's HTTPS scanning, then send again."};
constexpr MessageTemplate certificate_no_serial{
    "bambu_send.certificate.no_serial",
    "{name} answered at {address} with a certificate that names no serial number, which a Bambu printer's always "
    "does. Check that the host is the Bambu printer's address."};
constexpr MessageTemplate certificate_changed{
    "bambu_send.certificate.changed",
    "{name} answered at {address} with a different certificate from the one it was saved with (serial {serial} now, "
    "{pinned} before), so Kelvo did not send it the access code. If you replaced the printer or updated its "
    "firmware, trust the new one with core.set_printer and certificate \"{fingerprint}\"; otherwise something else "
    "is answering at that address."};

// These sentences follow the stages of a query. The last two may say that the access code was
// taken because they are reached only after a CONNACK with code 0.
constexpr MessageTemplate status_request_not_taken{
    "bambu_status.request_not_taken", "{name} answered at {address} but did not take the request for its status ({failure})."};
constexpr MessageTemplate status_code_refused{
    "bambu_status.code_refused",
    "{name} refused its access code (MQTT code {code}). Send the access code its screen shows (in its LAN settings) "
    "with core.set_printer."};
constexpr MessageTemplate status_request_unsent{
    "bambu_status.request_unsent", "{name} took its access code but not the request for its status ({failure})."};
constexpr MessageTemplate status_no_report{
    "bambu_status.no_report", "{name} took its access code but did not report what it is doing ({failure})."};

// Announced in the CONNECT packet. Under MQTT a broker may drop a client that stays silent for one
// and a half times this, here 90 seconds.
constexpr int keep_alive_seconds = 60;

}  // namespace

bool send_mqtt_packet(net::TlsConnection& connection, const std::string& packet, int timeout_seconds,
                      std::string& failure) {
  // The packets passed in here are built around a topic that holds the serial number, so the
  // failure text speaks of the serial.
  if (packet.empty()) {
    failure = "its serial number is too long to name a topic";
    return false;
  }
  return connection.write(packet, timeout_seconds, failure);
}

void disconnect_bambu_link(net::TlsConnection& connection) {
  std::string ignored;
  connection.write(net::mqtt_disconnect_packet(), 2, ignored);
  connection.close();
}

// The MQTT port comes from the probe made of the printer's host, while the FTP port is 990
// whatever that probe gives. When no key can be read the target is still returned, with its
// accessCode left as constructed.
BambuTarget bambu_target_for(platform::CredentialStore& store, std::string_view credential_prefix,
                             const PrinterRecord& printer) {
  const PrinterProbe probe = printer_probe("bambu", printer.host);
  BambuTarget target;
  target.name = printer.name;
  target.host = probe.host;
  target.mqttPort = probe.port;
  target.ftpPort = 990;
  if (std::optional<platform::SecretText> code = read_printer_key(store, credential_prefix, printer)) {
    target.accessCode = std::move(*code);
  }
  target.certificate = printer.certificate;
  return target;
}

// Never returns null: an empty function and a function that returns null both end in a
// TlsBambuDialer.
std::unique_ptr<BambuDialer> bambu_dialer(const std::function<std::unique_ptr<BambuDialer>()>& make) {
  std::unique_ptr<BambuDialer> dialer = make ? make() : nullptr;
  if (!dialer) dialer = std::make_unique<TlsBambuDialer>();
  return dialer;
}

// An empty message means the certificate matches the pin and the exchange may go on; callers test
// message.empty() for this. The other verdicts fill in a sentence and have to stop the caller
// before it sends the access code.
IdentifiedSentences check_bambu_certificate(const BambuTarget& target, std::string_view address,
                                            const net::PeerCertificate& facts) {
  const json where = {{"name", target.name}, {"address", std::string(address)}};
  switch (certificate_verdict(facts, facts.systemTrusted, target.certificate)) {
    case CertificateVerdict::matches: return {};
    case CertificateVerdict::notPinned: return bambu_sentence(certificate_not_pinned, where);
    case CertificateVerdict::noSerial: return bambu_sentence(certificate_no_serial, where);
    case CertificateVerdict::inspected: {
      json args = where;
      // An empty issuer would leave empty quotes in the sentence, so "no" selects the wording
      // without a name.
      args["named"] = facts.issuer.empty() ? "no" : "yes";
      args["issuer"] = facts.issuer;
      args["host"] = target.host;
      return bambu_sentence(certificate_inspected, std::move(args));
    }
    case CertificateVerdict::changed: {
      json args = where;
      args["serial"] = facts.serial;
      // Dereferenced without a test, so this relies on certificate_verdict answering changed only
      // when the target holds a pin to differ from.
      args["pinned"] = target.certificate->serial;
      // The sentence hands the user this fingerprint to give back to core.set_printer if the new
      // certificate is to be trusted.
      args["fingerprint"] = facts.sha256;
      return bambu_sentence(certificate_changed, std::move(args));
    }
  }
  return {};
}

// The serial becomes one level of the topic: "ABC" gives "device/ABC/report" to listen on and
// "device/ABC/request" to publish to.
std::string report_topic(std::string_view serial) { return "device/" + std::string(serial) + "/report"; }
std::string request_topic(std::string_view serial) { return "device/" + std::string(serial) + "/request"; }

// dump_json adds the quotes and escapes around the id, so "1" gives
// {"pushing":{"sequence_id":"1","command":"pushall"}}.
std::string pushall_payload(std::string_view sequence_id) {
  return R"({"pushing":{"sequence_id":)" + dump_json(std::string(sequence_id)) + R"(,"command":"pushall"}})";
}

// Packets that are not a CONNACK are passed over until the deadline. return_code is written only
// when a CONNACK arrives, so it means something only if the result is true; true itself does not
// mean that the code was accepted.
bool wait_for_connack(net::TlsConnection& connection, std::string& buffer, std::chrono::steady_clock::time_point deadline,
                      std::string& failure, int& return_code) {
  return net::wait_for_mqtt_packet(connection, buffer, deadline, failure, [&](const net::MqttPacket& packet) {
    const std::optional<int> code = net::connack_code(packet);
    if (code) return_code = *code;
    return code.has_value();
  });
}

// The link tells its caller how far it got. noConnection means the dial failed; a refusal with a
// message means the certificate stopped it; a null connection without either means that CONNECT
// was not sent or not answered; refusedCode means the printer turned the access code down. With
// none of these the session is open. A refused certificate still leaves a connection in the link,
// so callers test the refusal before they use it.
BambuLink open_bambu_link(BambuDialer& dialer, const BambuTarget& target, int timeoutSeconds) {
  BambuLink link;
  link.address = target.host + ":" + std::to_string(target.mqttPort);
  std::unique_ptr<net::TlsConnection> connection =
      dialer.dial(target.host, target.mqttPort, std::min(timeoutSeconds, 10), link.failure, {});
  if (!connection) {
    link.noConnection = true;
    return link;
  }
  // This has to stay ahead of the CONNECT packet, which carries the access code: a device that
  // fails the check must not receive it.
  link.refusal = check_bambu_certificate(target, link.address, connection->certificate());
  if (!link.refusal.message.empty()) {
    link.connection = std::move(connection);
    return link;
  }
  // The wait for the CONNACK is counted from here, so a slow dial does not shorten it, but writing
  // CONNECT does. With a time-out of 30 the dial may take 10 seconds and the answer is then
  // awaited until 30 seconds after this point.
  const auto checked = std::chrono::steady_clock::now();
  const std::string client_id = "kelvo-" + random_hex(8);
  std::string connect = net::mqtt_connect_packet(client_id, bambu_user, target.accessCode.bytes(), keep_alive_seconds);
  bool written = false;
  if (connect.empty()) {
    link.failure = "the access code is too long to send";
  } else {
    written = connection->write(connect, timeoutSeconds, link.failure);
  }
  // The packet holds the access code in the clear. Wiping it here, before the next return, covers
  // a failed write as well as a good one.
  platform::wipe_secret(connect);
  int code = 0;
  if (!written ||
      !wait_for_connack(*connection, link.buffer, checked + std::chrono::seconds(timeoutSeconds), link.failure, code)) {
    return link;  // the connection goes at once
  }
  // Code 0 is MQTT's acceptance and leaves refusedCode empty, so callers need only ask whether it
  // is set.
  if (code != 0) link.refusedCode = code;
  link.connection = std::move(connection);
  return link;
}

// Returns nothing for a payload without a gcode_state string, which lets wait_for_report pass over
// partial reports and other messages. A payload that does not parse is handled as a null value and
// ends the same way.
std::optional<PrinterStatusReport> parse_print_report(std::string_view payload) {
  const json report = parse_json_capped(payload).value_or(json());
  const json& print = json_member(report, "print");
  const json& gcode_state = json_member(print, "gcode_state");
  if (!gcode_state.is_string()) return std::nullopt;
  static const std::pair<std::string_view, std::string_view> states[] = {
      {"IDLE", "idle"},         {"PREPARE", "busy"},    {"SLICING", "busy"}, {"RUNNING", "printing"},
      {"PAUSE", "paused"},      {"FINISH", "finished"}, {"FAILED", "error"},
  };
  PrinterStatusReport status;
  status.printerState = gcode_state.get<std::string>();
  // A state missing from the table leaves status.state at its default, while printerState keeps
  // the printer's own word for it.
  for (const auto& [text, state] : states) {
    if (status.printerState == text) status.state = std::string(state);
  }
  // An idle printer gets no job, even if its report still names a file.
  if (status.state == "idle") return status;
  std::optional<std::string> file = json_text_member(print, "subtask_name");
  // The job is named by subtask_name and, failing that, by gcode_file. With neither, the state is
  // returned without a job.
  if (!file) file = json_text_member(print, "gcode_file");
  if (!file) return status;
  PrinterJob& job = status.job.emplace();
  job.file = std::move(file);
  job.progress = json_number_member(print, "mc_percent");
  // Time left is filled in only while a job is printing or paused; a finished or failed one keeps
  // its file and progress alone. The printer counts in minutes, so 12 becomes 720 seconds.
  if (status.state == "printing" || status.state == "paused") {
    if (const std::optional<double> minutes = json_number_member(print, "mc_remaining_time")) job.secondsLeft = *minutes * 60;
  }
  return status;
}

bool wait_for_report(net::TlsConnection& connection, std::string& buffer, std::chrono::steady_clock::time_point deadline,
                     std::string& failure, std::string_view topic, std::optional<PrinterStatusReport>& report) {
  return net::wait_for_mqtt_packet(connection, buffer, deadline, failure, [&](const net::MqttPacket& packet) {
    const std::optional<net::PublishMessage> message = net::parse_publish(packet);
    // Only the printer's own report topic counts; a message on it without a state keeps the wait
    // going until the deadline.
    if (!message || message->topic != topic) return false;
    report = parse_print_report(message->payload);
    return report.has_value();
  });
}

// Fills the status in stages, each early return leaving the later fields untouched: reachable,
// then keyAcceptedKnown, then keyAccepted, then the report.
BambuStatus query_bambu_status(BambuDialer& dialer, const BambuTarget& target, int timeoutSeconds) {
  // The report is waited for within the caller's time-out, not a fresh one after the connection.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(timeoutSeconds, 1));
  BambuStatus status;
  BambuLink link = open_bambu_link(dialer, target, timeoutSeconds);
  status.address = link.address;
  if (link.noConnection) {
    status.message = bambu_sentence(bambu_no_secure_connection,
                              {{"name", target.name}, {"address", link.address}, {"failure", link.failure}});
    return status;
  }
  // Set before the refusal is looked at, so a device with the wrong certificate still counts as
  // reachable.
  status.reachable = true;
  if (!link.refusal.message.empty()) {
    status.message = std::move(link.refusal);
    return status;
  }
  if (!link.connection) {
    status.message = bambu_sentence(status_request_not_taken,
                              {{"name", target.name}, {"address", link.address}, {"failure", link.failure}});
    return status;
  }
  // A CONNACK has come, so the printer has given its verdict on the access code, whichever way it
  // went.
  status.keyAcceptedKnown = true;
  if (link.refusedCode) {
    status.message = bambu_sentence(status_code_refused, {{"name", target.name}, {"code", std::to_string(*link.refusedCode)}});
    return status;
  }
  status.keyAccepted = true;
  // A connection past the certificate check has a pin, and the pin's serial names the topics.
  const std::string& serial = target.certificate->serial;
  const std::string topic = report_topic(serial);
  net::TlsConnection& connection = *link.connection;
  std::string failure;
  // The subscription goes first on the same connection, since a report published before it took
  // effect could be missed. If it cannot be written, the request is not sent.
  if (!send_mqtt_packet(connection, net::mqtt_subscribe_packet(1, topic), timeoutSeconds, failure) ||
      !send_mqtt_packet(connection, net::mqtt_publish_packet(request_topic(serial), pushall_payload("1")),
                        timeoutSeconds, failure)) {
    status.message = bambu_sentence(status_request_unsent, {{"name", target.name}, {"failure", failure}});
    return status;
  }
  const bool reported = wait_for_report(connection, link.buffer, deadline, failure, topic, status.report);
  // The polite end comes whether or not a report arrived. It keeps its own failure text, so the
  // one from the wait survives for the message below.
  disconnect_bambu_link(connection);
  if (reported) {
    status.message =
        bambu_sentence(printer_job_status_message(), message_arguments_json(printer_job_message_args(target.name, *status.report)));
  } else {
    status.message = bambu_sentence(status_no_report, {{"name", target.name}, {"failure", failure}});
  }
  return status;
}

BambuStatus ask_bambu_status(platform::CredentialStore& store, std::string_view credential_prefix,
                             const PrinterRecord& printer, BambuDialer& dialer, int timeoutSeconds) {
  // The code goes with the target, as soon as the query returns.
  const BambuTarget target = bambu_target_for(store, credential_prefix, printer);
  return query_bambu_status(dialer, target, timeoutSeconds);
}

}  // namespace kelvo::print
