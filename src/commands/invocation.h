#pragma once
// What travels between the host's channel and the command dispatcher.
#include <functional>
#include <string>

#include "support/json.h"

namespace brimwell {

// The arguments the page passed: normally one JSON object; a raw byte payload is refused by every
// argument read.
struct Payload {
  enum class Kind { Json, Bytes };
  Kind kind = Kind::Json;
  Json json = Json::object();
};

// A command's answer: on success the result value, on failure the failure value (a JSON string, or
// a CommandError object), sent to the page exactly as it is.
struct Reply {
  bool ok = true;
  Json value;

  static Reply success(Json v) { return {true, std::move(v)}; }
  static Reply failure(Json v) { return {false, std::move(v)}; }
};

// Called exactly once per accepted invocation, from whichever thread finished the command.
using ReplySink = std::function<void(Reply)>;

struct Invocation {
  std::string name;
  Payload args;
  ReplySink reply;
};

// The host's view of the dispatcher: true when the name is a command (its reply is then owed), false
// when the host must answer "Command {} not found" itself.
using CommandHandler = std::function<bool(Invocation&)>;

}  // namespace brimwell
