/*
 * Tests the update check. Version text is split into numbers and compared, and the stored endpoint
 * is scrambled and unscrambled. check_for_updates sends a request through a real curl-based client
 * to a loopback server and hands its answer to a callback. The fixture turns that callback into a
 * future, so each test waits for a bounded time. The answer holds a download address only for a
 * newer release with an https asset, holds nothing for other replies that are read, and holds an
 * error text when the request or the parsing fails.
 */
#include "system/update_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "fakes/fake_system.h"
#include "fakes/loopback_server.h"
#include "fakes/scoped_env.h"
#include "platform/posix/curl_http.h"

namespace brimwell {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(VersionParts, KeepOnlyWholeUnsignedNumbers) {
  // As the cases show, a part is kept only when it is wholly digits, with an optional leading
  // plus. "3.0.1-beta" loses "1-beta", "V3" and " 3" lose their first part, and empty parts are
  // skipped. A value above 4294967295 is dropped rather than wrapped, and leading zeros still read
  // as decimal, so "007.010" gives 7 and 10.
  const std::pair<const char*, std::vector<std::uint32_t>> cases[] = {
      {"3.0.0", {3, 0, 0}},
      {"3.0.1-beta", {3, 0}},
      {"3.x.1", {3, 1}},
      {"+4.+5", {4, 5}},
      {"1..2", {1, 2}},
      {"+.-.1", {1}},
      {"4294967295.4294967296", {4294967295u}},
      {"", {}},
      {"V3.1.0", {1, 0}},
      {" 3.1", {1}},
      {"007.010", {7, 10}},
  };
  for (const auto& [text, parts] : cases) EXPECT_EQ(collect_version_parts(text), parts) << text;
}

TEST(VersionParts, NewerComparesPositionByPositionWithMissingPartsAsZero) {
  const std::pair<const char*, bool> cases[] = {
      {"3.1", true},        {"3.0.0.0", false},    {"3.0", false},    {"2.9.9", false},
      {"10.0.0", true},     {"3.0.1-beta", false}, {"3.x.1", true},   {"3.0.0.1", true},
      {"4294967295", true}, {"", false},           {"V3.1.0", false},
  };
  for (const auto& [candidate, newer] : cases) {
    EXPECT_EQ(is_newer_version(candidate, "3.0.0"), newer) << candidate;
  }
  EXPECT_FALSE(is_newer_version("3.0.0", "3.1"));
  // A last part at the largest 32-bit value still compares correctly against the one below it.
  EXPECT_TRUE(is_newer_version("1.0.4294967295", "1.0.4294967294"));
}

TEST(Scrambling, IsItsOwnInverseAndRefusesTextThatIsNotUtf8) {
  // Key 0 is included and must still change any non-empty text. The third text is multi-byte
  // UTF-8, which must come back intact.
  for (const std::uint32_t key : {0u, 7u, 200u}) {
    for (const std::string text : {"https://updates.example.invalid/x", "", "\xC3\xA9t\xC3\xA9"}) {
      const std::vector<std::uint8_t> stored = scramble_text(text, key);
      ASSERT_EQ(stored.size(), text.size());
      if (!text.empty()) {
        EXPECT_NE(std::string(stored.begin(), stored.end()), text);
      }
      EXPECT_EQ(unscramble_text(stored, key), text);
    }
  }
  // A text ending in a byte that is never valid in UTF-8 unscrambles to the empty string. The test
  // further below uses this empty result as an address that cannot be requested.
  EXPECT_EQ(unscramble_text(scramble_text("ok\xFF", 3), 3), "");
  EXPECT_THAT(update_endpoint(), StartsWith("https://"));
}

// The update check against a real HTTP client and a server on 127.0.0.1.
class UpdateCheckTest : public ::testing::Test {
 protected:
  // Bridges the callback to a future and waits at most 30 seconds, so a callback that never fires
  // fails the test instead of hanging it.
  UpdateAnswer check(const std::string& url) {
    std::promise<UpdateAnswer> answer;
    auto future = answer.get_future();
    check_for_updates(system, url, [&answer](UpdateAnswer a) { answer.set_value(std::move(a)); });
    if (future.wait_for(30s) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return unexpected(std::string("no answer"));
    }
    return future.get();
  }

  ScopedEnv no_proxy_{"no_proxy", "*"};
  ScopedEnv no_proxy_upper_{"NO_PROXY", "*"};
  FakeSystem fake;
  CurlHttp http;
  // Only http is real; every other part comes from the fake.
  System system{fake.registry, fake.processes, fake.powershell, fake.environment, http,
                fake.clock,    fake.sleeper,   fake.random,     fake.files};
};

// Content-Length and Connection: close tell the client where the body ends.
std::string response(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The tag is inserted raw, so a case can pass a non-string tag such as 3.2 or null.
std::string release(const std::string& tag, const std::string& assets) {
  return R"({"tag_name": )" + tag + R"(, "name": "ignored", "assets": )" + assets + "}";
}

TEST_F(UpdateCheckTest, AnswersTheDownloadAddressOfANewerReleaseOnly) {
  const std::string kUrl = R"([{"browser_download_url": "https://dl.example.invalid/Brimwell-3.2.0.exe"}])";
  const std::optional<std::string> kAddress = "https://dl.example.invalid/Brimwell-3.2.0.exe";
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> address;
  };
  // Leading v's and surrounding spaces on the tag are dropped before the comparison, as "vv3.2.0"
  // and " 3.1 " show, while "V3.1.0" keeps its capital and reads as 1.0. A 201 is read like a 200,
  // and extra fields are ignored. Only the first asset counts, so an empty, numeric or missing
  // address there gives none, as do non-array assets or an empty list.
  const Case cases[] = {
      {200, release(R"("vv3.2.0")", kUrl), kAddress},
      {200, release(R"(" 3.1 ")", kUrl), kAddress},
      {200, release(R"("10.0.0")", kUrl), kAddress},
      {200, release(R"("v3.x.1")", kUrl), kAddress},
      {201, release(R"("3.1")", kUrl + R"(, "extra": [1, 2])"), kAddress},
      {200, release(R"("v3.0.0")", kUrl), std::nullopt},
      {200, release(R"("V3.1.0")", kUrl), std::nullopt},
      {200, release(R"("3.0.1-beta")", kUrl), std::nullopt},
      {200, release(R"("3.0.0.0")", kUrl), std::nullopt},
      {200, release(R"("2.9.9")", kUrl), std::nullopt},
      {200, release(R"("vvv")", kUrl), std::nullopt},
      {200, release("3.2", kUrl), std::nullopt},
      {200, release("null", kUrl), std::nullopt},
      {200, R"({"assets": [{"browser_download_url": "https://x.invalid/a"}]})", std::nullopt},
      {200, R"(["v3.2.0"])", std::nullopt},
      {200, release(R"("3.2")", "[]"), std::nullopt},
      {200, R"({"tag_name": "3.2"})", std::nullopt},
      {200, release(R"("3.2")", R"({"browser_download_url": "https://x.invalid/a"})"), std::nullopt},
      {200, release(R"("3.2")", R"(["https://x.invalid/a"])"), std::nullopt},
      {200, release(R"("3.2")", R"([{"browser_download_url": ""}])"), std::nullopt},
      {200, release(R"("3.2")", R"([{"browser_download_url": 7}])"), std::nullopt},
      {200, release(R"("3.2")", R"([{}, {"browser_download_url": "https://x.invalid/a"}])"), std::nullopt},
      // The page opens the address: nothing but https reaches it.
      {200, release(R"("3.2")", R"([{"browser_download_url": "http://dl.example.invalid/a.exe"}])"),
       std::nullopt},
      {200, release(R"("3.2")", R"js([{"browser_download_url": "javascript:alert(1)"}])js"), std::nullopt},
      {200, release(R"("3.2")", R"([{"browser_download_url": "file:///C:/Windows/x.exe"}])"), std::nullopt},
      {200, release(R"("3.2")", R"([{"browser_download_url": " https://x.invalid/a"}])"), std::nullopt},
      {404, release(R"("3.2")", kUrl), std::nullopt},
      {500, "oops", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    LoopbackServer server(
        [&](int fd, const std::string&) { LoopbackServer::send_all(fd, response(c.status, c.body)); });
    // A 404 or a 500 is still an answer: it is a value holding no address, not an error.
    const UpdateAnswer answer = check(server.url("/releases/latest"));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, c.address);
  }
}

TEST_F(UpdateCheckTest, SendsOneGetWithTheUpdaterAgent) {
  LoopbackServer server([](int fd, const std::string&) { LoopbackServer::send_all(fd, response(404, "")); });
  ASSERT_TRUE(check(server.url("/releases/latest")).has_value());
  const auto requests = server.requests();
  // Exactly one request, so a 404 is not retried.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests[0], StartsWith("GET /releases/latest HTTP/1.1\r\n"));
  EXPECT_THAT(requests[0], HasSubstr("\r\nUser-Agent: Brimwell-Updater/3.0\r\n"));
}

TEST_F(UpdateCheckTest, RejectsABodyThatIsNotJsonOrIsCutShort) {
  // Any 2xx body is parsed, even a 204 with no body. The last case promises 100 bytes but sends
  // five before closing, and it still ends as a parse error. The error must carry detail beyond
  // the prefix.
  const std::pair<std::string, std::string> cases[] = {
      {response(204, ""), "Failed to parse update response: "},
      {response(200, "<html>rate limited</html>"), "Failed to parse update response: "},
      {response(200, R"({"tag_name": "3.2",)"), "Failed to parse update response: "},
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"tag",
       "Failed to parse update response: "},
  };
  for (const auto& [raw, prefix] : cases) {
    SCOPED_TRACE(raw);
    LoopbackServer server([&](int fd, const std::string&) { LoopbackServer::send_all(fd, raw); });
    const UpdateAnswer answer = check(server.url());
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error(), StartsWith(prefix));
    EXPECT_GT(answer.error().size(), prefix.size());
  }
  LoopbackServer server([](int fd, const std::string&) { LoopbackServer::send_all(fd, response(200, "")); });
  const UpdateAnswer empty = check(server.url());
  ASSERT_FALSE(empty.has_value());
  EXPECT_THAT(empty.error(), HasSubstr("line 1 column 0"));
}

TEST_F(UpdateCheckTest, RejectsWhenNoAnswerCameOrNoneCouldBeAsked) {
  int closed_port = 0;
  {
    // The server is opened and then destroyed, so the port it had is closed when the check
    // connects.
    LoopbackServer gone([](int, const std::string&) {});
    closed_port = std::stoi(gone.url().substr(std::string("http://127.0.0.1:").size()));
  }
  const std::string not_utf8 = unscramble_text(scramble_text("https://\xFF", 9), 9);
  // Both the refused connection and the empty unscrambled address fail as a request that was not
  // sent.
  for (const std::string& url : {"http://127.0.0.1:" + std::to_string(closed_port) + "/", not_utf8}) {
    SCOPED_TRACE(url);
    const UpdateAnswer answer = check(url);
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error(), StartsWith("Failed to check for updates: "));
  }
}

TEST_F(UpdateCheckTest, GivesUpAfterFiveSeconds) {
  // The server holds the connection for 30 seconds without replying. The check must stop on its
  // own timeout, and at least 4.9 seconds must have passed, which shows the bound is about five
  // seconds rather than an immediate failure.
  LoopbackServer silent([](int fd, const std::string&) { LoopbackServer::wait_for_hang_up(fd, 30); });
  const auto started = std::chrono::steady_clock::now();
  const UpdateAnswer answer = check(silent.url());
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(answer.has_value());
  EXPECT_THAT(answer.error(), StartsWith("Failed to check for updates: Timeout was reached"));
  EXPECT_GE(waited, 4900ms);
}

TEST(UpdateAnswer, TellsAClientThatCouldNotBeMadeFromARequestNotSent) {
  // A client that could not be created and a request that could not be sent get different
  // prefixes, and the detail text is kept unchanged after each prefix.
  const std::pair<HttpError, std::string> cases[] = {
      {{HttpError::Kind::Client, "out of memory"}, "HTTP client error: out of memory"},
      {{HttpError::Kind::Send, "Could not resolve host: updates.brimwell.invalid"},
       "Failed to check for updates: Could not resolve host: updates.brimwell.invalid"},
  };
  for (const auto& [error, text] : cases) {
    const UpdateAnswer answer = read_update_answer(unexpected(error));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), text);
  }
}

}  // namespace
}  // namespace brimwell
