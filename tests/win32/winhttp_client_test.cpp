/*
 * Exercises WinHttpClient::get against a loopback Winsock server whose handler scripts each raw
 * HTTP answer, and checks status, body, sent headers, redirects, the total time limit, the body
 * cap, refused URLs and headers, and the error texts. Each test builds a server, points an
 * HttpRequest at server.url(), and inspects either the response or its HttpError. The server
 * records each request head, so tests can also check what the client sent. For slow answers, the
 * results are also passed through read_update_answer to pin the messages that the update check
 * builds from them.
 */
#include "platform/win32/winhttp_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/win32/winhttp_messages.h"
#include "support/win32/wide_text.h"
#include "system/update_check.h"
#include "winsock_loopback_server.h"

namespace brimwell {
namespace {

using namespace std::chrono_literals;
using Server = WinsockLoopbackServer;

// An answer with a body of its own length.
std::string answer(std::string_view status, std::string_view body) {
  // Content-Length is taken from the body itself, so for example answer("200 OK", "{}") declares a
  // length of 2, and Connection: close ends each exchange after one answer.
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

TEST(WinHttpClient, GetsStatusAndBodyAndSendsTheHeaders) {
  Server server([](Server&, SOCKET client, const std::string&) {
    Server::send_all(client, answer("404 Not Found", "nope!"));
  });
  HttpRequest request{server.url("/releases/latest"), {{"User-Agent", "Brimwell-Updater/3.0"}}};
  auto response = WinHttpClient().get(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->body, "nope!");
  EXPECT_FALSE(response->body_error);
  // at(0) throws if no head was recorded, so a client that never connected fails here rather than
  // reading garbage.
  const std::string head = server.requests().at(0);
  EXPECT_NE(head.find("GET /releases/latest HTTP/1.1"), std::string::npos);
  EXPECT_NE(head.find("User-Agent: Brimwell-Updater/3.0"), std::string::npos);
}

TEST(WinHttpClient, FollowsRedirectsToTheFinalAnswer) {
  Server server([](Server&, SOCKET client, const std::string& request) {
    // The trailing space stops the match at the path's end, so only the exact path /old gets the
    // redirect.
    if (request.starts_with("GET /old ")) {
      Server::send_all(
          client, "HTTP/1.1 302 Found\r\nLocation: /new\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
      Server::send_all(client, answer("200 OK", "{}"));
    }
  });
  auto response = WinHttpClient().get(HttpRequest{server.url("/old"), {}});
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "{}");
}

// Slow servers: however the time goes, the whole request ends at its limit. Before the final status
// that is a send failure, which the update check reports as such; after it, the body is cut short.
TEST(WinHttpClient, TheTotalLimitHoldsAgainstSlowServers) {
  struct Case {
    const char* name;
    Server::Handler handler;
    bool status_arrives;
  };
  const Case cases[] = {
      {"a slow chain of redirects",
       [](Server& server, SOCKET client, const std::string& request) {
         server.pause(300ms);
         // "GET /step" is 9 characters, so substr(9) starts at the number and stoul stops at the
         // following space. For example, "GET /step3 HTTP/1.1" yields 3 and redirects to /step4.
         // At 300ms per hop, the chain outlasts the 1000ms limit after a few hops.
         const std::size_t step = request.find("GET /step") == 0 ? std::stoul(request.substr(9)) : 0;
         Server::send_all(client, "HTTP/1.1 302 Found\r\nLocation: /step" + std::to_string(step + 1) +
                                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
       },
       false},
      {"a trickled head",
       [](Server& server, SOCKET client, const std::string&) {
         // The head is over 200 bytes at 50ms per byte, so it needs more than 10 seconds and the
         // status line never completes within the limit.
         server.trickle(client, "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(200, 'x') + "\r\n\r\n", 50ms);
       },
       false},
      {"a trickled body",
       [](Server& server, SOCKET client, const std::string&) {
         if (!Server::send_all(client, "HTTP/1.1 200 OK\r\nContent-Length: 200\r\nConnection: close\r\n\r\n"))
           return;
         // 200 bytes at 50ms each take about 10 seconds. The status and headers are already out,
         // so the timeout lands inside the body.
         server.trickle(client, std::string(200, 'b'), 50ms);
       },
       true},
      {"no answer at all", [](Server& server, SOCKET, const std::string&) { server.pause(10s); }, false},
  };
  for (const Case& c : cases) {
    Server server(c.handler);
    const auto start = std::chrono::steady_clock::now();
    // The third field is the whole request's time budget, shared across redirects, head and body.
    auto response = WinHttpClient().get(HttpRequest{server.url("/step0"), {}, 1000ms});
    const auto took = std::chrono::steady_clock::now() - start;
    // Each server would take several seconds more; a little slack above the limit for the machine.
    EXPECT_LT(took, 2500ms) << c.name;
    // The lower bound shows the client waited out its limit rather than giving up early.
    EXPECT_GE(took, 950ms) << c.name;
    if (c.status_arrives) {
      ASSERT_TRUE(response) << c.name;
      EXPECT_EQ(response->status, 200) << c.name;
      EXPECT_EQ(response->body_error, "Operation timed out") << c.name;
      // A cut-short body turns into a parse failure carrying the transport's text, not a send
      // failure.
      auto update = read_update_answer(response);
      ASSERT_FALSE(update) << c.name;
      EXPECT_EQ(update.error(), "Failed to parse update response: Operation timed out") << c.name;
    } else {
      ASSERT_FALSE(response) << c.name;
      EXPECT_EQ(response.error().kind, HttpError::Kind::Send) << c.name;
      auto update = read_update_answer(response);
      ASSERT_FALSE(update) << c.name;
      EXPECT_EQ(update.error(), "Failed to check for updates: Operation timed out") << c.name;
    }
  }
}

TEST(WinHttpClient, ABodyAboveTheCapIsCutOff) {
  // One byte over the cap, so it must be cut off.
  const std::string big(kHttpBodyLimit + 1, 'x');
  Server server(
      [&](Server&, SOCKET client, const std::string&) { Server::send_all(client, answer("200 OK", big)); });
  auto response = WinHttpClient().get(HttpRequest{server.url(), {}});
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  ASSERT_TRUE(response->body_error);
  // The cut-off body's exact length is not fixed, only that it stays within the cap.
  EXPECT_LE(response->body.size(), kHttpBodyLimit);
  // Exactly at the cap is still whole.
  const std::string fits(kHttpBodyLimit, 'y');
  Server exact(
      [&](Server&, SOCKET client, const std::string&) { Server::send_all(client, answer("200 OK", fits)); });
  auto whole = WinHttpClient().get(HttpRequest{exact.url(), {}});
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_FALSE(whole->body_error);
  EXPECT_EQ(whole->body.size(), fits.size());
}

TEST(WinHttpClient, RefusesOtherSchemesAndHeaderInjection) {
  for (const char* url : {"file:///C:/Windows/win.ini", "ftp://127.0.0.1/", "not a url"}) {
    auto response = WinHttpClient().get(HttpRequest{url, {}});
    ASSERT_FALSE(response) << url;
    EXPECT_EQ(response.error().kind, HttpError::Kind::Send) << url;
  }
  // A CR LF inside a header value is refused as a Client error, unlike the scheme refusals above,
  // which come back as Send.
  auto injected = WinHttpClient().get(HttpRequest{"http://127.0.0.1:9/", {{"X", "a\r\nEvil: 1"}}});
  ASSERT_FALSE(injected);
  EXPECT_EQ(injected.error().kind, HttpError::Kind::Client);
}

TEST(WinHttpClient, FailuresCarryWinHttpsOwnTexts) {
  // A port nobody listens on: the connection is refused (12029).
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  // Binding to port 0 lets the system pick a free port, which is read back and then closed, so
  // nothing is listening there.
  SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  ::closesocket(probe);
  ::WSACleanup();
  auto refused = WinHttpClient().get(HttpRequest{"http://127.0.0.1:" + std::to_string(port) + "/", {}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message.find("Unknown error"), std::string::npos) << refused.error().message;
  // Only a prefix of the code is searched for, so the test needs the OS error number to appear in
  // the message.
  EXPECT_NE(refused.error().message.find("(os error 120"), std::string::npos) << refused.error().message;

  // Each listed code must have a fallback text, so winhttp_message never ends up at a generic
  // "Unknown error" for them.
  for (unsigned long code : {12002ul, 12007ul, 12029ul, 12030ul, 12152ul, 12157ul, 12175ul}) {
    EXPECT_FALSE(winhttp_fallback_message(code).empty()) << code;
    EXPECT_FALSE(winhttp_message(code).starts_with("Unknown error")) << code;
  }
  EXPECT_EQ(winhttp_fallback_message(12029), "A connection with the server could not be established");
  // Other codes keep the system's own text.
  EXPECT_EQ(winhttp_message(ERROR_FILE_NOT_FOUND), system_message(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace brimwell
