/*
 * Plays one FTP session per control connection: it greets, then takes commands line by line until
 * QUIT or the client's end, answering each from the script or with the usual good reply. PASV
 * accepts the data connection and STOR uses it up, so a STOR without a PASV before it gets 425.
 * What is seen goes into log_, which log() hands out after waiting for the server.
 */
#include "fake_ftps.hpp"

namespace kelvo::print::test {

namespace {

std::string reply(const FtpScript& script, const std::string& key, const std::string& good) {
  const auto found = script.replies.find(key);
  return (found == script.replies.end() ? good : found->second) + "\r\n";
}

}  // namespace

FakeFtps::FakeFtps(const kelvo::test::TestCertificate& certificate, FtpScript script)
    : server_(certificate), data_(server_.listen()) {
  // The data listener was opened in the initialiser list, so it exists before a session can ask
  // for its port.
  server_.serve([this, script = std::move(script)](kelvo::test::TlsPeer& control) { run(control, script); });
}

const FtpLog& FakeFtps::log() {
  server_.wait();
  return log_;
}

void FakeFtps::run(kelvo::test::TlsPeer& control, const FtpScript& script) {
  if (!control.handshake()) return;
  if (script.silent) {
    control.read_to_end();
    return;
  }
  control.write(reply(script, "greeting", "220 Bambu FTP ready"));
  std::unique_ptr<kelvo::test::TlsPeer> data;
  std::string buffer;
  for (;;) {
    // A read may end inside a command or hold several, so lines are cut at CRLF and the rest is
    // kept.
    std::size_t end;
    while ((end = buffer.find("\r\n")) == std::string::npos) {
      const std::string more = control.read_some();
      if (more.empty()) return;
      buffer += more;
    }
    const std::string line = buffer.substr(0, end);
    buffer.erase(0, end + 2);
    log_.commands.push_back(line);
    const std::string word = line.substr(0, line.find(' '));
    if (word == "PASV") {
      const int port = data_->port();
      // The port goes out as two decimal bytes: 50000 becomes 195,80, as 195 * 256 + 80 = 50000.
      control.write(reply(script, "PASV",
                          "227 Entering Passive Mode (127,0,0,2," + std::to_string(port / 256) + "," +
                              std::to_string(port % 256) + ")."));
      // A scripted PASV reply means no data connection is awaited.
      if (script.replies.count("PASV")) continue;
      // The client connects, sends STOR on control, and only then starts the data handshake: by the
      // time the handshake's first byte can be read, STOR is waiting on control.
      data = data_->accept(std::chrono::seconds(5));
      // The look at control does not wait, and must come before the data handshake, which would
      // give a late STOR time to arrive.
      if (data && data->readable(std::chrono::seconds(5))) log_.stor_before_hello = control.readable({});
    } else if (word == "STOR") {
      if (!data || script.drop_data) {
        data.reset();
        control.write("425 Can't open data connection.\r\n");
        continue;
      }
      if (!data->handshake(script.resumption_only)) {
        data.reset();
        control.write("425 Can't open data connection.\r\n");
        continue;
      }
      log_.data_reused = data->session_reused();
      // Checked after the handshake, so data_reused is recorded even when the script refuses the
      // upload.
      if (script.replies.count("STOR")) {
        control.write(reply(script, "STOR", ""));
        continue;
      }
      control.write("150 Ok to send data.\r\n");
      if (script.discard_data) {
        for (std::string piece = data->read_some(); !piece.empty(); piece = data->read_some()) {
          log_.data_bytes += piece.size();
        }
      } else {
        log_.data = data->read_to_end();
        log_.data_bytes = log_.data.size();
      }
      data.reset();
      control.write(reply(script, "end", "226 Transfer complete."));
    } else if (word == "QUIT") {
      control.write("221 Goodbye.\r\n");
      return;
    } else {
      static const std::map<std::string, std::string> good{
          {"USER", "331 Please specify the password."}, {"PASS", "230 Login successful."},
          {"PBSZ", "200 PBSZ=0"},                      {"PROT", "200 Protection level set to P"},
          {"TYPE", "200 Switching to Binary mode."}};
      const auto found = good.find(word);
      // The script is asked first, even for a command the table lacks; QUIT never gets here, so
      // its reply cannot be scripted.
      control.write(reply(script, word, found == good.end() ? "500 Unknown command." : found->second));
    }
  }
}

}  // namespace kelvo::print::test
