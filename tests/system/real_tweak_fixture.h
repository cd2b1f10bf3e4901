/*
 * Shared fixture for the real-tweak tests. RealTweakTest owns a FakeSystem and the System built
 * from it; apply forwards to apply_real_tweak, and written and attempted_names read the fake
 * registry's call log back in order. Written, built with dword or text, describes one expected
 * value, and PrintTo makes gMock failures readable. Resolves and Rejects match an Expected result
 * by its success or error text.
 */
#pragma once
// A machine of fakes for the real-tweak tests, and short names for the keys the tweaks touch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_system.h"
#include "platform/reg_value.h"
#include "system/real_tweaks.h"

namespace brimwell::test {

inline constexpr Hive kHkcu = Hive::CurrentUser;
inline constexpr Hive kHklm = Hive::LocalMachine;

// Key paths are written without their hive, which is passed separately in every call.
inline const std::string kGameDvr = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\GameDVR)";
inline const std::string kPersonalize = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Themes\Personalize)";
inline const std::string kGameConfigStore = R"(System\GameConfigStore)";
inline const std::string kGraphicsDrivers = R"(SYSTEM\CurrentControlSet\Control\GraphicsDrivers)";
inline const std::string kPriorityControl = R"(SYSTEM\CurrentControlSet\Control\PriorityControl)";
inline const std::string kPrefetch =
    R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";
inline const std::string kKernel = R"(SYSTEM\CurrentControlSet\Control\Session Manager\kernel)";
inline const std::string kMemory = R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)";
inline const std::string kGamesTask =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile\Tasks\Games)";
inline const std::string kSystemProfile =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)";
inline const std::string kDnscache = R"(SYSTEM\CurrentControlSet\Services\Dnscache\Parameters)";
inline const std::string kMouclass = R"(SYSTEM\CurrentControlSet\Services\mouclass\Parameters)";
inline const std::string kMouse = R"(Control Panel\Mouse)";
inline const std::string kInterfaces = R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)";
inline const std::string kRun = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";

// One value a tweak wrote, with its type.
struct Written {
  Hive hive;
  std::string key;
  std::string name;
  RegValue value;
  bool operator==(const Written&) const = default;
};

// dword and text build expected entries to compare with written(), carrying the value's type as
// well as its content.
inline Written dword(Hive hive, std::string key, std::string name, std::uint32_t value) {
  return {hive, std::move(key), std::move(name), make_dword_value(value)};
}
inline Written text(Hive hive, std::string key, std::string name, std::string_view value) {
  return {hive, std::move(key), std::move(name), make_string_value(value)};
}

// gTest finds this overload by argument-dependent lookup in the namespace of Written. Any hive
// other than HKLM prints as HKCU. DWORDs and strings print as values, and any other type falls
// back to its type number and byte count.
inline void PrintTo(const Written& w, std::ostream* os) {
  *os << (w.hive == kHklm ? "HKLM\\" : "HKCU\\") << w.key << " [" << w.name << "] = ";
  if (auto n = dword_of(w.value)) {
    *os << "dword " << *n;
  } else if (auto s = string_of(w.value)) {
    *os << "sz \"" << *s << "\"";
  } else {
    *os << "type " << static_cast<int>(w.value.type) << " of " << w.value.data.size() << " bytes";
  }
}

class RealTweakTest : public ::testing::Test {
 protected:
  // Every call goes to the shared system_, so calls within one test see each other's registry and
  // PowerShell state.
  Expected<std::string, std::string> apply(std::string_view id, bool enable) {
    return apply_real_tweak(system_, id, enable);
  }

  // The values written successfully, in call order.
  std::vector<Written> written() const {
    std::vector<Written> out;
    // writes() holds successful writes only, and the value of each record is dereferenced.
    for (const RegCall& call : fake_.registry.writes())
      out.push_back({call.hive, call.key, call.name, *call.value});
    return out;
  }

  // The value names of every SetValue attempted, refused ones included, in call order.
  std::vector<std::string> attempted_names() const {
    std::vector<std::string> out;
    for (const RegCall& call : fake_.registry.calls(RegOp::SetValue)) out.push_back(call.name);
    return out;
  }

  FakeSystem fake_;
  // Members initialize in declaration order. system_ must stay below fake_, or it would be built
  // from a fake not yet constructed.
  System system_ = fake_.system();
};

// Matches a reply that resolved with `text`.
MATCHER_P(Resolves, text, "resolves with \"" + std::string(text) + "\"") {
  if (!arg.has_value()) {
    *result_listener << "rejected with \"" << arg.error() << "\"";
    return false;
  }
  *result_listener << "resolved with \"" << arg.value() << "\"";
  return arg.value() == text;
}

// Matches a reply that rejected with `text`.
MATCHER_P(Rejects, text, "rejects with \"" + std::string(text) + "\"") {
  if (arg.has_value()) {
    *result_listener << "resolved with \"" << arg.value() << "\"";
    return false;
  }
  *result_listener << "rejected with \"" << arg.error() << "\"";
  return arg.error() == text;
}

}  // namespace brimwell::test
