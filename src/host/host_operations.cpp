/*
 * Carries out one page request for the host itself. run_host_operation splits the name into group
 * and operation and checks the ACL. It then either hands the maximize toggle to the window with a
 * deferred reply, or asks immediate_operation for a Reply. immediate_operation sends window
 * operations to window_operation, answers app identity queries from AppIdentity, and checks shell
 * opens with is_openable_link before passing them to the LinkOpener. Any granted operation without
 * a branch here gets a "not provided by this host" failure.
 */
#include "host/host_operations.h"

#include <fmt/format.h>

#include "host/acl.h"
#include "host/link_check.h"

namespace brimwell {

namespace {

// The largest window side the toolkits take (a 16-bit signed extent); larger asks were silently ignored.
constexpr double kMaxDimension = 32767;

// A size argument: a whole number of logical pixels from 1 to kMaxDimension. A fraction is refused,
// not rounded: 1.5 would otherwise make a 1-pixel window.
bool read_dimension(const Json& args, const char* key, int& out) {
  if (!args.is_object()) return false;
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return false;
  const double v = it->get<double>();
  // The negated range test also refuses NaN, since every comparison with NaN is false. The
  // round-trip through int refuses fractions: 1.5 becomes 1, 1.0 differs from 1.5, so the value is
  // refused. 0 and 40000 fail the range and never reach the cast.
  if (!(v >= 1 && v <= kMaxDimension) || v != static_cast<double>(static_cast<int>(v))) return false;
  // Only written on success, so the caller's zero stays when reading fails.
  out = static_cast<int>(v);
  return true;
}

// Every operation that succeeds replies with a null success. A failure returns a text meant for
// the page.
Reply window_operation(std::string_view op, const Json& args, WindowControl& window) {
  if (op == "minimize") {
    window.minimize();
  } else if (op == "close") {
    window.close();
  } else if (op == "center") {
    window.center();
  } else if (op == "set_focus") {
    window.set_focus();
  } else if (op == "start_dragging") {
    // Dragging fails without a recorded press, and that failure reaches the page as the text
    // below.
    if (!window.start_dragging()) return Reply::failure("start_dragging needs a mouse press on the window");
  } else if (op == "set_size") {
    int width = 0, height = 0;
    // Width is read first. The size is applied only when both values pass, so a bad height never
    // leaves a half-changed window.
    if (!read_dimension(args, "width", width) || !read_dimension(args, "height", height))
      return Reply::failure("set_size needs a whole width and height from 1 to 32767");
    window.set_size(width, height);
  } else {
    return Reply::failure(fmt::format("Host operation window|{} is not provided by this host", op));
  }
  return Reply::success(nullptr);
}

Reply immediate_operation(std::string_view group, std::string_view op, const Json& args,
                          WindowControl& window, LinkOpener& links, const AppIdentity& identity) {
  if (group == "window") return window_operation(op, args, window);
  // An app operation other than these three falls through to the generic "not provided" failure at
  // the end.
  if (group == "app") {
    if (op == "name") return Reply::success(identity.name);
    if (op == "version") return Reply::success(identity.version);
    if (op == "identifier") return Reply::success(identity.identifier);
  }
  if (group == "shell" && op == "open") {
    // A non-object argument yields end(), so it takes the same "needs a text path" failure as a
    // missing key.
    const auto it = args.is_object() ? args.find("path") : args.end();
    if (it == args.end() || !it->is_string()) return Reply::failure("open needs a text path");
    const std::string address = it->get<std::string>();
    // The link check runs before the opener, so a refused address never reaches the desktop
    // handler.
    if (!is_openable_link(address)) return Reply::failure(fmt::format("Not allowed to open {}", address));
    // The opener's error text goes to the page as it is. An empty text means the handler started.
    if (std::string error = links.open(address); !error.empty()) return Reply::failure(error);
    return Reply::success(nullptr);
  }
  return Reply::failure(fmt::format("Host operation {}|{} is not provided by this host", group, op));
}

}  // namespace

void run_host_operation(std::string_view name, const Json& args, WindowControl& window, LinkOpener& links,
                        const AppIdentity& identity, ReplySink reply) {
  std::string_view group, op;
  // A malformed name and an ACL refusal give the same reply, naming the command exactly as it was
  // sent.
  if (!split_plugin_name(name, group, op) || !acl_allows(group, op)) {
    reply(Reply::failure(fmt::format("Command {} not allowed by ACL", name)));
    return;
  }
  // The one operation that answers only once the window manager has acted.
  if (group == "window" && op == "internal_toggle_maximize") {
    // The reply is moved into the callback, so the page hears back only when the window reports
    // the toggle done or failed.
    window.toggle_maximize([reply = std::move(reply)](std::string error) {
      reply(error.empty() ? Reply::success(nullptr) : Reply::failure(std::move(error)));
    });
    return;
  }
  // Every other operation replies once, before this function returns.
  reply(immediate_operation(group, op, args, window, links, identity));
}

}  // namespace brimwell
