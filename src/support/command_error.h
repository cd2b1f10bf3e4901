#pragma once
// The one error record of the back end: what the catalog, preset, restore-point, audit and network
// commands fail with, and what the PowerShell runner and registry writers return.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace brimwell {

enum class ErrorCategory {
  Authentication,
  PermissionDenied,
  NotFound,
  Timeout,
  SystemError,
  ValidationError,
  NetworkError,
  FileAccessError,
};

std::string_view display_error_category(ErrorCategory category);

struct CommandError {
  ErrorCategory category = ErrorCategory::SystemError;
  std::string message;
  std::optional<std::string> details;

  CommandError() = default;
  CommandError(ErrorCategory c, std::string m, std::optional<std::string> d = std::nullopt)
      : category(c), message(std::move(m)), details(std::move(d)) {}
  bool operator==(const CommandError&) const = default;
};

// {"category", "details", "message"}: the members sorted by key, details null when absent.
nlohmann::ordered_json command_error_to_json(const CommandError& error);
// "[Category] message", then " (details)" when there are details.
std::string display_command_error(const CommandError& error);

// The failure of a store's file step: category FileAccessError, the step's message, the system's text.
inline CommandError file_error(std::string message, std::optional<std::string> details = std::nullopt) {
  return CommandError{ErrorCategory::FileAccessError, std::move(message), std::move(details)};
}

template <class T>
using Result = Expected<T, CommandError>;

}  // namespace brimwell
