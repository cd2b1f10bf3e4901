#include "host/acl.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "fakes/recording_links.h"
#include "host/host_operations.h"
#include "host/link_check.h"

namespace brimwell {
namespace {

// Distinct group names are counted with a set while each group's operation list is summed, so a
// repeated group name counts once toward the 10 but its operations still add to the 99.
TEST(Acl, NinetyNineOperationsInTenGroups) {
  std::size_t total = 0;
  std::set<std::string_view> groups;
  for (const auto& g : granted_operations()) {
    groups.insert(g.group);
    total += g.operations.size();
  }
  EXPECT_EQ(groups.size(), 10u);
  EXPECT_EQ(total, 99u);
}

// Each window call is written as text ending in ";", so a test can compare the whole sequence of
// calls with one string.
class RecordingWindow : public WindowControl {
 public:
  void minimize() override { calls += "minimize;"; }
  void close() override { calls += "close;"; }
  void set_size(int w, int h) override {
    calls += "set_size " + std::to_string(w) + "x" + std::to_string(h) + ";";
  }
  void center() override { calls += "center;"; }
  void set_focus() override { calls += "set_focus;"; }
  // Dragging reports success only when has_press is set, so a test can stand for a window that has
  // or lacks a recorded press.
  bool start_dragging() override {
    calls += "drag;";
    return has_press;
  }
  // Calls done at once with maximize_error; empty text stands for success, and any other text is
  // the refusal the reply should carry.
  void toggle_maximize(std::function<void(std::string)> done) override {
    calls += "toggle_maximize;";
    done(maximize_error);
  }
  std::string calls;
  std::string maximize_error;
  bool has_press = false;
};

class HostOperationsTest : public ::testing::Test {
 protected:
  // Replies are collected through the callback. Any count other than one fails the test, and an
  // empty list still yields a failure reply so callers can read ok and value.
  Reply run(std::string_view name, Json args = Json::object()) {
    std::vector<Reply> replies;
    run_host_operation(name, args, window, links, identity,
                       [&](Reply r) { replies.push_back(std::move(r)); });
    EXPECT_EQ(replies.size(), 1u) << name;
    return replies.empty() ? Reply::failure("no reply") : replies.front();
  }
  RecordingWindow window;
  RecordingLinks links;
  // The app queries must echo these three texts back unchanged.
  AppIdentity identity{"Brimwell", "3.0.0", "com.brimwell.optimizer"};
};

// The names are ungranted window operations, a case-changed granted name, an unknown plugin and a
// name with no operation part. Each must be refused quoting the name exactly as sent, with no
// window call made.
TEST_F(HostOperationsTest, RefusedOperationsGetTheAclTextWithTheNameAsSent) {
  for (const char* name : {"plugin:window|set_title", "plugin:window|maximize", "plugin:window|set_position",
                           "plugin:window|hide", "plugin:shell|execute", "plugin:window|Minimize",
                           "plugin:nowhere|minimize", "plugin:window"}) {
    const Reply r = run(name);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.value, std::string("Command ") + name + " not allowed by ACL");
  }
  EXPECT_EQ(window.calls, "");
}

// Each granted operation appends one entry, so the final string proves both that every call
// reached the window and that their order was kept. internal_toggle_maximize arrives as
// toggle_maximize.
TEST_F(HostOperationsTest, GrantedWindowOperationsReachTheWindow) {
  EXPECT_TRUE(run("plugin:window|minimize").ok);
  EXPECT_TRUE(run("plugin:window|center").ok);
  EXPECT_TRUE(run("plugin:window|set_size", {{"width", 780}, {"height", 450}}).ok);
  EXPECT_TRUE(run("plugin:window|internal_toggle_maximize").ok);
  EXPECT_TRUE(run("plugin:window|set_focus").ok);
  EXPECT_TRUE(run("plugin:window|close").ok);
  EXPECT_EQ(window.calls, "minimize;center;set_size 780x450;toggle_maximize;set_focus;close;");
}

TEST_F(HostOperationsTest, AMaximizeTheWindowManagerRefusedIsAnError) {
  window.maximize_error = "The window manager did not maximize the window";
  const Reply r = run("plugin:window|internal_toggle_maximize");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "The window manager did not maximize the window");
}

// has_press starts false, so the first drag fails; setting it makes the same request succeed.
TEST_F(HostOperationsTest, DraggingNeedsARecordedPress) {
  EXPECT_FALSE(run("plugin:window|start_dragging").ok);
  window.has_press = true;
  EXPECT_TRUE(run("plugin:window|start_dragging").ok);
}

// The cases are: missing, zero, a string, negative, fractional, a fraction on one side, above
// 32767, both at 32768, and far beyond any integer. All share one error text and none reaches the
// window.
TEST_F(HostOperationsTest, BadSizesAreRefused) {
  for (Json args :
       {Json::object(), Json{{"width", 0}, {"height", 450}}, Json{{"width", "780"}, {"height", 450}},
        Json{{"width", -5}, {"height", 450}}, Json{{"width", 1.5}, {"height", 1.5}},
        Json{{"width", 780}, {"height", 450.25}}, Json{{"width", 65536}, {"height", 450}},
        Json{{"width", 32768}, {"height", 32768}}, Json{{"width", 1e300}, {"height", 450}}}) {
    const Reply reply = run("plugin:window|set_size", args);
    EXPECT_FALSE(reply.ok) << args.dump();
    EXPECT_EQ(reply.value, "set_size needs a whole width and height from 1 to 32767") << args.dump();
  }
  EXPECT_EQ(window.calls, "");
  // The bounds themselves, and a whole number written with a fraction part, are sizes.
  EXPECT_TRUE(run("plugin:window|set_size", {{"width", 1}, {"height", 32767}}).ok);
  EXPECT_TRUE(run("plugin:window|set_size", {{"width", 780.0}, {"height", 450}}).ok);
  EXPECT_EQ(window.calls, "set_size 1x32767;set_size 780x450;");
}

// The text here names the operation without its plugin: prefix and differs from the ACL refusal.
TEST_F(HostOperationsTest, GrantedButNotProvidedHasItsOwnText) {
  const Reply r = run("plugin:tray|new");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "Host operation tray|new is not provided by this host");
}

TEST_F(HostOperationsTest, AppQueries) {
  EXPECT_EQ(run("plugin:app|name").value, "Brimwell");
  EXPECT_EQ(run("plugin:app|version").value, "3.0.0");
  EXPECT_EQ(run("plugin:app|identifier").value, "com.brimwell.optimizer");
}

// Only the https address reaches the opener; the file address and the non-text path are refused
// before open, as the recorded list shows.
TEST_F(HostOperationsTest, ShellOpensOnlyQualifyingAddresses) {
  EXPECT_TRUE(run("plugin:shell|open", {{"path", "https://example.com/x"}}).ok);
  EXPECT_FALSE(run("plugin:shell|open", {{"path", "file:///etc/passwd"}}).ok);
  EXPECT_FALSE(run("plugin:shell|open", {{"path", 5}}).ok);
  EXPECT_EQ(links.opened, std::vector<std::string>{"https://example.com/x"});
}

TEST(LinkCheck, Addresses) {
  struct Case {
    const char* address;
    bool ok;
  };
  const Case cases[] = {
      {"https://example.com", true},
      {"http://a.b", true},
      {"mailto:me@x.org", true},
      {"tel:12345", true},
      {"https://x", false},
      {"https://", false},
      {"https://-x.com", false},
      {"https://_x", true},
      {"ftp://host/file", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"HTTPS://example.com", false},
      {"", false},
      {" https://example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_openable_link(c.address), c.ok) << c.address;
}

}  // namespace
}  // namespace brimwell
