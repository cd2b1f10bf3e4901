#pragma once
// The page-to-host channel: one message per call, {id, cmd, args | payload:"bytes", key, token}; one
// answer per message, the JSON text {id, ok, value | error}, which the page's script reads with
// JSON.parse to settle the call's promise. An answer that travels apart from its message (a long one on
// GTK, every one in WebView2) goes with the message's token, which the page's channel made for that
// one call: the page joins it to its call by the token alone and drops a text no call waits for.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/invocation.h"
#include "host/host_operations.h"

namespace brimwell {

struct ChannelMessage {
  std::uint64_t id = 0;
  std::string cmd;
  Payload args;
  std::string key;
};

// What one message text gave. A message whose id and key can be read is answered even when the rest
// is unreadable (too deep, not JSON after those members): `message` is then empty and `fault` says why.
struct ChannelRead {
  std::optional<std::uint64_t> id;
  std::optional<std::string> key;
  std::optional<std::string> cmd;    // as far as it could be read, for diagnostics
  std::optional<std::string> token;  // only one of is_call_token's form
  std::optional<ChannelMessage> message;
  std::string fault;
};

inline constexpr std::size_t kMaxCallToken = 64;
// A call token as the page's channel makes one: 1 to kMaxCallToken letters, digits, '-' or '_'. Any
// other text in its place is no token, so it can neither break the frame of an answer nor grow it.
bool is_call_token(std::string_view text);

ChannelRead parse_channel_message(std::string_view text);
// An answer as one text for a host whose page receives texts only: the call's token, a line feed,
// then the envelope.
std::string tagged_reply(std::string_view token, std::string_view envelope);
// The answer to message `id` as JSON text.
std::string reply_envelope(std::uint64_t id, const Reply& reply);
// A text as one printable line for a diagnostic: a JSON string literal of ASCII characters (line
// feeds and other control characters escaped), cut to a readable length.
std::string printable_name(std::string_view text);

class ChannelRouter {
 public:
  // Hands the answer to message `call` back to the page, with the message's call token (empty when it
  // had none); callable from any thread (the backend marshals it to the main loop and drops it if the
  // page that asked is no longer shown by then).
  using PostReply = std::function<void(std::uint64_t call, std::string token, std::string envelope)>;

  ChannelRouter(std::string key, CommandHandler commands, WindowControl& window, LinkOpener& links,
                AppIdentity identity, PostReply post);

  // One message from the page, on the main thread. `trusted_origin` is false when the message came from
  // anything but the app's own page in the main frame; such messages are dropped like a wrong key.
  // `call` is the backend's name for this message; its answer is posted with it, exactly once. False
  // when the message was dropped: no answer will come.
  bool on_message(std::string_view text, bool trusted_origin, std::uint64_t call = 0);

 private:
  std::string key_;
  CommandHandler commands_;
  WindowControl& window_;
  LinkOpener& links_;
  AppIdentity identity_;
  PostReply post_;
};

}  // namespace brimwell
