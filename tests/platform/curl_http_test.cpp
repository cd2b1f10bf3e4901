/*
 * Runs CurlHttp::get against a LoopbackServer whose handler gets the accepted socket and the raw
 * request text and writes back exactly the bytes each case needs. A request is given as URL,
 * header pairs and one time limit. An answer carries status, body and body_error. A failure
 * carries an HttpError whose kind is Send when no status came back and Client when the request is
 * refused before it goes out. The fixture clears the proxy variables for every test so that each
 * request reaches the loopback server directly.
 */
#include "platform/posix/curl_http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/loopback_server.h"
#include "fakes/scoped_env.h"

namespace brimwell {
namespace {

using namespace std::chrono_literals;

// Requests to the loopback server must not go through a proxy the machine may name.
class CurlHttpTest : public ::testing::Test {
 protected:
  // Both spellings are set because either may be read, and "*" matches every host.
  ScopedEnv no_proxy_{"no_proxy", "*"};
  ScopedEnv no_proxy_upper_{"NO_PROXY", "*"};
};

// Builds a raw HTTP/1.1 reply whose Content-Length marks where the body ends; each extra header
// must end in CR LF because it goes before the blank line, so response(302, "", "Location:
// /new\r\n") ends "Location: /new\r\n\r\n" with an empty body.
std::string response(int status, const std::string& body, const std::string& extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
}

TEST_F(CurlHttpTest, GetsTheStatusAndBodyAndSendsTheHeaders) {
  LoopbackServer server([](int fd, const std::string&) {
    LoopbackServer::send_all(fd, response(200, R"({"tag_name":"v3.1.0"})"));
  });
  const auto answer =
      CurlHttp().get({server.url("/releases/latest"), {{"User-Agent", "Brimwell-Updater/3.0"}}, 2s});
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, R"({"tag_name":"v3.1.0"})");
  EXPECT_EQ(answer->body_error, std::nullopt);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // rfind with position 0 tests for a prefix, so the request line has to open the request.
  EXPECT_EQ(requests[0].rfind("GET /releases/latest HTTP/1.1\r\n", 0), 0u);
  // The CR LF on both sides makes the whole header line match, not just a fragment inside another
  // header.
  EXPECT_NE(requests[0].find("\r\nUser-Agent: Brimwell-Updater/3.0\r\n"), std::string::npos);
}

// Error and empty-body statuses are still answers; only the lack of a status counts as a failure.
TEST_F(CurlHttpTest, GivesAnyStatusAsAnAnswer) {
  for (const int status : {204, 404, 500}) {
    LoopbackServer server([status](int fd, const std::string&) {
      LoopbackServer::send_all(fd, response(status, status == 204 ? "" : "nope"));
    });
    const auto answer = CurlHttp().get({server.url(), {}, 2s});
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(answer->status, status);
  }
}

TEST_F(CurlHttpTest, FollowsRedirects) {
  LoopbackServer server([](int fd, const std::string& request) {
    // Only the first request, for /old, gets the relative Location, so a second request can only
    // be the one that followed it to /new.
    if (request.rfind("GET /old ", 0) == 0) {
      LoopbackServer::send_all(fd, response(302, "", "Location: /new\r\n"));
    } else {
      LoopbackServer::send_all(fd, response(200, "moved here"));
    }
  });
  const auto answer = CurlHttp().get({server.url("/old"), {}, 2s});
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "moved here");
}

// The time limit is the whole request's: a chain of slow redirects ends at it, not a limit per hop.
TEST_F(CurlHttpTest, OneTimeLimitCoversEveryRedirect) {
  // Each hop waits 200ms, so hops end near 200, 400 and 600ms and a fourth would end past the
  // 700ms limit; that gives at least three requests and a total below the limit plus 400ms of
  // slack.
  LoopbackServer slow([](int fd, const std::string&) {
    std::this_thread::sleep_for(200ms);
    LoopbackServer::send_all(fd, response(302, "", "Location: /next\r\n"));
  });
  const auto start = std::chrono::steady_clock::now();
  const auto answer = CurlHttp().get({slow.url("/first"), {}, 700ms});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(answer.has_value());
  // Running out of time counts as a Send failure, like any request that got no final status.
  EXPECT_EQ(answer.error().kind, HttpError::Kind::Send);
  EXPECT_GE(slow.requests().size(), 3u);
  EXPECT_LT(took, 700ms + 400ms);

  // Quick redirects without end stop at the tenth.
  LoopbackServer loop([](int fd, const std::string&) {
    LoopbackServer::send_all(fd, response(301, "", "Location: /again\r\n"));
  });
  // The 5s limit is far more than ten quick hops need, so only the redirect cap can end this loop.
  const auto looped = CurlHttp().get({loop.url("/"), {}, 5s});
  ASSERT_FALSE(looped.has_value());
  // The exact text is compared, so a change to the cap or to how the message is built shows up
  // here.
  EXPECT_EQ(looped.error().message,
            "Number of redirects hit maximum amount: Maximum (10) redirects followed");
  // Eleven requests: the first one plus the ten redirects that were followed.
  EXPECT_EQ(loop.requests().size(), 11u);
}

TEST_F(CurlHttpTest, ReportsARequestThatGotNoStatusAsNotSent) {
  // A port nobody listens on: bound, then closed again.
  int port = 0;
  {
    LoopbackServer gone([](int, const std::string&) {});
    port = std::stoi(gone.url().substr(std::string("http://127.0.0.1:").size()));
  }
  // The handler holds the connection open without replying until the client hangs up, so only the
  // 300ms limit ends the request.
  LoopbackServer silent([](int fd, const std::string&) { LoopbackServer::wait_for_hang_up(fd); });
  const std::vector<std::string> urls = {
      "http://127.0.0.1:" + std::to_string(port) + "/",  // refused
      silent.url(),                                      // no answer within the time limit
      "",                                                // no address at all
      "ftp://127.0.0.1/file",                            // not http
  };
  // Every one of these fails as Send with a message, including an empty URL and a scheme other
  // than http.
  for (const std::string& url : urls) {
    const auto answer = CurlHttp().get({url, {}, 300ms});
    ASSERT_FALSE(answer.has_value()) << url;
    EXPECT_EQ(answer.error().kind, HttpError::Kind::Send) << url;
    EXPECT_FALSE(answer.error().message.empty()) << url;
  }
}

TEST_F(CurlHttpTest, ReportsABodyCutShortBesideTheStatus) {
  LoopbackServer server([](int fd, const std::string&) {
    // Content-Length promises 100 bytes but only five arrive, and the connection stays open until
    // the time limit ends the read.
    LoopbackServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"tag");
    LoopbackServer::wait_for_hang_up(fd);
  });
  const auto answer = CurlHttp().get({server.url(), {}, 300ms});
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  // The status still comes back, and the short body is reported beside it instead of failing the
  // request.
  EXPECT_TRUE(answer->body_error.has_value());
}

TEST_F(CurlHttpTest, CutsABodyPastTheLimitAndKeepsOneThatFits) {
  // Tries one body that exactly fits the limit and one that is a single byte over it.
  for (const std::size_t size : {kHttpBodyLimit, kHttpBodyLimit + 1}) {
    const std::string body(size, 'x');
    LoopbackServer server(
        [&body](int fd, const std::string&) { LoopbackServer::send_all(fd, response(200, body)); });
    // The generous limit lets the large body arrive in full, so a cut can come only from the size
    // limit.
    const auto answer = CurlHttp().get({server.url(), {}, 5000ms});
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(answer->status, 200);
    EXPECT_LE(answer->body.size(), kHttpBodyLimit);
    if (size == kHttpBodyLimit) {
      EXPECT_EQ(answer->body_error, std::nullopt);
      EXPECT_EQ(answer->body.size(), size);
    } else {
      EXPECT_EQ(answer->body_error, std::string(kHttpBodyTooLarge));
    }
  }
}

TEST_F(CurlHttpTest, RefusesAHeaderThatWouldSplitTheRequest) {
  // The CR LF in the value would end the header and start a forged one, so the request is refused
  // as Client before anything is sent.
  const auto answer = CurlHttp().get({"http://127.0.0.1:9/", {{"User-Agent", "a\r\nX-Evil: 1"}}, 300ms});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().kind, HttpError::Kind::Client);
}

}  // namespace
}  // namespace brimwell
