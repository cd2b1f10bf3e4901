/*
 * Runs a program with posix_spawnp, with stdin on /dev/null and stdout and stderr on two
 * close-on-exec pipes, then reads both pipes to end of file before reaping the child. Fd owns one
 * descriptor and closes it on reset or destruction; SpawnSetup owns the spawn attributes and file
 * actions for one call. The order in run matters: the parent's write ends are closed right after
 * spawning so end of file can arrive, then the pipes are drained, and only then is the child
 * waited for.
 */
#include "platform/posix/posix_process_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "platform/posix/errno_text.h"

extern char** environ;

namespace brimwell {
namespace {

// A non-copyable owner of one descriptor; -1 means none is held.
class Fd {
 public:
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Closes any held descriptor before taking the new one, so reset() with no argument just closes.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

Expected<void, OsError> make_pipe(Pipe& p) {
  int fds[2];
  // O_CLOEXEC keeps these ends out of the child except where the dup2 actions place them on
  // standard output and error.
  if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected(errno_error(errno));
  p.read.reset(fds[0]);
  p.write.reset(fds[1]);
  return {};
}

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

bool holds_nul(const std::string& s) {
  return s.find('\0') != std::string::npos;
}

// Reads both pipes until each reports end of file, so that neither can fill up and stall the child.
Expected<void, OsError> drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds = {pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks = {&out, &err};
  std::array<char, 65536> buffer;
  // Counts streams not yet at end of file; a finished stream's fd is set to -1, which poll skips.
  int open = 2;
  while (open > 0) {
    const int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return unexpected(errno_error(errno));
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;  // end of file (or a broken pipe): this stream is done
        --open;
      }
    }
  }
  return {};
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) reports 137. Other statuses, and a failed waitpid, give -1.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Expected<ProcessOutput, OsError> PosixProcessRunner::run(const ProcessRequest& request) {
  // An argument cannot hold a NUL: it would arrive cut short.
  if (request.program.empty() || holds_nul(request.program)) return unexpected(errno_error(EINVAL));
  for (const std::string& arg : request.args) {
    if (holds_nul(arg)) return unexpected(errno_error(EINVAL));
  }

  Pipe out, err;
  // Both ends are held by Fd members, so an early return here closes whatever was already opened.
  if (auto made = make_pipe(out); !made) return unexpected(made.error());
  if (auto made = make_pipe(err); !made) return unexpected(made.error());

  SpawnSetup setup;
  ::posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&setup.actions_, out.write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&setup.actions_, err.write.get(), STDERR_FILENO);
  // The child starts with every signal at its default and none blocked, whatever this process set up
  // for itself (an ignored SIGPIPE, for one, would otherwise be inherited).
  sigset_t all, none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&setup.attr_, &all);
  ::posix_spawnattr_setsigmask(&setup.attr_, &none);
  ::posix_spawnattr_setflags(&setup.attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  // Two slots beyond the arguments: the program as argv[0] and the closing null pointer. The
  // pointers borrow from request, which outlives the spawn call.
  argv.reserve(request.args.size() + 2);
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const std::string& arg : request.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, request.program.c_str(), &setup.actions_, &setup.attr_, argv.data(), environ);
  // Closing the parent's copies of the write ends lets drain see end of file once the child side
  // is closed; kept open, the reads would never end. It runs before the spawn check, so a failed
  // spawn releases them too.
  out.write.reset();
  err.write.reset();
  // posix_spawnp returns the error number itself rather than setting errno.
  if (spawned != 0) return unexpected(errno_error(spawned));

  ProcessOutput result;
  const auto drained = drain(out.read.get(), err.read.get(), result.stdout_bytes, result.stderr_bytes);
  out.read.reset();
  err.read.reset();
  // The child is reaped even when draining failed, so none is left unreaped; the drain error is
  // reported afterwards.
  result.exit_code = wait_for(pid);
  if (!drained) return unexpected(drained.error());
  return result;
}

}  // namespace brimwell
