// Client TLS connections against a real TLS server on loopback with certificates made at run
// time: what the peer's certificate is recorded as, how each failure is told, and the stream's
// reads, writes, close and session resumption.
#include <gtest/gtest.h>

#include "net/tls.hpp"
#include "server_program.hpp"
#include "test_support.hpp"
#include "tls_test_server.hpp"

namespace kelvo::net {
namespace {

using test::TestCertificate;
using test::TlsPeer;
using test::TlsServer;

// Used as the common name of the self-signed certificate, from which the client takes both the
// serial and the issuer.
constexpr const char* printer_serial = "01P00A000000001";

// The system's trust store is replaced by the test's own, so that the machine's bundle decides
// nothing: empty unless a test puts an authority into it.
class TlsClientTest : public ::testing::Test {
protected:
  // Replaces the whole bundle on each call; an empty list leaves an empty file. The fixture's own
  // context is opened before a test body can call this, so a test that depends on the store's
  // content opens a new one.
  void trust(const std::vector<TestCertificate>& certificates) {
    std::string bundle;
    for (const TestCertificate& certificate : certificates) bundle += certificate.certificate_pem();
    test::write_text(folder / "trust.pem", bundle);
  }

  // The order of these members matters: the folder gives the variables their paths, and both
  // variables must be set before `context` is opened. Destruction runs the other way, so the
  // context goes before the environment is restored.
  test::TempDir folder;
  test::ScopedEnv cert_file{"SSL_CERT_FILE", (folder / "trust.pem").string()};
  // The directory is a second place where certificates are looked up; naming one that no test here
  // creates keeps the machine's own out.
  test::ScopedEnv cert_dir{"SSL_CERT_DIR", (folder / "no-certificates").string()};
  TestCertificate printer = TestCertificate::self_signed(printer_serial);
  std::unique_ptr<TlsClientContext> context = open_tls_client();
  // Shared by all calls of a test, so it is only meaningful right after a call that failed.
  std::string failure;
};

TEST_F(TlsClientTest, RecordsThePeersCertificateWithoutJudgingIt) {
  trust({});
  TlsServer server(printer);
  server.serve([](TlsPeer& peer) {
    if (peer.handshake()) peer.close_notify();
  });
  // A name: each address it stands for is tried in turn until one answers (127.0.0.1 here).
  auto connection = connect_tls(*context, "localhost", server.port(), 5, failure);
  ASSERT_TRUE(connection) << failure;
  // The fingerprint identifies the certificate itself, whereas the serial is only a name that
  // another certificate could also carry.
  EXPECT_EQ(connection->certificate().sha256, printer.sha256());
  EXPECT_EQ(connection->certificate().serial, printer_serial);
  EXPECT_EQ(connection->certificate().issuer, printer_serial);  // its own issuer
  // The connection stands although nothing vouches for the certificate: the verdict is recorded
  // and left to the caller.
  EXPECT_FALSE(connection->certificate().systemTrusted);
  EXPECT_FALSE(connection->resumed());
}

TEST_F(TlsClientTest, TrustedOnlyWhenTheStoreHoldsACertificateOfItsChain) {
  const TestCertificate root = TestCertificate::authority("Inspecting Root");
  const TestCertificate intermediate = TestCertificate::authority("Inspecting Intermediate", &root);
  const TestCertificate leaf = TestCertificate::issued_by(root, "printer.local");
  const TestCertificate deep_leaf = TestCertificate::issued_by(intermediate, "printer.local");
  const TestCertificate unnamed = TestCertificate::self_signed("");
  struct Case {
    const char* what;
    // Points at one of the certificates above, which outlive the table.
    const TestCertificate* shown;
    std::vector<TestCertificate> chain;  // what the server sends after its certificate
    std::vector<TestCertificate> store;
    bool trusted;
    const char* serial;
    const char* issuer;
  } cases[] = {
      {"issued by a root of the store", &leaf, {}, {root}, true, "printer.local", "Inspecting Root"},
      {"issued by an authority the store lacks", &leaf, {}, {}, false, "printer.local", "Inspecting Root"},
      // The store holds the issuing intermediate alone, not the root above it.
      {"issued by an intermediate of the store", &deep_leaf, {intermediate}, {intermediate}, true, "printer.local",
       "Inspecting Intermediate"},
      {"self-signed, with no common name", &unnamed, {}, {root}, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trust(c.store);
    auto fresh = open_tls_client();  // a new context sees the store as the file holds it now
    // The chain is sent along because a client that holds neither root nor intermediate could not
    // link the leaf to anything otherwise.
    TlsServer server(*c.shown, {.chain = c.chain});
    server.serve([](TlsPeer& peer) {
      if (peer.handshake()) peer.close_notify();
    });
    auto connection = connect_tls(*fresh, "127.0.0.1", server.port(), 5, failure);
    // Untrusted cases must connect as well; only the recorded facts differ between the cases.
    ASSERT_TRUE(connection) << failure;
    EXPECT_EQ(connection->certificate().systemTrusted, c.trusted);
    EXPECT_EQ(connection->certificate().serial, c.serial);
    // For a certificate without a common name both texts are empty and the connection still
    // succeeds.
    EXPECT_EQ(connection->certificate().issuer, c.issuer);
  }
}

TEST_F(TlsClientTest, EachFailureIsOneSentence) {
  trust({});
  test::RefusingPort refusing;
  auto refused = connect_tls(*context, "127.0.0.1", refusing.port(), 1, failure);
  EXPECT_FALSE(refused);
  EXPECT_EQ(failure, "the connection was refused or there is no route to it");

  // An empty list of addresses is how the resolver says that a name is unknown. Replacing it keeps
  // the test away from the machine's name lookup, and the real one is put back for the blocks
  // below.
  context->resolve = [](const std::string&) { return std::vector<std::string>{}; };
  EXPECT_FALSE(connect_tls(*context, "printer.invalid", 8883, 1, failure));
  EXPECT_EQ(failure, "the name printer.invalid could not be found on this network");
  context->resolve = system_resolve;

  {
    TlsServer silent(printer);  // takes the client's first words and never answers them
    // The first read takes the client's opening message; the second holds the connection open,
    // since returning early would show the client a closed connection and not a timeout. The
    // client's 1 second runs out well before the server's 5.
    silent.serve([](TlsPeer& peer) {
      peer.read_plain(std::chrono::seconds(5));
      peer.read_plain(std::chrono::seconds(5));  // until the client gives up
    });
    EXPECT_FALSE(connect_tls(*context, "127.0.0.1", silent.port(), 1, failure));
    EXPECT_EQ(failure, "it did not answer in time");
  }
  {
    TlsServer hangs_up(printer);
    hangs_up.serve([](TlsPeer& peer) {
      // The opening message is read before closing, because closing a socket with unread data can
      // send a reset in place of an orderly end.
      peer.read_plain(std::chrono::seconds(5));
      peer.close();
    });
    EXPECT_FALSE(connect_tls(*context, "127.0.0.1", hangs_up.port(), 5, failure));
    EXPECT_EQ(failure, "the printer closed the connection during the handshake");
  }
  {
    // This fails only as long as the client does not offer TLS 1.3. The sentence carries the
    // library's error number, so the exact text depends on it.
    TlsServer newer(printer, {.tls13_only = true});
    newer.serve([](TlsPeer& peer) { peer.handshake(); });
    EXPECT_FALSE(connect_tls(*context, "127.0.0.1", newer.port(), 5, failure));
    EXPECT_EQ(failure, "the printer and this computer could not agree a secure connection (0x0A00042E)");
  }
}

TEST_F(TlsClientTest, ABeforeHandshakeThatRefusesEndsTheConnectBeforeAnyHandshakeByte) {
  trust({});
  TlsServer server(printer);
  // The starting text tells a handler that never ran apart from one that ran and received nothing.
  std::string seen = "not read";
  server.serve([&](TlsPeer& peer) { seen = peer.read_plain(std::chrono::seconds(5)); });
  bool called = false;
  // The hook runs with the TCP connection made and the handshake not begun. Returning false ends
  // the connect, and the text put into `why` becomes the failure.
  auto connection = connect_tls(*context, "127.0.0.1", server.port(), 5, failure, [&](std::string& why) {
    called = true;
    why = "the command could not be sent";
    return false;
  });
  EXPECT_FALSE(connection);
  EXPECT_TRUE(called);
  EXPECT_EQ(failure, "the command could not be sent");
  // The handler writes `seen` on the server's side, so it may be read only after the wait.
  server.wait();
  EXPECT_EQ(seen, "");
}

TEST_F(TlsClientTest, StreamsBothWaysAndTellsTheEnd) {
  trust({});
  TlsServer server(printer);
  // 3 << 20 is 3,145,728 bytes. A TLS record holds at most 16,384, so this write has to go out in
  // many pieces. The filler contains no "END", which the server takes as the end of the data.
  const std::string large(3 << 20, 'x');
  std::string echoed_size;
  server.serve([&](TlsPeer& peer) {
    if (!peer.handshake()) return;
    peer.write("first words");  // right behind the handshake's last message
    const std::string received = peer.read_until("END");
    echoed_size = std::to_string(received.size());
    peer.write(echoed_size);
    peer.close_notify();
  });
  auto connection = connect_tls(*context, "127.0.0.1", server.port(), 5, failure);
  ASSERT_TRUE(connection) << failure;
  std::string buffer;
  ASSERT_TRUE(connection->read(buffer, 5, failure)) << failure;
  EXPECT_EQ(buffer, "first words");
  // Writing nothing succeeds and must not disturb the large write that follows.
  EXPECT_TRUE(connection->write("", 5, failure));
  ASSERT_TRUE(connection->write(large + "END", 5, failure)) << failure;
  // Emptied so that the next comparison sees the echoed count alone.
  buffer.clear();
  ASSERT_TRUE(connection->read(buffer, 5, failure)) << failure;
  EXPECT_EQ(buffer, std::to_string(large.size() + 3));

  // An orderly end returns false like an error but leaves `failure` alone, so a caller tells the
  // two apart through closed(). The preset text shows that it was not touched.
  failure = "as it was";
  EXPECT_FALSE(connection->read(buffer, 5, failure));  // the close notification
  EXPECT_EQ(failure, "as it was");
  EXPECT_TRUE(connection->closed());
  EXPECT_FALSE(connection->write("more", 5, failure));
  EXPECT_EQ(failure, "the connection is closed");
  connection->close();
  // Closing again, even after the peer has ended the stream, has no effect.
  connection->close();
}

TEST_F(TlsClientTest, ALaterConnectionToTheSameHostResumesTheSession) {
  trust({});
  TlsServer server(printer);
  // Filled by the handler, once per connection in the order they were made, and read only after
  // wait().
  std::vector<bool> reused;
  server.serve(
      [&](TlsPeer& peer) {
        if (peer.handshake()) reused.push_back(peer.session_reused());
        peer.close_notify();
      },
      3);
  auto first = connect_tls(*context, "127.0.0.1", server.port(), 5, failure);
  ASSERT_TRUE(first) << failure;
  auto second = connect_tls(*context, "127.0.0.1", server.port(), 5, failure);
  ASSERT_TRUE(second) << failure;
  // Sessions are kept per context: a second context to the same host and port starts without one
  // and makes a full handshake.
  auto other_context = open_tls_client();
  auto third = connect_tls(*other_context, "127.0.0.1", server.port(), 5, failure);
  ASSERT_TRUE(third) << failure;
  EXPECT_FALSE(first->resumed());
  EXPECT_TRUE(second->resumed());
  EXPECT_FALSE(third->resumed());
  // A resumed TLS 1.2 handshake carries no certificate, so these facts have to come from what was
  // kept with the session.
  EXPECT_EQ(second->certificate().sha256, printer.sha256());  // the resumed session keeps the facts
  first.reset();
  second.reset();
  third.reset();
  server.wait();
  EXPECT_EQ(reused, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace kelvo::net
