/*
 * Exercises the typed JSON reader and the writer. Each read_json overload tells JsonIn how to fill
 * one type: record for structs in object or array form, variant for data-less enums and tagged for
 * internally tagged ones. read_json_text parses text and reports faults as a message with a line
 * and column. read_json_value reads an already parsed Json and gives no position. The writer tests
 * cover compact and pretty output, escaping and the shortest float form.
 */
#include "support/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brimwell {
namespace {

// Small records shaped like the stores that use the reader.
enum class Kind { Registry, Service, PowerPlan };
// A name's position is the enumerator's value, so this order must match Kind for the cast in
// read_json.
constexpr std::array<std::string_view, 3> kKindNames = {"Registry", "Service", "PowerPlan"};
// variant returns the index of the matched name. It takes a plain string or a one-key object such
// as {"Registry": null}, and refuses other types with "expected string or map".
void read_json(JsonIn& in, Kind& out) {
  out = static_cast<Kind>(in.variant(kKindNames));
}

struct Change {
  Kind kind{};
  std::string target;
  std::string previous;
  bool operator==(const Change&) const = default;
};
// Fields are listed in declaration order, which is also the order the array form takes, as in
// ["Service", "s", "1"].
void read_json(JsonIn& in, Change& out) {
  in.record("Change", {json_field("kind", out.kind), json_field("target", out.target),
                       json_field("previous", out.previous)});
}

struct Link {
  std::string name;
  bool wired = true;
  std::uint8_t level = 0;
  bool operator==(const Link&) const = default;
};
constexpr std::array<std::string_view, 2> kLinkNames = {"Wired", "Radio"};
// tagged finds the "type" key wherever it stands, maps its value through kLinkNames and passes the
// index on with the rest of the fields. The array form puts the tag first.
void read_json(JsonIn& in, Link& out) {
  in.tagged("Link", "type", kLinkNames, [&](std::size_t variant, JsonIn& fields) {
    // Wired reads only name, so its level keeps 0, while a Radio must supply level.
    out.wired = variant == 0;
    if (out.wired) {
      fields.record("Wired", {json_field("name", out.name)});
    } else {
      fields.record("Radio", {json_field("name", out.name), json_field("level", out.level)});
    }
  });
}

struct Config {
  std::vector<std::string> servers;
  std::uint16_t mtu = 0;
  std::optional<std::string> active;
  bool spare = true;
  std::map<std::string, bool> states;
  std::vector<Change> changes;
};
// json_field makes a field required, except that an optional like active reads absent or null as
// none. json_field_or keeps the member's default when the key is absent. The six fields are also
// the exact length the array form needs.
void read_json(JsonIn& in, Config& out) {
  in.record("Config", {json_field("servers", out.servers), json_field("mtu", out.mtu),
                       json_field("active", out.active), json_field_or("spare", out.spare),
                       json_field_or("states", out.states), json_field_or("changes", out.changes)});
}

// A null fault means the text must read without error.
struct FaultCase {
  const char* text;
  const char* fault;
};

// Value faults point at the value's last character: in the 70000 case the digits run from column
// 24 to 28. Missing-field and length faults point at the closing brace or bracket. Trailing
// characters are reported at the first one after the white space.
TEST(JsonReaderTest, FaultTextsAndPositions) {
  const FaultCase cases[] = {
      {"{}", "missing field `servers` at line 1 column 2"},
      {"{\n  \"servers\": []\n}", "missing field `mtu` at line 3 column 1"},
      {R"({"servers": [], "mtu": 70000, "active": null})",
       "invalid value: integer `70000`, expected u16 at line 1 column 28"},
      {R"({"servers": [], "mtu": -1, "active": null})",
       "invalid value: integer `-1`, expected u16 at line 1 column 25"},
      {R"({"servers": [], "mtu": 2.5, "active": null})",
       "invalid type: floating point `2.5`, expected u16 at line 1 column 26"},
      {R"({"servers": [1], "mtu": 1, "active": null})",
       "invalid type: integer `1`, expected a string at line 1 column 14"},
      {R"({"servers": "x", "mtu": 1, "active": null})",
       "invalid type: string \"x\", expected a sequence at line 1 column 15"},
      {R"({"servers": {}, "mtu": 1, "active": null})",
       "invalid type: map, expected a sequence at line 1 column 12"},
      {R"({"servers": [], "mtu": 1, "mtu": 2, "active": null})", "duplicate field `mtu` at line 1 column 31"},
      {R"({"servers": [], "mtu": 1, "active": 5})",
       "invalid type: integer `5`, expected a string at line 1 column 37"},
      {R"({"servers": [], "mtu": 1, "active": null, "states": {"a": 1}})",
       "invalid type: integer `1`, expected a boolean at line 1 column 59"},
      {R"({"servers": [], "mtu": 1, "active": null} x)", "trailing characters at line 1 column 43"},
      {R"({"servers": [], "mtu": 1, "active": null}  )", nullptr},
      {"null", "invalid type: null, expected struct Config at line 1 column 4"},
      {R"(["a"])", "invalid type: string \"a\", expected a sequence at line 1 column 4"},
      {R"([[], 1])", "invalid length 2, expected struct Config with 6 elements at line 1 column 7"},
      {R"([[], 1, null, true, {}, [], 9])",
       "invalid length 7, expected struct Config with 6 elements at line 1 column 30"},
      {R"({"servers": [], "mtu": 1, "active": null, "changes": [{"kind": "Registr", "target": "", "previous": ""}]})",
       "unknown variant `Registr`, expected one of `Registry`, `Service`, `PowerPlan` at line 1 column 72"},
      {R"({"servers": [], "mtu": 1, "active": null, "changes": [{"kind": "Service", "target": ""}]})",
       "missing field `previous` at line 1 column 87"},
      {R"({"servers": [], "mtu": 1, "active": null, "changes": [{"kind": 3, "target": "", "previous": ""}]})",
       "invalid type: integer `3`, expected string or map at line 1 column 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = read_json_text<Config>(c.text);
    if (c.fault == nullptr) {
      EXPECT_TRUE(r.has_value()) << r.error().text();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), c.fault);
    }
  }
}

// Positions come from the parser as line and column. An empty text stands at column 0 and three
// spaces at column 3, where the missing value was expected.
TEST(JsonReaderTest, SyntaxFaultsCarryTheParsersPosition) {
  struct Case {
    const char* text;
    JsonPosition at;
  };
  const Case cases[] = {
      {"", {1, 0}},          {"   ", {1, 3}},           {"{", {1, 1}},
      {"{\"a\" 1}", {1, 6}}, {"[1,\n 2,\n x]", {3, 2}}, {"tru", {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = read_json_text<Json>(c.text);
    ASSERT_FALSE(r.has_value());
    ASSERT_TRUE(r.error().position.has_value());
    EXPECT_EQ(*r.error().position, c.at) << r.error().text();
    EXPECT_FALSE(r.error().message.empty());
  }
}

// 128 nested arrays still read; the 129th opening bracket, at column 129, is refused, so a hundred
// thousand are never followed.
TEST(JsonReaderTest, DeepNestingIsRefusedNotFollowed) {
  const std::string deep(100000, '[');
  auto r = read_json_text<Json>(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "recursion limit exceeded at line 1 column 129");
  std::string fine(128, '[');
  fine += std::string(128, ']');
  EXPECT_TRUE(read_json_text<Json>(fine).has_value());
}

// Unknown keys are skipped even when they hold nested values, and the two changes mix the object
// and array forms.
TEST(JsonReaderTest, ReadsRecordsInEitherFormAndSkipsUnknownKeys) {
  auto r = read_json_text<Config>(
      R"({"extra": [1, {"x": null}], "mtu": 1500, "servers": ["1.1.1.1", "8.8.8.8"], "active": "p",)"
      R"( "states": {"a": true, "b": false, "a": false},)"
      R"( "changes": [{"target": "HKLM\\X", "previous": "", "kind": "PowerPlan"}, ["Service", "s", "1"]]})");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(r->servers, (std::vector<std::string>{"1.1.1.1", "8.8.8.8"}));
  EXPECT_EQ(r->mtu, 1500);
  EXPECT_EQ(r->active, "p");
  EXPECT_TRUE(r->spare);  // absent: keeps the default
  EXPECT_EQ(r->states, (std::map<std::string, bool>{{"a", false}, {"b", false}}));  // the later repeat wins
  ASSERT_EQ(r->changes.size(), 2u);
  EXPECT_EQ(r->changes[0], (Change{Kind::PowerPlan, "HKLM\\X", ""}));
  EXPECT_EQ(r->changes[1], (Change{Kind::Service, "s", "1"}));

  // Absent and null optional fields read as none; the object form of a data-less variant is accepted.
  auto none = read_json_text<Config>(
      R"([[], 0, null, false, {}, [{"kind": {"Registry": null}, "target": "t", "previous": "p"}]])");
  ASSERT_TRUE(none.has_value()) << none.error().text();
  EXPECT_FALSE(none->active.has_value());
  EXPECT_FALSE(none->spare);
  EXPECT_EQ(none->changes.at(0).kind, Kind::Registry);
  auto absent = read_json_text<Config>(R"({"servers": [], "mtu": 0})");
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->active.has_value());
}

// Both accepted texts must give the same Link, and the extra "x" key is ignored. An unknown
// variant lists two names as "`Wired` or `Radio`", where three names use "one of".
TEST(JsonReaderTest, TaggedRecords) {
  const FaultCase cases[] = {
      {R"({"type": "Radio", "level": 3, "name": "ac", "x": 1})", nullptr},
      {R"(["Radio", "ac", 3])", nullptr},
      {R"({"name": "eth0"})", "missing field `type` at line 1 column 16"},
      {R"({"type": "Fiber", "name": "eth0"})",
       "unknown variant `Fiber`, expected `Wired` or `Radio` at line 1 column 16"},
      {R"({"type": "Radio", "name": "ac", "level": 300})",
       "invalid value: integer `300`, expected u8 at line 1 column 44"},
      {R"({"type": "Radio", "name": "ac"})", "missing field `level` at line 1 column 31"},
      {R"({"type": "Radio", "type": "Wired"})", "duplicate field `type` at line 1 column 24"},
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum Link at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = read_json_text<Link>(c.text);
    if (c.fault == nullptr) {
      ASSERT_TRUE(r.has_value()) << r.error().text();
      EXPECT_EQ(*r, (Link{"ac", false, 3}));
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), c.fault);
    }
  }
}

// A NUL never ends the text: both readers take only white space after the value.
TEST(JsonReaderTest, NothingButWhiteSpaceMayFollowTheValueNotEvenAfterANul) {
  using namespace std::string_view_literals;
  // A string_view built from sv literals keeps the bytes after an embedded NUL, which a char
  // pointer would cut off.
  struct Case {
    std::string_view text;
    const char* fault;
  } cases[] = {
      {"{\"a\":1}\0junk{["sv, "trailing characters at line 1 column 8"},
      {"{\"a\":1} \n\0"sv, "trailing characters at line 2 column 1"},
      {"{\"a\":1} \r\n\t"sv, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault ? c.fault : "white space");
    auto plain = parse_json_text(c.text);
    auto typed = read_json_text<Json>(c.text);
    if (c.fault == nullptr) {
      ASSERT_TRUE(plain) << plain.error().text();
      EXPECT_TRUE(typed) << typed.error().text();
      continue;
    }
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().text(), c.fault);
    ASSERT_FALSE(typed);
    EXPECT_EQ(typed.error().text(), c.fault);
  }
  // A NUL inside the value is refused where it stands.
  EXPECT_FALSE(parse_json_text("{\"a\":\"x\0\"}"sv));
}

TEST(JsonReaderTest, PlainValuesKeepOneMemberPerKey) {
  // Records report a repeated key; a plain value takes the later one, at any depth.
  auto r = read_json_text<Json>(R"({"a": 1, "b": [{"c": 1, "d": 0, "c": 2}], "a": 3})");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  // The repeated key keeps its first place and takes the later value, so "a" still leads with 3,
  // and "c" stays before "d" with 2.
  EXPECT_EQ(write_json_compact(*r), R"({"a":3,"b":[{"c":2,"d":0}]})");
  EXPECT_EQ(r->size(), 2u);
  EXPECT_EQ(r->at("b").at(0).at("c"), Json(2));
}

// Json::parse carries no positions, so the fault text ends with the message; 4294967296 does not
// fit a u16.
TEST(JsonReaderTest, AlreadyParsedValuesGiveFaultsWithoutPosition) {
  const Json value = Json::parse(R"({"servers": ["a"], "mtu": 4294967296, "active": null})");
  auto r = read_json_value<Config>(value);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "invalid value: integer `4294967296`, expected u16");
  EXPECT_FALSE(r.error().position.has_value());

  // Values built in code hold non-negative integers as signed numbers; they read the same.
  Json built = {{"servers", Json::array()}, {"mtu", 9}, {"active", "x"}};
  auto ok = read_json_value<Config>(built);
  ASSERT_TRUE(ok.has_value()) << ok.error().text();
  EXPECT_EQ(ok->mtu, 9);
}

// Strings are shown escaped the way JSON writes them, and a whole double keeps its ".0".
TEST(JsonReaderTest, DescribesWhatWasFound) {
  EXPECT_EQ(describe_json_value(Json(nullptr)), "null");
  EXPECT_EQ(describe_json_value(Json(true)), "boolean `true`");
  EXPECT_EQ(describe_json_value(Json(-1)), "integer `-1`");
  EXPECT_EQ(describe_json_value(Json(1.0)), "floating point `1.0`");
  EXPECT_EQ(describe_json_value(Json("a\"b\\\n")), R"(string "a\"b\\\n")");
  EXPECT_EQ(describe_json_value(Json::array()), "sequence");
  EXPECT_EQ(describe_json_value(Json::object()), "map");
}

TEST(JsonWriterTest, CompactAndPrettyForms) {
  Json record = Json::object();
  record["id"] = "a\"\\\x01";
  record["list"] = Json::array();
  record["nested"] = {{"type", "Ethernet"}, {"flowControl", false}};
  record["names"] = {"x", "y"};
  record["empty"] = Json::object();
  EXPECT_EQ(
      write_json_compact(record),
      R"({"id":"a\"\\\u0001","list":[],"nested":{"type":"Ethernet","flowControl":false},"names":["x","y"],"empty":{}})");
  EXPECT_EQ(
      write_json_pretty(record),
      "{\n  \"id\": \"a\\\"\\\\\\u0001\",\n  \"list\": [],\n  \"nested\": {\n    \"type\": \"Ethernet\",\n"
      "    \"flowControl\": false\n  },\n  \"names\": [\n    \"x\",\n    \"y\"\n  ],\n  \"empty\": {}\n}");
  // Text that is not UTF-8 is written with replacement characters instead of failing.
  EXPECT_EQ(write_json_compact(Json("a\xff")), "\"a\xEF\xBF\xBD\"");
  EXPECT_EQ(write_json_compact(Json("caf\xC3\xA9")), "\"caf\xC3\xA9\"");
}

// json_f32 writes the shortest decimal that reads back as the same float, so one third gives
// 0.33333334 rather than longer double digits. Whole values keep ".0".
TEST(JsonWriterTest, FloatsInShortestForm) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {{0.0f, "0.0"}, {0.1f, "0.1"},     {100.0f, "100.0"},          {12.345f, "12.345"},
                        {0.5f, "0.5"}, {-3.25f, "-3.25"}, {1.0f / 3.0f, "0.33333334"}};
  for (const auto& c : cases) EXPECT_EQ(write_json_compact(json_f32(c.value)), c.text) << c.text;
  // Infinity and NaN have no JSON number, so both become null.
  EXPECT_EQ(write_json_compact(json_f32(std::numeric_limits<float>::infinity())), "null");
  EXPECT_EQ(write_json_compact(json_f32(std::numeric_limits<float>::quiet_NaN())), "null");
  EXPECT_EQ(write_json_compact(Json(std::uint64_t{0})), "0");
}

}  // namespace
}  // namespace brimwell
