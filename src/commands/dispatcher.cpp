#include "commands/dispatcher.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "support/fatal.h"

namespace brimwell {

struct WorkerPool::Impl {
  explicit Impl(std::size_t threads) : pool(threads) {}

  // Runs `task` on a detached thread of its own, counted until it ends. Should no thread be
  // available, the task waits for a worker like any other body rather than go unanswered.
  template <class Task>
  void run_on_own_thread(Task task) {
    auto shared = std::make_shared<Task>(std::move(task));
    {
      std::lock_guard lock(mutex);
      ++own_threads;
    }
    try {
      std::thread([this, shared]() mutable {
        (*shared)();
        shared.reset();  // nothing of the task outlives the count
        std::lock_guard lock(mutex);
        if (--own_threads == 0) own_threads_ended.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      {
        std::lock_guard lock(mutex);
        --own_threads;
      }
      asio::post(pool, [shared] { (*shared)(); });
    }
  }

  void wait_for_own_threads() {
    std::unique_lock lock(mutex);
    own_threads_ended.wait(lock, [this] { return own_threads == 0; });
  }

  asio::thread_pool pool;
  std::mutex mutex;
  std::condition_variable own_threads_ended;
  std::size_t own_threads = 0;
};

std::size_t WorkerPool::default_size() {
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(std::size_t threads)
    : impl_(std::make_unique<Impl>(std::max<std::size_t>(1, threads))),
      size_(std::max<std::size_t>(1, threads)) {}

WorkerPool::~WorkerPool() {
  impl_->pool.stop();
  impl_->pool.join();
  impl_->wait_for_own_threads();
}

Dispatcher::Dispatcher(std::span<const CommandRow> rows, System& system, WorkerPool& pool)
    : rows_(rows), system_(system), pool_(pool) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const std::size_t length = rows_[i].name.size();
    const bool one_body = (rows_[i].body == nullptr) != (rows_[i].deferred_body == nullptr);
    if (length > kMaxNameLength || !one_body) fatal("a command table row is malformed");
    by_length_[length].push_back(static_cast<std::uint16_t>(i));
  }
}

const CommandRow* Dispatcher::find(std::string_view name) const noexcept {
  if (name.size() > kMaxNameLength) return nullptr;
  for (const std::uint16_t index : by_length_[name.size()]) {
    const CommandRow& row = rows_[index];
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
  if (row == nullptr) return false;
  CommandTask task{row, &system_, std::move(invocation.args), std::move(invocation.reply)};
  if (row->lane == Lane::OwnThread) {
    pool_.impl_->run_on_own_thread(std::move(task));
  } else {
    asio::post(pool_.impl_->pool, std::move(task));
  }
  return true;
}

bool invoke_dispatcher(Dispatcher& dispatcher, Invocation& invocation) {
  return dispatcher.dispatch(invocation);
}

bool invoke_handler_shim(Dispatcher& dispatcher, Invocation& invocation) {
  return invoke_dispatcher(dispatcher, invocation);
}

CommandService::CommandService(std::span<const CommandRow> rows, System& system, std::size_t threads)
    : pool_(threads), dispatcher_(rows, system, pool_) {}

CommandHandler CommandService::handler() {
  return [this](Invocation& invocation) { return invoke_handler_shim(dispatcher_, invocation); };
}

}  // namespace brimwell
