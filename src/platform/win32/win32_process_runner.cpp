#include "platform/win32/win32_process_runner.h"

#include <windows.h>

#include <thread>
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

// Reads a pipe to its end.
void drain(HANDLE pipe, std::string& out) {
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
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
  if (!::CreatePipe(out_read.out(), out_write.out(), &inherit, 0) ||
      !::CreatePipe(err_read.out(), err_write.out(), &inherit, 0)) {
    return unexpected(last_os_error());
  }
  // Our ends stay with us; only the child's ends are inherited.
  ::SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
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
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                      (request.hidden_window ? CREATE_NO_WINDOW : CREATE_NEW_CONSOLE);
  if (!::CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        nullptr, &startup.StartupInfo, &info)) {
    return unexpected(last_os_error());
  }
  Handle process(info.hProcess), thread(info.hThread);
  // The child holds its own copies now; ours would keep the pipes from ever reporting their end.
  out_write.reset();
  err_write.reset();
  input.reset();

  ProcessOutput output;
  // Both streams at once: a child that fills one pipe while we wait on the other would stall.
  std::thread errors([&] { drain(err_read.get(), output.stderr_bytes); });
  drain(out_read.get(), output.stdout_bytes);
  errors.join();
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  output.exit_code = static_cast<int>(code);
  return output;
}

}  // namespace brimwell
