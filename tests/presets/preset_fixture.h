#pragma once
// A data folder of its own for each preset test, the preset files' paths, and the simulated-apply
// lines the preset operations write to standard error.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "optimizer/tweak_catalog.h"
#include "optimizer/tweak_state.h"
#include "presets/active_preset.h"
#include "presets/preset_profile.h"
#include "support/command_error.h"

namespace brimwell {

// Gives the data folder to every look-up but the one numbered `fail_at` (0, 1, ...), which finds no
// APPDATA: a way to make exactly one save of a command fail.
class CountingEnvironment : public FakeEnvironment {
 public:
  std::optional<std::string> variable(std::string_view name) override {
    if (name == "APPDATA" && reads_++ == fail_at_) return std::nullopt;
    return FakeEnvironment::variable(name);
  }
  void fail_read(int n) {
    reads_ = 0;
    fail_at_ = n;
  }
  int reads() const { return reads_; }

 private:
  std::atomic<int> reads_ = 0;
  std::atomic<int> fail_at_ = -1;
};

// The line of a simulated apply giving the catalog tweak `id` the state `on`.
inline std::string apply_line(std::string_view id, bool on) {
  const auto catalog = tweak_catalog_map();
  const Tweak& tweak = catalog.at(std::string(id));
  return "[optimizer] Simulated tweak apply: " + tweak.id + " -> " + tweak.target_setting + " = " +
         (on ? tweak.optimized_value : tweak.current_value) + "\n";
}

// Random bytes that never repeat a 16-byte draw: a counter in the first eight bytes of each.
class CountingRandom : public Random {
 public:
  void fill(std::span<std::uint8_t> out) override {
    std::uint64_t n = ++draws_;
    for (std::size_t i = 0; i < out.size(); ++i, n >>= 8) out[i] = static_cast<std::uint8_t>(n);
  }

 private:
  std::atomic<std::uint64_t> draws_ = 0;
};

class PresetTest : public ::testing::Test {
 protected:
  void SetUp() override { environment.set_app_data(app_data.path()); }

  std::filesystem::path data() const { return app_data / "brimwell"; }
  std::filesystem::path builtin_file(std::string_view id) const {
    return data() / "presets" / "builtin" / (std::string(id) + ".json");
  }
  std::filesystem::path custom_file(std::string_view id) const {
    return data() / "presets" / "custom" / (std::string(id) + ".json");
  }
  std::filesystem::path active_file() const { return data() / "active_preset.json"; }
  std::filesystem::path state_file() const { return data() / "tweak_state.json"; }

  static void put(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string content(const std::filesystem::path& path) {
    std::ostringstream out;
    out << std::ifstream(path, std::ios::binary).rdbuf();
    return out.str();
  }
  void put_custom(const PresetProfile& profile) {
    put(custom_file(profile.id), write_json_pretty(preset_profile_to_json(profile)));
  }
  void put_states(const std::map<std::string, bool>& states) {
    ASSERT_TRUE(save_tweak_state(environment, TweakStateStore{states}));
  }
  std::map<std::string, bool> states() {
    auto store = load_tweak_state(environment);
    EXPECT_TRUE(store) << display_command_error(store.error());
    return store ? store->states : std::map<std::string, bool>{};
  }
  ActivePresetState active() {
    auto state = load_active_preset_state(environment);
    EXPECT_TRUE(state) << display_command_error(state.error());
    return state ? *state : ActivePresetState{};
  }

  // What `run` gave and what it wrote to standard error.
  template <class F>
  static auto captured(F&& run) {
    ::testing::internal::CaptureStderr();
    auto result = run();
    return std::pair{std::move(result), ::testing::internal::GetCapturedStderr()};
  }

  TempFolder app_data;
  FakeSystem fake;
  CountingEnvironment environment;
  CountingRandom random;
  System system{fake.registry, fake.processes, fake.powershell, environment,
                fake.http,     fake.clock,     fake.sleeper,    random};
};

}  // namespace brimwell
