#pragma once
// Turning a body's typed result into the reply the page receives.

#include <string>
#include <utility>

#include "commands/invocation.h"
#include "support/command_error.h"
#include "support/expected.h"

namespace brimwell {

// System actions: a text on success, a plain text on failure.
inline Reply reply_text(Expected<std::string, std::string> result) {
  if (!result) return Reply::failure(Json(std::move(result).error()));
  return Reply::success(Json(std::move(result).value()));
}
inline Reply reply_null(Expected<void, std::string> result) {
  if (!result) return Reply::failure(Json(std::move(result).error()));
  return Reply::success(Json(nullptr));
}

// Catalog, preset, restore-point, audit and network commands: the value written by `encode`, or the
// CommandError record.
template <class T, class Encode>
Reply reply_result(Result<T> result, Encode&& encode) {
  if (!result) return Reply::failure(command_error_to_json(result.error()));
  return Reply::success(encode(result.value()));
}
inline Reply reply_null(Result<void> result) {
  if (!result) return Reply::failure(command_error_to_json(result.error()));
  return Reply::success(Json(nullptr));
}

}  // namespace brimwell
