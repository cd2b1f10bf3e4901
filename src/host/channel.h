#pragma once
// The page-to-host channel: one message per call, {id, cmd, args | payload:"bytes", key}; one answer per
// message, {id, ok, value | error}, handed to the page script that settles the promise.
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

// Nothing when the text is not a well-formed channel message.
std::optional<ChannelMessage> parse_channel_message(std::string_view text);
// The script that settles the page's promise for message `id`.
std::string settle_script(std::uint64_t id, const Reply& reply);

class ChannelRouter {
 public:
  // Runs a script in the page; callable from any thread (the backend marshals it to the main loop).
  using PostScript = std::function<void(std::string script)>;

  ChannelRouter(std::string key, CommandHandler commands, WindowControl& window, LinkOpener& links,
                AppIdentity identity, PostScript post);

  // One message from the page, on the main thread. `trusted_origin` is false when the message came from
  // anything but the app's own page in the main frame; such messages are dropped like a wrong key.
  void on_message(std::string_view text, bool trusted_origin);

 private:
  std::string key_;
  CommandHandler commands_;
  WindowControl& window_;
  LinkOpener& links_;
  AppIdentity identity_;
  PostScript post_;
};

}  // namespace brimwell
