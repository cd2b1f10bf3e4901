#include "support/fatal.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>
#include <string>
#include <thread>

namespace brimwell {
namespace {

std::string process_name() {
  std::string name;
  std::getline(std::ifstream("/proc/self/comm"), name);
  return name;
}

// The fatal line names the thread by its label, while ps, top and pidof still see the program's own
// name: a label is not a system thread name, which on the main thread would rename the process.
TEST(FatalDeathTest, TheLineNamesTheLabelledThreadWithoutRenamingTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string before = process_name();
  EXPECT_DEATH(
      {
        set_thread_label("main");
        fatal("invariant broken");
      },
      R"(\[fatal\] thread 'main' at .*: invariant broken)");
  set_thread_label("main");
  EXPECT_EQ(process_name(), before);
  // A thread without a label is named by its system name.
  EXPECT_DEATH(
      {
        std::thread([] {
          pthread_setname_np(pthread_self(), "worker-7");
          fatal("on a worker");
        }).join();
      },
      R"(\[fatal\] thread 'worker-7' at .*: on a worker)");
  // A label too long for the line is cut before a character that would not fit whole.
  EXPECT_DEATH(
      {
        set_thread_label(std::string(30, 'a') + "\u00e9\u00e9");
        fatal("long label");
      },
      R"(\[fatal\] thread 'a{30}' at .*: long label)");
}

}  // namespace
}  // namespace brimwell
