#include "platform/win32/win32_process_runner.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/win32/wide_text.h"
#include "support/win32/handle.h"

namespace brimwell {
namespace {

// A process attribute list holding one entry: the handles a child may inherit.
class ChildAttributes {
 public:
  ChildAttributes() = default;
  ChildAttributes(const ChildAttributes&) = delete;
  ChildAttributes& operator=(const ChildAttributes&) = delete;
  ~ChildAttributes() {
    if (ready_) ::DeleteProcThreadAttributeList(get());
  }
  // `handles` must stay alive until the process is created.
  bool init(HANDLE* handles, std::size_t bytes) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(get(), 1, 0, &size)) return false;
    ready_ = true;
    return ::UpdateProcThreadAttribute(get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, bytes, nullptr,
                                       nullptr) != 0;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<unsigned char> storage_;
  bool ready_ = false;
};

std::filesystem::path system_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::filesystem::path(L"C:\\Windows\\System32");
  return std::filesystem::path(std::wstring(buffer, n));
}

bool is_file(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// How long the streams are still read once the program has ended: what it wrote is in the pipe by
// then and comes at once; a helper it left running with its handles could keep them open for ever.
constexpr DWORD kGraceAfterExitMs = 300;

// A pipe whose reading end is opened for overlapped reads, so that a read can be given up: the end of
// an anonymous pipe can only be read until it closes. The writing end is the child's, inheritable.
bool make_pipe(Handle& read_end, Handle& write_end, SECURITY_ATTRIBUTES* inherit) {
  static std::atomic<unsigned long> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\brimwell-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1));
  // One instance, made by us first: nobody else can serve this name, its default access lets no other
  // user write to it, and its one client is the end opened next (taken by another, that open fails).
  read_end.reset(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 1 << 16, 0,
      nullptr));
  if (!read_end) return false;
  write_end.reset(
      ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(write_end);
}

// Reads one stream with one overlapped read at a time.
class StreamReader {
 public:
  StreamReader(HANDLE pipe, std::string& out)
      : pipe_(pipe), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), out_(out) {}
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;
  ~StreamReader() { stop(); }

  bool ready() const { return static_cast<bool>(event_); }
  bool done() const { return done_; }
  bool pending() const { return pending_; }
  HANDLE event() const { return event_.get(); }

  // Reads what is there until a read has to wait or the stream has ended.
  void read_on() {
    while (!done_ && !pending_) {
      overlapped_ = OVERLAPPED{};
      overlapped_.hEvent = event_.get();
      if (!::ReadFile(pipe_, buffer_, sizeof buffer_, nullptr, &overlapped_)) {
        // ERROR_BROKEN_PIPE: the last writer closed its end.
        if (::GetLastError() != ERROR_IO_PENDING) {
          done_ = true;
          return;
        }
        pending_ = true;
        return;
      }
      collect();
    }
  }

  // Takes what the read gave; call once its event is set (or when it completed at once).
  void collect() {
    pending_ = false;
    DWORD got = 0;
    if (::GetOverlappedResult(pipe_, &overlapped_, &got, TRUE)) {
      out_.append(buffer_, got);
    } else {
      done_ = true;  // the last writer closed (ERROR_BROKEN_PIPE), or the read failed
    }
  }

  // Gives up a read under way; what it had already taken is kept.
  void stop() {
    if (pending_) {
      ::CancelIoEx(pipe_, &overlapped_);
      collect();
    }
    done_ = true;
  }

 private:
  HANDLE pipe_;
  Handle event_;
  std::string& out_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  bool done_ = false;
  char buffer_[1 << 16];
};

// Reads both streams until the process has ended and a short grace after it, or until both have
// ended; the two at once, since a child that fills one pipe while we wait on the other would stall.
void read_until_exit(HANDLE process, StreamReader& out, StreamReader& err) {
  bool exited = false;
  ULONGLONG deadline = 0;
  for (;;) {
    out.read_on();
    err.read_on();
    if (out.done() && err.done()) return;
    HANDLE waits[3];
    StreamReader* readers[2];
    DWORD n = 0;
    for (StreamReader* reader : {&out, &err}) {
      if (!reader->pending()) continue;
      readers[n] = reader;
      waits[n++] = reader->event();
    }
    DWORD timeout = INFINITE;
    if (exited) {
      const ULONGLONG now = ::GetTickCount64();
      if (now >= deadline) break;
      timeout = static_cast<DWORD>(deadline - now);
    } else {
      waits[n] = process;
    }
    const DWORD woke = ::WaitForMultipleObjects(exited ? n : n + 1, waits, FALSE, timeout);
    if (woke == WAIT_TIMEOUT || woke == WAIT_FAILED) break;
    const DWORD index = woke - WAIT_OBJECT_0;
    if (index < n) {
      readers[index]->collect();
    } else {
      exited = true;
      deadline = ::GetTickCount64() + kGraceAfterExitMs;
    }
  }
  out.stop();
  err.stop();
}

// The console's code page to UTF-8.
std::string console_text_as_utf8(const std::string& bytes) {
  if (bytes.empty()) return bytes;
  const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), 1u << 30));
  const int wide_size = ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, nullptr, 0);
  if (wide_size <= 0) return bytes;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, wide.data(), wide_size);
  const int utf8_size =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  if (utf8_size <= 0) return bytes;
  std::string utf8(static_cast<std::size_t>(utf8_size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), utf8_size, nullptr, nullptr);
  return utf8;
}

// One job for the program's children, which ends them when its last handle closes: when the program
// exits, however it exits. Breaking away is allowed for the runs that are left to finish.
HANDLE make_job() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    ::CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

std::wstring quote_windows_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Backslashes before a quote are escapes: double them, then escape the quote itself.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote would escape it.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::wstring windows_command_line(std::wstring_view program, const std::vector<std::wstring>& args) {
  // The program name is read up to the next quote without escapes: a path never holds a quote.
  std::wstring line = L"\"";
  line += program;
  line += L"\"";
  for (const auto& arg : args) {
    line += L' ';
    line += quote_windows_argument(arg);
  }
  return line;
}

std::optional<std::filesystem::path> Win32ProcessRunner::resolve_program(const std::string& program) {
  std::filesystem::path named = std::filesystem::path(widen(program));
  if (program.find_first_of("\\/:") != std::string::npos) {
    if (is_file(named)) return named;
    return std::nullopt;
  }
  if (!named.has_extension()) named += L".exe";
  const std::filesystem::path system = system_folder();
  for (const auto& folder : {system, system / L"WindowsPowerShell" / L"v1.0"}) {
    if (is_file(folder / named)) return folder / named;
  }
  return std::nullopt;
}

Expected<ProcessOutput, OsError> Win32ProcessRunner::run(const ProcessRequest& request) {
  if (request.program.find('\0') != std::string::npos)
    return unexpected(os_error_from(ERROR_INVALID_PARAMETER));
  std::vector<std::wstring> args;
  args.reserve(request.args.size());
  for (const auto& arg : request.args) {
    if (arg.find('\0') != std::string::npos) return unexpected(os_error_from(ERROR_INVALID_PARAMETER));
    args.push_back(widen(arg));
  }
  const auto program = resolve_program(request.program);
  if (!program) return unexpected(os_error_from(ERROR_FILE_NOT_FOUND));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle out_read, out_write, err_read, err_write;
  if (!make_pipe(out_read, out_write, &inherit) || !make_pipe(err_read, err_write, &inherit)) {
    return unexpected(last_os_error());
  }
  // Standard input reads end of file at once.
  Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (input.get() == INVALID_HANDLE_VALUE) return unexpected(last_os_error());

  // Inheritance alone would hand the child every inheritable handle of the process, the pipe ends of
  // runs on other threads included: that child would hold their pipes open, and their reads would
  // wait for it to end. The attribute list narrows inheritance to this run's three handles.
  HANDLE inherited[] = {input.get(), out_write.get(), err_write.get()};
  ChildAttributes attributes;
  if (!attributes.init(inherited, sizeof inherited)) return unexpected(last_os_error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = attributes.get();
  if (!request.hidden_window) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_SHOWMINNOACTIVE;
  }

  std::wstring command_line = windows_command_line(program->native(), args);
  PROCESS_INFORMATION info{};
  // Started suspended so that it is in the job before it can start a child of its own. A run left to
  // finish breaks away from any job the program itself was started in.
  const bool in_job = job_ != nullptr && !request.finish_after_exit;
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED |
                      (request.hidden_window ? CREATE_NO_WINDOW : CREATE_NEW_CONSOLE) |
                      (request.finish_after_exit ? CREATE_BREAKAWAY_FROM_JOB : 0);
  BOOL created = ::CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                                  nullptr, nullptr, &startup.StartupInfo, &info);
  // A job the program was started in may forbid breaking away; the run is then started as a child
  // like the others.
  if (!created && request.finish_after_exit && ::GetLastError() == ERROR_ACCESS_DENIED) {
    created = ::CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, TRUE,
                               flags & ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB), nullptr, nullptr,
                               &startup.StartupInfo, &info);
  }
  if (!created) return unexpected(last_os_error());
  Handle process(info.hProcess), thread(info.hThread);
  if (in_job && !::AssignProcessToJobObject(static_cast<HANDLE>(job_), process.get())) {
    const OsError error = last_os_error();
    ::TerminateProcess(process.get(), 1);
    return unexpected(error);
  }
  ::ResumeThread(thread.get());
  // The child holds its own copies now; ours would keep the pipes from ever reporting their end.
  out_write.reset();
  err_write.reset();
  input.reset();

  ProcessOutput output;
  {
    StreamReader out(out_read.get(), output.stdout_bytes), err(err_read.get(), output.stderr_bytes);
    if (!out.ready() || !err.ready()) {
      ::TerminateProcess(process.get(), 1);
      return unexpected(last_os_error());
    }
    read_until_exit(process.get(), out, err);
  }
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  output.exit_code = static_cast<int>(code);
  if (request.console_text) {
    output.stdout_bytes = console_text_as_utf8(output.stdout_bytes);
    output.stderr_bytes = console_text_as_utf8(output.stderr_bytes);
  }
  return output;
}

Win32ProcessRunner::Win32ProcessRunner() : job_(make_job()) {}

Win32ProcessRunner::~Win32ProcessRunner() {
  if (job_ != nullptr) ::CloseHandle(static_cast<HANDLE>(job_));
}

}  // namespace brimwell
