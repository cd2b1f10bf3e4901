#include "host/channel.h"

#include <fmt/format.h>

#include <cstdio>

#include "host/invoke_key.h"
#include "support/text.h"

namespace brimwell {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, if there is one.
std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int d = hex_digit(text[i]);
    if (d < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(d);
  }
  return unit;
}

// JSON.stringify writes a lone surrogate of a page text as an escape that the reader refuses, which
// would lose the whole message; it is read as U+FFFD instead. Gives nothing when there is none.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    const auto unit = escape_at(text, i);
    if (!unit) {
      ++i;  // a two-character escape
      continue;
    }
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      if (const auto low = escape_at(text, i + 6); low && *low >= 0xDC00 && *low <= 0xDFFF) {
        i += 11;  // a whole pair
        continue;
      }
    } else if (*unit < 0xDC00 || *unit > 0xDFFF) {
      i += 5;
      continue;
    }
    if (!out) out.emplace();
    out->append(text.substr(copied, i - copied)).append("\\ufffd");
    copied = i + 6;
    i += 5;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

// Reads only the top-level id, cmd and key of a text that did not parse whole, at any depth and up
// to the point where the text stops being JSON, so that such a message can still be answered.
class EnvelopeScan {
 public:
  ChannelRead& read;
  explicit EnvelopeScan(ChannelRead& out) : read(out) {}

  bool null() { return scalar(nullptr); }
  bool boolean(bool v) { return scalar(v); }
  bool number_integer(Json::number_integer_t v) { return scalar(v); }
  bool number_unsigned(Json::number_unsigned_t v) {
    if (depth_ == 1 && member_ == "id") read.id = v;
    return scalar(v);
  }
  bool number_float(Json::number_float_t v, const std::string&) { return scalar(v); }
  bool string(std::string& v) {
    if (depth_ == 1 && member_ == "key") read.key = v;
    if (depth_ == 1 && member_ == "token" && is_call_token(v)) read.token = v;
    if (depth_ == 1 && member_ == "cmd") read.cmd = v;
    return scalar(nullptr);
  }
  bool binary(Json::binary_t&) { return scalar(nullptr); }
  bool start_object(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool key(std::string& k) {
    if (depth_ == 1) member_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  template <class T>
  bool scalar(T&&) {
    if (depth_ == 1) member_.clear();
    return depth_ > 0;  // a top level that is not an object is no message
  }
  bool open() {
    if (depth_ == 0 && started_) return false;
    started_ = true;
    if (depth_ == 1) member_.clear();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
  bool started_ = false;
  std::string member_;
};

const Json kNoArgs = nullptr;

}  // namespace

bool is_call_token(std::string_view text) {
  if (text.empty() || text.size() > kMaxCallToken) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
      return false;
  return true;
}

std::string tagged_reply(std::string_view token, std::string_view envelope) {
  std::string text;
  text.reserve(token.size() + 1 + envelope.size());
  text.append(token).append(1, '\n').append(envelope);
  return text;
}

ChannelRead parse_channel_message(std::string_view text) {
  ChannelRead read;
  const std::optional<std::string> repaired = without_lone_surrogates(text);
  if (repaired) text = *repaired;

  auto parsed = parse_json_text(text);
  if (!parsed) {
    EnvelopeScan scan(read);
    Json::sax_parse(text.begin(), text.end(), &scan, Json::input_format_t::json, false);
    read.fault = "invalid message: " + parsed.error().text();
    return read;
  }
  Json& j = *parsed;
  if (!j.is_object()) {
    read.fault = "invalid message: not an object";
    return read;
  }
  const auto id = j.find("id");
  const auto cmd = j.find("cmd");
  const auto key = j.find("key");
  if (id != j.end() && id->is_number_unsigned()) read.id = id->get<std::uint64_t>();
  if (key != j.end() && key->is_string()) read.key = key->get<std::string>();
  if (cmd != j.end() && cmd->is_string()) read.cmd = cmd->get<std::string>();
  if (const auto token = j.find("token");
      token != j.end() && token->is_string() && is_call_token(token->get_ref<const std::string&>()))
    read.token = token->get<std::string>();
  if (!read.id || !read.key) {
    read.fault = "invalid message: no id or key";
    return read;
  }
  if (!read.cmd) {
    read.fault = "invalid message: the command name is not a text";
    return read;
  }
  ChannelMessage m;
  m.id = *read.id;
  m.cmd = *read.cmd;
  m.key = *read.key;
  if (const auto payload = j.find("payload"); payload != j.end() && *payload == "bytes") {
    m.args.kind = Payload::Kind::Bytes;
    m.args.json = nullptr;
  } else if (const auto args = j.find("args"); args != j.end()) {
    m.args.json = std::move(*args);
  }
  read.message = std::move(m);
  return read;
}

std::string reply_envelope(std::uint64_t id, const Reply& reply) {
  // Written piece by piece: the value (a 200,000-entry audit log, say) is not copied into a wrapper.
  std::string text = fmt::format(R"({{"id":{},"ok":{},"{}":)", id, reply.ok ? "true" : "false",
                                 reply.ok ? "value" : "error");
  text += write_json_compact(reply.value);  // invalid UTF-8 in a text is replaced rather than dropped
  text += '}';
  return text;
}

std::string printable_name(std::string_view text) {
  constexpr std::size_t kMax = 120;
  std::string cut(utf8_prefix(text, kMax));
  std::string out = Json(std::move(cut)).dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
  if (text.size() > kMax) out += "...";
  return out;
}

ChannelRouter::ChannelRouter(std::string key, CommandHandler commands, WindowControl& window,
                             LinkOpener& links, AppIdentity identity, PostReply post)
    : key_(std::move(key)),
      commands_(std::move(commands)),
      window_(window),
      links_(links),
      identity_(std::move(identity)),
      post_(std::move(post)) {}

bool ChannelRouter::on_message(std::string_view text, bool trusted_origin, std::uint64_t call) {
  if (!trusted_origin) {
    std::fprintf(stderr, "[host] dropped a message from outside the app's own page\n");
    return false;
  }
  ChannelRead read = parse_channel_message(text);
  // Without an id there is nobody to answer, and without the key nothing to trust.
  if (!read.id || !read.key) {
    std::fprintf(stderr, "[host] dropped a malformed channel message\n");
    return false;
  }
  // The key is the run's secret: neither the expected nor the received one is printed.
  if (!keys_equal(key_, *read.key)) {
    const std::string name = read.cmd ? printable_name(*read.cmd) : std::string("(unreadable)");
    std::fprintf(stderr, "[host] dropped a message for %s with a wrong invoke key\n", name.c_str());
    return false;
  }
  const std::uint64_t id = *read.id;
  std::string token = read.token.value_or(std::string());
  if (!read.message) {
    post_(call, std::move(token), reply_envelope(id, Reply::failure(read.fault)));
    return true;
  }
  ChannelMessage& message = *read.message;
  if (message.cmd.starts_with("plugin:")) {
    const Json& args = message.args.kind == Payload::Kind::Json ? message.args.json : kNoArgs;
    run_host_operation(
        message.cmd, args, window_, links_, identity_,
        [post = post_, id, call, token](Reply reply) { post(call, token, reply_envelope(id, reply)); });
    return true;
  }
  Invocation invocation{
      std::move(message.cmd), std::move(message.args),
      [post = post_, id, call, token](Reply reply) { post(call, token, reply_envelope(id, reply)); }};
  if (!commands_ || !commands_(invocation))
    post_(call, token,
          reply_envelope(id, Reply::failure(fmt::format("Command {} not found", invocation.name))));
  return true;
}

}  // namespace brimwell
