#pragma once
// Storing one file on an FTP server over implicit TLS (the handshake starts as soon as the TCP
// connection is made): log in, PBSZ 0, PROT P, TYPE I, a passive data connection protected by
// TLS that resumes the control connection's session, STOR, the bytes, and the server's final
// reply. Every reply is read within the time-out, a step at a time; nothing is retried.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/tls.hpp"

namespace kelvo::net {

struct FtpReply {
  int code = 0;  // the reply's three digits; 0 for a line that does not begin with three digits
  std::string text;
};

// The longest reply taken off the control connection, every line of a multi-line reply together;
// a server that sends more without ending it gives a reply of code 0 with what came, cut to this.
inline constexpr std::size_t max_ftp_reply_bytes = 64 * 1024;
// The most of a reply's text that `ftp_reply_text` shows: it comes from the server and goes into
// sentences a person reads.
inline constexpr std::size_t max_ftp_reply_text_bytes = 512;

// Takes the first whole reply (one line, or the lines of a multi-line "NNN-" reply up to its
// "NNN " line) off the front of the buffer; nothing while it is incomplete.
std::optional<FtpReply> take_ftp_reply(std::string& buffer);
// "<code> <text>", or the code alone when the text is empty; the text cut to
// `max_ftp_reply_text_bytes` on a character boundary.
std::string ftp_reply_text(const FtpReply& reply);
// The port of a 227 reply's "(h1,h2,h3,h4,p1,p2)"; nothing unless there are exactly six numbers
// below 256 and the port is not 0. The address is never used: data goes to the control's host.
std::optional<int> parse_pasv_port(std::string_view text);

// The control channel of one exchange.
class FtpControl {
public:
  FtpControl(std::unique_ptr<TlsConnection> connection, int timeout_seconds)
      : connection_(std::move(connection)), timeout_seconds_(timeout_seconds) {}

  // Writes the line and CR LF within the time-out.
  bool send_line(std::string_view line, std::string& failure);
  // The next reply within the time-out (a deadline over every read it takes); its code becomes
  // `last_reply_code`. Nothing with `failure` written: "it did not answer in time", "it closed the
  // connection", or the read's own sentence.
  std::optional<FtpReply> read_reply(int timeout_seconds, std::string& failure);
  std::optional<FtpReply> read_reply(std::string& failure) { return read_reply(timeout_seconds_, failure); }

  TlsConnection& connection() { return *connection_; }
  std::optional<int> last_reply_code() const { return last_reply_code_; }

private:
  std::unique_ptr<TlsConnection> connection_;
  int timeout_seconds_;
  std::string buffer_;
  std::optional<int> last_reply_code_;
};

// One upload, as the caller describes it.
struct FtpsStore {
  std::string host;
  int port = 990;
  std::string user;
  std::string_view password;  // sent only in the PASS line, never written anywhere else
  std::string path;           // the STOR argument
  std::string_view contents;
  int timeoutSeconds = 300;   // each connect (at most 10 seconds), each reply, each wait on a socket
  // Judges each connection, the control's and then the data's, before anything is sent on it;
  // false stops the upload. `address` is host, ":" and that connection's port.
  std::function<bool(const TlsConnection& connection, const std::string& address)> accept;
};

// Where an upload stopped, and what it had read by then.
struct FtpsStored {
  enum class End {
    no_connection,       // no control connection (`failure`)
    refused,             // `accept` refused the control connection
    step_failed,         // a step's reply was not the one it needs (`reply`), or none came (`failure`)
    login_refused,       // USER or PASS answered 530 (`reply`)
    no_data_connection,  // the data connection could not be made (`failure`; `reply`: what the server said then)
    data_refused,        // `accept` refused the data connection
    part_way,            // the contents could not all be written (`failure`)
    stored,              // the final reply was 226 or 250
  };
  enum class Step { connection, login, command, upload_end };

  End end = End::no_connection;
  Step step = Step::connection;
  std::string command;  // of a failed `command` step: the command as sent ("PASV", "STOR /cache/x")
  std::optional<FtpReply> reply;
  std::string failure;
  std::optional<int> lastReplyCode;
  int dataPort = 0;
};

// Walks the dialogue once: greeting 220; USER, and PASS only after 331 (a password holding a line
// break is never sent: the login step fails); 230; PBSZ 0, PROT P and TYPE I, each answered 200;
// PASV answered 227 with a usable port; the data connection dialled to the control's host with STOR
// sent on the control connection between its TCP connect and its handshake; 150 or 125; the
// contents in one write; the data connection closed (which ends the file); 226 or 250; QUIT. Both
// connections are closed before it returns.
FtpsStored ftps_store(TlsDialer& dialer, const FtpsStore& upload);

}  // namespace kelvo::net
