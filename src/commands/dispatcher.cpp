/*
 * Builds a length-indexed lookup over the command table and posts each matched command as a task
 * onto one of the two asio thread pools that WorkerPool owns. The constructor checks every row
 * once and stops the program on a malformed one, so find can rely on every name fitting the index
 * and every row having exactly one body. dispatch moves the invocation's arguments and reply sink
 * into a CommandTask. A pool thread then runs that task, which calls whichever body the row has.
 */
#include "commands/dispatcher.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cstring>
#include <thread>
#include <utility>

#include "support/fatal.h"

namespace brimwell {

// Keeps asio out of the header: pool runs Lane::Pool rows and own_lane runs Lane::OwnThread rows.
struct WorkerPool::Impl {
  Impl(std::size_t threads, std::size_t own_lane_threads) : pool(threads), own_lane(own_lane_threads) {}

  asio::thread_pool pool;
  // The long-waiting rows: a fixed number of threads, made once, so no load can ask the system for
  // more; what arrives while all of them wait is queued here, never on the workers.
  asio::thread_pool own_lane;
};

std::size_t WorkerPool::default_size() {
  // hardware_concurrency may return 0 when the count is unknown, so max turns that case into one
  // worker.
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

// Each count below 1 is raised to 1, both for the threads made and for the sizes reported, so
// WorkerPool(0, 0) gives one worker, one lane thread, and size() of 1.
WorkerPool::WorkerPool(std::size_t threads, std::size_t own_lane_threads)
    : impl_(std::make_unique<Impl>(std::max<std::size_t>(1, threads),
                                   std::max<std::size_t>(1, own_lane_threads))),
      size_(std::max<std::size_t>(1, threads)),
      own_lane_size_(std::max<std::size_t>(1, own_lane_threads)) {}

WorkerPool::~WorkerPool() {
  // Both pools are stopped before either is joined, so queued bodies that have not started are
  // dropped and each join waits only for bodies already running.
  impl_->pool.stop();
  impl_->own_lane.stop();
  impl_->pool.join();
  impl_->own_lane.join();
}

Dispatcher::Dispatcher(std::span<const CommandRow> rows, System& system, WorkerPool& pool)
    : rows_(rows), system_(system), pool_(pool) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const std::size_t length = rows_[i].name.size();
    // The two null tests differ only when exactly one of body and deferred_body is set.
    const bool one_body = (rows_[i].body == nullptr) != (rows_[i].deferred_body == nullptr);
    if (length > kMaxNameLength || !one_body) fatal("a command table row is malformed");
    // For example, "set_dns" has 7 bytes and lands in by_length_[7]. The length check above keeps
    // every index within the array's 65 slots.
    by_length_[length].push_back(static_cast<std::uint16_t>(i));
  }
}

const CommandRow* Dispatcher::find(std::string_view name) const noexcept {
  // A longer name would index past by_length_, and it could not match any row anyway.
  if (name.size() > kMaxNameLength) return nullptr;
  for (const std::uint16_t index : by_length_[name.size()]) {
    const CommandRow& row = rows_[index];
    // The bucket already guarantees equal lengths, so memcmp over name.size() compares whole
    // names, and only against rows of that length.
    if (std::memcmp(row.name.data(), name.data(), name.size()) == 0) return &row;
  }
  return nullptr;
}

namespace {

// One command run: owns the arguments and the reply sink until the body has answered.
struct CommandTask {
  const CommandRow* row;
  System* system;
  Payload args;
  ReplySink reply;

  // A deferred body takes ownership of the sink and answers later; a plain body's Reply goes to
  // the sink here, on the pool thread.
  void operator()() {
    if (row->deferred_body != nullptr) {
      row->deferred_body(*system, args, std::move(reply));
    } else {
      reply(row->body(*system, args));
    }
  }
};

}  // namespace

bool Dispatcher::dispatch(Invocation& invocation) {
  const CommandRow* row = find(invocation.name);
  // Nothing has been moved yet, so the caller still holds the reply sink and must answer itself.
  if (row == nullptr) return false;
  // Once this moves the arguments and sink out, the caller's invocation holds moved-from values
  // and the task owes the reply.
  CommandTask task{row, &system_, std::move(invocation.args), std::move(invocation.reply)};
  asio::post(row->lane == Lane::OwnThread ? pool_.impl_->own_lane : pool_.impl_->pool, std::move(task));
  return true;
}

bool invoke_dispatcher(Dispatcher& dispatcher, Invocation& invocation) {
  return dispatcher.dispatch(invocation);
}

bool invoke_handler_shim(Dispatcher& dispatcher, Invocation& invocation) {
  return invoke_dispatcher(dispatcher, invocation);
}

CommandService::CommandService(std::span<const CommandRow> rows, System& system, std::size_t threads,
                               std::size_t own_lane_threads)
    : pool_(threads, own_lane_threads), dispatcher_(rows, system, pool_) {}

CommandHandler CommandService::handler() {
  // The lambda captures this, so every copy of the handler points at this service.
  return [this](Invocation& invocation) { return invoke_handler_shim(dispatcher_, invocation); };
}

}  // namespace brimwell
