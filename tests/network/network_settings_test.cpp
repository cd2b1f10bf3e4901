/*
 * Tests the network settings commands against a fake system whose application-data folder is a
 * temporary directory. A table drives the DNS address checks. set_dns and toggle_tcp_setting are
 * checked for what they save and for the audit entries they append, which hold the previous and
 * new value as JSON text. Further tests cover rejected input and a damaged file, a failed audit
 * append, concurrent changes, and a broken config lock.
 */
#include "network/network_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "network/mtu_detection.h"
#include "network/network_config.h"
#include "network_store_fixture.h"

namespace brimwell {
namespace {

// The table pins the accepted forms. A leading plus sign is read on an IPv4 octet, yet "01" is
// refused. IPv6 allows one "::", up to eight groups of at most four hex digits in either case, and
// no embedded IPv4 or zone suffix. Surrounding blanks fail in both families.
TEST(DnsAddressCheck, AcceptsAndRejectsAsTheAddressRulesSay) {
  struct Case {
    std::string_view text;
    bool ipv4;
    bool ipv6;
  } cases[] = {
      {"0.0.0.0", true, false},
      {"255.255.255.255", true, false},
      {"+8.8.8.8", true, false},
      {"+08.8.8.8", true, false},
      {"01.1.1.1", false, false},
      {"1.2.3", false, false},
      {"1.2.3.4.5", false, false},
      {"256.1.1.1", false, false},
      {"1..1.1", false, false},
      {"-1.1.1.1", false, false},
      {"+.1.1.1", false, false},
      {"1.1.1.1 ", false, false},
      {" 1.1.1.1", false, false},
      {"", false, false},
      {"::", false, true},
      {"::1", false, true},
      {"1::", false, true},
      {"2001:db8::8a2e:370:7334", false, true},
      {"1:2:3:4:5:6:7:8", false, true},
      {"ABCD:ef01::", false, true},
      {"1:2:3:4:5:6:7::", false, true},
      {"1:2:3:4:5:6:7:8::", false, false},
      {"1:2:3:4:5:6:7:8:9", false, false},
      {"1:2:3:4:5:6:7", false, false},
      {"1::2::3", false, false},
      {":::", false, false},
      {"::::", false, false},
      {"12345::1", false, false},
      {"::ffff:1.2.3.4", false, false},
      {"fe80::1%1", false, false},
      {"g::1", false, false},
      {"1:", false, false},
  };
  // Every row checks both functions, so no text in the table is accepted by both.
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_ipv4(c.text), c.ipv4) << c.text;
    EXPECT_EQ(is_valid_ipv6(c.text), c.ipv6) << c.text;
  }
}

using NetworkSettings = NetworkStoreTest;

TEST_F(NetworkSettings, SetDnsStoresTheListAndAuditsBothLists) {
  ASSERT_TRUE(set_dns(system, {"1.1.1.1", "1.0.0.1"}));
  auto stored = load_network_config(fake.environment);
  ASSERT_TRUE(stored);
  NetworkConfig expected;
  expected.dns_servers = {"1.1.1.1", "1.0.0.1"};
  EXPECT_EQ(*stored, expected);

  // An empty list is accepted. The second entry's previous value is the first call's new value, so
  // each entry records the list that was stored before that call.
  ASSERT_TRUE(set_dns(system, {}));
  EXPECT_EQ(audit(), (std::vector<AuditEntry>{
                         {1'700'000'000, "NetworkSetting", "dns_servers", "[]", R"(["1.1.1.1","1.0.0.1"])"},
                         {1'700'000'000, "NetworkSetting", "dns_servers", R"(["1.1.1.1","1.0.0.1"])", "[]"},
                     }));
  EXPECT_TRUE(load_network_config(fake.environment)->dns_servers.empty());
}

// The first list holds six valid addresses, so the count is checked on its own. Entry numbers in
// the detail are one-based: "abc" at index 1 is "Entry 2".
TEST_F(NetworkSettings, RejectedListsNeverTouchTheStore) {
  struct Case {
    std::vector<std::string> servers;
    CommandError error;
  } cases[] = {
      {{"1.1.1.1", "1.0.0.1", "8.8.8.8", "8.8.4.4", "9.9.9.9", "::1"},
       {ErrorCategory::ValidationError, "Too many DNS entries", "Maximum 5 DNS entries allowed, got 6"}},
      {{"1.1.1.1", "abc"},
       {ErrorCategory::ValidationError, "Invalid DNS server address",
        "Entry 2 ('abc') is not a valid IPv4 or IPv6 address"}},
      {{" 1.1.1.1"},
       {ErrorCategory::ValidationError, "Invalid DNS server address",
        "Entry 1 (' 1.1.1.1') is not a valid IPv4 or IPv6 address"}},
  };
  for (const Case& c : cases) {
    auto result = set_dns(system, c.servers);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
  // No file and no audit entry show that rejection happens before anything is read or written.
  EXPECT_FALSE(std::filesystem::exists(config_file()));
  EXPECT_TRUE(audit().empty());
}

// Every call is audited even when nothing changes: window scaling goes from true to true. Enabling
// NagleAlgorithm sets the stored nagle_disabled field to true, so the flag is stored as given.
TEST_F(NetworkSettings, ToggleStoresEnabledAsGivenAndAuditsEveryCall) {
  struct Case {
    TcpSetting setting;
    bool enabled;
    std::string field;
    std::string previous;
  } cases[] = {
      {TcpSetting::TcpWindowScaling, true, "tcp_window_scaling", "true"},
      {TcpSetting::NagleAlgorithm, true, "nagle_disabled", "false"},
      {TcpSetting::ReceiveSideScaling, false, "receive_side_scaling", "true"},
      {TcpSetting::NagleAlgorithm, false, "nagle_disabled", "true"},
  };
  std::vector<AuditEntry> expected;
  for (const Case& c : cases) {
    ASSERT_TRUE(toggle_tcp_setting(system, c.setting, c.enabled)) << c.field;
    expected.push_back({1'700'000'000, "NetworkSetting", c.field, c.previous, c.enabled ? "true" : "false"});
  }
  EXPECT_EQ(audit(), expected);
  auto stored = load_network_config(fake.environment);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->nagle_disabled);
  EXPECT_TRUE(stored->tcp_window_scaling);
  EXPECT_FALSE(stored->receive_side_scaling);
}

TEST_F(NetworkSettings, ChangesKeepHandEditedFieldsAndStopAtADamagedFile) {
  // The hand-written mtu and nic_power_saving values must survive a toggle that rewrites the file.
  write_config(R"({"dns_servers": [], "nagle_disabled": false, "tcp_window_scaling": true,)"
               R"( "receive_side_scaling": true, "mtu": 9000, "nic_power_saving": false})");
  ASSERT_TRUE(toggle_tcp_setting(system, TcpSetting::NagleAlgorithm, true));
  auto stored = load_network_config(fake.environment);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->mtu, 9000);
  EXPECT_FALSE(stored->nic_power_saving);
  EXPECT_TRUE(stored->nagle_disabled);

  // With an unparsable file, both commands fail with the same message. The file is left as
  // written, and the audit keeps only the entry from the earlier toggle.
  write_config("{");
  auto dns = set_dns(system, {"1.1.1.1"});
  ASSERT_FALSE(dns);
  EXPECT_EQ(dns.error().message, "Failed to parse network config file");
  auto toggled = toggle_tcp_setting(system, TcpSetting::TcpWindowScaling, false);
  ASSERT_FALSE(toggled);
  EXPECT_EQ(toggled.error().message, "Failed to parse network config file");
  EXPECT_EQ(read_config(), "{");
  EXPECT_EQ(audit().size(), 1u);
}

TEST_F(NetworkSettings, AFailedAuditEntryLeavesTheSavedValue) {
  // A directory at the audit log path makes the append fail. The error is FileAccessError, but the
  // DNS list is already saved, so saving comes before auditing.
  std::filesystem::create_directories(app_data / "brimwell" / "audit_log.jsonl");  // cannot be appended to
  auto result = set_dns(system, {"9.9.9.9"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().category, ErrorCategory::FileAccessError);
  EXPECT_EQ(load_network_config(fake.environment)->dns_servers, std::vector<std::string>{"9.9.9.9"});
}

TEST_F(NetworkSettings, ConcurrentChangesAreSerialisedAndAuditedInSaveOrder) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([this, i] {
      // Even threads set DNS to 10.0.0.i. Odd threads toggle Nagle: enabled for i = 1 and 5,
      // disabled for 3 and 7.
      const auto result = i % 2 == 0 ? set_dns(system, {"10.0.0." + std::to_string(i)})
                                     : toggle_tcp_setting(system, TcpSetting::NagleAlgorithm, i % 4 == 1);
      EXPECT_TRUE(result) << display_command_error(result.error());
    });
  }
  for (std::thread& thread : threads) thread.join();

  // Each change saw the value the one before it saved.
  const std::vector<AuditEntry> entries = audit();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads));
  // Replaying the entries from the defaults, each previous value must equal the value the entry
  // before it set. This holds only if each read, write and audit runs as one step.
  std::map<std::string, std::string> current = {{"dns_servers", "[]"}, {"nagle_disabled", "false"}};
  for (const AuditEntry& entry : entries) {
    EXPECT_EQ(entry.previous_value, current.at(entry.target_setting)) << entry.target_setting;
    current[entry.target_setting] = entry.new_value;
  }
  auto stored = load_network_config(fake.environment);
  ASSERT_TRUE(stored);
  // The stored file must match the last audited value of each field.
  EXPECT_EQ(write_json_compact(Json(stored->dns_servers)), current.at("dns_servers"));
  EXPECT_EQ(stored->nagle_disabled ? "true" : "false", current.at("nagle_disabled"));
}

// Breaks the lock (a holder fails while holding it), then calls every command that takes it.
bool every_store_command_is_refused(System& system) {
  try {
    // The guard is destroyed while the exception unwinds, which leaves the lock broken.
    auto guard = network_config_lock().acquire();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  const CommandError refused{ErrorCategory::SystemError, "Failed to acquire config lock"};
  // The last check shows that an invalid address is still reported as a validation error, so
  // validation comes before taking the lock.
  return get_network_state(system).error() == refused && set_dns(system, {"1.1.1.1"}).error() == refused &&
         toggle_tcp_setting(system, TcpSetting::TcpWindowScaling, true).error() == refused &&
         detect_mtu(system).error() == refused &&
         set_dns(system, {"x"}).error().category == ErrorCategory::ValidationError;
}

// A broken lock stays broken for the rest of the process, so this runs in a child of its own.
TEST_F(NetworkSettings, ABrokenLockRefusesEveryStoreCommand) {
  // The threadsafe style starts the child afresh rather than forking a threaded process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits 0 only if every command was refused.
  EXPECT_EXIT(std::exit(every_store_command_is_refused(system) ? 0 : 1), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

}  // namespace
}  // namespace brimwell
