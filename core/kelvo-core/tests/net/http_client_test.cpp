// One-shot HTTP requests against a loopback server that records what it was sent and answers as
// each test scripts it.
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "net/http.hpp"
#include "tls_test_server.hpp"

namespace kelvo::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Serves one connection: reads the request, then answers with `answer` (raw bytes), or closes
// without a word when it is empty, or says nothing until the client leaves when `silent`.
class LoopbackHttpServer {
public:
  // An aggregate, so a test can name just what it needs: {answer(200, "x")} for a reply, {.silent
  // = true} for silence, {} for a hang-up. `silent` is looked at first, so an answer given beside
  // it is never sent.
  struct Script {
    std::string answer;
    bool silent = false;
  };

  // Port 0 lets the system pick a free port, which url() reads back. The acceptor is already
  // listening when the constructor returns, so a client may connect before the thread has reached
  // accept().
  explicit LoopbackHttpServer(Script script) : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    // The thread works on io_, acceptor_ and request_ through `this`, so it has to be joined
    // before they are destroyed.
    thread_ = std::thread([this, script = std::move(script)] {
      beast::error_code ec;
      tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec) return;
      beast::flat_buffer buffer;
      http::request_parser<http::string_body> parser;
      // 64 << 20 is 67,108,864 bytes, well above Beast's default of 1 MiB for a request, so the
      // size of an upload does not decide a test.
      parser.body_limit(64 << 20);
      http::read(socket, buffer, parser, ec);
      // Stored only after a complete read; a client that leaves halfway through its request leaves
      // request_ empty. There is no lock, because the other thread looks at it only after the
      // join.
      if (!ec) request_ = parser.release();
      if (script.silent) {
        char byte;
        socket.read_some(asio::buffer(&byte, 1), ec);  // until the client closes
      } else if (!script.answer.empty()) {
        asio::write(socket, asio::buffer(script.answer), ec);
      }
      socket.shutdown(tcp::socket::shutdown_both, ec);
    });
  }
  ~LoopbackHttpServer() { finish(); }

  // The default path is the one the GET tests expect as the request target; an empty path gives
  // just the scheme, address and port.
  std::string url(const std::string& path = "/api/version") const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }
  // Waits for the exchange to end; the request the server read, if it read one.
  const std::optional<http::request<http::string_body>>& request() {
    // The join makes the server thread's write to request_ visible here. Since accept() has no
    // time limit, this blocks until some client has connected.
    finish();
    return request_;
  }

private:
  void finish() {
    // The joinable() test lets request() be called repeatedly and the destructor follow it: only
    // the first call joins.
    if (thread_.joinable()) thread_.join();
  }

  // Members are built in this order, and the acceptor needs the io_context to exist first.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::optional<http::request<http::string_body>> request_;
};

// `extra` holds whole header lines, each with its own line break, because the blank line that ends
// the head comes straight after it. answer(201, "{}") gives a status line, "Content-Length: 2", an
// empty line and "{}".
std::string answer(int status, const std::string& body, const std::string& extra = {}) {
  return "HTTP/1.1 " + std::to_string(status) + " Whatever\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra + "\r\n" + body;
}

TEST(HttpClient, AnyStatusIsAnAnswerAndNoRedirectIsFollowed) {
  struct Case {
    // The redirect points at port 1 rather than at this server, so a client that followed it could
    // not come back with status 301 and this body.
    int status;
    std::string extra;
  } cases[] = {{200, ""}, {404, ""}, {301, "Location: http://127.0.0.1:1/elsewhere\r\n"}, {500, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // A server takes one connection, so each case needs its own.
    LoopbackHttpServer server({answer(c.status, R"({"api":"0.1"})", c.extra)});
    const HttpAnswer got = http_get(server.url(), {{"X-Api-Key", "K1"}}, 3);
    EXPECT_TRUE(got.ok) << got.failure;
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.body, R"({"api":"0.1"})");
    EXPECT_EQ(got.failure, "");
    ASSERT_TRUE(server.request());
    EXPECT_EQ(server.request()->method(), http::verb::get);
    EXPECT_EQ(server.request()->target(), "/api/version");
    EXPECT_EQ((*server.request())["X-Api-Key"], "K1");
    EXPECT_EQ((*server.request())[http::field::host], server.url("").substr(7));
    // Without this header the client does not invite a compressed body, which it would then have
    // to unpack.
    EXPECT_EQ((*server.request()).count(http::field::accept_encoding), 0u);
  }
}

TEST(HttpClient, SendsTheBodyAsGiven) {
  // The length 10 is passed because the text holds a zero byte, at which a plain C string would
  // end: 4 + 1 + 3 + 2 bytes. The whole body is 200,010 bytes, so a client that stops at a zero,
  // changes line breaks or sends only one buffer's worth is caught.
  const std::string body = std::string("part\0one\r\n", 10) + std::string(200000, 'g');
  for (const char* method : {"POST", "PUT"}) {
    SCOPED_TRACE(method);
    LoopbackHttpServer server({answer(201, "{}")});
    const HttpAnswer got =
        http_send(method, server.url("/api/v1/files/usb/part%201.gcode"), {{"Content-Type", "text/x.gcode"}}, body, 3, 3);
    EXPECT_TRUE(got.ok) << got.failure;
    EXPECT_EQ(got.status, 201);
    ASSERT_TRUE(server.request());
    EXPECT_EQ(server.request()->method_string(), method);
    // The escape %20 arrives as it was written, neither decoded to a space nor escaped again to
    // %2520.
    EXPECT_EQ(server.request()->target(), "/api/v1/files/usb/part%201.gcode");
    EXPECT_EQ(server.request()->body(), body);
    EXPECT_EQ((*server.request())[http::field::content_length], std::to_string(body.size()));
  }
}

// A listener that nothing answers on: a connection made to it is queued before the connect returns.
class Listener {
public:
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
  int port() const { return listener_->port(); }
  // Zero waiting time is enough, as a finished connect is already in the queue. A connection found
  // here is taken off it, so a second call reports only a further one.
  bool connected() { return listener_->accept(std::chrono::milliseconds(0)) != nullptr; }

private:
  // The listener is made from the server, so server_ has to be declared first. No handshake takes
  // place here, hence the certificate's name does not matter.
  test::TlsServer server_{test::TestCertificate::self_signed("unused")};
  std::unique_ptr<test::TlsListener> listener_ = server_.listen();
};

TEST(HttpClient, ARequestThatCannotBeMadeTouchesNoNetwork) {
  struct Case {
    const char* what;
    std::string method;
    HttpHeaders headers;
    std::string path;
  } cases[] = {
      {"another method", "DELETE", {}, "/api/files/local"},
      {"a header value holding a line break", "POST", {{"X-Api-Key", "a\r\nX-Injected: 1"}}, "/"},
      {"a header name holding a colon", "POST", {{"X-Api:Key", "a"}}, "/"},
      {"a path holding a space", "POST", {}, "/api/a b"},
  };
  // One listener serves all cases: each must leave its queue empty, so a connection found later
  // belongs to the case being traced.
  Listener listener;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpAnswer got = http_send(c.method, listener.url(c.path), c.headers, "body", 3, 3);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.failure, "the request could not be made");
    EXPECT_FALSE(listener.connected());
  }
  // An https address is turned down in the same words, before anything could be sent to it in the
  // clear.
  EXPECT_EQ(http_get("https://127.0.0.1/api/version", {}, 1).failure, "the request could not be made");
}

TEST(HttpClient, EachFailureIsOneSentence) {
  test::RefusingPort refusing;
  const std::string refused_url = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/api/version";
  EXPECT_EQ(http_get(refused_url, {}, 1).failure, "the connection was refused or there is no route to it");
  {
    LoopbackHttpServer silent({.silent = true});
    // The client gives up after its 1 second; its leaving ends the server's pending read, which in
    // turn lets the destructor join.
    const HttpAnswer got = http_get(silent.url(), {}, 1);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.failure, "it did not answer in time");
  }
  {
    // An empty script still reads the whole request before closing, so the failure concerns the
    // missing answer and not the sending.
    LoopbackHttpServer hangs_up({});
    EXPECT_EQ(http_get(hangs_up.url(), {}, 3).failure, "no response");
  }
  {
    // A device that sends more than the cap is cut off rather than buffered without end.
    LoopbackHttpServer flood({answer(200, std::string(max_http_answer_bytes + 1, 'x'))});
    // The body is one byte over the cap. The server's write may fail once the client has left;
    // that error lands in `ec` and the thread still ends.
    const HttpAnswer got = http_get(flood.url(), {}, 10);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.failure, "body limit exceeded");
  }
}

TEST(HttpClient, TcpReachableOpensAndClosesAConnection) {
  Listener listener;
  std::string failure;
  EXPECT_TRUE(tcp_reachable("127.0.0.1", listener.port(), 1, failure)) << failure;
  // The connection stays in the listener's queue although the client has finished with it, so it
  // can be counted after the call.
  EXPECT_TRUE(listener.connected());

  test::RefusingPort refusing;
  EXPECT_FALSE(tcp_reachable("127.0.0.1", refusing.port(), 1, failure));
  EXPECT_EQ(failure, "the connection was refused or there is no route to it");
}

}  // namespace
}  // namespace kelvo::net
