/*
 * Each restore test gets a fresh temporary app-data folder wired into a fake system, plus helpers
 * to find and read the store's files directly. The helpers create points, load the index and read
 * the audit log by calling the code under test. They report failures as non-fatal expectations and
 * return an empty value, so a test can keep going and show every mismatch. Tests share the fixture
 * under other names through type aliases. All state lives in members, so each test starts with an
 * empty store.
 */
#pragma once
// A data folder of its own per test, and the paths and readers the restore-point tests share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "audit/audit_log.h"
#include "fakes/counting_random.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "restore/restore_store.h"

namespace brimwell {

class RestoreFixture : public ::testing::Test {
 protected:
  // The fake environment's app data must point at the temporary folder before any store call, so
  // every path the store derives lands inside it.
  void SetUp() override { fake_.environment.set_app_data(app_data_.path()); }

  // Rebuilds by hand the layout the store writes, so tests can inspect and plant files. If the
  // store's layout changes, these paths must change with it.
  std::filesystem::path folder() const { return app_data_ / "brimwell" / "restore_points"; }
  std::filesystem::path index_file() const { return folder() / "index.json"; }
  std::filesystem::path point_file(std::string_view id) const {
    return folder() / (std::string(id) + ".json");
  }

  // Binary mode keeps line endings as written, so file contents can be compared byte for byte.
  static std::string read_text(const std::filesystem::path& path) {
    std::ostringstream out;
    out << std::ifstream(path, std::ios::binary).rdbuf();
    return out.str();
  }
  // Parent folders are created first, so a test can plant files before the store has made its own
  // folder.
  static void write_text(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  // On failure this records an expectation and returns an empty id rather than aborting the test.
  std::string create(std::string_view label, std::vector<Modification> modifications = {}) {
    auto id = create_restore_point_entry(system_, label, std::move(modifications));
    EXPECT_TRUE(id) << display_command_error(id.error());
    return id ? *id : std::string();
  }
  RestorePointIndex index() {
    auto loaded = load_restore_index(folder());
    EXPECT_TRUE(loaded) << display_command_error(loaded.error());
    return loaded ? *loaded : RestorePointIndex{};
  }
  std::vector<AuditEntry> audit() {
    auto entries = get_audit_log(system_);
    EXPECT_TRUE(entries) << display_command_error(entries.error());
    return entries ? *entries : std::vector<AuditEntry>{};
  }

  TempFolder app_data_;
  FakeSystem fake_;
  CountingRandom random_;  // many points per test: their ids must not repeat
  // System is built from the fake_ parts and random_, which are declared above it and so are
  // already constructed when it is initialized.
  System system_{fake_.registry, fake_.processes, fake_.powershell, fake_.environment, fake_.http,
                 fake_.clock,    fake_.sleeper,   random_,          fake_.files};
};

}  // namespace brimwell
