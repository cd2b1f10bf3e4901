#include "host/channel.h"

#include <gtest/gtest.h>

#include <vector>

namespace brimwell {
namespace {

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

constexpr const char* kKey = "HelloWorldHello00000";

class ChannelTest : public ::testing::Test {
 protected:
  ChannelRouter make(CommandHandler handler) {
    return ChannelRouter(kKey, std::move(handler), window, links, {"Brimwell", "3.0.0", "id"},
                         [this](std::string s) { scripts.push_back(std::move(s)); });
  }
  static std::string message(const std::string& cmd, const std::string& key, const std::string& args = "{}") {
    return R"({"id":7,"cmd":")" + cmd + R"(","key":")" + key + R"(","args":)" + args + "}";
  }
  NullWindow window;
  NullLinks links;
  std::vector<std::string> scripts;
};

TEST_F(ChannelTest, ParsesMessages) {
  auto m = parse_channel_message(R"({"id":3,"cmd":"x","key":"k","args":{"a":1}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->id, 3u);
  EXPECT_EQ(m->cmd, "x");
  EXPECT_EQ(m->args.kind, Payload::Kind::Json);
  EXPECT_EQ(m->args.json, (Json{{"a", 1}}));
  auto bytes = parse_channel_message(R"({"id":3,"cmd":"x","key":"k","payload":"bytes"})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->args.kind, Payload::Kind::Bytes);
  for (const char* bad : {"", "[]", "nonsense", R"({"id":-1,"cmd":"x","key":"k"})", R"({"id":1,"key":"k"})",
                          R"({"id":1,"cmd":2,"key":"k"})", R"({"id":1,"cmd":"x"})"})
    EXPECT_FALSE(parse_channel_message(bad)) << bad;
}

TEST_F(ChannelTest, WrongKeyOrOriginIsDroppedWithoutReply) {
  int calls = 0;
  auto router = make([&](Invocation&) { return ++calls, true; });
  router.on_message(message("anything", "HelloWorldHello00001"), true);
  router.on_message(message("anything", ""), true);
  router.on_message(message("anything", kKey), false);
  router.on_message(message("plugin:window|minimize", "wrong"), true);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(window.minimized, 0);
  EXPECT_TRUE(scripts.empty());
}

TEST_F(ChannelTest, UnknownCommandIsRejectedByName) {
  auto router = make([](Invocation&) { return false; });
  router.on_message(message("open_config_folder", kKey), true);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0],
            R"(window.__brimwell&&window.__brimwell.__settle({"id":7,"ok":false,"error":"Command open_config_folder not found"});)");
}

TEST_F(ChannelTest, CommandsGetTheirArgumentsAndReplyLater) {
  ReplySink saved;
  auto router = make([&](Invocation& inv) {
    EXPECT_EQ(inv.name, "get_presets");
    EXPECT_EQ(inv.args.json, (Json{{"x", 1}}));
    saved = std::move(inv.reply);
    return true;
  });
  router.on_message(message("get_presets", kKey, R"({"x":1})"), true);
  EXPECT_TRUE(scripts.empty());
  saved(Reply::failure(Json{{"category", "NotFound"}, {"details", nullptr}, {"message", "m"}}));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find(R"({"id":7,"ok":false,"error":{"category":"NotFound","details":null,"message":"m"}})"),
            std::string::npos);
}

TEST_F(ChannelTest, HostOperationsBypassTheCommandTable) {
  int calls = 0;
  auto router = make([&](Invocation&) { return ++calls, true; });
  router.on_message(message("plugin:window|minimize", kKey), true);
  router.on_message(message("plugin:window|set_title", kKey), true);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(window.minimized, 1);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find(R"("ok":true,"value":null)"), std::string::npos);
  EXPECT_NE(scripts[1].find("Command plugin:window|set_title not allowed by ACL"), std::string::npos);
}

TEST_F(ChannelTest, MaximizeToggleAnswersOnceTheWindowHasActed) {
  auto router = make(nullptr);
  router.on_message(message("plugin:window|internal_toggle_maximize", kKey), true);
  router.on_message(message("plugin:window|internal_toggle_maximize", kKey), true);
  EXPECT_TRUE(scripts.empty()) << "answered before the window manager acted";
  ASSERT_EQ(window.pending_toggles.size(), 2u);
  window.pending_toggles[1]("The window manager did not maximize the window");
  window.pending_toggles[0]({});
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find("The window manager did not maximize the window"), std::string::npos);
  EXPECT_NE(scripts[0].find(R"("ok":false)"), std::string::npos);
  EXPECT_NE(scripts[1].find(R"("ok":true,"value":null)"), std::string::npos);
}

TEST_F(ChannelTest, InvalidUtf8InARepliedTextIsReplacedNotFatal) {
  const std::string script = settle_script(1, Reply::success(std::string("a\xff" "b")));
  EXPECT_NE(script.find("a\xef\xbf\xbd" "b"), std::string::npos);
}

}  // namespace
}  // namespace brimwell
