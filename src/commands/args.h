#pragma once
// Reading a command's arguments from the page's argument object, one key at a time, in the order the
// command table gives them. The first argument that cannot be read ends the call: its rejection is a
// plain JSON string naming the key and the command.
//
//   ArgReader args("apply_real_tweak", payload);
//   std::string tweak_id;
//   bool enable = false;
//   if (!args.read("tweakId", tweak_id) || !args.read("enable", enable)) return args.rejection();
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/invocation.h"
#include "support/json.h"

namespace brimwell {

class ArgReader {
 public:
  ArgReader(std::string_view command, const Payload& payload) noexcept
      : command_(command), payload_(payload) {}

  // A required argument: absent, null or of the wrong type is refused.
  template <class T>
  bool read(std::string_view key, T& out) {
    const Json* value = nullptr;
    if (!locate(key, value)) return false;
    if (value == nullptr) return refuse_missing(key);
    auto done = read_json_value_into(*value, &out, &json_detail::read_into<T>);
    return done ? true : refuse_fault(key, done.error());
  }

  // An optional argument: absent or null reads as none; anything else must have the type.
  template <class T>
  bool read(std::string_view key, std::optional<T>& out) {
    const Json* value = nullptr;
    if (!locate(key, value)) return false;
    if (value == nullptr) {
      out.reset();
      return true;
    }
    auto done = read_json_value_into(*value, &out, &json_detail::read_into<std::optional<T>>);
    return done ? true : refuse_fault(key, done.error());
  }

  // An enumeration given by one of its names as a text (exact, case included); gives the name's index.
  bool read_variant(std::string_view key, std::span<const std::string_view> names, std::size_t& index);

  // The refusal of the first argument that could not be read.
  const std::string& error() const { return error_; }
  Reply rejection() const { return Reply::failure(Json(error_)); }

 private:
  // False (and refused) for a bytes payload; otherwise `value` is the key's value or null when absent.
  bool locate(std::string_view key, const Json*& value);
  bool refuse_missing(std::string_view key);
  bool refuse_fault(std::string_view key, const JsonFault& fault);
  bool refuse(std::string_view key, std::string_view reason);

  std::string_view command_;
  const Payload& payload_;
  std::string error_;
};

}  // namespace brimwell
