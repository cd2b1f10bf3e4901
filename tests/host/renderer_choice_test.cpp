/*
 * Checks how the host decides between accelerated compositing and software painting.
 * read_compositing_setting maps an environment-style value to a setting.
 * use_accelerated_compositing combines that setting with the GL renderer name, if there is one.
 * has_gpu_device_node looks under a given root folder for device files that show a usable GPU.
 * Each helper takes its input as a plain argument, so the tests feed in strings and a throwaway
 * folder tree instead of the real environment and device folder.
 */
#include "host/renderer_choice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace brimwell {
namespace {

// Only exact lowercase values are recognised: unset or empty means Auto, while case changes,
// digits and trailing spaces all give Unknown.
TEST(RendererChoice, ReadsTheSetting) {
  const struct {
    const char* value;
    CompositingSetting want;
  } cases[] = {
      {nullptr, CompositingSetting::Auto}, {"", CompositingSetting::Auto},
      {"auto", CompositingSetting::Auto},  {"on", CompositingSetting::On},
      {"off", CompositingSetting::Off},    {"ON", CompositingSetting::Unknown},
      {"1", CompositingSetting::Unknown},  {"off ", CompositingSetting::Unknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_compositing_setting(c.value), c.want) << (c.value ? c.value : "(unset)");
}

// Unknown is treated like Auto, and in both the choice rests on whether the renderer name looks
// like a software rasterizer.
TEST(RendererChoice, AcceleratesOnlyOnARealGpuUnlessForced) {
  const std::optional<std::string_view> none;
  const struct {
    CompositingSetting setting;
    std::optional<std::string_view> renderer;
    bool want;
  } cases[] = {
      // What Mesa reports under Xvfb and in virtual machines: software, so WebKit's own painter.
      {CompositingSetting::Auto, "llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {CompositingSetting::Auto, "softpipe", false},
      {CompositingSetting::Auto, "Software Rasterizer", false},
      {CompositingSetting::Auto, "Google SwiftShader", false},
      {CompositingSetting::Auto, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true},
      {CompositingSetting::Auto, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", true},
      {CompositingSetting::Auto, "NVIDIA GeForce RTX 3070/PCIe/SSE2", true},
      // No GL context at all: nothing to accelerate with.
      {CompositingSetting::Auto, none, false},
      {CompositingSetting::Auto, "", false},
      {CompositingSetting::Unknown, "llvmpipe", false},
      {CompositingSetting::Unknown, "NVIDIA GeForce RTX 3070", true},
      // Forced either way, whatever the renderer.
      {CompositingSetting::On, "llvmpipe", true},
      {CompositingSetting::On, none, true},
      {CompositingSetting::Off, "NVIDIA GeForce RTX 3070", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(use_accelerated_compositing(c.setting, c.renderer), c.want)
        << static_cast<int>(c.setting) << " " << (c.renderer ? *c.renderer : "(no GL)");
}

TEST(RendererChoice, SeesAGpuOnlyThroughARenderNodeOrTheNvidiaControlNode) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps runs of this test in parallel from sharing one tree.
  const fs::path root = fs::temp_directory_path() / ("renderer-choice-" + std::to_string(::getpid()));
  const struct {
    std::vector<const char*> files;
    bool want;
  } cases[] = {
      {{}, false},                             // no dri folder: a virtual machine, a container
      {{"dri/"}, false},                       // an empty one
      {{"dri/card0", "dri/by-path/"}, false},  // a display controller alone renders nothing
      {{"dri/card0", "dri/renderD128"}, true},
      {{"nvidiactl", "nvidia0"}, true},  // the proprietary driver without its DRM module
  };
  for (const auto& c : cases) {
    // Each case starts from an empty root, so files left by the previous case cannot change its
    // answer.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const char* file : c.files) {
      const fs::path path = root / file;
      // An entry written with a trailing slash has an empty filename and so becomes a folder
      // rather than a file.
      if (path.filename().empty()) {
        fs::create_directories(path);
      } else {
        fs::create_directories(path.parent_path());
        // A one-byte file is enough, since only the node's name and presence are checked.
        std::ofstream(path).put('\n');
      }
    }
    EXPECT_EQ(has_gpu_device_node(root), c.want) << (c.files.empty() ? "(nothing)" : c.files.back());
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace brimwell
