// FTP replies as a server writes them, and a whole upload over implicit TLS to Debian's real
// vsftpd, started by the test on loopback.
#include <gtest/gtest.h>

#include <unistd.h>

#include "base/platform.hpp"
#include "net/ftps.hpp"
#include "server_program.hpp"
#include "test_support.hpp"
#include "tls_test_server.hpp"

namespace kelvo::net {
namespace {

// A reply is removed from the front of the buffer and later bytes stay for the next call. An
// incomplete one gives no value and leaves the buffer untouched, so the caller can read more and
// try again. That differs from code 0, which is a finished line without a code. A reply opened
// with "230-" ends at a line starting "230 ", so neither "230-more" nor "200 b" closes it. Its
// text loses the code of the first line only.
TEST(FtpReplies, AreTakenOffTheControlStreamWhole) {
  struct Case {
    const char* what;
    std::string stream;
    std::optional<int> code;  // none: no reply yet
    std::string text;
    std::string left;
  } cases[] = {
      {"one line", "220 (vsFTPd 3.0.3)\r\n331 next", 220, "(vsFTPd 3.0.3)", "331 next"},
      {"a code alone", "230\r\n", 230, "", ""},
      {"no line end yet", "220 Ready", std::nullopt, "", "220 Ready"},
      {"a line without a code", "hello there\r\n", 0, "hello there", ""},
      {"several lines", "230-Welcome\r\n to the printer\r\n230 Login successful.\r\n200 x\r\n", 230,
       "Welcome\r\n to the printer\r\n230 Login successful.", "200 x\r\n"},
      {"several lines, the last not yet", "230-Welcome\r\n230-more\r\n", std::nullopt, "", "230-Welcome\r\n230-more\r\n"},
      {"another code's line does not end it", "230-a\r\n200 b\r\n230 c\r\n", 230, "a\r\n200 b\r\n230 c", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because taking a reply changes the buffer in place and the cases are const.
    std::string buffer = c.stream;
    const std::optional<FtpReply> reply = take_ftp_reply(buffer);
    ASSERT_EQ(reply.has_value(), c.code.has_value());
    if (reply) {
      EXPECT_EQ(reply->code, *c.code);
      EXPECT_EQ(reply->text, c.text);
    }
    EXPECT_EQ(buffer, c.left);
  }
}

TEST(FtpReplies, AServerThatNeverEndsALineIsCutOff) {
  // Without a cap the caller would wait for a line end forever and the buffer would keep growing.
  // Past the limit the bytes are given up as a reply with code 0, cut to the limit, and the buffer
  // is emptied.
  std::string buffer(max_ftp_reply_bytes + 10, 'x');
  const std::optional<FtpReply> reply = take_ftp_reply(buffer);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, 0);
  EXPECT_EQ(reply->text.size(), max_ftp_reply_bytes);
  EXPECT_TRUE(buffer.empty());

  // Here every line does end, but the closing "230 " line never comes. The cap counts the whole
  // reply and not one line, so this is cut off too.
  std::string lines = "230-start\r\n";
  while (lines.size() <= max_ftp_reply_bytes) lines += "230-more\r\n";
  EXPECT_EQ(take_ftp_reply(lines)->code, 0);

  // What a reply says is cut before it goes into a sentence, on a character boundary.
  const std::string long_text = std::string(max_ftp_reply_text_bytes - 1, 'a') + "\xC3\xA9" + "tail";
  // The two bytes after the run of a's are one UTF-8 character, and the limit falls between them.
  // The whole character is dropped, so the text is one byte shorter than the limit.
  EXPECT_EQ(ftp_reply_text({550, long_text}), "550 " + std::string(max_ftp_reply_text_bytes - 1, 'a'));
  // An empty text leaves the code alone, with no space after it.
  EXPECT_EQ(ftp_reply_text({421, ""}), "421");
}

// The last two of the six numbers are the port's high and low byte: 195 * 256 + 80 = 50000 and 4 *
// 256 + 1 = 1025. Spaces around numbers are accepted. Refused are a number above 255, any count
// other than six, an empty or non-digit field, port 0 and a list without parentheses.
TEST(FtpReplies, PassivePortOfA227) {
  struct Case {
    std::string text;
    std::optional<int> port;
  } cases[] = {
      {"Entering Passive Mode (192,168,1,40,195,80).", 50000},
      {"Entering Passive Mode ( 127, 0, 0, 2, 4, 1 )", 1025},
      {"Entering Passive Mode (192,168,1,40,256,80)", std::nullopt},
      {"Entering Passive Mode (192,168,1,40,195)", std::nullopt},
      {"Entering Passive Mode (192,168,1,40,195,80,1)", std::nullopt},
      {"Entering Passive Mode (192,168,1,40,0,0)", std::nullopt},
      {"Entering Passive Mode (192,168,1,,195,80)", std::nullopt},
      {"Entering Passive Mode (192,168,1,40,19a,80)", std::nullopt},
      {"Entering Passive Mode 192,168,1,40,195,80", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_pasv_port(c.text), c.port);
  }
}

// Dials every connection with a context of its own, so that no data connection resumes a session.
class ForgetfulDialer : public TlsDialer {
public:
  std::unique_ptr<TlsConnection> dial(const std::string& host, int port, int timeout, std::string& failure,
                                      const BeforeHandshake& before) override {
    // TLS sessions are remembered per client context, so a new one has nothing to resume. The
    // contexts are kept until the dialer goes, so none is destroyed while an upload through it is
    // running.
    contexts_.push_back(open_tls_client());
    return connect_tls(*contexts_.back(), host, port, timeout, failure, before);
  }

private:
  std::vector<std::unique_ptr<TlsClientContext>> contexts_;
};

// vsftpd cannot log in a named user without root and PAM, so it runs as the user who starts it
// and takes anonymous uploads; the dialogue is the same for any user name.
class VsftpdUpload : public ::testing::Test {
protected:
  // The order matters: the configuration names the folders, the certificate files and the port, so
  // these must exist before it is written, and the server reads it when it starts.
  void SetUp() override {
    const std::optional<std::string> vsftpd = test::find_program("vsftpd");
    // A machine without it fails here rather than passing untested: scripts/setup installs it.
    ASSERT_TRUE(vsftpd) << "vsftpd is not installed (scripts/setup installs it)";
    // The upload stores into cache and does not create it, so the folder has to be there first.
    std::filesystem::create_directories(folder / "root" / "cache");
    std::filesystem::create_directories(folder / "empty");
    certificate.write(folder / "cert.pem", folder / "key.pem");
    port = test::free_loopback_port();
    const std::string f = folder.path().string();
    // Implicit TLS means the handshake comes before the greeting. Requiring session reuse makes
    // the server reject a data connection that does not resume the control connection's session,
    // which the first two tests depend on. With background off, the started process stays the
    // server itself, so the test can hold on to it.
    test::write_text(folder / "vsftpd.conf",
                     "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port) +
                         "\nbackground=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\n"
                         "anonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\nanon_upload_enable=YES\n"
                         "anon_root=" + f + "/root\nsecure_chroot_dir=" + f + "/empty\n"
                         "ssl_enable=YES\nimplicit_ssl=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                         "force_anon_data_ssl=YES\nrequire_ssl_reuse=YES\nssl_ciphers=HIGH\n"
                         "rsa_cert_file=" + f + "/cert.pem\nrsa_private_key_file=" + f + "/key.pem\n"
                         "pasv_enable=YES\nxferlog_enable=NO\n");
    server.emplace(*vsftpd, std::vector<std::string>{(folder / "vsftpd.conf").string()}, folder / "vsftpd.log");
    // A started process is not yet listening, so a dial made right away could be refused.
    ASSERT_TRUE(server->wait_for_port(port)) << server->output();
  }

  FtpsStore upload(std::string_view contents) {
    FtpsStore store;
    store.host = "127.0.0.1";
    store.port = port;
    store.user = "anonymous";
    store.password = "kelvo@";
    // Relative to the anonymous root: vsftpd run without root confines nothing.
    store.path = "cache/hub.gcode.3mf";
    store.contents = contents;
    store.timeoutSeconds = 10;
    // Called for each connection that is made. It notes the address and whether the session was
    // resumed, then compares fingerprints, since a self-signed certificate has no authority to
    // vouch for it. It captures the fixture, so the store must not outlive the test.
    store.accept = [this](const TlsConnection& connection, const std::string& address) {
      accepted.push_back(address);
      resumed.push_back(connection.resumed());
      return connection.certificate().sha256 == certificate.sha256();
    };
    return store;
  }

  // Members are destroyed in reverse order, so the server, declared later, goes before the folder
  // it works in.
  test::TempDir folder;
  test::TestCertificate certificate = test::TestCertificate::self_signed("01P00A000000001");
  std::uint16_t port = 0;
  std::optional<test::ServerProgram> server;
  std::vector<std::string> accepted;
  std::vector<bool> resumed;
};

TEST_F(VsftpdUpload, StoresTheBytesOverADataConnectionThatResumesTheControlsSession) {
  // Random bytes contain line ends and zeros, so a transfer in text mode or one that stops at a
  // zero would not compare equal. At 100 KiB the contents also need more than one TLS record,
  // which holds at most 16 KiB.
  std::string contents(100 * 1024, '\0');
  platform::fill_random(contents.data(), contents.size());
  ContextDialer dialer;
  const FtpsStored stored = ftps_store(dialer, upload(contents));
  EXPECT_EQ(stored.end, FtpsStored::End::stored) << stored.failure << " " << (stored.reply ? ftp_reply_text(*stored.reply) : "");
  EXPECT_EQ(stored.lastReplyCode, 226);
  // Two connections were offered for acceptance, the control connection first and then the data
  // connection, which goes to the same host on the passive port.
  ASSERT_EQ(accepted.size(), 2u);
  EXPECT_EQ(accepted[0], "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(accepted[1], "127.0.0.1:" + std::to_string(stored.dataPort));
  // The first handshake has no earlier session to resume; the second resumes the one the control
  // connection set up.
  EXPECT_EQ(resumed, (std::vector<bool>{false, true}));
  EXPECT_EQ(test::read_text(folder / "root" / "cache" / "hub.gcode.3mf"), contents);
}

TEST_F(VsftpdUpload, ADataConnectionThatDoesNotResumeIsRefusedByTheServer) {
  ForgetfulDialer dialer;
  const FtpsStored stored = ftps_store(dialer, upload("G1 X0\n"));
  // The server takes STOR and the handshake, then drops the data connection and says why at the end.
  EXPECT_EQ(stored.end, FtpsStored::End::step_failed);
  // The failure surfaces at the last step, because the server reports it in the reply that closes
  // the transfer. A client that skipped that reply would take this upload for stored.
  EXPECT_EQ(stored.step, FtpsStored::Step::upload_end);
  ASSERT_TRUE(stored.reply);
  EXPECT_EQ(ftp_reply_text(*stored.reply), "522 SSL connection failed: session reuse required");
  EXPECT_EQ(stored.lastReplyCode, 522);
  // None of the contents reached the file, although the server had accepted the command.
  EXPECT_EQ(test::read_text(folder / "root" / "cache" / "hub.gcode.3mf"), "");
}

TEST_F(VsftpdUpload, NothingIsSentOnAConnectionTheCallerRefuses) {
  ContextDialer dialer;
  FtpsStore store = upload("G1 X0\n");
  // Replaces the fixture's check. The certificate is known once the handshake is done, so the
  // caller can refuse before any FTP command, and with it the password, is sent.
  store.accept = [](const TlsConnection&, const std::string&) { return false; };
  const FtpsStored stored = ftps_store(dialer, store);
  EXPECT_EQ(stored.end, FtpsStored::End::refused);
  EXPECT_FALSE(stored.lastReplyCode);  // not even the greeting was read
}

}  // namespace
}  // namespace kelvo::net
