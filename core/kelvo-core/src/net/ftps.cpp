/*
 * Uploads one file by FTP with TLS connections for both the commands and the data. Received bytes
 * collect in the control connection's buffer, from which whole replies are cut one at a time, so a
 * read may bring in less or more than one reply. The dialogue goes through greeting, login,
 * protection and binary mode, passive port, STOR, data and final reply, and stops at the first
 * step that fails. The outcome records where it stopped, along with the reply or failure text at
 * hand.
 */
#include "net/ftps.hpp"

#include <algorithm>
#include <array>

#include "base/wait_bound.hpp"
#include "socket_link.hpp"

namespace kelvo::net {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool begins_with_code(std::string_view line) {
  return line.size() >= 3 && is_digit(line[0]) && is_digit(line[1]) && is_digit(line[2]);
}

// The last character boundary at or before `size`.
std::size_t utf8_cut(std::string_view text, std::size_t size) {
  // Returning here also keeps text[size] below in range. Example: a one-byte letter followed by a
  // two-byte one, cut at 2, lands on a continuation byte and steps back to 1.
  if (size >= text.size()) return text.size();
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return size;
}

}  // namespace

// Takes at most one reply off the front of the buffer. An incomplete reply returns nothing and
// leaves the buffer as it was, so the caller can append more bytes and call again. Code 0 marks a
// reply that is too long or does not begin with three digits.
std::optional<FtpReply> take_ftp_reply(std::string& buffer) {
  const std::size_t first_end = buffer.find("\r\n");
  if (first_end == std::string::npos) {
    if (buffer.size() <= max_ftp_reply_bytes) return std::nullopt;
    FtpReply overlong{0, buffer.substr(0, utf8_cut(buffer, max_ftp_reply_bytes))};
    buffer.clear();
    return overlong;
  }
  const std::string_view first(buffer.data(), first_end);
  if (!begins_with_code(first)) {
    // The text is copied before the erase, since first points into the buffer.
    FtpReply reply{0, std::string(first)};
    buffer.erase(0, first_end + 2);
    return reply;
  }
  const int code = std::stoi(std::string(first.substr(0, 3)));
  if (first.size() >= 4 && first[3] == '-') {
    // A multi-line reply ends at a line with the same code followed by a space. For "220-Hi",
    // "more", "220 Ready" the closing text is "220 "; "more" is passed over, and the reply text
    // runs from "Hi" through "220 Ready", line breaks included.
    const std::string closing = std::string(first.substr(0, 3)) + " ";
    for (std::size_t start = first_end + 2;;) {
      const std::size_t end = buffer.find("\r\n", start);
      if (end == std::string::npos) {
        if (buffer.size() <= max_ftp_reply_bytes) return std::nullopt;
        FtpReply overlong{0, buffer.substr(0, utf8_cut(buffer, max_ftp_reply_bytes))};
        buffer.clear();
        return overlong;
      }
      if (buffer.compare(start, closing.size(), closing) == 0) {
        FtpReply reply{code, buffer.substr(4, end - 4)};
        buffer.erase(0, end + 2);
        return reply;
      }
      start = end + 2;
    }
  }
  // A bare "220" or "220 " has no text after the code and gives an empty string.
  FtpReply reply{code, first.size() > 4 ? std::string(first.substr(4)) : std::string()};
  buffer.erase(0, first_end + 2);
  return reply;
}

std::string ftp_reply_text(const FtpReply& reply) {
  std::string text = std::to_string(reply.code);
  if (!reply.text.empty()) {
    text += ' ';
    text.append(reply.text, 0, utf8_cut(reply.text, max_ftp_reply_text_bytes));
  }
  return text;
}

// Reads six comma-separated numbers between the first parentheses and builds the port from the
// last two: a list ending in 4,1 gives 4 * 256 + 1 = 1025. The first four are checked for range
// but not used.
std::optional<int> parse_pasv_port(std::string_view text) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.find(')', open);
  if (close == std::string_view::npos) return std::nullopt;
  std::array<int, 6> numbers{};
  std::size_t count = 0;
  int current = 0;
  bool digits = false;
  for (char c : text.substr(open + 1, close - open - 1)) {
    if (c == ' ') continue;
    if (is_digit(c)) {
      current = current * 10 + (c - '0');
      // Checked after each digit, so a long run of digits is rejected before current could
      // overflow.
      if (current >= 256) return std::nullopt;
      digits = true;
    } else if (c == ',') {
      // Rejects an empty field, and stops a further comma from writing past the end of the array.
      if (!digits || count == numbers.size()) return std::nullopt;
      numbers[count++] = current;
      current = 0;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  // The sixth number has no comma after it, so at this point five are stored and the last is still
  // in current.
  if (!digits || count != 5) return std::nullopt;
  numbers[count++] = current;
  const int port = numbers[4] * 256 + numbers[5];
  if (port == 0) return std::nullopt;
  return port;
}

bool FtpControl::send_line(std::string_view line, std::string& failure) {
  std::string bytes(line);
  bytes += "\r\n";
  const bool sent = connection_->write(bytes, timeout_seconds_, failure);
  // The line may be the PASS command.
  std::fill(bytes.begin(), bytes.end(), '\0');
  return sent;
}

// The deadline covers the whole reply, however many reads it takes. The buffer is tried before the
// socket because an earlier read may already have brought this reply in.
std::optional<FtpReply> FtpControl::read_reply(int timeout_seconds, std::string& failure) {
  const auto deadline = std::chrono::steady_clock::now() + wait_limit(timeout_seconds);
  for (;;) {
    if (std::optional<FtpReply> reply = take_ftp_reply(buffer_)) {
      last_reply_code_ = reply->code;
      return reply;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      failure = no_answer_in_time;
      return std::nullopt;
    }
    // Whole seconds rounded up, and the read held to the deadline itself: never early, never late.
    const waits::Scope until(deadline);
    const int seconds = static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
    if (!connection_->read(buffer_, std::max(seconds, 1), failure)) {
      if (connection_->closed()) failure = "it closed the connection";
      return std::nullopt;
    }
  }
}

namespace {

// The dialogue of `ftps_store`, a step at a time; each step that fails fills the outcome and says so.
class StoreDialogue {
public:
  // Both arguments are kept as references and must outlive the dialogue.
  StoreDialogue(TlsDialer& dialer, const FtpsStore& upload) : dialer_(dialer), upload_(upload) {}

  FtpsStored run();

private:
  // Opening a connection gets at most ten seconds: a time-out of 30 gives 10, one of 5 stays 5.
  int dial_limit() const { return std::min(upload_.timeoutSeconds, 10); }
  std::string address(int port) const { return upload_.host + ":" + std::to_string(port); }

  FtpsStored& fail(FtpsStored::Step step, std::string command, std::optional<FtpReply> reply) {
    outcome_.end = FtpsStored::End::step_failed;
    outcome_.step = step;
    outcome_.command = std::move(command);
    outcome_.reply = std::move(reply);
    return finish();
  }
  // Copies the last reply code into the outcome, so exits made once the control connection exists
  // go through here.
  FtpsStored& finish() {
    if (control_) outcome_.lastReplyCode = control_->last_reply_code();
    return outcome_;
  }
  // Sends the command and reads its reply; the reply, or nothing with the failure kept.
  std::optional<FtpReply> ask(std::string_view command) {
    if (!control_->send_line(command, outcome_.failure)) return std::nullopt;
    return control_->read_reply(outcome_.failure);
  }

  TlsDialer& dialer_;
  const FtpsStore& upload_;
  std::optional<FtpControl> control_;
  FtpsStored outcome_;
};

FtpsStored StoreDialogue::run() {
  std::unique_ptr<TlsConnection> connection =
      dialer_.dial(upload_.host, upload_.port, dial_limit(), outcome_.failure, BeforeHandshake{});
  if (!connection) return outcome_;  // no_connection
  // The caller's check runs before any command is sent, so the user name and password do not reach
  // a server it turns down.
  if (upload_.accept && !upload_.accept(*connection, address(upload_.port))) {
    outcome_.end = FtpsStored::End::refused;
    return outcome_;
  }
  control_.emplace(std::move(connection), upload_.timeoutSeconds);

  std::optional<FtpReply> reply = control_->read_reply(outcome_.failure);
  // The server speaks first; its greeting must be read before USER, or each later reply would be
  // matched to the wrong command.
  if (!reply || reply->code != 220) return fail(FtpsStored::Step::connection, {}, std::move(reply));

  reply = ask("USER " + upload_.user);
  if (!reply) return fail(FtpsStored::Step::login, {}, std::nullopt);
  // A server that answers USER with 230 wants no password, and the login goes straight to the
  // checks below.
  if (reply->code == 331) {
    // A line break would end the PASS command early and send the rest as a command of its own.
    if (upload_.password.find_first_of("\r\n") != std::string_view::npos) {
      outcome_.failure = "it holds a line break, so it was not sent";
      return fail(FtpsStored::Step::login, {}, std::nullopt);
    }
    std::string pass = "PASS ";
    pass += upload_.password;
    reply = ask(pass);
    std::fill(pass.begin(), pass.end(), '\0');
    if (!reply) return fail(FtpsStored::Step::login, {}, std::nullopt);
  }
  // Tested after both commands, so a 530 to USER counts as a refused login just as one to PASS
  // does.
  if (reply->code == 530) {
    outcome_.end = FtpsStored::End::login_refused;
    outcome_.step = FtpsStored::Step::login;
    outcome_.reply = std::move(reply);
    return finish();
  }
  if (reply->code != 230) return fail(FtpsStored::Step::login, {}, std::move(reply));

  for (std::string_view command : {"PBSZ 0", "PROT P", "TYPE I"}) {
    reply = ask(command);
    if (!reply || reply->code != 200) return fail(FtpsStored::Step::command, std::string(command), std::move(reply));
  }
  reply = ask("PASV");
  const std::optional<int> data_port = reply && reply->code == 227 ? parse_pasv_port(reply->text) : std::nullopt;
  if (!data_port) return fail(FtpsStored::Step::command, "PASV", std::move(reply));
  outcome_.dataPort = *data_port;

  const std::string store = "STOR " + upload_.path;
  // STOR goes out through the hook given to the dialer, because a server may hold back TLS on the
  // data connection until it has a transfer command. The dial uses the upload's own host, not the
  // address in the PASV reply.
  std::unique_ptr<TlsConnection> data = dialer_.dial(
      upload_.host, *data_port, dial_limit(), outcome_.failure,
      [&](std::string& failure) { return control_->send_line(store, failure); });
  if (!data) {
    std::string ignored;
    outcome_.end = FtpsStored::End::no_data_connection;
    // The server may have explained itself on the control connection, so it gets a short wait. The
    // separate string keeps the dial's own failure text from being overwritten.
    outcome_.reply = control_->read_reply(5, ignored);
    return finish();
  }
  if (upload_.accept && !upload_.accept(*data, address(*data_port))) {
    outcome_.end = FtpsStored::End::data_refused;
    return finish();
  }
  // This answers the STOR sent during the dial, which was not read there.
  reply = control_->read_reply(outcome_.failure);
  if (!reply || (reply->code != 150 && reply->code != 125)) {
    return fail(FtpsStored::Step::command, store, std::move(reply));
  }
  if (!data->write(upload_.contents, upload_.timeoutSeconds, outcome_.failure)) {
    outcome_.end = FtpsStored::End::part_way;
    return finish();
  }
  // Closing the data connection is what marks the end of the file, so it must come before the wait
  // for the final reply.
  data->close();
  reply = control_->read_reply(outcome_.failure);
  if (!reply || (reply->code != 226 && reply->code != 250)) {
    return fail(FtpsStored::Step::upload_end, {}, std::move(reply));
  }
  std::string ignored;
  // The file is already stored, so a failed QUIT changes nothing. Its answer is not read, which
  // leaves the final upload reply as the last code.
  control_->send_line("QUIT", ignored);
  control_->connection().close();
  outcome_.end = FtpsStored::End::stored;
  outcome_.reply = std::move(reply);
  return finish();
}

}  // namespace

FtpsStored ftps_store(TlsDialer& dialer, const FtpsStore& upload) { return StoreDialogue(dialer, upload).run(); }

}  // namespace kelvo::net
