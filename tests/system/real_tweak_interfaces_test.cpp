// The TCP interface loop behind n1: every subkey of the Interfaces key is one interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "real_tweak_fixture.h"
#include "system/real_tweaks.h"

namespace brimwell::test {
namespace {

using ::testing::ElementsAre;

class TcpInterfacesTest : public RealTweakTest {
 protected:
  // Joins the interfaces key and one interface name with a single backslash, so "{one}" becomes
  // kInterfaces followed by "\{one}".
  std::string interface_key(std::string_view name) { return kInterfaces + "\\" + std::string(name); }
  void add_interfaces(std::initializer_list<std::string_view> names) {
    for (auto name : names) fake_.registry.add_key(kHklm, interface_key(name));
  }
  // Refuses only this interface's TcpNoDelay write. Its TcpAckFrequency write is left alone, so
  // the test below can show that the acknowledgement write is skipped, not refused.
  void refuse_no_delay(std::string_view name) {
    fake_.registry.fail(RegOp::SetValue, kHklm, interface_key(name), "TcpNoDelay");
  }
};

// One of three interfaces refused still gives a successful outcome. The failure count becomes its
// message, while the other two interfaces get both values.
TEST_F(TcpInterfacesTest, SomeInterfacesFailingStillResolvesAndCountsThem) {
  add_interfaces({"{one}", "{two}", "{three}"});
  refuse_no_delay("{two}");

  const TweakOutcome outcome = set_tcp_no_delay(system_, true);
  EXPECT_EQ(outcome, (TweakOutcome{true, "0", "1", "1 interfaces failed"}));
  EXPECT_EQ(fake_.registry.get_dword(kHklm, interface_key("{one}"), "TcpAckFrequency"), 1u);
  EXPECT_EQ(fake_.registry.get_dword(kHklm, interface_key("{three}"), "TcpNoDelay"), 1u);
  // A refused interface gets no acknowledgement setting either.
  EXPECT_EQ(fake_.registry.get(kHklm, interface_key("{two}"), "TcpAckFrequency"), std::nullopt);

  // The second apply resolves with the same "0 -> 1" although the first call already wrote 1 to
  // two interfaces. The previous text here does not come from those written values, and the count
  // message does not reach the reply.
  fake_.registry.clear_calls();
  EXPECT_THAT(apply("n1", true), Resolves("Applied: 0 -> 1"));
}

// When every interface is refused, the outcome is a failure whose reason is the count, in both
// directions.
TEST_F(TcpInterfacesTest, EveryInterfaceFailingRejectsWithTheCount) {
  add_interfaces({"{one}", "{two}", "{three}"});
  for (auto name : {"{one}", "{two}", "{three}"}) refuse_no_delay(name);
  EXPECT_THAT(apply("n1", true), Rejects("3 interfaces failed"));
  EXPECT_THAT(apply("n1", false), Rejects("3 interfaces failed"));
}

// An interfaces key with no subkeys writes nothing and fails with no reason. apply then reports
// its generic "Unknown error" text.
TEST_F(TcpInterfacesTest, NoInterfaceAtAllRejectsWithoutAReason) {
  fake_.registry.add_key(kHklm, kInterfaces);
  EXPECT_EQ(set_tcp_no_delay(system_, true), (TweakOutcome{false, "0", "1", std::nullopt}));
  EXPECT_THAT(apply("n1", true), Rejects("Unknown error"));
}

// A key that cannot be opened leaves the new-value text empty, unlike the no-subkey case, which
// still reports "1".
TEST_F(TcpInterfacesTest, KeyThatCannotBeOpenedRejects) {
  // Absent.
  EXPECT_EQ(set_tcp_no_delay(system_, true),
            (TweakOutcome{false, "0", "", "Cannot open network interfaces key"}));
  // Present but refused.
  add_interfaces({"{one}"});
  // With subkey enumeration refused, no interface is ever written, as the SetValue check below
  // confirms.
  fake_.registry.fail(RegOp::EnumSubkeys, kHklm, kInterfaces);
  EXPECT_THAT(apply("n1", false), Rejects("Cannot open network interfaces key"));
  EXPECT_THAT(fake_.registry.calls(RegOp::SetValue), ::testing::IsEmpty());
}

// A refused TcpAckFrequency write is not counted, so the outcome stays successful with no message.
TEST_F(TcpInterfacesTest, RefusedAcknowledgementSettingDoesNotCountAsFailure) {
  add_interfaces({"{one}"});
  fake_.registry.fail(RegOp::SetValue, kHklm, interface_key("{one}"), "TcpAckFrequency");
  EXPECT_EQ(set_tcp_no_delay(system_, false), (TweakOutcome{true, "0", "0", std::nullopt}));
}

// Only children of the interfaces key are visited: the nested key gets nothing. Each interface
// gets TcpNoDelay before TcpAckFrequency.
TEST_F(TcpInterfacesTest, OnlyDirectSubkeysAreInterfaces) {
  add_interfaces({"{one}"});
  fake_.registry.add_key(kHklm, interface_key(R"({one}\nested)"));
  EXPECT_THAT(apply("n1", true), Resolves("Applied: 0 -> 1"));
  EXPECT_THAT(written(), ElementsAre(dword(kHklm, interface_key("{one}"), "TcpNoDelay", 1),
                                     dword(kHklm, interface_key("{one}"), "TcpAckFrequency", 1)));
}

}  // namespace
}  // namespace brimwell::test
