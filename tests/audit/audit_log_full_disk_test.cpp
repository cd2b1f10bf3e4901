// A full disk in the middle of an append, on a real (small) file system: a tmpfs mounted in a private
// mount namespace of a child process, so nothing outside the test sees it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "audit/audit_log.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

constexpr int kNotAllowed = 77;

bool write_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A private mount namespace: directly when the process may, else inside a user namespace of its own.
bool enter_private_mount_namespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    write_file("/proc/self/setgroups", "deny");
    if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::string bytes_of(const fs::path& path) {
  std::ostringstream out;
  out << std::ifstream(path, std::ios::binary).rdbuf();
  return out.str();
}

// In the child: appends until the disk is full, then checks that the log holds only whole lines and
// still reads. Exit 0 when all held, kNotAllowed when the machine allows no namespace or mount.
int append_until_full(const fs::path& mount_point) {
  if (!enter_private_mount_namespace()) return kNotAllowed;
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0)
    return kNotAllowed;
  FakeSystem fake;
  fake.environment.set_variable("APPDATA", mount_point.string());
  System system = fake.system();
  const std::string big(900, 'v');
  int appended = 0;
  Result<void> last;
  for (int i = 0; i < 100; ++i) {
    last = log_modification(fake.environment, fake.clock, "TweakEnable", "target", "before", big);
    if (!last) break;
    ++appended;
  }
  const fs::path log = mount_point / "brimwell" / "audit_log.jsonl";
  const std::string bytes = bytes_of(log);
  const bool failed_as_reported = !last && last.error().message == "Failed to write audit log entry" &&
                                  last.error().details == "No space left on device (os error 28)";
  const bool whole_lines = !bytes.empty() && bytes.back() == '\n';
  auto entries = get_audit_log(system);
  const bool readable = entries && entries->size() == static_cast<std::size_t>(appended);
  // A further append on the still-full disk fails the same way and leaves the same bytes.
  const bool again =
      !log_modification(fake.environment, fake.clock, "TweakEnable", "target", "before", big) &&
      bytes_of(log) == bytes;
  std::fprintf(stderr, "appended=%d failed_as_reported=%d whole_lines=%d readable=%d again=%d\n", appended,
               failed_as_reported, whole_lines, readable, again);
  return appended > 0 && failed_as_reported && whole_lines && readable && again ? 0 : 1;
}

TEST(AuditLogFullDisk, AnAppendThatRunsOutOfSpaceIsCutBackToWholeLines) {
  TempFolder folder;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(append_until_full(folder.path()));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  if (WEXITSTATUS(status) == kNotAllowed) {
    GTEST_SKIP() << "this machine allows no private mount namespace with a tmpfs; the cut-back is still "
                    "covered by the write-limit case of AuditLog.FileSystemFailures";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace brimwell
