// A small program the process-runner tests start: it reports the arguments it received, one per line
// in brackets, on standard output, and acts on a few commands given as its first argument.
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "exit") return std::atoi(argv[2]);
  if (mode == "streams") {
    std::fputs("out\n", stdout);
    std::fputs("err\n", stderr);
    return 0;
  }
  if (mode == "flood") {
    // More than any pipe buffer on both streams: a runner that reads one stream at a time stalls.
    const std::string block(1 << 16, 'o');
    const std::string eblock(1 << 16, 'e');
    for (int i = 0; i < 48; ++i) {
      std::fwrite(block.data(), 1, block.size(), stdout);
      std::fwrite(eblock.data(), 1, eblock.size(), stderr);
    }
    return 0;
  }
  if (mode == "hold") {
    // Runs until the test releases it (argv[2] names the two events), at most 20 seconds.
    const std::string name = argc > 2 ? argv[2] : "";
    HANDLE started = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, (name + "-started").c_str());
    HANDLE release = ::OpenEventA(SYNCHRONIZE, FALSE, (name + "-release").c_str());
    if (started == nullptr || release == nullptr) return 3;
    ::SetEvent(started);
    const bool released = ::WaitForSingleObject(release, 20000) == WAIT_OBJECT_0;
    std::fputs(released ? "released" : "timed out", stdout);
    return 0;
  }
  if (mode == "spawn") {
    // Starts "sleep <argv[2]>" with every inheritable handle, its standard ones included, prints the
    // helper's process id and ends at once, leaving the helper running.
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line =
        L"\"" + std::wstring(self) + L"\" sleep " + std::wstring(argv[2], argv[2] + std::strlen(argv[2]));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
      return 4;
    std::printf("%lu\n", static_cast<unsigned long>(info.dwProcessId));
    std::fflush(stdout);
    return 0;
  }
  if (mode == "sleep") {
    ::Sleep(static_cast<DWORD>(std::atol(argv[2])));
    std::fputs("late\n", stdout);
    return 0;
  }
  if (mode == "stdin") {
    // Standard input must read end of file at once.
    const int c = std::getchar();
    std::printf("%s", c == EOF ? "eof" : "data");
    return 0;
  }
  // The arguments as UTF-8, from the wide command line (the narrow argv is in the ANSI code page).
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 1; i < count; ++i) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), n, nullptr, nullptr);
    std::printf("[%s]\n", text.c_str());
  }
  ::LocalFree(wide);
  return 0;
}
