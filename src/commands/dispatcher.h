#pragma once
// The dispatcher: maps a command name to its row and runs the row's body on a worker thread.
//
// Dispatch runs on the main thread, one message at a time, and allocates nothing before a name
// matched: names are compared as bytes, among the rows of the same length only. A match hands the
// body to the worker pool (or, for a row whose wait can last long, to the lane of its own) and returns
// at once; the body reads its arguments, does its (possibly blocking) work and answers through the
// invocation's reply sink, exactly once (a deferred body answers later, from the thread that finished
// its wait). Tasks are never cancelled and replies may come back in any order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "commands/invocation.h"
#include "platform/system.h"

namespace brimwell {

// A command body: reads its arguments from the payload, runs, and gives the reply.
using CommandBody = Reply (*)(System& system, const Payload& args);
// A body that waits on something other than its worker (the network): it starts its work on the
// worker, returns, and later calls the reply sink exactly once from whichever thread finished.
using DeferredCommandBody = void (*)(System& system, const Payload& args, ReplySink reply);

// Where a row's body runs.
enum class Lane {
  // A worker of the pool: bodies that end in moments, or once their store's lock is free.
  Pool,
  // A lane of its own, a fixed number of threads beside the pool with a queue of their own: bodies
  // whose wait is as long as something outside the program decides (a console tool's count or hops,
  // the user, the resolution monitor). However many of them wait, every worker stays free for the
  // quick commands; beyond the lane's threads they wait their turn rather than start a thread each.
  OwnThread,
};

// Exactly one of the two bodies is set.
struct CommandRow {
  std::string_view name;
  CommandBody body = nullptr;
  DeferredCommandBody deferred_body = nullptr;
  Lane lane = Lane::Pool;
};

// The threads of the long-waiting rows' lane: enough for every such wait the page starts at once.
inline constexpr std::size_t kOwnLaneThreads = 32;

// The worker threads that run command bodies, and the lane of the long-waiting rows.
class WorkerPool {
 public:
  // One worker per processor core.
  static std::size_t default_size();

  explicit WorkerPool(std::size_t threads = default_size(), std::size_t own_lane_threads = kOwnLaneThreads);
  // Waits for the running bodies, those of the lane included; bodies not yet started are dropped
  // without a reply.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t size() const { return size_; }
  std::size_t own_lane_size() const { return own_lane_size_; }

 private:
  friend class Dispatcher;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::size_t size_;
  std::size_t own_lane_size_;
};

class Dispatcher {
 public:
  // `rows` must outlive the dispatcher (the command table is a static array).
  Dispatcher(std::span<const CommandRow> rows, System& system, WorkerPool& pool);

  // The row whose name equals `name` byte for byte, or null.
  const CommandRow* find(std::string_view name) const noexcept;
  // Posts the matching row's body with the invocation's arguments and reply sink (both moved out).
  bool dispatch(Invocation& invocation);

 private:
  static constexpr std::size_t kMaxNameLength = 64;
  std::span<const CommandRow> rows_;
  // For each name length, the rows of that length.
  std::array<std::vector<std::uint16_t>, kMaxNameLength + 1> by_length_;
  System& system_;
  WorkerPool& pool_;
};

// True when the name is a command (its reply is then owed by the command); false when the host must
// answer "Command {} not found".
bool invoke_dispatcher(Dispatcher& dispatcher, Invocation& invocation);
// The form the host calls through its CommandHandler; it forwards the invocation unchanged.
bool invoke_handler_shim(Dispatcher& dispatcher, Invocation& invocation);

// A worker pool and a dispatcher over one table, ready to hand to the host.
class CommandService {
 public:
  CommandService(std::span<const CommandRow> rows, System& system,
                 std::size_t threads = WorkerPool::default_size(),
                 std::size_t own_lane_threads = kOwnLaneThreads);

  Dispatcher& dispatcher() { return dispatcher_; }
  WorkerPool& pool() { return pool_; }
  // A handler that calls this service; the service must outlive it.
  CommandHandler handler();

 private:
  WorkerPool pool_;
  Dispatcher dispatcher_;
};

}  // namespace brimwell
