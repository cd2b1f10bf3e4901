/*
 * Drives system commands by name through the real dispatcher and worker pool over fakes, with a
 * fresh FakeSystem and CommandService for each case, and checks each reply's ok flag and value. A
 * table pairs each command and its JSON arguments with the PowerShell reply the fake gives. The
 * update check goes through a fake HTTP handler. One test holds that handler's response until the
 * test releases it, to show a single worker still answers other commands meanwhile. Another maps a
 * 404 and a send error to their replies.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "call_helper.h"
#include "commands/table/command_table.h"
#include "fakes/fake_system.h"
#include "system/resolution_monitor.h"
#include "system/update_check.h"

namespace brimwell {
namespace {

using namespace std::chrono_literals;
using testing::call;
using testing::json_args;

TEST(SystemRows, AnswerWithTextsAndRejectWithPlainTexts) {
  // One row per command: the reply the fake PowerShell gives to every script, then the expected ok
  // flag and value.
  struct Case {
    const char* command;
    const char* args;
    PowerShellReply powershell;
    bool ok;
    Json value;
  };
  const Case cases[] = {
      {"detect_gpu", "{}", PowerShellReply::output("AMD Radeon RX 6600\r\n"), true, "amd"},
      {"detect_gpu", "{}", PowerShellReply::cannot_start(), true, "unknown"},
      {"remove_bloat_apps", R"({"appIds": ["xbox", "Xbox", "tips"]})", PowerShellReply::exit(1), true,
       "Removed: 0, Failed: 2"},
      {"apply_gpu_profile", R"({"enable": true})", PowerShellReply::output("Intel"), false,
       "NO_GPU_DETECTED"},
      {"set_dns_servers", R"({"primary": "1.1.1.1", "secondary": "1.0.0.1"})", PowerShellReply::output(""),
       false, "No active network adapter found"},
      {"set_dns_servers", R"({"primary": "1.1.1.1", "secondary": "1.0.0.1"})",
       PowerShellReply::output("Wi-Fi"), true, "DNS set to 1.1.1.1, 1.0.0.1"},
      {"set_wallpaper", R"({"path": "C:\\pic.jpg"})", PowerShellReply::output(""), true, "Wallpaper set"},
      {"pick_and_set_wallpaper", "{}", PowerShellReply::exit(1, "Cancelled"), false,
       "PowerShell command failed"},
      {"set_game_resolution", R"({"enable": true})", PowerShellReply::output(""), false,
       "Unable to determine app data directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    // Fresh fakes and service per case, so one case's PowerShell reply or state cannot reach the
    // next.
    FakeSystem fake;
    fake.powershell.reply_with(c.powershell);
    System system = fake.system();
    CommandService service(command_table(), system, 2);
    const auto reply = call(service.dispatcher(), c.command, json_args(c.args));
    // An empty reply means no row matched the name, so every command here must name a row.
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->ok, c.ok);
    EXPECT_EQ(reply->value, c.value);
  }
  // The resolution case failed before starting anything, since the fake has no app data folder
  // set, so no monitor may be left running.
  EXPECT_FALSE(resolution_monitor_running.load());
}

TEST(SystemRows, TheUpdateCheckWaitsWithoutHoldingAWorker) {
  FakeSystem fake;
  std::promise<void> answer_now;
  std::shared_future<void> answer = answer_now.get_future().share();
  // The handler blocks until the test fulfils the promise; the 30s bound makes a stuck dispatcher
  // fail the test instead of hanging it.
  fake.http.handle_with([answer](const HttpRequest&) -> FakeHttp::Answer {
    if (answer.wait_for(30s) != std::future_status::ready) return unexpected(HttpError{});
    return HttpResponse{
        200, R"({"tag_name": "v3.1.0", "assets": [{"browser_download_url": "https://dl.invalid/a"}]})",
        std::nullopt};
  });
  fake.powershell.reply_with(PowerShellReply::output("GeForce"));
  System system = fake.system();
  // A single worker: detect_gpu below can answer only if the waiting update check does not occupy
  // it.
  CommandService service(command_table(), system, 1);

  auto update = std::async(std::launch::async,
                           [&] { return call(service.dispatcher(), "check_for_updates", json_args("{}")); });
  // Polls for about a second until the request reaches the fake, so the check is known to be
  // waiting before detect_gpu is sent.
  for (int i = 0; i < 1000 && fake.http.requests().empty(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(fake.http.requests().size(), 1u);
  // The one worker answers other commands while the request waits.
  const auto gpu = call(service.dispatcher(), "detect_gpu", json_args("{}"));
  ASSERT_TRUE(gpu.has_value());
  EXPECT_EQ(gpu->value, Json("nvidia"));
  // The update still has no answer, so detect_gpu was answered while the request was held.
  EXPECT_EQ(update.wait_for(0s), std::future_status::timeout);

  answer_now.set_value();
  const auto reply = update.get();
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok);
  // The success value is the first asset's download URL, not the tag name.
  EXPECT_EQ(reply->value, Json("https://dl.invalid/a"));
  const HttpRequest request = fake.http.requests().front();
  EXPECT_EQ(request.url, update_endpoint());
  EXPECT_EQ(request.total_timeout, 5000ms);
  EXPECT_EQ(request.headers,
            (std::vector<std::pair<std::string, std::string>>{{"User-Agent", "Brimwell-Updater/3.0"}}));
}

TEST(SystemRows, TheUpdateCheckAnswersNullOrThePlainFailureText) {
  const std::pair<FakeHttp::Answer, Reply> cases[] = {
      {HttpResponse{404, "", std::nullopt}, Reply::success(nullptr)},
      {unexpected(HttpError{HttpError::Kind::Send, "Could not resolve host: updates.brimwell.invalid"}),
       Reply::failure("Failed to check for updates: Could not resolve host: updates.brimwell.invalid")},
  };
  for (const auto& [answer, expected] : cases) {
    FakeSystem fake;
    // Captured by reference, which is safe because each service is used only within its own
    // iteration.
    fake.http.handle_with([&answer](const HttpRequest&) { return answer; });
    System system = fake.system();
    CommandService service(command_table(), system, 1);
    const auto reply = call(service.dispatcher(), "check_for_updates", json_args("{}"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->ok, expected.ok);
    EXPECT_EQ(reply->value, expected.value);
  }
}

}  // namespace
}  // namespace brimwell
