// The Windows host's real adapter (window, web view set-up, serving, channel, navigation, downloads)
// against the fake web view of fake_webview2.h, under Wine with a display of its own.
#include "host/win32/win32_shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "fake_webview2.h"
#include "fakes/recording_links.h"
#include "host/assets.h"
#include "support/json.h"
#include "support/win32/wide_text.h"

namespace brimwell {
namespace {

namespace fs = std::filesystem;

// The run's invoke key; every trusted message must carry it, and a copy differing in its last
// character is dropped.
constexpr const char* kKey = "HelloWorldHello00000";
// The app's address with its trailing slash; the scripts and filter carry the origin without it.
const std::wstring kOwn = L"http://brimwell.localhost/";

// Each asset's size is sizeof minus one, leaving out the terminating null of the literal.
const unsigned char kDocument[] = "<!doctype html><title>Brimwell</title>";
const unsigned char kScript[] = "console.log(1)";
const unsigned char kDamaged[] = "xx";
// In the first two entries the last two fields agree; the damaged one pairs two bytes with 40, and
// the serving test expects a 404 for it.
const AssetEntry kAssets[] = {
    {"/index.html", kDocument, sizeof kDocument - 1, sizeof kDocument - 1},
    {"/assets/index-1.js", kScript, sizeof kScript - 1, sizeof kScript - 1},
    {"/damaged.css", kDamaged, 2, 40},
};

// Drains the window's queue: the replies workers posted.
void pump() {
  // Dispatches queued messages until none is left, without waiting for more.
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// Gives each test an empty folder of its own: a folder left by an earlier run is removed first,
// with the error code so a missing folder is no failure.
fs::path scratch_folder(const char* name) {
  const fs::path folder = fs::temp_directory_path() / "brimwell-host-test" / name;
  std::error_code e;
  fs::remove_all(folder, e);
  fs::create_directories(folder);
  return folder;
}

// Each test gets fresh fake state, a fresh app context and empty downloads and local-data folders.
class Win32ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    context_ = build_app_context(kAssets);
    downloads_ = scratch_folder("downloads");
    local_ = scratch_folder("local");
  }
  void TearDown() override {
    // The shell is destroyed first, then messages it left queued are dispatched, then the fake
    // drops the handler references the shell registered.
    shell_.reset();
    pump();
    fake::reset();
  }

  // A shell whose commands answer "echo" with their arguments and "big" with a long text.
  Win32Shell& start(bool automation = false) {
    HostOptions options;
    options.invoke_key = kKey;
    options.automation = automation;
    // Each call's name is logged in commands_ before being answered; returning false means the
    // command is not handled here.
    options.commands = [this](Invocation& call) {
      commands_.push_back(call.name);
      if (call.name == "echo")
        call.reply(Reply::success(call.args.json));
      else if (call.name == "big")
        call.reply(Reply::success(std::string(1 << 20, 'x')));
      else
        return false;
      return true;
    };
    // The first port is left empty here; the start-up test puts a loader path in that place.
    shell_ = std::make_unique<Win32Shell>(context_, std::move(options),
                                          Win32ShellPorts{{}, &links_, downloads_, local_});
    // The error is kept rather than asserted so each test decides whether start must succeed.
    start_error_ = shell_->start();
    // Makes the app's address the current document, so the shell takes messages from its origin as
    // the page's own.
    fake::show(kOwn);
    return *shell_;
  }

  // A channel message with id 9 and args {"n":1}; "echo" answers with those args, giving
  // {"id":9,"ok":true,"value":{"n":1}}.
  static std::wstring message(const std::string& cmd, const std::string& key, const std::string& token) {
    return widen(R"({"id":9,"cmd":")" + cmd + R"(","key":")" + key + R"(","token":")" + token +
                 R"(","args":{"n":1}})");
  }

  // The texts posted to the page since the last call, split into token and envelope.
  std::vector<std::pair<std::string, std::string>> posted() {
    // Pumps first, so replies workers posted to the window reach the view before posted() is read.
    pump();
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::wstring& text : fake::state().posted) {
      const std::string narrow_text = narrow(text);
      // The token is the text before the first newline; with no newline the whole text is the
      // token and the envelope is empty.
      const auto cut = narrow_text.find('\n');
      out.emplace_back(narrow_text.substr(0, cut),
                       cut == std::string::npos ? "" : narrow_text.substr(cut + 1));
    }
    // Cleared so the next call sees only newer texts.
    fake::state().posted.clear();
    return out;
  }

  AppContext context_;
  fs::path downloads_, local_;
  RecordingLinks links_;
  std::vector<std::string> commands_;
  std::unique_ptr<Win32Shell> shell_;
  std::string start_error_;
};

TEST_F(Win32ShellTest, SetsUpTheWebViewAsConfigured) {
  // The same shell set-up runs twice; only AreDevToolsEnabled follows the automation flag.
  for (const bool automation : {false, true}) {
    SCOPED_TRACE(automation ? "the test build" : "the program");
    // Reset between iterations so the second run does not see the first one's records.
    fake::reset();
    Win32Shell& shell = start(automation);
    ASSERT_EQ(start_error_, "");
    const fake::State& s = fake::state();
    // The profile lives in the identifier's folder under the local application data, not in a private mode.
    EXPECT_EQ(s.user_data_folder, (local_ / L"com.brimwell.optimizer").wstring());
    EXPECT_EQ(shell.user_data_folder(), *s.user_data_folder);
    // The host passes no browser folder, so the fake left the optional empty.
    EXPECT_FALSE(s.browser_folder);
    EXPECT_FALSE(s.options_given);
    EXPECT_EQ(s.parent, shell.window());
    // The maps must be equal, so any setting the host sets beyond these ten fails the test as much
    // as a wrong value does.
    const std::map<std::string, BOOL> settings = {{"AreBrowserAcceleratorKeysEnabled", FALSE},
                                                  {"AreDefaultContextMenusEnabled", TRUE},
                                                  {"AreDevToolsEnabled", automation},
                                                  {"AreHostObjectsAllowed", FALSE},
                                                  {"IsPinchZoomEnabled", FALSE},
                                                  {"IsScriptEnabled", TRUE},
                                                  {"IsStatusBarEnabled", FALSE},
                                                  {"IsSwipeNavigationEnabled", FALSE},
                                                  {"IsWebMessageEnabled", TRUE},
                                                  {"IsZoomControlEnabled", FALSE}};
    EXPECT_EQ(s.settings, settings);
    ASSERT_TRUE(s.background);
    // Compared as ints so a failure prints readable numbers; A is 0xFF, a fully opaque colour.
    EXPECT_EQ((std::vector<int>{s.background->A, s.background->R, s.background->G, s.background->B}),
              (std::vector<int>{0xFF, 0x13, 0x14, 0x16}));
    // The channel's page side (with the run's key, active on the app's origin only) and the link script.
    ASSERT_EQ(s.scripts.size(), 2u);
    // Both values appear quoted, as literals inside the first script.
    EXPECT_NE(s.scripts[0].find(L"\"HelloWorldHello00000\""), std::wstring::npos);
    EXPECT_NE(s.scripts[0].find(L"\"http://brimwell.localhost\""), std::wstring::npos);
    EXPECT_NE(s.scripts[1].find(L"_blank"), std::wstring::npos);
    EXPECT_EQ(s.filters, std::vector<std::wstring>{L"http://brimwell.localhost/*"});
    // Start navigates exactly once, to the app's own address.
    EXPECT_EQ(s.navigated, std::vector<std::wstring>{kOwn});
    EXPECT_EQ(s.visible, TRUE);
    RECT client;
    ::GetClientRect(shell.window(), &client);
    ASSERT_TRUE(s.bounds);
    // The view covers the whole client area.
    EXPECT_TRUE(::EqualRect(&*s.bounds, &client));
  }
}

TEST_F(Win32ShellTest, ServesTheEmbeddedPageByTheSharedRule) {
  start();
  struct Case {
    const wchar_t* uri;
    int status;
    std::string body;
    const char* type;
  };
  // The document text without the literal's terminating null.
  const std::string document(reinterpret_cast<const char*>(kDocument), sizeof kDocument - 1);
  // Every path on the app's origin that is not a readable asset gets the document with 200; the
  // escaped dash and the query string still name index-1.js, while the damaged asset and foreign
  // hosts get a 404 with no body.
  const Case cases[] = {
      {L"http://brimwell.localhost/", 200, document, "text/html"},
      {L"http://brimwell.localhost/optimizer", 200, document, "text/html"},  // a client route
      {L"http://brimwell.localhost/optimizer/?tab=1#x", 200, document, "text/html"},
      {L"http://brimwell.localhost/no/such.png", 200, document, "text/html"},  // a missing asset
      {L"http://brimwell.localhost/assets/index%2D1.js?v=2", 200, "console.log(1)", "text/javascript"},
      {L"http://brimwell.localhost/damaged.css", 404, "", nullptr},
      {L"http://brimwell.localhost.example/", 404, "", nullptr},
      {L"http://other.localhost/", 404, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.uri));
    const fake::Served served = fake::request(c.uri);
    EXPECT_EQ(served.status, c.status);
    EXPECT_EQ(served.body, c.body);
    // Refused requests carry no headers at all.
    if (!c.type) {
      EXPECT_EQ(served.headers, L"");
      continue;
    }
    // Served pages carry exactly these two headers in this order, joined by CRLF.
    EXPECT_EQ(served.headers, widen(std::string("Content-Type: ") + c.type +
                                    "\r\nContent-Security-Policy: " + std::string(kContentSecurityPolicy)));
  }
}

TEST_F(Win32ShellTest, AnswersTheChannelWithTheCallsToken) {
  start();
  fake::send_message(kOwn + L"optimizer", message("echo", kKey, "tok-1"));
  fake::send_message(kOwn, message("plugin:app|name", kKey, "tok-2"));
  fake::send_message(kOwn, message("no_such_command", kKey, "tok-3"));
  // Answers arrive in the order the messages were sent.
  const auto answers = posted();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0],
            (std::pair<std::string, std::string>{"tok-1", R"({"id":9,"ok":true,"value":{"n":1}})"}));
  EXPECT_EQ(answers[1],
            (std::pair<std::string, std::string>{"tok-2", R"({"id":9,"ok":true,"value":"Brimwell"})"}));
  EXPECT_EQ(answers[2].first, "tok-3");
  EXPECT_EQ(answers[2].second, R"({"id":9,"ok":false,"error":"Command no_such_command not found"})");

  // A long answer takes the same way, whole.
  fake::send_message(kOwn, message("big", kKey, "tok-4"));
  const auto big = posted();
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].first, "tok-4");
  // The value is the 1 << 20 = 1048576 'x' characters the "big" command returned.
  EXPECT_EQ(parse_json_text(big[0].second)->at("value").get_ref<const std::string&>().size(), 1u << 20);
}

TEST_F(Win32ShellTest, DropsMessagesItCannotTrust) {
  start();
  struct Case {
    const char* what;
    std::wstring source;
    std::optional<std::wstring> text;
  };
  // Each case fails one check: the key, the sender's origin, an exact origin match, or the
  // presence of string text.
  const Case cases[] = {
      {"a wrong key", kOwn, message("echo", "HelloWorldHello00001", "t")},
      {"a foreign document", L"http://other.localhost/", message("echo", kKey, "t")},
      {"a look-alike origin", L"http://brimwell.localhost.example/", message("echo", kKey, "t")},
      {"no text", kOwn, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case is dropped before any command runs, so nothing is posted.
    fake::send_message(c.source, c.text);
    EXPECT_TRUE(posted().empty());
  }
  // While the view shows another document, the app's own page is not the one asking.
  fake::show(L"http://other.localhost/");
  fake::send_message(kOwn, message("echo", kKey, "t"));
  EXPECT_TRUE(posted().empty());
  // None of the five dropped messages reached the commands.
  EXPECT_TRUE(commands_.empty());
  // Without a token no call could take the answer: the command still runs, nothing is posted.
  fake::show(kOwn);
  // The envelope has no token field.
  fake::send_message(kOwn, widen(R"({"id":9,"cmd":"echo","key":")" + std::string(kKey) + R"(","args":{}})"));
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(commands_, std::vector<std::string>{"echo"});
}

TEST_F(Win32ShellTest, AnAnswerForADocumentNoLongerShownIsDropped) {
  HostOptions options;
  options.invoke_key = kKey;
  // Holds the reply so the test can answer after the document has changed.
  ReplySink later;
  options.commands = [&](Invocation& call) {
    later = std::move(call.reply);
    return true;
  };
  shell_ = std::make_unique<Win32Shell>(context_, std::move(options),
                                        Win32ShellPorts{{}, &links_, downloads_, local_});
  ASSERT_EQ(shell_->start(), "");
  fake::show(kOwn);
  fake::send_message(kOwn, message("slow", kKey, "t"));
  fake::show(kOwn);  // a reload: the same address, another document
  // Answering after the reload: the reply belongs to the earlier document and is not posted.
  later(Reply::success(1));
  EXPECT_TRUE(posted().empty());
}

TEST_F(Win32ShellTest, NavigationNeverLeavesTheAppsOrigin) {
  start();
  struct Case {
    const wchar_t* uri;
    bool user, frame;
    bool cancelled;
    bool opened;
  };
  // Same-origin navigations go ahead, in frames too; anything else is cancelled, and only an https
  // address followed by the user is opened in the system's browser.
  const Case cases[] = {
      {L"http://brimwell.localhost/optimizer", false, false, false, false},
      {L"http://brimwell.localhost/", true, true, false, false},
      {L"https://example.com/", true, false, true, true},  // followed by the user: the system's browser
      {L"https://example.com/", false, false, true, false},
      {L"http://example.com/", true, false, true, false},
      {L"data:text/html,<h1>x</h1>", true, false, true, false},
      {L"about:blank", false, true, true, false},
      {L"https://example.com/", true, true, true, true},
      {L"http://brimwell.localhost.example/", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.uri) + (c.frame ? " in a frame" : ""));
    links_.opened.clear();
    // cancelled is what the host set on the navigation args.
    EXPECT_EQ(fake::navigate(c.uri, c.user, c.frame), c.cancelled);
    // links_ records what reached the system's browser.
    EXPECT_EQ(links_.opened, c.opened ? std::vector<std::string>{narrow(c.uri)} : std::vector<std::string>{});
  }
}

TEST_F(Win32ShellTest, NewWindowsNeverOpenAndOnlyAllowedLinksReachTheShell) {
  start();
  struct Case {
    const wchar_t* uri;
    bool user;
    bool opened;
  };
  const Case cases[] = {
      {L"https://example.com/docs", true, true},
      {L"https://example.com/docs", false, false},
      {L"https://x", true, false},  // the link check needs two characters after the scheme
      {L"mailto:someone@example.com", true, false},
      {L"javascript:alert(1)", true, false},
      {L"file:///C:/Windows/System32/calc.exe", true, false},
      {L"http://brimwell.localhost/optimizer", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.uri));
    links_.opened.clear();
    // The host always marks new windows handled, so the view never opens a window of its own.
    EXPECT_TRUE(fake::new_window(c.uri, c.user));
    EXPECT_EQ(links_.opened, c.opened ? std::vector<std::string>{narrow(c.uri)} : std::vector<std::string>{});
  }
}

TEST_F(Win32ShellTest, SavesOnlyThePagesOwnDataUnderAFreeName) {
  start();
  // An existing file of the suggested name makes the shell pick config (1).json.
  std::ofstream(downloads_ / "config.json") << "kept";
  const std::wstring own = L"blob:http://brimwell.localhost/5a6b";
  // An address on the app's origin; the suggested path points elsewhere, yet the file is placed in
  // the downloads folder.
  const fake::Download first = fake::download(own, L"C:\\Users\\u\\Downloads\\config.json");
  EXPECT_FALSE(first.cancelled);
  EXPECT_TRUE(first.handled);
  EXPECT_EQ(first.path, (downloads_ / L"config (1).json").wstring());
  // Only the last part of the suggested name counts: nothing leads out of the folder.
  const fake::Download sneaky = fake::download(own, L"C:\\Users\\u\\Downloads\\..\\..\\evil.bat");
  EXPECT_EQ(sneaky.path, (downloads_ / L"evil.bat").wstring());
  // Anything not a blob of the app's origin is refused by cancelling the download.
  for (const wchar_t* foreign :
       {L"blob:http://other.localhost/1", L"data:text/plain,x", L"https://example.com/a.exe"}) {
    SCOPED_TRACE(narrow(foreign));
    const fake::Download refused = fake::download(foreign, L"C:\\Users\\u\\Downloads\\a.exe");
    EXPECT_TRUE(refused.cancelled);
  }
  // The earlier file is left untouched.
  std::ifstream kept(downloads_ / "config.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

TEST_F(Win32ShellTest, OnlyTextFieldsGetAMenu) {
  start();
  // True means the host handled the menu, so a non-editable target gets none, while an editable
  // one keeps the default menu.
  EXPECT_TRUE(fake::context_menu(false));
  EXPECT_FALSE(fake::context_menu(true));
}

TEST_F(Win32ShellTest, StartUpFailuresSayWhatToInstall) {
  struct Case {
    const char* what;
    HRESULT create, environment, controller;
  };
  const Case cases[] = {
      {"no runtime", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK, S_OK},
      {"no environment", S_OK, E_ACCESSDENIED, S_OK},
      {"no controller", S_OK, S_OK, E_FAIL},
  };
  // Each case fails one creation stage; the message must name the runtime to install whichever
  // stage failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    fake::state().create_result = c.create;
    fake::state().environment_result = c.environment;
    fake::state().controller_result = c.controller;
    HostOptions options;
    options.invoke_key = kKey;
    Win32Shell shell(context_, std::move(options), Win32ShellPorts{{}, &links_, downloads_, local_});
    std::string error = shell.start();
    // A failure reported through a completion handler may surface only once the loop runs: run
    // then returns 1 and failure() holds the text.
    if (error.empty()) {
      EXPECT_EQ(shell.run(), 1);
      error = shell.failure();
    }
    EXPECT_NE(error.find("needs the Microsoft Edge WebView2 Runtime"), std::string::npos) << error;
  }
  // No loader at all.
  HostOptions options;
  // The loader path points nowhere, so start fails before any creation call.
  Win32Shell shell(context_, std::move(options),
                   Win32ShellPorts{L"C:\\no\\such\\WebView2Loader.dll", &links_, downloads_, local_});
  EXPECT_NE(shell.start().find("cannot load C:\\no\\such\\WebView2Loader.dll"), std::string::npos);
}

// Sizes are logical: at 144 dots per inch the 420 x 340 window has 630 x 510 pixels.
RECT frame_of(HWND window) {
  RECT r;
  ::GetWindowRect(window, &r);
  return r;
}

// The monitor's work area, which leaves out the taskbar.
RECT work_area_of(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

TEST_F(Win32ShellTest, TheWindowKeepsLogicalSizesCentredAndMaximizesToTheWorkArea) {
  Win32Shell& shell = start();
  const HWND window = shell.window();
  const UINT dpi = ::GetDpiForWindow(window);
  // When the run sets BRIMWELL_TEST_DPI, the window must report that value.
  if (const char* expected = std::getenv("BRIMWELL_TEST_DPI")) {
    EXPECT_EQ(dpi, std::stoul(expected));
  }
  // Logical to physical pixels, rounded: at 144 dpi, 420 becomes 420 * 144 / 96 = 630.
  const auto pixels = [&](int logical) { return ::MulDiv(logical, static_cast<int>(dpi), 96); };
  const auto expect_centred = [&](int width, int height) {
    const RECT r = frame_of(window), area = work_area_of(window);
    EXPECT_EQ(r.right - r.left, pixels(width));
    EXPECT_EQ(r.bottom - r.top, pixels(height));
    // Centred to within one pixel, allowing for an odd leftover in the spare space.
    EXPECT_NEAR(r.left - area.left, area.right - r.right, 1);
    EXPECT_NEAR(r.top - area.top, area.bottom - r.bottom, 1);
  };
  expect_centred(420, 340);
  RECT client;
  ::GetClientRect(window, &client);
  // The client area is as wide as the whole frame, so the window has no borders of its own.
  EXPECT_EQ(client.right, pixels(420)) << "the whole window is the page's";

  shell.set_size(780, 450);
  shell.center();
  pump();
  expect_centred(780, 450);

  std::vector<std::string> answers;
  // Each toggle answers with an empty error on success, so two toggles give two empty strings.
  shell.toggle_maximize([&](std::string error) { answers.push_back(error); });
  pump();
  EXPECT_TRUE(::IsZoomed(window));
  // Maximized, the frame equals the work area exactly.
  const RECT maximized = frame_of(window), area = work_area_of(window);
  EXPECT_TRUE(::EqualRect(&maximized, &area)) << "the taskbar stays visible";
  shell.toggle_maximize([&](std::string error) { answers.push_back(error); });
  pump();
  EXPECT_FALSE(::IsZoomed(window));
  // Restoring brings back the earlier size and centred place.
  expect_centred(780, 450);
  EXPECT_EQ(answers, (std::vector<std::string>{"", ""}));

  // A move needs the button held.
  EXPECT_FALSE(shell.start_dragging());

  shell.minimize();
  pump();
  EXPECT_TRUE(::IsIconic(window));
  // set_focus brings a minimized window back.
  shell.set_focus();
  pump();
  EXPECT_FALSE(::IsIconic(window));

  // Closing ends the loop with code 0, as the page's Close does.
  fake::send_message(kOwn, message("plugin:window|close", kKey, "bye"));
  // The close message is handled inside the loop, which returns 0 and leaves the window destroyed.
  EXPECT_EQ(shell.run(), 0);
  EXPECT_FALSE(::IsWindow(window));
}

}  // namespace
}  // namespace brimwell
