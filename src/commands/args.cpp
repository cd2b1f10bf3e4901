/*
 * Implements the argument reader's lookups: it finds a key in a command's JSON payload, reads an
 * enumeration argument by its name, and formats refusals that store an error text and return false
 * for the caller to stop on.
 */
#include "commands/args.h"

#include <fmt/format.h>

namespace brimwell {

// Returns false only for a bytes payload; a payload that is not an object, or has no such key,
// returns true with value left null, so callers detect a missing key by the null pointer. The loop
// stops at the first matching member.
bool ArgReader::locate(std::string_view key, const Json*& value) {
  value = nullptr;
  if (payload_.kind == Payload::Kind::Bytes) {
    return refuse(key,
                  fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                              command_, key));
  }
  const Json& args = payload_.json;
  if (!args.is_object()) return true;
  for (const auto& member : args.items()) {
    if (member.key() == key) {
      value = &member.value();
      break;
    }
  }
  return true;
}

// A false from locate has already set the error, so it is passed straight on.
bool ArgReader::read_variant(std::string_view key, std::span<const std::string_view> names,
                             std::size_t& index) {
  const Json* value = nullptr;
  if (!locate(key, value)) return false;
  if (value == nullptr) return refuse_missing(key);
  auto done = read_json_with(*value, [&](JsonIn& in) {
    // The reader also takes the one-member map {"Name": null} for an enumeration; an argument is its
    // name as a text and nothing else.
    if (!in.json().is_string()) in.fail_type("a string");
    index = in.variant(names);
  });
  return done ? true : refuse_fault(key, done.error());
}

bool ArgReader::refuse_missing(std::string_view key) {
  return refuse(key, fmt::format("command {} missing required key {}", command_, key));
}

bool ArgReader::refuse_fault(std::string_view key, const JsonFault& fault) {
  return refuse(key, fault.text());
}

// Every refusal ends here; key "mode" on command "apply" gives "invalid args `mode` for command
// `apply`: " followed by the reason, and error_ keeps only the latest.
bool ArgReader::refuse(std::string_view key, std::string_view reason) {
  error_ = fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
  return false;
}

}  // namespace brimwell
