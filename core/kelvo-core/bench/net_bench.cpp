// A printer upload's bytes over our TLS stream (OpenSSL on memory buffers, the socket's waits
// through Asio), and a whole upload to a Bambu printer's FTP server on implicit TLS (log-in, a
// passive data connection resuming the control's session, the bytes, the final reply), beside a bare
// OpenSSL client writing straight to a blocking socket, all to the same kind of loopback server that
// reads and keeps nothing. Each round of the first and the last pays one handshake, the upload two.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "base/credential_store.hpp"
#include "bench_pairs.hpp"
#include "fake_ftps.hpp"
#include "net/tls.hpp"
#include "port_mapping_dialer.hpp"
#include "print/bambu_send.hpp"
#include "tls_test_server.hpp"

namespace {

using kelvo::test::TestCertificate;
using kelvo::test::TlsPeer;
using kelvo::test::TlsServer;

constexpr std::size_t upload_bytes = std::size_t(100) << 20;

const TestCertificate& printer() {
  static const TestCertificate certificate = TestCertificate::self_signed("01P00A000000001");
  return certificate;
}

const std::string& upload() {
  static const std::string bytes(upload_bytes, 'g');
  return bytes;
}

// Takes everything and keeps nothing, so that the server costs both clients the same little.
void reader(TlsPeer& peer) {
  if (!peer.handshake()) return;
  std::size_t total = 0;
  for (std::string piece = peer.read_some(); !piece.empty(); piece = peer.read_some()) total += piece.size();
  benchmark::DoNotOptimize(total);
}

void BM_TlsUpload_Kelvo(benchmark::State& state) {
  for (auto _ : state) {
    TlsServer server(printer());
    server.serve(reader);
    auto context = kelvo::net::open_tls_client();
    std::string failure;
    auto connection = kelvo::net::connect_tls(*context, "127.0.0.1", server.port(), 10, failure);
    if (!connection || !connection->write(upload(), 10, failure)) state.SkipWithError(failure.c_str());
    connection.reset();
    server.wait();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * upload_bytes));
}
BENCHMARK(BM_TlsUpload_Kelvo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BambuUpload_SendToBambu(benchmark::State& state) {
  kelvo::print::BambuTarget target;
  target.name = "Bambu X1";
  target.host = "127.0.0.1";
  target.accessCode = kelvo::platform::SecretText("12345678");
  target.certificate = kelvo::print::PrinterCertificate{printer().sha256(), "01P00A000000001", "01P00A000000001"};
  const std::string_view contents = std::string_view(upload()).substr(0, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    kelvo::print::test::FakeFtps server(printer(), {.discard_data = true});
    kelvo::test::PortMappingDialer dialer(server.port());
    const kelvo::print::BambuSent sent = kelvo::print::send_to_bambu(dialer, target, "hub.gcode.3mf", contents, false, 30);
    if (!sent.sent || server.log().data_bytes != contents.size()) state.SkipWithError(sent.message.message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * contents.size()));
}
// The whole upload, and the dialogue alone (a file of one kilobyte).
BENCHMARK(BM_BambuUpload_SendToBambu)->Arg(upload_bytes)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TlsUpload_BareOpenSsl(benchmark::State& state) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
  for (auto _ : state) {
    TlsServer server(printer());
    server.serve(reader);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SSL* ssl = SSL_new(context);
    bool written = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                   SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1;
    for (std::size_t offset = 0; written && offset < upload_bytes;) {
      std::size_t sent = 0;
      written = SSL_write_ex(ssl, upload().data() + offset, std::min<std::size_t>(65536, upload_bytes - offset), &sent) == 1;
      offset += sent;
    }
    if (!written) state.SkipWithError("the bare client could not write");
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
    server.wait();
  }
  SSL_CTX_free(context);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * upload_bytes));
}
BENCHMARK(BM_TlsUpload_BareOpenSsl)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_TlsUpload_Kelvo", "BM_TlsUpload_BareOpenSsl", "same wall");
KELVO_BENCH_PAIR("BM_BambuUpload_SendToBambu/104857600", "BM_TlsUpload_BareOpenSsl", "part wall");

}  // namespace
