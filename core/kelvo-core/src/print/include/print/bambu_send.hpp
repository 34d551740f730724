#pragma once
// A sliced file put into a Bambu printer's cache folder over FTP on implicit TLS (user "bblp", the
// access code as password), and, when asked, the printer told to print it over MQTT.
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/message_record.hpp"
#include "print/bambu_link.hpp"

namespace kelvo::print {

struct BambuSent {
  bool sent = false;           // the upload ended with 226 or 250: the file is in the cache folder
  bool started = false;        // meaningful only when `startAnswered`
  bool startAnswered = false;
  std::optional<int> status;   // the code of the last reply read on the FTP control connection
  std::string address;         // host:990, also when the start request fails at the MQTT address
  IdentifiedSentences message;  // the one sentence that tells the outcome
};

// Why a file of that name cannot be sent to a Bambu printer: it is no ".gcode.3mf" file, or its
// name holds a line break or a slash. Asked before anything connects.
std::optional<std::string> check_bambu_file_name(std::string_view printer_name, std::string_view file_name);

// Uploads the whole contents to "/cache/<fileName>", and with `start` asks the printer to print it.
// Each connect waits at most 10 seconds, each reply and each wait on a socket the time-out.
BambuSent send_to_bambu(BambuDialer& dialer, const BambuTarget& target, std::string_view fileName,
                        std::string_view contents, bool start, int timeoutSeconds);
// Asks the printer to print a file already in its cache folder; sets `started`, `startAnswered`
// and the sentence of `sent`.
void start_bambu_print(BambuDialer& dialer, const BambuTarget& target, std::string_view fileName, int timeoutSeconds,
                       BambuSent& sent);

std::string cache_path(std::string_view file_name);
std::string print_request_payload(std::string_view file_name, std::string_view sequence_id);
// True when the answer says the print started, false when it says it did not; none when the
// payload is no answer to that request.
std::optional<bool> parse_print_answer(std::string_view payload, std::string_view sequence_id);

}  // namespace kelvo::print
