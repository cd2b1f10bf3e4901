/*
 * Checks how the network config is stored in a JSON file under APPDATA. load_network_config and
 * save_network_config read and write the file through the fake environment. get_network_state
 * serves the same record to callers and falls back to the defaults when there is no file. The
 * tests cover the exact bytes written, the keys that may be left out, a positional array form, and
 * parse and file errors. Failed loads keep the reader's message and position in the error details
 * and never change the file.
 */
#include "network/network_config.h"

#include <gtest/gtest.h>

#include "network_store_fixture.h"

namespace brimwell {
namespace {

// The exact bytes a default save must produce: two-space indent, snake_case keys at the top level
// and camelCase keys inside connection_type.
constexpr std::string_view kDefaultFile = R"({
  "dns_servers": [],
  "nagle_disabled": false,
  "tcp_window_scaling": true,
  "receive_side_scaling": true,
  "mtu": 1500,
  "packet_scheduling_priority": false,
  "interrupt_moderation": true,
  "nic_power_saving": true,
  "connection_type": {
    "type": "Ethernet",
    "duplexMode": "Full",
    "flowControl": false
  }
})";

// The five keys a file must have; the others fall back to their defaults when missing.
constexpr std::string_view kRequiredKeys =
    R"({"dns_servers": ["9.9.9.9"], "nagle_disabled": true, "tcp_window_scaling": false,)"
    R"( "receive_side_scaling": false, "mtu": 1400})";

using NetworkConfigStore = NetworkStoreTest;

TEST_F(NetworkConfigStore, MissingFileGivesTheDefaultsAndStaysMissing) {
  auto state = get_network_state(system);
  ASSERT_TRUE(state) << display_command_error(state.error());
  // The state sent to callers uses camelCase for every key, unlike the file.
  EXPECT_EQ(write_json_compact(network_state_to_json(*state)),
            R"({"dnsServers":[],"nagleDisabled":false,"tcpWindowScaling":true,"receiveSideScaling":true,)"
            R"("mtu":1500,"packetSchedulingPriority":false,"interruptModeration":true,"nicPowerSaving":true,)"
            R"("connectionType":{"type":"Ethernet","duplexMode":"Full","flowControl":false}})");
  // Reading state for a missing file gives the defaults but does not write them out.
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(NetworkConfigStore, SavesTheDefaultRecordByteForByte) {
  ASSERT_TRUE(save_network_config(fake.environment, NetworkConfig{}));
  EXPECT_EQ(read_config(), kDefaultFile);

  NetworkConfig two;
  two.dns_servers = {"1.1.1.1", "1.0.0.1"};
  ASSERT_TRUE(save_network_config(fake.environment, two));
  // Arrays are written with one element per line at the next indent.
  EXPECT_TRUE(read_config().starts_with("{\n  \"dns_servers\": [\n    \"1.1.1.1\",\n    \"1.0.0.1\"\n  ],\n"))
      << read_config();
}

TEST_F(NetworkConfigStore, OptionalKeysDefaultAndUnknownKeysAreDroppedOnSave) {
  // Drops the closing brace so that more keys can be added before closing again.
  write_config(std::string(kRequiredKeys.substr(0, kRequiredKeys.size() - 1)) + R"(, "extra": {"x": [1]}})");
  auto loaded = load_network_config(fake.environment);
  ASSERT_TRUE(loaded) << display_command_error(loaded.error());
  NetworkConfig expected;
  expected.dns_servers = {"9.9.9.9"};
  expected.nagle_disabled = true;
  expected.tcp_window_scaling = false;
  expected.receive_side_scaling = false;
  expected.mtu = 1400;
  EXPECT_EQ(*loaded, expected);

  ASSERT_TRUE(save_network_config(fake.environment, *loaded));
  // A save writes only known keys, with defaults for those the file left out, so unknown keys are
  // lost.
  EXPECT_EQ(read_config().find("extra"), std::string::npos);
  EXPECT_NE(read_config().find("\"nic_power_saving\": true"), std::string::npos);
}

TEST_F(NetworkConfigStore, HandWrittenWiFiSurvivesLoadStateAndSave) {
  const std::string wifi = R"({"type": "WiFi", "roamingAggressiveness": 3, "wirelessMode": "ac"})";
  write_config(std::string(kRequiredKeys.substr(0, kRequiredKeys.size() - 1)) + R"(, "connection_type": )" +
               wifi + "}");
  auto state = get_network_state(system);
  ASSERT_TRUE(state) << display_command_error(state.error());
  // The WiFi fields from the file come back unchanged under connectionType in the state.
  EXPECT_EQ(network_state_to_json(*state).at("connectionType"), Json::parse(wifi));
  ASSERT_TRUE(save_network_config(fake.environment, *state));
  EXPECT_NE(read_config().find(R"("connection_type": {
    "type": "WiFi",
    "roamingAggressiveness": 3,
    "wirelessMode": "ac"
  })"),
            std::string::npos)
      << read_config();
}

TEST_F(NetworkConfigStore, AlternativeArrayFormsLoad) {
  // The array form lists the fields in their file order; the connection type is itself an array of
  // type, roaming aggressiveness and wireless mode, and 255 is accepted there.
  write_config(R"([["8.8.8.8"], true, true, true, 1300, true, false, false, ["WiFi", 255, "n"]])");
  auto loaded = load_network_config(fake.environment);
  ASSERT_TRUE(loaded) << display_command_error(loaded.error());
  EXPECT_EQ(loaded->mtu, 1300);
  EXPECT_EQ(loaded->connection_type, (ConnectionType{WiFiConnection{255, "n"}}));

  // Five elements are enough in the array form; the rest take their defaults.
  write_config(R"([[], false, true, true, 1500])");
  loaded = load_network_config(fake.environment);
  ASSERT_TRUE(loaded) << display_command_error(loaded.error());
  EXPECT_EQ(*loaded, NetworkConfig{});
}

// Every damaged file gives the same SystemError message, with details that start with the reader's
// own text and include a line position. The file is left exactly as it was.
TEST_F(NetworkConfigStore, DamagedFilesFailWithTheParseErrorAndAreLeftAlone) {
  struct Case {
    std::string text;
    std::string details_start;  // the reader's message; a position follows
  } cases[] = {
      {"{}", "missing field `dns_servers` at line 1 column 2"},
      {"", "syntax error while parsing value"},
      {"null", "invalid type: null, expected struct NetworkConfig"},
      {R"(["1.1.1.1", "8.8.8.8"])", "invalid type"},
      {R"([[], false, true])", "invalid length 3, expected struct NetworkConfig with 9 elements"},
      {R"([[], false, true, true, 1500, false, true, true, {"type": "Ethernet", "duplexMode": "Full",)"
       R"( "flowControl": false}, 1])",
       "invalid length 10, expected struct NetworkConfig with 9 elements"},
      {std::string(kRequiredKeys.substr(0, kRequiredKeys.size() - 1)) + R"(, "mtu": 1300})",
       "duplicate field `mtu`"},
      {R"({"dns_servers": [], "nagle_disabled": false, "tcp_window_scaling": true, "receive_side_scaling": true,)"
       R"( "mtu": 70000})",
       "invalid value"},
      {R"({"dns_servers": [], "nagle_disabled": false, "tcp_window_scaling": true, "receive_side_scaling": true})",
       "missing field `mtu`"},
      {R"({"dns_servers": [], "nagle_disabled": null, "tcp_window_scaling": true, "receive_side_scaling": true,)"
       R"( "mtu": 1})",
       "invalid type: null, expected a boolean"},
      {std::string(kRequiredKeys.substr(0, kRequiredKeys.size() - 1)) +
           R"(, "connection_type": {"type": "Fiber"}})",
       "unknown variant `Fiber`, expected `Ethernet` or `WiFi`"},
      {std::string(kRequiredKeys.substr(0, kRequiredKeys.size() - 1)) +
           R"(, "connection_type": {"duplexMode": "Full", "flowControl": false}})",
       "missing field `type`"},
      {std::string(kRequiredKeys.substr(0, kRequiredKeys.size() - 1)) +
           R"(, "connection_type": {"type": "WiFi", "wirelessMode": "ac"}})",
       "missing field `roamingAggressiveness`"},
      {std::string(kRequiredKeys.substr(0, kRequiredKeys.size() - 1)) +
           R"(, "connection_type": {"type": "WiFi", "roamingAggressiveness": 256, "wirelessMode": "ac"}})",
       "invalid value"},
      {std::string(kRequiredKeys) + " x", "trailing characters"},
  };
  // Each case is loaded through get_network_state, so the state path reports parse failures the
  // same way a direct load does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_config(c.text);
    auto state = get_network_state(system);
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().category, ErrorCategory::SystemError);
    EXPECT_EQ(state.error().message, "Failed to parse network config file");
    ASSERT_TRUE(state.error().details);
    EXPECT_TRUE(state.error().details->starts_with(c.details_start)) << *state.error().details;
    EXPECT_NE(state.error().details->find(" at line "), std::string::npos) << *state.error().details;
    EXPECT_EQ(read_config(), c.text);
  }
}

TEST_F(NetworkConfigStore, FileErrorsCarryTheirOwnTexts) {
  // Bytes that are not valid UTF-8 fail while the file is read, so the error is a file access
  // error and not a parse error.
  write_config("{\"dns_servers\": [\"\xff\"]}");
  auto unreadable = load_network_config(fake.environment);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(),
            (CommandError{ErrorCategory::FileAccessError, "Failed to read network config file",
                          "stream did not contain valid UTF-8"}));

  std::filesystem::remove(config_file());
  // With a folder where the file should be, the save fails to write.
  std::filesystem::create_directories(config_file());  // a folder where the file belongs
  auto unwritable = save_network_config(fake.environment, NetworkConfig{});
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().message, "Failed to write network config file");
  EXPECT_EQ(unwritable.error().category, ErrorCategory::FileAccessError);

  // Without APPDATA, both reading and saving fail with the same error, which has no details.
  fake.environment.unset_variable("APPDATA");
  const CommandError no_folder{ErrorCategory::FileAccessError, "Could not determine APPDATA directory"};
  EXPECT_EQ(get_network_state(system).error(), no_folder);
  EXPECT_EQ(save_network_config(fake.environment, NetworkConfig{}).error(), no_folder);
}

TEST_F(NetworkConfigStore, UncreatableFolderIsADirectoryError) {
  // A file with the app folder's name blocks creating the folder, and the error details carry the
  // operating system's error text.
  std::ofstream(app_data / "brimwell") << "a file where the folder belongs";
  auto saved = save_network_config(fake.environment, NetworkConfig{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "Failed to create network config directory");
  EXPECT_EQ(saved.error().category, ErrorCategory::FileAccessError);
  EXPECT_TRUE(saved.error().details && saved.error().details->find("(os error") != std::string::npos);
}

}  // namespace
}  // namespace brimwell
