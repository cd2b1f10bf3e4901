#include "platform/win32/winhttp_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brimwell {
namespace {

// A one-connection HTTP server on a loopback port of its own: it reads the request head, keeps it,
// and answers with the given bytes (or holds the connection open without answering).
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string answer, bool answer_at_all = true) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    int length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, answer = std::move(answer), answer_at_all] {
      SOCKET client = ::accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      char buffer[4096];
      while (request_.find("\r\n\r\n") == std::string::npos) {
        const int got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request_.append(buffer, got);
      }
      if (answer_at_all) {
        ::send(client, answer.data(), static_cast<int>(answer.size()), 0);
      } else {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::closesocket(client);
    });
  }
  ~LoopbackServer() {
    stop_ = true;
    ::closesocket(listener_);
    thread_.join();
    ::WSACleanup();
  }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  const std::string& request() const { return request_; }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::string request_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(WinHttpClient, GetsStatusAndBodyAndSendsTheHeaders) {
  LoopbackServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nConnection: close\r\n\r\nnope!");
  HttpRequest request{server.url("/releases/latest"), {{"User-Agent", "Brimwell-Updater/3.0"}}};
  auto response = WinHttpClient().get(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->body, "nope!");
  EXPECT_FALSE(response->body_error);
  EXPECT_NE(server.request().find("GET /releases/latest HTTP/1.1"), std::string::npos);
  EXPECT_NE(server.request().find("User-Agent: Brimwell-Updater/3.0"), std::string::npos);
}

TEST(WinHttpClient, AServerThatNeverAnswersEndsAtTheTimeLimit) {
  LoopbackServer server("", false);
  HttpRequest request{server.url(), {}, std::chrono::milliseconds(700)};
  auto response = WinHttpClient().get(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpError::Kind::Send);
}

TEST(WinHttpClient, RefusesOtherSchemesAndHeaderInjection) {
  for (const char* url : {"file:///C:/Windows/win.ini", "ftp://127.0.0.1/", "not a url"}) {
    auto response = WinHttpClient().get(HttpRequest{url, {}});
    ASSERT_FALSE(response) << url;
    EXPECT_EQ(response.error().kind, HttpError::Kind::Send) << url;
  }
  auto injected = WinHttpClient().get(HttpRequest{"http://127.0.0.1:9/", {{"X", "a\r\nEvil: 1"}}});
  ASSERT_FALSE(injected);
  EXPECT_EQ(injected.error().kind, HttpError::Kind::Client);
}

}  // namespace
}  // namespace brimwell
