#pragma once
#include <string>

namespace brimwell {

// An operating-system failure: the system's message for the code and the code itself.
struct OsError {
  int code = 0;
  std::string message;
  bool operator==(const OsError&) const = default;
};

// "message (os error N)": the form carried in a CommandError's details.
inline std::string os_error_text(const OsError& e) {
  return e.message + " (os error " + std::to_string(e.code) + ")";
}

}  // namespace brimwell
