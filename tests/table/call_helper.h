#pragma once
// Calls one command through a real dispatcher and waits for its reply.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "commands/dispatcher.h"
#include "commands/invocation.h"

namespace brimwell::testing {

inline Payload json_args(const char* text) {
  return Payload{Payload::Kind::Json, Json::parse(text)};
}
inline Payload bytes_args() {
  return Payload{Payload::Kind::Bytes, Json(nullptr)};
}

// Dispatches without waiting: the future of the reply, or nothing when the name matched no row.
inline std::optional<std::future<Reply>> send(Dispatcher& dispatcher, std::string name, Payload args) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  Invocation invocation{std::move(name), std::move(args),
                        [promise](Reply reply) { promise->set_value(reply); }};
  if (!invoke_dispatcher(dispatcher, invocation)) return std::nullopt;
  return future;
}

// The reply, or nothing when the name matched no row. A reply that never comes fails the test rather
// than hanging it.
inline std::optional<Reply> call(Dispatcher& dispatcher, std::string name, Payload args) {
  auto sent = send(dispatcher, std::move(name), std::move(args));
  if (!sent) return std::nullopt;
  std::future<Reply>& future = *sent;
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "no reply";
    return Reply::failure(Json("no reply"));
  }
  return future.get();
}

}  // namespace brimwell::testing
