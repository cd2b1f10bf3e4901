/*
 * Checks how ArgReader reads one keyed value out of a command's payload, either into a typed
 * output or as an index into a list of variant names. It covers unsigned 32-bit bounds, arguments
 * that are not an object, bytes payloads, wrong types and exact variant names. When a read is
 * refused, the error text starts with the key and the command name.
 */
#include "commands/args.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brimwell {
namespace {

// Wraps a value as a JSON-kind payload; the bytes kind is built directly where a test needs it.
Payload json_payload(Json value) {
  return Payload{Payload::Kind::Json, std::move(value)};
}

TEST(ArgReaderTest, UnsignedBoundsAndValuesBuiltInCode) {
  struct Case {
    Json value;
    std::optional<std::uint32_t> read;  // none: refused
  };
  // 4294967295 is the largest accepted value, whether it is stored unsigned or as a signed 64-bit
  // integer. One past it, a negative value, the float 1e3 (although it is whole), a numeric string
  // and null are all refused.
  const Case cases[] = {
      {Json(0), 0u},
      {Json(4294967295u), 4294967295u},
      {Json(std::int64_t{4294967295}), 4294967295u},
      {Json(std::int64_t{-1}), std::nullopt},
      {Json(std::uint64_t{4294967296}), std::nullopt},
      {Json(1e3), std::nullopt},
      {Json("5"), std::nullopt},
      {Json(nullptr), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const Payload payload = json_payload({{"packetCount", c.value}});
    ArgReader args("run_latency_test", payload);
    // Starts at 7 so the case that reads 0 proves the output was written.
    std::uint32_t out = 7;
    const bool ok = args.read("packetCount", out);
    // ASSERT stops the case before *c.read is dereferenced when an unexpected success meets an
    // empty expectation.
    ASSERT_EQ(ok, c.read.has_value()) << args.error();
    if (ok) {
      EXPECT_EQ(out, *c.read);
    } else {
      // Only the prefix is checked, since the text after "invalid " differs from case to case.
      EXPECT_TRUE(
          args.error().starts_with("invalid args `packetCount` for command `run_latency_test`: invalid "))
          << args.error();
    }
  }
}

// When the arguments are null, an array, a string or a number, every key counts as absent:
// optional reads succeed and required reads fail with "missing required key".
TEST(ArgReaderTest, ArgumentsThatAreNotAnObjectLackEveryKey) {
  for (const Json& value : {Json(nullptr), Json::array({"g1", true}), Json("g1"), Json(3)}) {
    const Payload payload = json_payload(value);
    ArgReader args("apply_real_tweak", payload);
    std::string tweak_id;
    // Starts as "x" so the test sees an absent optional key reset it to empty.
    std::optional<std::string> resolution = "x";
    EXPECT_TRUE(args.read("resolution", resolution));
    EXPECT_FALSE(resolution.has_value());
    EXPECT_FALSE(args.read("tweakId", tweak_id));
    EXPECT_EQ(args.rejection().value, Json("invalid args `tweakId` for command `apply_real_tweak`: command "
                                           "apply_real_tweak missing required "
                                           "key tweakId"));
  }
}

// Unlike an absent key, a bytes payload or a present value of the wrong type makes even an
// optional read fail.
TEST(ArgReaderTest, OptionalArgumentsRefuseBytesAndWrongTypes) {
  const Payload bytes{Payload::Kind::Bytes, Json(nullptr)};
  ArgReader from_bytes("set_game_resolution", bytes);
  std::optional<std::string> resolution;
  EXPECT_FALSE(from_bytes.read("resolution", resolution));
  EXPECT_EQ(from_bytes.error(),
            "invalid args `resolution` for command `set_game_resolution`: command set_game_resolution "
            "expected a value "
            "for key resolution but the IPC call used a bytes payload");

  // An empty array is a present value of the wrong type, so it is refused rather than read as
  // absent.
  const Payload wrong = json_payload({{"resolution", Json::array()}});
  ArgReader from_list("set_game_resolution", wrong);
  EXPECT_FALSE(from_list.read("resolution", resolution));
  EXPECT_EQ(from_list.error(),
            "invalid args `resolution` for command `set_game_resolution`: invalid type: sequence, expected a "
            "string");
}

// read_variant accepts only a string equal to one of kNames and yields that name's position.
TEST(ArgReaderTest, VariantsAcceptTheirNamesOnly) {
  constexpr std::array<std::string_view, 3> kNames = {"NagleAlgorithm", "TcpWindowScaling",
                                                      "ReceiveSideScaling"};
  struct Case {
    Json value;
    std::optional<std::size_t> index;
    const char* fault = "";  // the reader's text after the key and command, when refused
  };
  // Case, trailing space, maps, arrays, numbers and booleans are all refused; the error names the
  // JSON type found, or lists every allowed name for an unknown string.
  const Case cases[] = {
      {Json("TcpWindowScaling"), 1},
      {Json("ReceiveSideScaling"), 2},
      // The map form that stored records may carry is no argument form, whatever its member holds.
      {Json({{"ReceiveSideScaling", nullptr}}), std::nullopt, "invalid type: map, expected a string"},
      {Json({{"NagleAlgorithm", 1}}), std::nullopt, "invalid type: map, expected a string"},
      {Json({{"Unknown", nullptr}}), std::nullopt, "invalid type: map, expected a string"},
      {Json::object(), std::nullopt, "invalid type: map, expected a string"},
      {Json::array({"NagleAlgorithm"}), std::nullopt, "invalid type: sequence, expected a string"},
      {Json("tcpwindowscaling"), std::nullopt,
       "unknown variant `tcpwindowscaling`, expected one of `NagleAlgorithm`, `TcpWindowScaling`, "
       "`ReceiveSideScaling`"},
      {Json("TcpWindowScaling "), std::nullopt,
       "unknown variant `TcpWindowScaling `, expected one of `NagleAlgorithm`, `TcpWindowScaling`, "
       "`ReceiveSideScaling`"},
      {Json(1), std::nullopt, "invalid type: integer `1`, expected a string"},
      {Json(true), std::nullopt, "invalid type: boolean `true`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const Payload payload = json_payload({{"setting", c.value}});
    ArgReader args("toggle_tcp_setting", payload);
    // Starts at 9, outside 0..2, so a success that left it untouched could not match.
    std::size_t index = 9;
    const bool ok = args.read_variant("setting", kNames, index);
    ASSERT_EQ(ok, c.index.has_value()) << args.error();
    if (ok) {
      EXPECT_EQ(index, *c.index);
    } else {
      EXPECT_EQ(args.error(),
                std::string("invalid args `setting` for command `toggle_tcp_setting`: ") + c.fault);
    }
  }
}

}  // namespace
}  // namespace brimwell
