#pragma once
// What the page may ask of the host itself ("plugin:<group>|<operation>"), behind the ACL.
#include <functional>
#include <string>
#include <string_view>

#include "commands/invocation.h"

namespace brimwell {

// The window as the page may steer it. Calls arrive on the main thread.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void minimize() = 0;
  virtual void close() = 0;
  virtual void set_size(int width, int height) = 0;  // logical pixels
  virtual void center() = 0;
  virtual void set_focus() = 0;
  // Starts a window move from the last recorded button press; false when there was none.
  virtual bool start_dragging() = 0;
  // Maximizes a normal window or restores a maximized one. `done` is called once, on the main thread,
  // when the window manager has carried it out (an empty text) or has not within a short time (the
  // reason); without a window manager nothing ever maximizes.
  virtual void toggle_maximize(std::function<void(std::string error)> done) = 0;
};

// Opens an address with the desktop's default handler, never through a shell.
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // An error text when the handler could not be started.
  virtual std::string open(const std::string& address) = 0;
};

struct AppIdentity {
  std::string name;
  std::string version;
  std::string identifier;
};

// Runs one host operation: the ACL first ("Command {} not allowed by ACL" with the name as sent), then
// the operation. A granted operation this host does not provide is refused with a text of its own.
// `reply` is called exactly once: at once for most operations, later for the maximize toggle.
void run_host_operation(std::string_view name, const Json& args, WindowControl& window, LinkOpener& links,
                        const AppIdentity& identity, ReplySink reply);

}  // namespace brimwell
