/*
 * Checks that CommandService finds rows only by their exact names and hands a call to its
 * WorkerPool, so invocation returns before the body ends. Each accepted call is answered once, on
 * its own sink, whatever order replies arrive in. Deferred bodies keep their sink and answer later
 * from any thread. OwnThread rows run on a separate lane whose size caps how many run at once.
 * Slow bodies block on a global Gate until the test releases it, and each send turns the reply
 * sink into a future the test waits on with bounded timeouts.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_system.h"

namespace brimwell {
namespace {

using namespace std::chrono_literals;

// A gate the test opens; bodies that wait on it block their worker until then. Waits are bounded so
// that a broken dispatcher fails the test instead of hanging it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  // running counts bodies inside enter_and_wait right now; peak is the highest value running
  // reached.
  int running = 0;
  int peak = 0;
  bool open = false;

  // Notifies after the increment so wait_until_running wakes as each body arrives; after 30 s the
  // body leaves even if the gate is still closed.
  void enter_and_wait() {
    std::unique_lock lock(mutex);
    ++running;
    peak = std::max(peak, running);
    changed.notify_all();
    changed.wait_for(lock, 30s, [&] { return open; });
    --running;
  }
  // Returns false if n bodies are not inside within 30 s, so the caller's ASSERT fails instead of
  // hanging.
  bool wait_until_running(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return running >= n; });
  }
  // open stays true, so every body arriving later passes straight through.
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// Bodies are plain function pointers with no captures, so they reach the fixture's gate through
// this global, which SetUp sets and TearDown clears.
Gate* gate = nullptr;

// Fake bodies: each echoes the "tag" of its arguments so a reply can be matched to its call.
Json tag_of(const Payload& args) {
  // Gives null when the arguments are not an object or have no "tag".
  return args.json.is_object() && args.json.contains("tag") ? args.json["tag"] : Json();
}
Reply slow_body(System&, const Payload& args) {
  gate->enter_and_wait();
  return Reply::success(tag_of(args));
}
Reply fast_body(System&, const Payload& args) {
  return Reply::success(tag_of(args));
}
Reply failing_body(System&, const Payload&) {
  return Reply::failure(Json("refused"));
}
// Registered as "fbst", the same length as "fast" but one letter off, so lookup must compare
// characters, not just lengths.
Reply same_length_body(System&, const Payload&) {
  return Reply::success(Json("other"));
}

// A deferred body that keeps its reply sink for the test to answer later, as a network wait would.
std::mutex parked_mutex;
// Shared across tests and guarded by parked_mutex; the deferred test clears it when done.
std::vector<std::pair<Json, ReplySink>> parked;
// Returns without answering: the sink is stored, and the worker is free as soon as this returns.
void parking_body(System&, const Payload& args, ReplySink reply) {
  std::lock_guard lock(parked_mutex);
  parked.emplace_back(tag_of(args), std::move(reply));
}

// "slow_fast" extends "slow", and "later" has only a deferred body, to test prefix lookup and
// deferral; "slow_alone" runs on the OwnThread lane.
constexpr CommandRow kRows[] = {
    {"slow", &slow_body},
    {"fast", &fast_body},
    {"fails", &failing_body},
    {"fbst", &same_length_body},
    {"slow_fast", &fast_body},
    {"later", nullptr, &parking_body},
    {"slow_alone", &slow_body, nullptr, Lane::OwnThread},
};

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { gate = &gate_; }
  // Opens the gate so bodies still waiting stop waiting, then clears the global so no later test
  // reaches this fixture's gate.
  void TearDown() override {
    gate_.release();
    gate = nullptr;
  }

  // Dispatches and gives the future of its reply; counts the replies each call received.
  struct Pending {
    bool matched;
    std::future<Reply> reply;
    std::shared_ptr<int> replies;
  };
  // The promise and counter are shared because the sink may be copied (the deferred test copies
  // parked sinks); the counter exposes extra replies, since a second set_value on the promise
  // would throw.
  Pending send(CommandService& service, std::string name, Json args = Json::object()) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto count = std::make_shared<int>(0);
    Pending pending{false, promise->get_future(), count};
    Invocation invocation{std::move(name), Payload{Payload::Kind::Json, std::move(args)},
                          [promise, count](Reply reply) {
                            ++*count;
                            promise->set_value(std::move(reply));
                          }};
    // matched is false for names with no row, and then the sink must never fire.
    pending.matched = invoke_handler_shim(service.dispatcher(), invocation);
    return pending;
  }

  Gate gate_;
  // Declared before system, which is initialised from fake.system(), because members are built in
  // declaration order.
  FakeSystem fake;
  System system = fake.system();
};

TEST_F(DispatcherTest, FindsOnlyExactNames) {
  CommandService service(kRows, system, 2);
  const Dispatcher& dispatcher = service.dispatcher();
  EXPECT_EQ(dispatcher.find("fast")->body, &fast_body);
  EXPECT_EQ(dispatcher.find("fbst")->body, &same_length_body);
  EXPECT_EQ(dispatcher.find("slow_fast")->body, &fast_body);
  for (const char* name : {"Fast", "fast ", " fast", "fas", "fastt", "", "slow_fas", "slow_fastx"})
    EXPECT_EQ(dispatcher.find(name), nullptr) << name;
  EXPECT_EQ(dispatcher.find(std::string(1000, 'a')), nullptr);
  // The view has length 5, with a NUL after "fast", so a lookup that stopped at the NUL would
  // wrongly match.
  EXPECT_EQ(dispatcher.find(std::string_view("fast\0", 5)), nullptr);
}

TEST_F(DispatcherTest, UnknownNameIsNotTakenAndNeverReplied) {
  CommandService service(kRows, system, 2);
  Pending pending = send(service, "open_config_folder");
  EXPECT_FALSE(pending.matched);
  EXPECT_EQ(*pending.replies, 0);
}

TEST_F(DispatcherTest, ReturnsAtOnceWhileTheBodyBlocks) {
  CommandService service(kRows, system, 2);
  Pending pending = send(service, "slow", {{"tag", 1}});
  ASSERT_TRUE(pending.matched);
  ASSERT_TRUE(gate_.wait_until_running(1));
  // A zero wait that times out shows send has returned while the body still blocks.
  EXPECT_EQ(pending.reply.wait_for(0s), std::future_status::timeout);
  gate_.release();
  ASSERT_EQ(pending.reply.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(pending.reply.get().value, Json(1));
  EXPECT_EQ(*pending.replies, 1);
}

TEST_F(DispatcherTest, TwoSlowCallsRunAtOnceAndBothReply) {
  CommandService service(kRows, system, 4);
  Pending first = send(service, "slow", {{"tag", "first"}});
  Pending second = send(service, "slow", {{"tag", "second"}});
  ASSERT_TRUE(first.matched && second.matched);
  // Both bodies are inside at the same time: neither waits for the other to finish.
  ASSERT_TRUE(gate_.wait_until_running(2));
  gate_.release();
  ASSERT_EQ(first.reply.wait_for(30s), std::future_status::ready);
  ASSERT_EQ(second.reply.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(first.reply.get().value, Json("first"));
  EXPECT_EQ(second.reply.get().value, Json("second"));
  // With four workers, both bodies were inside together, and never more than two.
  EXPECT_EQ(gate_.peak, 2);
}

// One worker of four is held by the slow body, and every later call must still answer with its own
// tag.
TEST_F(DispatcherTest, RepliesOutOfOrderReachTheirOwnCalls) {
  CommandService service(kRows, system, 4);
  Pending slow = send(service, "slow", {{"tag", "slow"}});
  ASSERT_TRUE(gate_.wait_until_running(1));
  std::vector<Pending> quick;
  for (int i = 0; i < 20; ++i) quick.push_back(send(service, "fast", {{"tag", i}}));
  Pending refused = send(service, "fails");
  // Every later call answers while the first one still blocks its worker.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(quick[i].reply.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(quick[i].reply.get().value, Json(i));
  }
  ASSERT_EQ(refused.reply.wait_for(30s), std::future_status::ready);
  const Reply failure = refused.reply.get();
  EXPECT_FALSE(failure.ok);
  EXPECT_EQ(failure.value, Json("refused"));
  EXPECT_EQ(slow.reply.wait_for(0s), std::future_status::timeout);
  gate_.release();
  ASSERT_EQ(slow.reply.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(slow.reply.get().value, Json("slow"));
  for (const Pending& p : quick) EXPECT_EQ(*p.replies, 1);
}

// A pool of one worker: had parking bodies held it, the fast call could not answer.
TEST_F(DispatcherTest, ADeferredBodyFreesItsWorkerAndAnswersOnceFromAnotherThread) {
  CommandService service(kRows, system, 1);
  std::vector<Pending> later;
  for (int i = 0; i < 3; ++i) later.push_back(send(service, "later", {{"tag", i}}));
  // The only worker is free while the three wait: a plain call still answers.
  Pending quick = send(service, "fast", {{"tag", "quick"}});
  ASSERT_EQ(quick.reply.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(quick.reply.get().value, Json("quick"));
  std::vector<std::pair<Json, ReplySink>> sinks;
  // Parking happens on the worker after send returns, so this polls for up to about a second until
  // all three sinks appear.
  for (int i = 0; i < 1000 && sinks.size() < 3; ++i) {
    {
      std::lock_guard lock(parked_mutex);
      // Copies under the lock; the sinks are then called outside it, from a fresh thread.
      sinks = parked;
    }
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(sinks.size(), 3u);
  for (const Pending& p : later) EXPECT_EQ(*p.replies, 0);
  std::thread([&sinks] {
    for (auto& [tag, sink] : sinks) sink(Reply::success(tag));
  }).join();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(later[i].reply.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(later[i].reply.get().value, Json(i));
    EXPECT_EQ(*later[i].replies, 1);
  }
  std::lock_guard lock(parked_mutex);
  // Empties the global so its sinks do not carry into later tests.
  parked.clear();
}

// With one pool worker, three OwnThread bodies run at once and the worker still answers a plain
// call.
TEST_F(DispatcherTest, OwnThreadRowsAllRunAtOnceAndLeaveTheWorkerFree) {
  CommandService service(kRows, system, 1);
  std::vector<Pending> alone;
  for (int i = 0; i < 3; ++i) alone.push_back(send(service, "slow_alone", {{"tag", i}}));
  // Three waits inside at once although the pool has one worker, which still answers.
  ASSERT_TRUE(gate_.wait_until_running(3));
  Pending quick = send(service, "fast", {{"tag", "quick"}});
  ASSERT_EQ(quick.reply.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(quick.reply.get().value, Json("quick"));
  for (const Pending& p : alone) EXPECT_EQ(*p.replies, 0);
  gate_.release();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(alone[i].reply.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(alone[i].reply.get().value, Json(i));
    EXPECT_EQ(*alone[i].replies, 1);
  }
}

TEST_F(DispatcherTest, AFloodOfLongWaitsQueuesOnTheLaneAndEveryCallIsAnswered) {
  constexpr std::size_t kLane = 3;
  constexpr int kCalls = 200;
  // The fourth argument sets the OwnThread lane to three threads; the pool still has one worker.
  CommandService service(kRows, system, 1, kLane);
  EXPECT_EQ(service.pool().own_lane_size(), kLane);
  std::vector<Pending> alone;
  for (int i = 0; i < kCalls; ++i) alone.push_back(send(service, "slow_alone", {{"tag", i}}));
  ASSERT_TRUE(gate_.wait_until_running(static_cast<int>(kLane)));
  // The worker is not one of the lane's threads: a quick call answers while the lane is full.
  Pending quick = send(service, "fast", {{"tag", "quick"}});
  ASSERT_EQ(quick.reply.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(quick.reply.get().value, Json("quick"));
  gate_.release();
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_EQ(alone[i].reply.wait_for(30s), std::future_status::ready) << i;
    EXPECT_EQ(alone[i].reply.get().value, Json(i));
    EXPECT_EQ(*alone[i].replies, 1);
  }
  // Never more waits at once than the lane has threads.
  EXPECT_EQ(gate_.peak, static_cast<int>(kLane));
}

TEST_F(DispatcherTest, ARowNeedsExactlyOneBody) {
  const CommandRow neither[] = {{"none", nullptr, nullptr}};
  const CommandRow both[] = {{"both", &fast_body, &parking_body}};
  WorkerPool pool(1, 1);
  // Constructing a Dispatcher with a row that has neither body, or both, must abort with a message
  // containing "malformed".
  EXPECT_DEATH(Dispatcher(neither, system, pool), "malformed");
  EXPECT_DEATH(Dispatcher(both, system, pool), "malformed");
}

TEST_F(DispatcherTest, PoolHasOneWorkerPerCoreByDefault) {
  // hardware_concurrency may return 0, so the default has a floor of one worker.
  EXPECT_EQ(WorkerPool::default_size(), std::max(1u, std::thread::hardware_concurrency()));
  CommandService service(kRows, system);
  EXPECT_EQ(service.pool().size(), WorkerPool::default_size());
  EXPECT_EQ(service.pool().own_lane_size(), kOwnLaneThreads);
}

}  // namespace
}  // namespace brimwell
