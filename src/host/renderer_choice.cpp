/*
 * Chooses between GPU and software compositing. It reads the forcing setting, checks the device
 * folder for a GPU node, and recognizes software GL renderer names. use_accelerated_compositing
 * combines the setting with the renderer name the host found.
 */
#include "host/renderer_choice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace brimwell {

CompositingSetting read_compositing_setting(const char* value) {
  // A null pointer and an empty value both mean the variable gives no choice.
  if (!value || !*value) return CompositingSetting::Auto;
  const std::string_view text(value);
  if (text == "auto") return CompositingSetting::Auto;
  if (text == "on") return CompositingSetting::On;
  if (text == "off") return CompositingSetting::Off;
  return CompositingSetting::Unknown;
}

bool is_software_renderer(std::string_view gl_renderer) {
  // Lowercased first, so a renderer text such as "LLVMpipe" still matches the mark "llvmpipe".
  std::string lower(gl_renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Mesa's rasterizers (llvmpipe, softpipe, the classic swrast), Google's SwiftShader and the
  // generic names a driver stack gives a CPU renderer.
  constexpr std::array kMarks{"llvmpipe",    "softpipe",           "swrast", "software rasterizer",
                              "swiftshader", "basic render driver"};
  return std::any_of(kMarks.begin(), kMarks.end(),
                     [&](const char* mark) { return lower.find(mark) != std::string::npos; });
}

bool has_gpu_device_node(const std::filesystem::path& devices) {
  std::error_code error;
  // The error_code overloads report problems through error instead of throwing, so an unreadable
  // folder counts as "no node".
  if (std::filesystem::exists(devices / "nvidiactl", error)) return true;
  std::filesystem::directory_iterator entries(devices / "dri", error);
  // A missing or unreadable dri folder means there is no render node.
  if (error) return false;
  for (const auto& entry : entries) {
    // A DRM render node has a name such as renderD128.
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

bool use_accelerated_compositing(CompositingSetting setting,
                                 const std::optional<std::string_view>& gl_renderer) {
  if (setting == CompositingSetting::On) return true;
  if (setting == CompositingSetting::Off) return false;
  // An unset optional or an empty renderer text means no GL context was made, and this falls back
  // to software compositing.
  return gl_renderer && !gl_renderer->empty() && !is_software_renderer(*gl_renderer);
}

}  // namespace brimwell
