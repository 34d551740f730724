/*
 * Uploads a sliced file to a printer over FTPS and, if asked, has the printer start it over a
 * separate MQTT connection. send_to_bambu hooks the certificate check into the upload, turns the
 * way the upload ended into a sentence, and goes on to start_bambu_print only once the file is
 * stored. That function publishes the print request and waits for the answer that belongs to it; a
 * failure there changes the message but not the sent flag, because the file is already on the
 * printer. check_bambu_file_name is not called from the upload, so callers have to run it first.
 */
#include "print/bambu_send.hpp"

#include <algorithm>

#include "bambu_exchange.hpp"
#include "net/ftps.hpp"
#include "print/printer_http.hpp"
#include "printer_answers.hpp"

namespace kelvo::print {

namespace {

// The sentences for a failed upload end by saying that the file is still on this computer. Those
// from start_unreachable on are used after the upload has succeeded, so they open with "Sent" and
// most point to the cache folder on the printer.
constexpr MessageTemplate send_no_secure_connection{
    "bambu_send.no_secure_connection",
    "{name} did not complete a secure connection at {address} ({failure}). Check that it is switched on, on this "
    "network and in LAN mode, and that the host is right. The file is still on this computer."};
// {stop} is a whole certificate sentence, nested with its own id and arguments by stop_argument.
constexpr MessageTemplate send_stopped{"bambu_send.stopped", "{stop} The file is still on this computer."};
constexpr MessageTemplate send_code_refused{
    "bambu_send.code_refused",
    "{name} refused its access code ({reply}), so {file} was not sent. Send the access code its screen shows (in its "
    "LAN settings) with core.set_printer. The file is still on this computer."};
// {step} chooses the words for what was answered; the "other" branch shows the FTP command itself.
constexpr MessageTemplate send_step_answered{
    "bambu_send.step_answered",
    "{name} answered {reply} to {step, select, connection {the connection} access_code {the access code} upload_end "
    "{the end of the upload} other {{command}}}, so {file} was not sent. The file is still on this computer."};
constexpr MessageTemplate send_step_unanswered{
    "bambu_send.step_unanswered",
    "{name} did not answer {step, select, connection {the connection} access_code {the access code} upload_end {the "
    "end of the upload} other {{command}}} ({failure}), so {file} was not sent. The file is still on this computer."};
// {said} decides whether the printer's reply is quoted after the failure; with "no" that part
// vanishes.
constexpr MessageTemplate send_no_data_connection{
    "bambu_send.no_data_connection",
    "{name} did not open the connection the file travels on ({failure}{said, select, yes {; it said {reply}} other "
    "{}}), so {file} was not sent. A Bambu printer refuses an upload that does not resume the first connection's "
    "security - if a program on this computer inspects HTTPS, exclude {host} from it. The file is still on this "
    "computer."};
constexpr MessageTemplate send_part_way{
    "bambu_send.part_way",
    "{name} stopped taking {file} part-way ({failure}), so it was not sent. The file is still on this computer."};
constexpr MessageTemplate send_waiting{
    "bambu_send.waiting",
    "Sent {file} to {name}. It is waiting in the cache folder on its storage for you to start it from the printer's "
    "screen."};
constexpr MessageTemplate start_unreachable{
    "bambu_send.start.unreachable",
    "Sent {file} to {name}, but could not reach it at {address} to start it ({failure}). Start it from the printer's "
    "screen: it is in the cache folder on its storage."};
constexpr MessageTemplate start_stopped{
    "bambu_send.start.stopped",
    "Sent {file} to {name}, but did not start it: {stop} Start it from the printer's screen: it is in the cache folder "
    "on its storage."};
constexpr MessageTemplate start_not_taken{
    "bambu_send.start.not_taken",
    "Sent {file} to {name}, but it did not take the request to start it at {address} ({failure}). Start it from the "
    "printer's screen: it is in the cache folder on its storage."};
constexpr MessageTemplate start_code_refused{
    "bambu_send.start.code_refused",
    "Sent {file} to {name}, but it refused its access code when asked to start it (MQTT code {code}). Send the access "
    "code its screen shows (in its LAN settings) with core.set_printer. Start it from the printer's screen: it is in "
    "the cache folder on its storage."};
constexpr MessageTemplate start_request_unsent{
    "bambu_send.start.request_unsent",
    "Sent {file} to {name}, but the request to start it could not be sent ({failure}). Start it from the printer's "
    "screen: it is in the cache folder on its storage."};
// Used when the request was written but no verdict came in time, so it claims neither a start nor
// a failure.
constexpr MessageTemplate start_unanswered{
    "bambu_send.start.unanswered",
    "Sent {file} to {name} and asked it to start printing; it did not say whether it did. Check the printer's screen."};
constexpr MessageTemplate start_could_not{
    "bambu_send.start.could_not",
    "Sent {file} to {name}, but it answered that it could not start it. Check the printer's screen - it may be busy, "
    "or the file may be for a different printer or plate."};

// Has to stay in lower case, because names are lowered before they are compared with it.
constexpr std::string_view sliced_ending = ".gcode.3mf";

// Lowers ASCII letters only, whatever the locale, and leaves the bytes of other UTF-8 characters
// alone. The length never changes, so a position found in the result also fits the original.
std::string lower_name(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return lower;
}

// Ignores case, so "Part.GCODE.3MF" passes. The size is tested first because the subtraction would
// wrap round for a name shorter than the ending.
bool has_sliced_ending(std::string_view name) {
  const std::string lower = lower_name(name);
  return lower.size() >= sliced_ending.size() && lower.compare(lower.size() - sliced_ending.size(), std::string::npos,
                                                               sliced_ending) == 0;
}

// Keeps the inner sentence's id and arguments beside its text, so the outer message carries more
// than a finished string.
json stop_argument(const IdentifiedSentences& stop) {
  return message_payload(stop.message, stop.message_id, message_arguments_json(stop.message_args));
}

// The sentence of an FTP step that went wrong: what it was answered, or why no answer came.
IdentifiedSentences ftp_step_failure(const BambuTarget& target, std::string_view file_name,
                                     const net::FtpsStored& stored) {
  // Pairs each step with the key that the templates select on and with plain words for {command}.
  // The command step has no words here, since it takes the command that was actually sent.
  static constexpr std::pair<net::FtpsStored::Step, std::pair<std::string_view, std::string_view>> steps[] = {
      {net::FtpsStored::Step::connection, {"connection", "the connection"}},
      {net::FtpsStored::Step::login, {"access_code", "the access code"}},
      {net::FtpsStored::Step::upload_end, {"upload_end", "the end of the upload"}},
      {net::FtpsStored::Step::command, {"command", ""}},
  };
  json args = {{"name", target.name}, {"file", std::string(file_name)}};
  for (const auto& [step, texts] : steps) {
    if (step != stored.step) continue;
    args["step"] = std::string(texts.first);
    args["command"] = stored.step == net::FtpsStored::Step::command ? stored.command : std::string(texts.second);
  }
  // A reply means the printer answered and said no; without one, the failure text tells why no
  // answer came. A login step with a reply thus reads "answered ... to the access code".
  if (stored.reply) {
    args["reply"] = net::ftp_reply_text(*stored.reply);
    return bambu_sentence(send_step_answered, std::move(args));
  }
  args["failure"] = stored.failure;
  return bambu_sentence(send_step_unanswered, std::move(args));
}

// True means that a verdict arrived, not that printing began; that is in started, which is written
// only together with a true result. Status reports on the same topic are passed over because
// parse_print_answer finds no verdict in them.
bool wait_for_print_answer(net::TlsConnection& connection, std::string& buffer,
                           std::chrono::steady_clock::time_point deadline, std::string& failure, std::string_view topic,
                           bool& started) {
  return net::wait_for_mqtt_packet(connection, buffer, deadline, failure, [&](const net::MqttPacket& packet) {
    const std::optional<net::PublishMessage> message = net::parse_publish(packet);
    if (!message || message->topic != topic) return false;
    // The id has to equal the one start_bambu_print puts into its request, or the answer would be
    // taken for somebody else's.
    const std::optional<bool> answer = parse_print_answer(message->payload, "1");
    if (answer) started = *answer;
    return answer.has_value();
  });
}

}  // namespace

// Returns the sentence to show, or nothing when the name will do. The ending is tested first:
// "a/b.txt" is told about its type, and only a name such as "a/b.gcode.3mf" gets as far as the
// slash.
std::optional<std::string> check_bambu_file_name(std::string_view printer_name, std::string_view file_name) {
  // 10 is the length of ".gcode.3mf".
  if (file_name.size() < 10 || !has_sliced_ending(file_name)) {
    return std::string(printer_name) +
           " is a Bambu printer, which prints .gcode.3mf files (Bambu Studio and OrcaSlicer write them), and " +
           std::string(file_name) + " is not one.";
  }
  // cache_path joins the name to the folder as it stands, without escaping, so these characters
  // have to be turned away beforehand.
  if (file_name.find_first_of("\r\n/\\") != std::string_view::npos) {
    return std::string(file_name) +
           " cannot be sent to a Bambu printer: its name holds a line break or a slash, which would end the command "
           "that stores it.";
  }
  return std::nullopt;
}

std::string cache_path(std::string_view file_name) { return "/cache/" + std::string(file_name); }

// Asks for the file's first plate, Metadata/plate_1.gcode. For "box.gcode.3mf" the url ends in
// "/cache/box.gcode.3mf" and the subtask name is "box". All the values go out as JSON strings, the
// zero ids included.
std::string print_request_payload(std::string_view file_name, std::string_view sequence_id) {
  std::string_view subtask = file_name;
  if (has_sliced_ending(file_name)) subtask.remove_suffix(sliced_ending.size());
  const std::pair<std::string_view, std::string> members[] = {
      {"sequence_id", std::string(sequence_id)},
      {"command", "project_file"},
      {"param", "Metadata/plate_1.gcode"},
      {"url", "file:///sdcard/cache/" + std::string(file_name)},
      {"subtask_name", std::string(subtask)},
      {"project_id", "0"},
      {"profile_id", "0"},
      {"task_id", "0"},
      {"subtask_id", "0"},
  };
  // The printer reads the members in this order, which the core's sorted objects would not keep.
  std::string payload = R"({"print":{)";
  for (const auto& [name, value] : members) {
    // Only the first member follows an opening brace; each later one follows the closing quote of
    // a value and needs a comma. dump_json escapes the values, so a quote in a file name cannot
    // end its string early.
    if (payload.back() != '{') payload += ',';
    payload += dump_json(std::string(name)) + ":" + dump_json(value);
  }
  return payload + "}}";
}

// Has three results: true for started, false for refused, and nothing for a message that is no
// verdict on this request. The last keeps wait_for_print_answer waiting.
std::optional<bool> parse_print_answer(std::string_view payload, std::string_view sequence_id) {
  const json answer = parse_json_capped(payload).value_or(json());
  const json& print = json_member(answer, "print");
  if (!print.is_object()) return std::nullopt;
  const json& command = json_member(print, "command");
  if (!command.is_string() || command.get_ref<const std::string&>() != "project_file") return std::nullopt;
  // An answer without an id is accepted. One with an id must match, as text or as a number: both
  // "1" and 1 fit a request sent as "1". The presence test also guards the lookup below, since
  // indexing a const object needs the key to exist.
  if (print.contains("sequence_id")) {
    const json& sequence = print["sequence_id"];
    const std::string text = sequence.is_string() ? sequence.get<std::string>()
                             : sequence.is_number() ? dump_json(sequence)
                                                    : std::string();
    if (text != sequence_id) return std::nullopt;
  }
  const json& result = json_member(print, "result");
  if (!result.is_string()) return std::nullopt;
  // Case is ignored, so "SUCCESS" and "success" both count. A word other than the three below is
  // no verdict, and the wait goes on.
  const std::string outcome = lower_name(result.get<std::string>());
  if (outcome == "success") return true;
  if (outcome == "fail" || outcome == "failed") return false;
  return std::nullopt;
}

// Expects the upload to be finished and writes only the message, startAnswered and started into
// sent. The early returns set nothing but the message.
void start_bambu_print(BambuDialer& dialer, const BambuTarget& target, std::string_view fileName, int timeoutSeconds,
                       BambuSent& sent) {
  const json sent_file = {{"file", std::string(fileName)}, {"name", target.name}};
  BambuLink link = open_bambu_link(dialer, target, timeoutSeconds);
  // The tests follow the order of open_bambu_link's outcomes. A failed dial also leaves the
  // connection null, so it has to be told apart before the null test; a refused certificate leaves
  // one in place, so it has to be caught before the connection is used.
  if (link.noConnection) {
    json args = sent_file;
    args["address"] = link.address;
    args["failure"] = link.failure;
    sent.message = bambu_sentence(start_unreachable, std::move(args));
    return;
  }
  if (!link.refusal.message.empty()) {
    json args = sent_file;
    args["stop"] = stop_argument(link.refusal);
    sent.message = bambu_sentence(start_stopped, std::move(args));
    return;
  }
  if (!link.connection) {
    json args = sent_file;
    args["address"] = link.address;
    args["failure"] = link.failure;
    sent.message = bambu_sentence(start_not_taken, std::move(args));
    return;
  }
  if (link.refusedCode) {
    json args = sent_file;
    args["code"] = std::to_string(*link.refusedCode);
    sent.message = bambu_sentence(start_code_refused, std::move(args));
    return;
  }
  const std::string& serial = target.certificate->serial;
  const std::string topic = report_topic(serial);
  net::TlsConnection& connection = *link.connection;
  std::string failure;
  // Subscribes before publishing, so that the printer's verdict has a subscription to arrive on.
  if (!send_mqtt_packet(connection, net::mqtt_subscribe_packet(1, topic), timeoutSeconds, failure) ||
      !send_mqtt_packet(connection,
                        net::mqtt_publish_packet(request_topic(serial), print_request_payload(fileName, "1")),
                        timeoutSeconds, failure)) {
    json args = sent_file;
    args["failure"] = failure;
    sent.message = bambu_sentence(start_request_unsent, std::move(args));
    return;
  }
  // Counted afresh once the request is written and capped at 15 seconds: a time-out of 60 waits
  // 15, one of 8 waits 8.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::min(timeoutSeconds, 15));
  bool started = false;
  sent.startAnswered = wait_for_print_answer(connection, link.buffer, deadline, failure, topic, started);
  disconnect_bambu_link(connection);
  sent.started = sent.startAnswered && started;
  // No answer is tested first, because started is false in that case too and would otherwise read
  // as a refusal by the printer.
  const MessageTemplate& outcome = !sent.startAnswered ? start_unanswered
                                   : started           ? started_printing
                                                       : start_could_not;
  sent.message = bambu_sentence(outcome, sent_file);
}

// Each way the upload can end yields one message; sent.sent is set only when the file was stored.
BambuSent send_to_bambu(BambuDialer& dialer, const BambuTarget& target, std::string_view fileName,
                        std::string_view contents, bool start, int timeoutSeconds) {
  BambuSent sent;
  sent.address = target.host + ":" + std::to_string(target.ftpPort);
  IdentifiedSentences stop;
  net::FtpsStore upload;
  upload.host = target.host;
  upload.port = target.ftpPort;
  upload.user = std::string(bambu_user);
  upload.password = target.accessCode.bytes();
  upload.path = cache_path(fileName);
  upload.contents = contents;
  upload.timeoutSeconds = timeoutSeconds;
  // Runs during ftps_store, on the connection it is handed. It keeps the refusal in stop, which
  // outlives the call, so that the switch below can say why the upload was stopped; returning
  // false turns the connection down.
  upload.accept = [&](const net::TlsConnection& connection, const std::string& address) {
    stop = check_bambu_certificate(target, address, connection.certificate());
    return stop.message.empty();
  };
  const net::FtpsStored stored = net::ftps_store(dialer, upload);
  sent.status = stored.lastReplyCode;

  const std::string file(fileName);
  using End = net::FtpsStored::End;
  switch (stored.end) {
    case End::no_connection:
      sent.message = bambu_sentence(send_no_secure_connection,
                                    {{"name", target.name}, {"address", sent.address}, {"failure", stored.failure}});
      break;
    // Both ends rely on the accept callback having filled stop, for the first connection or for
    // the one the file travels on.
    case End::refused:
    case End::data_refused: sent.message = bambu_sentence(send_stopped, {{"stop", stop_argument(stop)}}); break;
    case End::step_failed: sent.message = ftp_step_failure(target, fileName, stored); break;
    case End::login_refused:
      // The reply is dereferenced without a test, so login_refused has to come with the printer's
      // reply; the other ends that quote a reply test for it.
      sent.message = bambu_sentence(send_code_refused, {{"name", target.name},
                                                        {"reply", net::ftp_reply_text(*stored.reply)},
                                                        {"file", file}});
      break;
    // The reply is optional here: a connection can fail without a word from the printer, and then
    // said is "no" and the reply stays empty.
    case End::no_data_connection:
      sent.message = bambu_sentence(send_no_data_connection,
                                    {{"name", target.name},
                                     {"failure", stored.failure},
                                     {"said", stored.reply ? "yes" : "no"},
                                     {"reply", stored.reply ? net::ftp_reply_text(*stored.reply) : std::string()},
                                     {"file", file},
                                     {"host", target.host}});
      break;
    case End::part_way:
      sent.message = bambu_sentence(send_part_way, {{"name", target.name}, {"file", file}, {"failure", stored.failure}});
      break;
    case End::stored:
      // Set before the start is tried, so that a failed start still reports the file as sent and
      // nobody has to upload it again.
      sent.sent = true;
      if (start) {
        start_bambu_print(dialer, target, fileName, timeoutSeconds, sent);
      } else {
        sent.message = bambu_sentence(send_waiting, {{"file", file}, {"name", target.name}});
      }
      break;
  }
  return sent;
}

}  // namespace kelvo::print
