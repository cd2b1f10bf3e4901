#include "host/channel.h"

#include <fmt/format.h>

#include <cstdio>

#include "host/invoke_key.h"

namespace brimwell {

std::optional<ChannelMessage> parse_channel_message(std::string_view text) {
  Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  const auto id = j.find("id");
  const auto cmd = j.find("cmd");
  const auto key = j.find("key");
  if (id == j.end() || !id->is_number_unsigned() || cmd == j.end() || !cmd->is_string() || key == j.end() ||
      !key->is_string())
    return std::nullopt;
  ChannelMessage m;
  m.id = id->get<std::uint64_t>();
  m.cmd = cmd->get<std::string>();
  m.key = key->get<std::string>();
  if (const auto payload = j.find("payload"); payload != j.end() && *payload == "bytes") {
    m.args.kind = Payload::Kind::Bytes;
    m.args.json = nullptr;
  } else if (const auto args = j.find("args"); args != j.end()) {
    m.args.json = std::move(*args);
  }
  return m;
}

std::string settle_script(std::uint64_t id, const Reply& reply) {
  Json envelope = Json::object();
  envelope["id"] = id;
  envelope["ok"] = reply.ok;
  envelope[reply.ok ? "value" : "error"] = reply.value;
  // JSON is a JavaScript expression; invalid UTF-8 in a text is replaced rather than dropped.
  return "window.__brimwell&&window.__brimwell.__settle(" +
         envelope.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

ChannelRouter::ChannelRouter(std::string key, CommandHandler commands, WindowControl& window, LinkOpener& links,
                             AppIdentity identity, PostScript post)
    : key_(std::move(key)),
      commands_(std::move(commands)),
      window_(window),
      links_(links),
      identity_(std::move(identity)),
      post_(std::move(post)) {}

void ChannelRouter::on_message(std::string_view text, bool trusted_origin) {
  if (!trusted_origin) {
    std::fprintf(stderr, "[host] dropped a message from outside the app's own page\n");
    return;
  }
  auto message = parse_channel_message(text);
  if (!message) {
    std::fprintf(stderr, "[host] dropped a malformed channel message\n");
    return;
  }
  // The key is the run's secret: neither the expected nor the received one is printed.
  if (!keys_equal(key_, message->key)) {
    std::fprintf(stderr, "[host] dropped a message for '%s' with a wrong invoke key\n", message->cmd.c_str());
    return;
  }
  const std::uint64_t id = message->id;
  if (message->cmd.starts_with("plugin:")) {
    const Json& args = message->args.kind == Payload::Kind::Json ? message->args.json : Json(nullptr);
    run_host_operation(message->cmd, args, window_, links_, identity_,
                       [post = post_, id](Reply reply) { post(settle_script(id, reply)); });
    return;
  }
  Invocation invocation{std::move(message->cmd), std::move(message->args),
                        [post = post_, id](Reply reply) { post(settle_script(id, reply)); }};
  if (!commands_ || !commands_(invocation))
    post_(settle_script(id, Reply::failure(fmt::format("Command {} not found", invocation.name))));
}

}  // namespace brimwell
