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
