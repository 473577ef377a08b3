#include "platform/http.h"

#include <gtest/gtest.h>

#include "support/posix_scopes.h"
#include "support/raw_server.h"
#include "support/test_server.h"

namespace sg::test {
namespace {

class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    server.page("/page.html", "<html>hello</html>", "text/html", {{"Last-Modified", "Tue, 03 Mar 2026 10:20:30 GMT"}});
    server.redirect("/moved", "/page.html");
    server.page("/big.bin", std::string(300000, 'x'), "application/octet-stream");
    server.stalledBody("/stall", "first bytes", 5000);
    server.truncatedBody("/cut", std::string(1000, 'y'), 5000);
    server.start();
  }

  std::unique_ptr<HttpConnection> connect() {
    return session.connect(false, "127.0.0.1", static_cast<uint16_t>(server.port()));
  }
  // A request for path on a new connection, sent.
  std::unique_ptr<HttpRequest> get(const std::string& path) {
    m_connections.push_back(connect());
    auto request = m_connections.back()->openRequest(path);
    request->send();
    return request;
  }

  static std::string readAll(HttpRequest& request, size_t block = 4095) {
    std::string body;
    std::vector<char> buffer(block);
    while (size_t n = request.read(buffer.data(), buffer.size())) body.append(buffer.data(), n);
    return body;
  }
  // The code of the error that action throws; 0 when it throws none.
  template <typename Action>
  static int errorOf(Action action, std::string* what = nullptr) {
    try {
      action();
    } catch (const PlatformError& error) {
      if (what) *what = error.what();
      return error.code();
    }
    return 0;
  }

  TestServer server;
  HttpSession session{"a", false, HttpTimeouts{2000, 300}};
  std::vector<std::unique_ptr<HttpConnection>> m_connections;  // of the requests get() made
};

TEST_F(Http, GetReturnsStatusHeadAndBody) {
  auto connection = connect();
  auto request = connection->openRequest("/page.html");
  request->addHeaders("Accept: */*\r\nUser-Agent: Custom agent\r\nX-Extra: 1\r\n");
  request->addHeaders("X-Extra: 2\r\n");  // only added when new
  request->send();
  EXPECT_EQ(request->statusCode(), 200);
  EXPECT_EQ(request->rawHeaders().rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_NE(request->rawHeaders().find("\r\nContent-Type: text/html\r\n"), std::string::npos);
  EXPECT_EQ(request->rawHeaders().substr(request->rawHeaders().size() - 4), "\r\n\r\n");
  EXPECT_EQ(request->contentType(), "text/html");
  EXPECT_EQ(request->contentLength(), 18u);
  EXPECT_EQ(request->lastModified(), fileTimeFromTimeT(1772533230));
  EXPECT_EQ(readAll(*request), "<html>hello</html>");
  EXPECT_EQ(request->read(nullptr, 0), 0u);

  auto recorded = server.requests().back();
  EXPECT_EQ(recorded.header("User-Agent"), "Custom agent");
  EXPECT_EQ(recorded.header("X-Extra"), "1");

  // Redirections are not followed.
  auto moved = get("/moved");
  EXPECT_EQ(moved->statusCode(), 302);
  EXPECT_EQ(moved->header("Location"), "/page.html");
  EXPECT_EQ(server.count("/page.html"), 1u);
}

TEST_F(Http, BodiesArePulledWholeInBlocksOverOneReusedConnection) {
  auto connection = connect();
  for (int i = 0; i < 5; ++i) {
    auto request = connection->openRequest(i % 2 ? "/page.html" : "/big.bin");
    request->send();
    // Pulled in blocks, a large body whole.
    EXPECT_EQ(readAll(*request, i % 2 ? 4095 : 1000).size(), i % 2 ? 18u : 300000u);
  }
  EXPECT_EQ(server.clientPorts().size(), 1u);
  EXPECT_TRUE(connection->sameServer(false, "127.0.0.1", static_cast<uint16_t>(server.port())));
  EXPECT_FALSE(connection->sameServer(true, "127.0.0.1", static_cast<uint16_t>(server.port())));
  EXPECT_FALSE(connection->sameServer(false, "127.0.0.1", 1));
}

TEST_F(Http, StalledAndDroppedBodiesAreErrors) {
  auto stalled = get("/stall");
  char block[100];
  EXPECT_EQ(stalled->read(block, sizeof block), 11u);
  EXPECT_EQ(errorOf([&] { stalled->read(block, sizeof block); }), kErrorTimeout);
  auto cut = get("/cut");
  EXPECT_EQ(errorOf([&] { readAll(*cut); }), kErrorConnectionAborted);
}

TEST_F(Http, TheFirstRequestMakesTheOnlyConnectionDirectOrThroughTheProxyTheEnvironmentNames) {
  RawServer raw([](const std::string&, const RawServer::Writer& write) {
    write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  const uint16_t port = static_cast<uint16_t>(raw.port());
  const uint16_t refused = static_cast<uint16_t>(refusedPort());
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(refused);
  struct Case {
    const char* server;
    uint16_t port;
    std::string proxy;
    const char* noProxy;
    int error;         // of the ServerUnreachable thrown; 0 for none
    std::string text;  // its text, when checked
    int connections;   // accepted by the server so far
  } cases[] = {
      {"127.0.0.1", port, "", "", 0, "", 1},
      {"127.0.0.1", port, deadProxy, "127.0.0.1", 0, "", 2},  // exempt from the proxy
      {"127.0.0.1", port, deadProxy, "", kErrorCannotConnect, "", 2},
      {"127.0.0.1", refused, "", "", kErrorCannotConnect,
       "A connection with the server could not be established (127.0.0.1:" + std::to_string(refused) +
           ": Connection refused)",
       2},
      {"no-such-host.invalid", 80, "", "", kErrorNameNotResolved,
       "The server name or address could not be resolved (no-such-host.invalid)", 2},
  };
  for (const Case& c : cases) {
    EnvScope proxy("http_proxy", c.proxy);
    EnvScope noProxy("no_proxy", c.noProxy);
    auto connection = session.connect(false, c.server, c.port);
    try {
      auto request = connection->openRequest("/");
      request->send();
      EXPECT_EQ(readAll(*request), "ok");
      EXPECT_EQ(c.error, 0) << c.server << c.proxy;
    } catch (const ServerUnreachable& error) {
      EXPECT_EQ(error.code(), c.error) << c.server << c.proxy;
      EXPECT_TRUE(c.text.empty() || error.what() == c.text) << error.what();
    }
    EXPECT_EQ(raw.accepted(), c.connections) << c.server << c.proxy;
  }

  HttpSession offline("a", true, HttpTimeouts{2000, 300});
  auto connection = offline.connect(false, "127.0.0.1", port);
  auto request = connection->openRequest("/");
  EXPECT_EQ(errorOf([&] { request->send(); }), kErrorDisconnected);
}

TEST(HttpProxy, TheEnvironmentsProxyIsToldWithoutItsCredentials) {
  struct Case {
    bool https;
    const char* host;
    const char* httpProxy;
    const char* allProxy;
    const char* noProxy;
    const char* note;
  } cases[] = {
      {false, "site.test", "", "", "", ""},
      {false, "site.test", "http://user:secret@proxy.test:3128", "", "",
       "Using the proxy http://proxy.test:3128 from http_proxy"},
      {false, "site.test", "proxy.test:8080", "", "localhost,.example.org",
       "Using the proxy http://proxy.test:8080 from http_proxy (no_proxy: localhost,.example.org)"},
      {false, "www.example.org", "proxy.test:8080", "", "localhost,.example.org", ""},
      {false, "example.org", "proxy.test:8080", "", "example.org", ""},
      {false, "site.test", "proxy.test:8080", "", "*", ""},
      {true, "site.test", "http://proxy.test:8080", "socks5h://u:p@socks.test:1080", "",
       "Using the proxy socks5h://socks.test:1080 from all_proxy"},
  };
  for (const Case& c : cases) {
    EnvScope http("http_proxy", c.httpProxy);
    EnvScope https("https_proxy", "");
    EnvScope httpsUpper("HTTPS_PROXY", "");
    EnvScope all("all_proxy", c.allProxy);
    EnvScope allUpper("ALL_PROXY", "");
    EnvScope noProxy("no_proxy", c.noProxy);
    EnvScope noProxyUpper("NO_PROXY", "");
    EXPECT_EQ(environmentProxyNote(c.https, c.host), c.note) << c.host << " " << c.httpProxy;
  }
}

}  // namespace
}  // namespace sg::test
