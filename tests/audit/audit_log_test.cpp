/*
 * Tests the audit log's append and read against a real folder. Each test points APPDATA at a fresh
 * temporary folder, appends through log_modification with a fake clock and reads with
 * get_audit_log. The cases pin down the exact line format, trimming and skipping on read, and
 * all-or-nothing parsing. They also cover torn tails, parallel appends, file-system errors,
 * planted links and FIFOs, a missing APPDATA and a broken process-wide lock.
 */
#include "audit/audit_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fakes/fake_system.h"
#include "fakes/file_size_limit.h"
#include "support/store_lock.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

// Each test gets its own mkdtemp folder as APPDATA, removed with everything in it afterwards, so
// no test sees another's log.
class AuditLog : public ::testing::Test {
 public:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "brimwell-audit-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the buffer itself, so pattern holds the real folder name
    // only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    appdata_ = pattern;
    fake_.environment.set_variable("APPDATA", appdata_.string());
  }
  void TearDown() override { fs::remove_all(appdata_); }

  fs::path log_path() const { return appdata_ / "brimwell" / "audit_log.jsonl"; }
  // Replaces the whole log with raw bytes, so a case can plant any text, valid or not.
  void put_log(std::string_view bytes) {
    fs::create_directories(log_path().parent_path());
    std::ofstream(log_path(), std::ios::binary) << bytes;
  }
  std::string log_bytes() const {
    std::ostringstream out;
    out << std::ifstream(log_path(), std::ios::binary).rdbuf();
    return out.str();
  }
  Result<void> append(std::string_view type, std::string_view target, std::string_view before,
                      std::string_view after) {
    return log_modification(fake_.environment, fake_.clock, type, target, before, after);
  }

  fs::path appdata_;
  FakeSystem fake_;
  // Members are built in declaration order, so fake_ exists before system_ is taken from it.
  System system_ = fake_.system();
};

constexpr std::string_view kGpuTarget = R"(HKLM\SYSTEM\CurrentControlSet\Control\GraphicsDrivers\HwSchMode)";

TEST_F(AuditLog, NoFileReadsAsEmptyAndCreatesNothing) {
  auto entries = get_audit_log(system_);
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
  // Reading creates nothing; only an append makes the brimwell folder.
  EXPECT_FALSE(fs::exists(appdata_ / "brimwell"));
}

TEST_F(AuditLog, FirstAppendCreatesTheFolderAndWritesOneCompactLine) {
  ASSERT_TRUE(append("TweakEnable", kGpuTarget, "1", "2"));
  // 1700000000 is the fake clock's start; backslashes in the target come out JSON-escaped and the
  // five keys keep a fixed order.
  EXPECT_EQ(log_bytes(),
            R"({"timestamp":1700000000,"modification_type":"TweakEnable",)"
            R"("target_setting":"HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\HwSchMode",)"
            R"("previous_value":"1","new_value":"2"})"
            "\n");
}

TEST_F(AuditLog, EntriesComeBackInAppendOrderWithTheirKeysInOrder) {
  ASSERT_TRUE(append("TweakEnable", "a", "1", "2"));
  ASSERT_TRUE(append("TweakDisable", "b", "2", "1"));  // same second: same timestamp, order kept
  // The 1.5 s step shows as +1 in the third timestamp, so the half second is dropped, not rounded
  // up.
  fake_.clock.advance(std::chrono::milliseconds(1500));
  // An empty previous value, quotes and a two-byte UTF-8 letter must all read back unchanged.
  ASSERT_TRUE(append("Revert:Registry", "c", "", "\"quoted\" \xC3\xA9"));
  auto entries = get_audit_log(system_);
  ASSERT_TRUE(entries);
  const std::vector<AuditEntry> expected = {
      {1'700'000'000, "TweakEnable", "a", "1", "2"},
      {1'700'000'000, "TweakDisable", "b", "2", "1"},
      {1'700'000'001, "Revert:Registry", "c", "", "\"quoted\" \xC3\xA9"},
  };
  EXPECT_EQ(*entries, expected);
  EXPECT_EQ(write_json_compact(audit_entries_to_json(*entries).at(0)),
            R"({"timestamp":1700000000,"modification_type":"TweakEnable","target_setting":"a",)"
            R"("previous_value":"1","new_value":"2"})");
}

constexpr std::string_view kLine =
    R"({"timestamp":5,"modification_type":"T","target_setting":"s","previous_value":"p","new_value":"n"})";

TEST_F(AuditLog, LinesAreTrimmedAndBlankLinesSkipped) {
  const std::string line(kLine);
  struct Case {
    std::string name;
    std::string content;
    std::size_t entries;
  } cases[] = {
      {"blanks around the object", "  \t" + line + "   \n", 1},
      {"carriage return before the line feed", line + "\r\n" + line + "\r\n", 2},
      {"blank line and a line of spaces", "\n" + line + "\n\n     \n" + line + "\n", 2},
      {"unicode white space", "\xC2\xA0" + line + "\xE3\x80\x80\n", 1},
      {"last line without its line feed", line + "\n" + line, 2},
      {"a sixth key",
       R"({"timestamp":5,"extra":[1,{"x":null}],"modification_type":"T","target_setting":"s",)"
       R"("previous_value":"p","new_value":"n"})"
       "\n",
       1},
      {"a line longer than the read buffer",
       R"({"timestamp":5,"modification_type":"T","target_setting":")" + std::string(20'000, 'x') +
           R"(","previous_value":"p","new_value":"n"})"
           "\n",
       1},
      {"only white space", " \n\r\n\t\n", 0},
  };
  // put_log overwrites the file for each case, so no case builds on the one before.
  for (const Case& c : cases) {
    put_log(c.content);
    auto entries = get_audit_log(system_);
    ASSERT_TRUE(entries) << c.name << ": " << display_command_error(entries.error());
    ASSERT_EQ(entries->size(), c.entries) << c.name;
    for (const AuditEntry& entry : *entries) {
      EXPECT_EQ(entry.timestamp, 5) << c.name;
      EXPECT_EQ(entry.new_value, "n") << c.name;
    }
  }
  // The extra key does not travel on.
  put_log(cases[5].content);
  // cases[5] is the sixth-key case; its entry serializes back to kLine exactly.
  EXPECT_EQ(write_json_compact(audit_entries_to_json(*get_audit_log(system_))), "[" + line + "]");
}

// kLine with one part replaced.
std::string line_with(std::string_view part, std::string_view replacement) {
  std::string line(kLine);
  // part must occur in kLine; each caller passes a piece of it.
  line.replace(line.find(part), part.size(), replacement);
  return line;
}

TEST_F(AuditLog, OneBadLineFailsTheWholeRead) {
  const std::string good = std::string(kLine) + "\n";
  constexpr std::string_view kParse = "Failed to parse audit log entry";
  struct Case {
    std::string content;
    std::string_view message;
    ErrorCategory category;
    std::string details_start;
  } cases[] = {
      {good + line_with(R"(,"new_value":"n")", "") + "\n", kParse, ErrorCategory::SystemError,
       "missing field `new_value` at line 1 column "},
      {line_with(R"("timestamp":5)", R"("timestamp":"5")"), kParse, ErrorCategory::SystemError,
       "invalid type: string \"5\""},
      {line_with(R"("timestamp":5)", R"("timestamp":5.5)"), kParse, ErrorCategory::SystemError,
       "invalid type: floating point"},
      {line_with(R"("p")", "null"), kParse, ErrorCategory::SystemError, "invalid type: null"},
      {std::string(kLine) + " {}\n", kParse, ErrorCategory::SystemError,
       "trailing characters at line 1 column "},
      {good + "not json\n" + good, kParse, ErrorCategory::SystemError, ""},
      {good + line_with(R"("T")", "\"caf\xE9\"") + "\n", "Failed to read line from audit log",
       ErrorCategory::FileAccessError, "stream did not contain valid UTF-8"},
  };
  // Each case has one defect, and any one fails the read even beside good lines. Only the start of
  // the details is checked, since their column numbers vary.
  for (const Case& c : cases) {
    put_log(c.content);
    auto entries = get_audit_log(system_);
    ASSERT_FALSE(entries) << c.content;
    EXPECT_EQ(entries.error().message, c.message) << c.content;
    EXPECT_EQ(entries.error().category, c.category) << c.content;
    ASSERT_TRUE(entries.error().details.has_value());
    // rfind(prefix, 0) is 0 only when the details begin with the prefix; the empty prefix of the
    // "not json" case matches anything.
    EXPECT_EQ(entries.error().details->rfind(c.details_start, 0), 0u) << *entries.error().details;
  }
}

TEST_F(AuditLog, AnAppendAfterATornTailStartsItsOwnLine) {
  const std::string good = std::string(kLine) + "\n";
  // The fragment lacks a line feed, so an append that wrote straight after it would glue the new
  // entry onto it.
  put_log(good + R"({"timestamp":17000)");  // a crash cut the last entry short
  ASSERT_TRUE(append("TweakEnable", "t", "0", "1"));
  const std::string bytes = log_bytes();
  const std::string appended = std::string(R"({"timestamp":1700000000,"modification_type":"TweakEnable",)") +
                               R"("target_setting":"t","previous_value":"0","new_value":"1"})" + "\n";
  // The append first closes the torn line with a line feed, then writes its own whole line.
  EXPECT_EQ(bytes, good + R"({"timestamp":17000)" + "\n" + appended);

  // The fragment still fails the read, as any bad line does, but the new entry is whole.
  auto entries = get_audit_log(system_);
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error().message, "Failed to parse audit log entry");
  // Without the fragment the same appended line reads, so the fragment alone caused the failure.
  put_log(good + appended);
  entries = get_audit_log(system_);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 2u);
}

TEST_F(AuditLog, ParallelAppendsAreWholeLinesAndReadersNeverSeeHalfALine) {
  constexpr int kThreads = 8, kPerThread = 50;
  std::atomic<bool> writing{true};
  // The reader loops while the writers run; each read must succeed and never shrink, which a
  // half-written last line would break.
  std::thread reader([&] {
    std::size_t last = 0;
    while (writing.load()) {
      auto entries = get_audit_log(system_);
      ASSERT_TRUE(entries) << display_command_error(entries.error());
      EXPECT_GE(entries->size(), last);
      last = entries->size();
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        EXPECT_TRUE(append("T" + std::to_string(t), std::to_string(i), std::string(300, 'p'), "n"));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  writing = false;
  reader.join();

  auto entries = get_audit_log(system_);
  ASSERT_TRUE(entries);
  // 8 threads times 50 appends give 400 entries, so none are lost.
  ASSERT_EQ(entries->size(), static_cast<std::size_t>(kThreads * kPerThread));
  std::vector<int> next(kThreads, 0);  // each thread's entries stand in its own order
  for (const AuditEntry& entry : *entries) {
    // Threads may interleave, but each thread's targets 0..49 must stand in order; "T3" parses to
    // thread 3.
    const int t = std::stoi(entry.modification_type.substr(1));
    EXPECT_EQ(entry.target_setting, std::to_string(next[t]++));
  }
}

TEST_F(AuditLog, FileSystemFailures) {
  // A folder where the log should be.
  fs::create_directories(log_path());
  // A directory at the log's own path fails both the append and the read with EISDIR.
  auto appended = append("T", "s", "p", "n");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(),
            (CommandError{ErrorCategory::FileAccessError, "Failed to open audit log file for writing",
                          "Is a directory (os error 21)"}));
  auto read = get_audit_log(system_);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(),
            (CommandError{ErrorCategory::FileAccessError, "Failed to open audit log file for reading",
                          "Is a directory (os error 21)"}));
  fs::remove(log_path());

  // A write the file system refuses part way (as a full disk does) is cut back: the log keeps only
  // whole lines and stays readable.
  ASSERT_TRUE(append("T", "s", "p", "n"));
  const std::string before = log_bytes();
  {
    // The limit lets the write start but not finish: 20 bytes past the current size is less than
    // the 200-byte target alone.
    FileSizeLimit limit(before.size() + 20);
    appended = append("T", std::string(200, 's'), "p", "n");
  }
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), (CommandError{ErrorCategory::FileAccessError, "Failed to write audit log entry",
                                            "File too large (os error 27)"}));
  // The partial bytes were cut back, so the file is exactly what it was before the failed append.
  EXPECT_EQ(log_bytes(), before);
  ASSERT_TRUE(get_audit_log(system_));
  EXPECT_EQ(get_audit_log(system_)->size(), 1u);
  fs::remove_all(log_path().parent_path());

  // A file where the folder should be.
  std::ofstream(appdata_ / "brimwell") << "x";
  // The brimwell name is now a file, so creating the log's folder fails before any open.
  appended = append("T", "s", "p", "n");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().message, "Failed to create audit log directory");
  EXPECT_EQ(appended.error().category, ErrorCategory::FileAccessError);
}

// Links and special files planted under the log's name are refused, never written through or waited
// on; what they point to stays as it was.
TEST_F(AuditLog, PlantedLinksAndSpecialFilesAreRefused) {
  // Checked after all cases: no append or read may change this file through a link.
  const fs::path outside = appdata_ / "outside.txt";
  std::ofstream(outside) << "keep me";
  struct Case {
    const char* kind;
    std::function<void()> plant;
    std::string append_details;  // of "Failed to open audit log file for writing"
    std::string read_message, read_details;
  } cases[] = {
      {"link to a file", [&] { fs::create_symlink(outside, log_path()); },
       "Too many levels of symbolic links (os error 40)", "Failed to open audit log file for reading",
       "Too many levels of symbolic links (os error 40)"},
      {"dangling link", [&] { fs::create_symlink(appdata_ / "created-through-link", log_path()); },
       "Too many levels of symbolic links (os error 40)", "Failed to open audit log file for reading",
       "Too many levels of symbolic links (os error 40)"},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", log_path()); },
       "Too many levels of symbolic links (os error 40)", "Failed to open audit log file for reading",
       "Too many levels of symbolic links (os error 40)"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(log_path().c_str(), 0600), 0); }, "not a regular file",
       "Failed to open audit log file for reading", "not a regular file"},
  };
  for (const Case& c : cases) {
    fs::create_directories(log_path().parent_path());
    c.plant();
    auto appended = append("T", "s", "p", "n");
    ASSERT_FALSE(appended) << c.kind;
    EXPECT_EQ(appended.error(), (CommandError{ErrorCategory::FileAccessError,
                                              "Failed to open audit log file for writing", c.append_details}))
        << c.kind;
    auto read = get_audit_log(system_);
    ASSERT_FALSE(read) << c.kind;
    EXPECT_EQ(read.error(), (CommandError{ErrorCategory::FileAccessError, c.read_message, c.read_details}))
        << c.kind;
    fs::remove(log_path());
  }
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  // An append must never create the dangling link's target.
  EXPECT_FALSE(fs::exists(appdata_ / "created-through-link"));
}

TEST_F(AuditLog, WithoutAppDataBothOperationsFail) {
  const CommandError missing{ErrorCategory::FileAccessError, "Could not determine APPDATA directory"};
  // null stands for an unset variable; unset and empty must fail the same way, and so must the
  // path lookup.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value == nullptr) {
      fake_.environment.unset_variable("APPDATA");
    } else {
      fake_.environment.set_variable("APPDATA", value);
    }
    auto appended = append("T", "s", "p", "n");
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error(), missing);
    auto read = get_audit_log(system_);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), missing);
    EXPECT_EQ(audit_log_path(fake_.environment).error(), missing);
  }
}

// Runs in a child: breaks the process-wide audit lock, then reports what an append and a read do.
void break_lock_then_append_and_read(AuditLog& test, System& system) {
  try {
    // The lock is broken by an exception leaving while the guard is held; the catch swallows it so
    // the child goes on.
    auto guard = audit_log_lock().acquire();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  auto appended = test.append("T", "after", "p", "n");
  const CommandError refusal{ErrorCategory::SystemError, "Failed to acquire audit log mutex lock"};
  const bool refused = !appended && appended.error() == refusal;
  auto read = get_audit_log(system);
  // The entry appended before the child started (target "before") must still read, so reads are
  // unaffected by the broken lock.
  const bool still_read = read && read->size() == 1 && read->front().target_setting == "before";
  std::fprintf(stderr, "refused=%d still_read=%d\n", refused, still_read);
  // The exit code carries the result to EXPECT_EXIT, which also matches the stderr line.
  std::exit(refused && still_read ? 0 : 1);
}

// Breaking a process-wide lock lasts for the rest of the process, so it happens in a child.
TEST_F(AuditLog, BrokenLockRefusesAppendsButNotReads) {
  // The fast style forks without re-running the test binary, so the child can use this fixture,
  // its folder and the entry appended just before.
  GTEST_FLAG_SET(death_test_style, "fast");
  ASSERT_TRUE(append("T", "before", "p", "n"));
  EXPECT_EXIT(break_lock_then_append_and_read(*this, system_), ::testing::ExitedWithCode(0),
              "refused=1 still_read=1");
}

}  // namespace
}  // namespace brimwell
