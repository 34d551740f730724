#pragma once
// Sending the file a slice has just made to a stored network printer: the checks made before
// anything is written (the printer exists and takes a file of that name), and the send itself,
// whose every outcome is a result rather than a refusal.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/credential_store.hpp"
#include "kelvo/message_record.hpp"
#include "print/bambu_send.hpp"
#include "print/printer_store.hpp"

namespace kelvo::print {

struct SendPlan {
  PrinterRecord printer;
  bool start = false;
  int timeoutSeconds = 300;
};

// Where a session keeps its printers and their keys.
struct PrinterPlace {
  std::filesystem::path printersFile;  // empty: the session keeps no printers
  platform::CredentialStore* store = nullptr;
  std::string prefix;  // put in front of a keyRef to name its credential
};

// Why a send cannot be made. `certificate` is the refusal with its own code ("{name} has no
// trusted certificate yet"); every other one is a plain sentence with its hint.
struct SendRefusal {
  bool refused = false;
  bool certificate = false;
  std::string message;
  std::string hint;
  MessageArguments args;
};

// `file_name` is the sliced file's name without its folder.
SendRefusal prepare_send(const PrinterPlace& place, std::string_view printer_name, bool start, int timeoutSeconds,
                         std::string_view file_name, SendPlan& plan);

// The upload to a Bambu printer in LAN mode, as the sender hands it over: the target (access code
// included), the name to store the file under and its contents.
using BambuUpload = std::function<BambuSent(const BambuTarget& target, std::string_view file_name,
                                            std::string_view contents, bool start, int timeoutSeconds)>;
// The upload and start over one dialer made for the exchange (one TLS context, so that the FTP
// data connection resumes the control connection's session); an empty maker, or one that makes
// none, gives a dialer of its own.
BambuUpload upload_through(std::function<std::unique_ptr<net::TlsDialer>()> make_dialer);

// What became of a send. Until the printer was offered the file, `started` and `status` stay empty,
// and `address` too when nothing was dialled.
struct SendResult {
  std::string printer;
  std::string kind;
  std::string file;
  bool sent = false;
  std::optional<bool> started;
  std::optional<int> status;
  std::optional<std::string> address;
  std::optional<double> seconds;  // the upload's, when it was sent
  IdentifiedSentences detail;     // the one sentence that tells the outcome
};

// Reads the sliced file and sends it.
SendResult send_sliced_file(const PrinterPlace& place, const SendPlan& plan, const std::filesystem::path& sliced,
                      const BambuUpload& bambu = upload_through({}));
// The result of a send that was never tried because the slice failed.
SendResult unsent_after_failed_slice(const SendPlan& plan, std::string_view file_name);

// "KelvoBoundary" and 32 hexadecimal digits from `draw`, drawn again while the contents hold it.
std::string multipart_boundary(std::string_view contents, const std::function<std::string()>& draw);

// Files larger than this are not sent.
inline constexpr std::uintmax_t max_sent_bytes = 536870912;

}  // namespace kelvo::print
