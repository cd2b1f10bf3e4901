/*
 * Tests ChannelRouter. It reads a JSON message from the page and checks its invoke key and origin.
 * It then either runs a host operation itself or hands an Invocation to the command handler,
 * answering through a callback with a call number, a token and the reply text. The fixture wires
 * that callback to three parallel vectors, so tests can match each answer to its call. Also
 * covered: parse_channel_message on malformed and deeply nested text, the log line for dropped
 * messages, and reply_envelope and tagged_reply.
 */
#include "host/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace brimwell {
namespace {

// Toggle callbacks are kept instead of run, so a test decides when, and in which order, the window
// acts.
class NullWindow : public WindowControl {
 public:
  void minimize() override { ++minimized; }
  void close() override {}
  void set_size(int, int) override {}
  void center() override {}
  void set_focus() override {}
  bool start_dragging() override { return false; }
  void toggle_maximize(std::function<void(std::string)> done) override {
    pending_toggles.push_back(std::move(done));
  }
  std::vector<std::function<void(std::string)>> pending_toggles;
  int minimized = 0;
};
class NullLinks : public LinkOpener {
 public:
  std::string open(const std::string&) override { return {}; }
};

// The invoke key the router is built with; a message carrying any other key is dropped.
constexpr const char* kKey = "HelloWorldHello00000";

// Writes depth openers, a 1, then depth closers; for example, depth 2 with [ and ] gives [[1]]. It
// is used to push the parser past its nesting limit.
std::string nested(std::size_t depth, const char* open, const char* close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

class ChannelTest : public ::testing::Test {
 protected:
  // The callback receives call number, token and reply text and pushes them onto calls, tokens and
  // replies, so index i in each vector belongs to the same answer.
  ChannelRouter make(CommandHandler handler) {
    return ChannelRouter(kKey, std::move(handler), window, links, {"Brimwell", "3.0.0", "id"},
                         [this](std::uint64_t call, std::string token, std::string s) {
                           calls.push_back(call);
                           tokens.push_back(std::move(token));
                           replies.push_back(std::move(s));
                         });
  }
  // Every message gets id 7. cmd and key are pasted in raw, so a test can place JSON escapes in
  // them, and args must already be JSON text.
  static std::string message(const std::string& cmd, const std::string& key, const std::string& args = "{}") {
    return R"({"id":7,"cmd":")" + cmd + R"(","key":")" + key + R"(","args":)" + args + "}";
  }
  // The one reply so far, parsed.
  Json only_reply() {
    EXPECT_EQ(replies.size(), 1u);
    if (replies.size() != 1) return nullptr;
    return Json::parse(replies[0]);
  }
  NullWindow window;
  NullLinks links;
  std::vector<std::string> replies;
  std::vector<std::uint64_t> calls;
  std::vector<std::string> tokens;
};

TEST_F(ChannelTest, ParsesMessages) {
  auto m = parse_channel_message(R"({"id":3,"cmd":"x","key":"k","args":{"a":1}})");
  ASSERT_TRUE(m.message);
  EXPECT_EQ(m.message->id, 3u);
  EXPECT_EQ(m.message->cmd, "x");
  EXPECT_EQ(m.message->args.kind, Payload::Kind::Json);
  EXPECT_EQ(m.message->args.json, (Json{{"a", 1}}));
  // A payload field of "bytes" in place of args marks the arguments as raw bytes.
  auto bytes = parse_channel_message(R"({"id":3,"cmd":"x","key":"k","payload":"bytes"})");
  ASSERT_TRUE(bytes.message);
  EXPECT_EQ(bytes.message->args.kind, Payload::Kind::Bytes);
  // A key given twice in the arguments keeps the later value, as the page's own reader would.
  auto twice = parse_channel_message(R"({"id":3,"cmd":"x","key":"k","args":{"a":1,"b":2,"a":3}})");
  ASSERT_TRUE(twice.message);
  EXPECT_EQ(twice.message->args.json.dump(), R"({"a":3,"b":2})");
}

// Whether a message can be answered depends only on its id and key being readable.
TEST_F(ChannelTest, MalformedMessagesAreAnsweredWhenTheirIdAndKeyCanBeRead) {
  // A message lacking a key, or lacking an id that reads as non-negative, cannot be answered. A
  // missing or non-text cmd, truncated args or too-deep args still can, with a fault text.
  struct Case {
    std::string text;
    bool answerable;
    std::string fault;  // the start of the fault text when answerable
  } cases[] = {
      {"", false, ""},
      {"[]", false, ""},
      {"nonsense", false, ""},
      {R"({"id":-1,"cmd":"x","key":"k"})", false, ""},
      {R"({"id":1,"cmd":"x"})", false, ""},
      {R"({"cmd":"x","key":"k"})", false, ""},
      {R"({"id":1,"key":"k"})", true, "invalid message: the command name is not a text"},
      {R"({"id":1,"cmd":2,"key":"k"})", true, "invalid message: the command name is not a text"},
      {R"({"id":1,"key":"k","cmd":"x","args":{"a":)", true, "invalid message: "},
      {R"({"id":1,"key":"k","cmd":"x","args":)" + nested(100'000, "[", "]") + "}", true,
       "invalid message: recursion limit exceeded at line 1 column"},
      // The key after a deep argument is still found.
      {R"({"id":1,"cmd":"plugin:window|minimize","args":)" + nested(100'000, R"({"a":)", "}") +
           R"(,"key":"k"})",
       true, "invalid message: recursion limit exceeded"},
  };
  for (const Case& c : cases) {
    const ChannelRead read = parse_channel_message(c.text);
    // Only the first 60 characters go into failure output, since some cases are 100000 levels
    // deep.
    const std::string shown = c.text.substr(0, 60);
    EXPECT_FALSE(read.message) << shown;
    EXPECT_EQ(read.id.has_value() && read.key.has_value(), c.answerable) << shown;
    if (c.answerable) {
      // rfind at position 0 checks that the fault starts with the expected text.
      EXPECT_EQ(read.fault.rfind(c.fault, 0), 0u) << shown << " -> " << read.fault;
    }
  }
  // Nesting up to the limit is a message like any other.
  const ChannelRead deep =
      parse_channel_message(R"({"id":1,"key":"k","cmd":"x","args":)" + nested(126, "[", "]") + "}");
  EXPECT_TRUE(deep.message) << deep.fault;
}

// Both a host operation and a table command with too-deep args get one reply with id 7 and the
// recursion fault, and the handler is never called.
TEST_F(ChannelTest, DeepMessagesOnEveryPathGetAClearRefusal) {
  int calls = 0;
  auto router = make([&](Invocation&) { return ++calls, true; });
  for (const std::string cmd : {"plugin:window|set_size", "toggle_tweak"}) {
    replies.clear();
    router.on_message(message(cmd, kKey, nested(100'000, "[", "]")), true);
    const Json reply = only_reply();
    EXPECT_EQ(reply["id"], 7);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"].get<std::string>().rfind("invalid message: recursion limit exceeded", 0), 0u)
        << reply;
  }
  EXPECT_EQ(calls, 0);
}

// JSON.stringify writes a lone surrogate as an escape; wherever it stands the call still settles.
TEST_F(ChannelTest, LoneSurrogatesAreReadAsReplacementCharacters) {
  std::vector<std::string> names;
  std::vector<Json> args;
  auto router = make([&](Invocation& inv) {
    names.push_back(inv.name);
    args.push_back(inv.args.json);
    inv.reply(Reply::success(nullptr));
    return true;
  });
  // Each case puts a lone surrogate escape somewhere different: inside an argument, inside an
  // array next to an escaped backslash, and inside the command name itself. Each must reach the
  // handler as U+FFFD.
  struct Case {
    std::string cmd, args;
    std::string want_cmd;
    Json want_args;
  } cases[] = {
      {R"(set_wallpaper)", R"({"path":"a\ud800b"})", "set_wallpaper",
       Json{{"path",
             "a\xEF\xBF\xBD"
             "b"}}},
      {R"(set_wallpaper)", R"({"path":"\udfff"})", "set_wallpaper", Json{{"path", "\xEF\xBF\xBD"}}},
      {R"(set_dns)", R"({"servers":["1.1.1.1","\udbff\\"]})", "set_dns",
       Json{{"servers", {"1.1.1.1", "\xEF\xBF\xBD\\"}}}},
      {R"(toggle\ud83d_tweak)", "{}", "toggle\xEF\xBF\xBD_tweak", Json::object()},
      // A whole pair is a character, not two faults; an escaped backslash before "u" is no escape.
      {R"(set_wallpaper)", R"({"path":"\ud83d\ude00 \\ud800"})", "set_wallpaper",
       Json{{"path", "\xF0\x9F\x98\x80 \\ud800"}}},
  };
  for (const Case& c : cases) {
    replies.clear();
    names.clear();
    args.clear();
    // The handler replies at once, so each message must give exactly one answer.
    router.on_message(message(c.cmd, kKey, c.args), true);
    ASSERT_EQ(replies.size(), 1u) << c.cmd << " " << c.args;
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], c.want_cmd);
    EXPECT_EQ(args[0], c.want_args) << c.args;
  }
}

// A wrong key, an empty key, a false origin flag, a wrong key on a host operation or on nested
// args, and unreadable text all return false. None reaches the handler or the window, and none
// gets an answer.
TEST_F(ChannelTest, WrongKeyOrOriginIsDroppedWithoutReply) {
  int calls = 0;
  auto router = make([&](Invocation&) { return ++calls, true; });
  // The backend learns that no answer will come, so it can let go of what it keeps for one.
  EXPECT_FALSE(router.on_message(message("anything", "HelloWorldHello00001"), true));
  EXPECT_FALSE(router.on_message(message("anything", ""), true));
  EXPECT_FALSE(router.on_message(message("anything", kKey), false));
  EXPECT_FALSE(router.on_message(message("plugin:window|minimize", "wrong"), true));
  EXPECT_FALSE(
      router.on_message(R"({"id":1,"key":"wrong","cmd":"x","args":)" + nested(1000, "[", "]") + "}", true));
  EXPECT_FALSE(router.on_message("nonsense", true));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(window.minimized, 0);
  EXPECT_TRUE(replies.empty());
}

// The log line quotes the command name as an escaped JSON string, so a newline or escape character
// in it cannot start a new line. printable_name keeps at most 120 bytes before adding ... after
// the quote, and turns invalid UTF-8 into U+FFFD.
TEST_F(ChannelTest, WrongKeyLinesCannotForgeOtherLines) {
  auto router = make([](Invocation&) { return true; });
  testing::internal::CaptureStderr();
  router.on_message(message(R"(x\n[host] forged line\u001b[2J)", "wrong"), true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[host] dropped a message for \"x\\n[host] forged line\\u001b[2J\" with a wrong invoke key\n");
  EXPECT_EQ(printable_name(std::string(500, 'a')), "\"" + std::string(120, 'a') + "\"...");
  EXPECT_EQ(printable_name("caf\xC3\xA9 \xFF"), R"("caf\u00e9 \ufffd")");
}

// The 120-byte cut moves back to a character boundary. Two-byte é after 119 a's would need 121
// bytes, so the name stops at 119 a's. 116 a's plus a four-byte emoji fit exactly and print as a
// surrogate-pair escape.
TEST_F(ChannelTest, WrongKeyLinesCutLongNamesBetweenCharacters) {
  struct Case {
    std::string name;
    std::string line_name;  // as printed
  };
  const std::string a119(119, 'a');
  const Case cases[] = {
      {a119 + "\u00e9\u00e9", "\"" + a119 + "\"..."},  // 120 bytes would split the first
      {a119 + "z\u00e9", "\"" + a119 + "z\"..."},
      {std::string(118, 'a') + "\u20ac\u20ac", "\"" + std::string(118, 'a') + "\"..."},
      {std::string(117, 'a') + "\U0001F600x", "\"" + std::string(117, 'a') + "\"..."},
      {std::string(116, 'a') + "\U0001F600x", "\"" + std::string(116, 'a') + "\\ud83d\\ude00\"..."},
  };
  auto router = make([](Invocation&) { return true; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_name);
    testing::internal::CaptureStderr();
    router.on_message(message(c.name, "wrong"), true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[host] dropped a message for " + c.line_name + " with a wrong invoke key\n");
  }
}

TEST_F(ChannelTest, UnknownCommandIsRejectedByName) {
  // A handler returning false means no such command. The router then answers itself with a
  // not-found error, carrying the call number 3 given to on_message.
  auto router = make([](Invocation&) { return false; });
  EXPECT_TRUE(router.on_message(message("open_config_folder", kKey), true, 3));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], R"({"id":7,"ok":false,"error":"Command open_config_folder not found"})");
  EXPECT_EQ(calls, std::vector<std::uint64_t>{3});
}

// The handler keeps the reply sink and returns true, so nothing is sent until the saved sink is
// called. The answer then still carries id 7 and call 5, and a structured error stays an object.
TEST_F(ChannelTest, CommandsGetTheirArgumentsAndReplyLaterToTheirCall) {
  ReplySink saved;
  auto router = make([&](Invocation& inv) {
    EXPECT_EQ(inv.name, "get_presets");
    EXPECT_EQ(inv.args.json, (Json{{"x", 1}}));
    saved = std::move(inv.reply);
    return true;
  });
  EXPECT_TRUE(router.on_message(message("get_presets", kKey, R"({"x":1})"), true, 5));
  EXPECT_TRUE(replies.empty());
  saved(Reply::failure(Json{{"category", "NotFound"}, {"details", nullptr}, {"message", "m"}}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0],
            R"({"id":7,"ok":false,"error":{"category":"NotFound","details":null,"message":"m"}})");
  EXPECT_EQ(calls, std::vector<std::uint64_t>{5});
}

// Host operations never reach the handler. Both minimize messages, including one whose args are
// raw bytes, reach the window, and set_title is refused by the ACL.
TEST_F(ChannelTest, HostOperationsBypassTheCommandTable) {
  int calls = 0;
  auto router = make([&](Invocation&) { return ++calls, true; });
  router.on_message(message("plugin:window|minimize", kKey), true);
  router.on_message(message("plugin:window|set_title", kKey), true);
  router.on_message(
      R"({"id":7,"cmd":"plugin:window|minimize","key":")" + std::string(kKey) + R"(","payload":"bytes"})",
      true);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(window.minimized, 2);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], R"({"id":7,"ok":true,"value":null})");
  EXPECT_NE(replies[1].find("Command plugin:window|set_title not allowed by ACL"), std::string::npos);
}

// Replies wait for the window's callbacks. Settling the second toggle first makes it the first
// answer, so answers follow the order the window acts in, with call numbers 2 then 1.
TEST_F(ChannelTest, MaximizeToggleAnswersOnceTheWindowHasActed) {
  auto router = make(nullptr);
  EXPECT_TRUE(router.on_message(message("plugin:window|internal_toggle_maximize", kKey), true, 1));
  EXPECT_TRUE(router.on_message(message("plugin:window|internal_toggle_maximize", kKey), true, 2));
  EXPECT_TRUE(replies.empty()) << "answered before the window manager acted";
  ASSERT_EQ(window.pending_toggles.size(), 2u);
  window.pending_toggles[1]("The window manager did not maximize the window");
  window.pending_toggles[0]({});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_NE(replies[0].find("The window manager did not maximize the window"), std::string::npos);
  EXPECT_NE(replies[0].find(R"("ok":false)"), std::string::npos);
  EXPECT_NE(replies[1].find(R"("ok":true,"value":null)"), std::string::npos);
  EXPECT_EQ(calls, (std::vector<std::uint64_t>{2, 1}));
}

// The token is echoed on every path that answers, so an answer handed over apart from its message reaches
// the call that sent it; a token of any other form is no token and cannot break the answer's frame.
TEST_F(ChannelTest, EveryAnswerCarriesTheMessagesCallToken) {
  ReplySink saved;
  auto router = make([&](Invocation& inv) {
    if (inv.name != "get_presets") return false;
    saved = std::move(inv.reply);
    return true;
  });
  const auto with_token = [](const std::string& cmd, const std::string& token_json) {
    return R"({"id":7,"cmd":")" + cmd + R"(","key":")" + std::string(kKey) + R"(","token":)" + token_json +
           R"(,"args":{}})";
  };
  // The token uses digits, letters, a hyphen and an underscore; the assert ties its length to
  // kMaxCallToken.
  const std::string good = "0123456789abcdefABCDEF-_0123456789abcdef0123456789abcdef01234567";
  ASSERT_EQ(good.size(), kMaxCallToken);
  struct Case {
    const char* what;
    std::string text;
    std::string token;
  };
  // A token is echoed for host operations, unknown commands and even an unreadable message. A
  // newline, one character too many, an empty text, a number or no token all give an empty token.
  const Case cases[] = {
      {"a host operation", with_token("plugin:window|minimize", "\"t-1\""), "t-1"},
      {"an unknown command", with_token("no_such_command_here", "\"t_2\""), "t_2"},
      {"the longest token", with_token("plugin:app|name", "\"" + good + "\""), good},
      {"an unreadable message",
       R"({"id":7,"cmd":"x","key":")" + std::string(kKey) + R"(","token":"t3","args":[)", "t3"},
      {"a line feed in the token", with_token("plugin:app|name", R"("a\nb")"), ""},
      {"a token one character too long", with_token("plugin:app|name", "\"" + good + "x\""), ""},
      {"an empty token", with_token("plugin:app|name", R"("")"), ""},
      {"a token that is a number", with_token("plugin:app|name", "12"), ""},
      {"no token", message("plugin:app|name", kKey), ""},
  };
  for (const Case& c : cases) {
    tokens.clear();
    EXPECT_TRUE(router.on_message(c.text, true, 1)) << c.what;
    ASSERT_EQ(tokens.size(), 1u) << c.what;
    EXPECT_EQ(tokens[0], c.token) << c.what;
  }
  // A deferred reply still carries its message's token when the saved sink finally runs.
  tokens.clear();
  router.on_message(with_token("get_presets", "\"later\""), true, 2);
  saved(Reply::success(nullptr));
  EXPECT_EQ(tokens, std::vector<std::string>{"later"});
  // tagged_reply writes the token, a newline, then the envelope.
  EXPECT_EQ(tagged_reply("later", R"({"id":7})"), "later\n{\"id\":7}");
}

TEST_F(ChannelTest, RepliesAreJsonTextEvenForOddValues) {
  // Invalid UTF-8 is replaced; line and paragraph separators and quotes stay valid JSON text.
  const std::string text = reply_envelope(1, Reply::success(std::string("a\xff"
                                                                        "b \xE2\x80\xA8 \"q\" </script>")));
  // Parsing the text back proves it is valid JSON. The invalid byte became U+FFFD, while the
  // separator, the quotes and </script> survive as plain characters.
  const Json parsed = Json::parse(text);
  EXPECT_EQ(parsed["value"],
            "a\xef\xbf\xbd"
            "b \xE2\x80\xA8 \"q\" </script>");
  // A plain failure puts its text under error with ok false.
  EXPECT_EQ(reply_envelope(2, Reply::failure("no")), R"({"id":2,"ok":false,"error":"no"})");
}

}  // namespace
}  // namespace brimwell
