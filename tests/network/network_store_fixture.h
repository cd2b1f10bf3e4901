/*
 * Gives each network store test raw byte access to the config file under brimwell in the temporary
 * folder, and the audit log as parsed entries. SetUp points the fake at the folder before any
 * command runs.
 */
#pragma once
// A FakeSystem whose APPDATA is a fresh folder, with the paths of the network store and audit log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audit/audit_log.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"

namespace brimwell {

class NetworkStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { fake.environment.set_app_data(app_data.path()); }

  std::filesystem::path config_file() const { return app_data / "brimwell" / "network_config.json"; }

  void write_config(const std::string& text) {
    std::filesystem::create_directories(config_file().parent_path());
    std::ofstream(config_file(), std::ios::binary) << text;
  }
  std::string read_config() const {
    std::ifstream in(config_file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<AuditEntry> audit() {
    auto entries = get_audit_log(system);
    // A failed read fails the test, and an empty list is returned so the caller can go on.
    EXPECT_TRUE(entries) << display_command_error(entries.error());
    return entries ? *entries : std::vector<AuditEntry>{};
  }

  TempFolder app_data;
  FakeSystem fake;
  // This is taken from fake, which is declared above it, so the member order must stay.
  System system = fake.system();
};

}  // namespace brimwell
