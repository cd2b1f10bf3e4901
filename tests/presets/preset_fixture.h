/*
 * Gives each preset test its own temporary APPDATA folder in a fake environment, with helpers that
 * build the data paths, read and write files byte for byte, and load or save the tweak-state and
 * active-preset stores. Commands take `system`, and the store helpers take `environment`; both
 * come from the same `fake`.
 */
#pragma once
// A data folder of its own for each preset test, the preset files' paths, and the simulated-apply
// lines the preset operations write to standard error.
#include <gtest/gtest.h>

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

// The line of a simulated apply giving the catalog tweak `id` the state `on`.
inline std::string apply_line(std::string_view id, bool on) {
  // Reads target_setting and the optimized or current value from the catalog. It looks `id` up
  // with at(), so only catalog ids may be passed.
  const auto catalog = tweak_catalog_map();
  const Tweak& tweak = catalog.at(std::string(id));
  return "[optimizer] Simulated tweak apply: " + tweak.id + " -> " + tweak.target_setting + " = " +
         (on ? tweak.optimized_value : tweak.current_value) + "\n";
}

class PresetTest : public ::testing::Test {
 protected:
  // Points the fake's APPDATA at this test's own folder, so no test sees another's files.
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

  // Creates missing parent folders and writes in binary mode, so the bytes land unchanged.
  static void put(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Returns the whole file as bytes, for exact comparisons with the expected JSON.
  static std::string content(const std::filesystem::path& path) {
    std::ostringstream out;
    out << std::ifstream(path, std::ios::binary).rdbuf();
    return out.str();
  }
  void put_custom(const PresetProfile& profile) {
    put(custom_file(profile.id), write_json_pretty(preset_profile_to_json(profile)));
  }
  void put_states(const std::map<std::string, bool>& states) {
    // Saves through the store's own code, so the file has the store's exact format.
    ASSERT_TRUE(save_tweak_state(environment, TweakStateStore{states}));
  }
  std::map<std::string, bool> states() {
    auto store = load_tweak_state(environment);
    // A failed load adds a test failure and yields an empty map.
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
    // Runs while stderr is being captured, so the command's lines are caught.
    auto result = run();
    return std::pair{std::move(result), ::testing::internal::GetCapturedStderr()};
  }

  TempFolder app_data;
  // Declared before `environment` and `system`, which are initialised from it in declaration
  // order.
  FakeSystem fake;
  FakeEnvironment& environment = fake.environment;
  System system = fake.system();
};

}  // namespace brimwell
