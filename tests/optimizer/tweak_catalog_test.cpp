/*
 * Tests build_tweak_catalog, tweak_catalog_map, the JSON form of categories and tweaks, and
 * simulate_tweak_apply. The catalog is expected to be five categories in a fixed order holding 21
 * tweaks, each with a unique id, off, available, without an unavailable reason and with a
 * non-empty target. The map indexes those same tweaks by exact id, and each build returns a fresh
 * value that a caller can change without touching later builds. simulate_tweak_apply writes one
 * prefixed line to standard error and succeeds, unless the target is empty.
 */
#include "optimizer/tweak_catalog.h"

#include <gtest/gtest.h>

#include <set>

#include "support/json.h"

namespace brimwell {
namespace {

TEST(TweakCatalog, FiveCategoriesInOrderHoldingTheTwentyOneTweaks) {
  struct Expected {
    std::string_view id, name;
    std::vector<std::string_view> tweaks;
  } expected[] = {
      {"Fps",
       "FPS",
       {"fps-gpu-scheduling", "fps-fullscreen-optimization", "fps-shader-cache", "fps-process-priority",
        "fps-dpc-latency", "fps-game-mode"}},
      {"Network",
       "Network",
       {"network-nagle", "network-tcp-window", "network-rss", "network-qos", "network-throttling"}},
      {"Ram", "RAM", {"ram-cleanup", "ram-startup", "ram-background-trim"}},
      {"Disk",
       "Disk",
       {"disk-temp-cleanup", "disk-shader-cache", "disk-storage-analysis", "disk-last-access"}},
      {"InputLatency",
       "Input Latency",
       {"input-mouse-responsiveness", "input-timer-resolution", "input-usb-polling"}},
  };
  // The category counts 6 + 5 + 3 + 4 + 3 add up to 21, so the 21 distinct ids checked at the end
  // mean no id repeats across categories.
  const auto catalog = build_tweak_catalog();
  ASSERT_EQ(catalog.size(), std::size(expected));
  std::set<std::string> ids;
  for (std::size_t c = 0; c < catalog.size(); ++c) {
    // tweak_category_name gives the identifier text ("Fps", "InputLatency"), which differs from
    // the display name ("FPS", "Input Latency") compared on the next line.
    EXPECT_EQ(tweak_category_name(catalog[c].id), expected[c].id);
    EXPECT_EQ(catalog[c].name, expected[c].name);
    ASSERT_EQ(catalog[c].tweaks.size(), expected[c].tweaks.size()) << expected[c].id;
    for (std::size_t t = 0; t < catalog[c].tweaks.size(); ++t) {
      const Tweak& tweak = catalog[c].tweaks[t];
      EXPECT_EQ(tweak.id, expected[c].tweaks[t]);
      EXPECT_EQ(tweak.category, catalog[c].id) << tweak.id;
      EXPECT_FALSE(tweak.enabled) << tweak.id;
      EXPECT_TRUE(tweak.available) << tweak.id;
      EXPECT_FALSE(tweak.unavailable_reason) << tweak.id;
      EXPECT_FALSE(tweak.target_setting.empty()) << tweak.id;
      EXPECT_FALSE(tweak.name.empty() || tweak.description.empty() || tweak.expected_benefit.empty())
          << tweak.id;
      ids.insert(tweak.id);
    }
  }
  EXPECT_EQ(ids.size(), 21u);
}

// Texts are compared exactly as stored, including the "{adapter}" placeholder in the Nagle path;
// every value is a string, even the numeric ones.
TEST(TweakCatalog, RowsCarryTheirTextsAsTheyStand) {
  const auto map = tweak_catalog_map();
  struct Row {
    std::string_view id, name, target, current, optimized;
  } rows[] = {
      {"fps-gpu-scheduling", "Hardware GPU Scheduling",
       R"(HKLM\SYSTEM\CurrentControlSet\Control\GraphicsDrivers\HwSchMode)", "1", "2"},
      {"fps-process-priority", "Process Priority",
       R"(HKLM\SYSTEM\CurrentControlSet\Control\PriorityControl\Win32PrioritySeparation)", "2", "38"},
      {"network-nagle", "Disable Nagle Algorithm",
       R"(HKLM\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\{adapter}\TcpNoDelay)", "0",
       "1"},
      {"network-throttling", "Network Throttling Index",
       R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile\NetworkThrottlingIndex)",
       "10", "4294967295"},
      {"ram-cleanup", "Memory Cleanup", R"(SystemMemory\StandbyListFlush)", "disabled", "enabled"},
      {"disk-temp-cleanup", "Temp File Cleanup", R"(FileSystem\TempDirectories)", "not_cleaned", "cleaned"},
      {"disk-last-access", "Drive Optimization",
       R"(HKLM\SYSTEM\CurrentControlSet\Control\FileSystem\NtfsDisableLastAccessUpdate)", "0", "1"},
      {"input-usb-polling", "USB Polling Optimization",
       R"(HKLM\SYSTEM\CurrentControlSet\Services\USB\PollingInterval)", "8", "1"},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(map.contains(row.id)) << row.id;
    const Tweak& tweak = map.at(std::string(row.id));
    EXPECT_EQ(tweak.name, row.name);
    EXPECT_EQ(tweak.target_setting, row.target);
    EXPECT_EQ(tweak.current_value, row.current) << row.id;
    EXPECT_EQ(tweak.optimized_value, row.optimized) << row.id;
  }
  EXPECT_EQ(
      map.at("fps-game-mode").description,
      "Enables Windows Game Mode to dedicate system resources to the active game and suppress background "
      "activity.");
  EXPECT_EQ(map.at("network-nagle").expected_benefit, "Lower network latency for real-time game packets");
}

TEST(TweakCatalog, MapHasEveryIdOnceAndOnlyCatalogIds) {
  const auto map = tweak_catalog_map();
  EXPECT_EQ(map.size(), 21u);
  // Two tweaks standing for the same setting stay two records.
  const Tweak& dpc = map.at("fps-dpc-latency");
  const Tweak& timer = map.at("input-timer-resolution");
  // The two tweaks share one target_setting but sit in different categories; keying by id keeps
  // both records instead of letting one replace the other.
  EXPECT_EQ(dpc.target_setting, timer.target_setting);
  EXPECT_EQ(dpc.current_value, "156250");
  EXPECT_EQ(timer.optimized_value, "5000");
  EXPECT_NE(dpc.category, timer.category);
  // Lookups are exact: a short name, the display name, a different case or a trailing space all
  // miss.
  for (std::string_view absent : {"g1", "Game Mode", "FPS-GAME-MODE", "fps-game-mode "}) {
    EXPECT_FALSE(map.contains(absent)) << absent;
  }
}

TEST(TweakCatalog, EachBuildIsIndependent) {
  auto first = build_tweak_catalog();
  const auto second = build_tweak_catalog();
  EXPECT_EQ(first, second);
  // Changing one build's copy reaches neither a later build nor the second build made earlier.
  first[0].tweaks[0].enabled = true;
  EXPECT_FALSE(build_tweak_catalog()[0].tweaks[0].enabled);
  EXPECT_NE(first, second);
}

TEST(TweakCatalog, SerializedFormKeepsTheKeyOrder) {
  const Json json = tweak_categories_to_json(build_tweak_catalog());
  ASSERT_EQ(json.size(), 5u);
  std::vector<std::string> category_keys;
  // The serialized keys must keep the order they were inserted in, id, name, tweaks, rather than a
  // sorted order.
  for (const auto& [key, value] : json[0].items()) category_keys.push_back(key);
  EXPECT_EQ(category_keys, (std::vector<std::string>{"id", "name", "tweaks"}));
  EXPECT_EQ(json[0]["id"], "Fps");
  EXPECT_EQ(json[0]["name"], "FPS");
  EXPECT_EQ(json[4]["id"], "InputLatency");
  EXPECT_EQ(json[4]["name"], "Input Latency");
  // The compact form escapes each backslash in the registry path and writes an absent
  // unavailable_reason as null.
  EXPECT_EQ(
      write_json_compact(json[0]["tweaks"][0]),
      R"({"id":"fps-gpu-scheduling","name":"Hardware GPU Scheduling",)"
      R"("description":"Enables hardware-accelerated GPU scheduling to reduce render latency and improve )"
      R"(frame delivery consistency.","category":"Fps","enabled":false,"available":true,)"
      R"("unavailable_reason":null,)"
      R"("target_setting":"HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\HwSchMode",)"
      R"("current_value":"1","optimized_value":"2",)"
      R"("expected_benefit":"Reduced input latency and smoother frame delivery"})");
  for (const Json& category : json) {
    for (const Json& tweak : category["tweaks"]) {
      EXPECT_TRUE(tweak["unavailable_reason"].is_null());
      EXPECT_EQ(tweak["category"], category["id"]);
    }
  }
  // The one non-null case is checked on a copy, so the catalog itself is never changed.
  Tweak unavailable = build_tweak_catalog()[1].tweaks[0];
  unavailable.available = false;
  unavailable.unavailable_reason = "no adapter";
  EXPECT_EQ(tweak_to_json(unavailable)["unavailable_reason"], "no adapter");
}

TEST(SimulateTweakApply, WritesOneLineWithTheValueForTheState) {
  const Tweak tweak = tweak_catalog_map().at("fps-process-priority");
  struct Case {
    bool enabled;
    std::string line;
  } cases[] = {
      {true,
       "[optimizer] Simulated tweak apply: fps-process-priority -> "
       "HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl\\Win32PrioritySeparation = 38\n"},
      {false,
       "[optimizer] Simulated tweak apply: fps-process-priority -> "
       "HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl\\Win32PrioritySeparation = 2\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    // The value written is the optimized one when enabled and the current one when disabled: 38
    // and 2 for process priority.
    auto applied = simulate_tweak_apply(tweak, c.enabled);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_TRUE(applied);
  }
}

TEST(SimulateTweakApply, RefusesATweakWithoutTarget) {
  Tweak tweak = tweak_catalog_map().at("fps-game-mode");
  tweak.target_setting.clear();
  testing::internal::CaptureStderr();
  // An empty target fails with a ValidationError before anything is written to standard error.
  auto applied = simulate_tweak_apply(tweak, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(),
            (CommandError{ErrorCategory::ValidationError, "Tweak 'fps-game-mode' has no target setting"}));
}

}  // namespace
}  // namespace brimwell
