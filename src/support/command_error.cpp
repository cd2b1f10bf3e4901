/*
 * Renders a CommandError as its category name, as a JSON record, or as one line of text.
 */
#include "support/command_error.h"

#include <array>

namespace brimwell {

std::string_view display_error_category(ErrorCategory category) {
  // The names follow the enum's declaration order and are indexed by its value. A new category
  // needs its name at the same position and a larger array, or at() throws std::out_of_range.
  static constexpr std::array<std::string_view, 8> kNames = {
      "Authentication", "PermissionDenied", "NotFound",       "Timeout",
      "SystemError",    "ValidationError",  "NetworkError",   "FileAccessError",
  };
  return kNames.at(static_cast<std::size_t>(category));
}

nlohmann::ordered_json command_error_to_json(const CommandError& error) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["category"] = display_error_category(error.category);
  out["details"] = error.details ? nlohmann::ordered_json(*error.details) : nlohmann::ordered_json(nullptr);
  out["message"] = error.message;
  return out;
}

std::string display_command_error(const CommandError& error) {
  std::string text = "[";
  text += display_error_category(error.category);
  text += "] ";
  text += error.message;
  if (error.details) {
    text += " (";
    text += *error.details;
    text += ")";
  }
  // For example "[NotFound] Restore point 'x' not found", with " (details)" added only when
  // details are present.
  return text;
}

}  // namespace brimwell
