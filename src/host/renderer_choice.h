#pragma once
// Whether the web view composites its layers on the GPU. With only a software GL (Mesa's llvmpipe and
// the like) accelerated compositing costs several cores and paints a few frames a second, while
// WebKit's own software path keeps the same page smooth; so the host turns it on only where a real
// GPU renders GL, unless BRIMWELL_COMPOSITING says otherwise.
#include <filesystem>
#include <optional>
#include <string_view>

namespace brimwell {

// The environment setting that forces a choice: "on" or "off"; "auto" or unset lets the host choose.
inline constexpr const char* kCompositingVariable = "BRIMWELL_COMPOSITING";

enum class CompositingSetting { Auto, On, Off, Unknown };

// The setting's value as written; anything but on/off/auto (case-sensitive, empty counts as auto) is
// Unknown, which the host reports once and treats as auto.
CompositingSetting read_compositing_setting(const char* value);

// True for the GL_RENDERER texts of CPU rasterizers.
bool is_software_renderer(std::string_view gl_renderer);

// Whether the device folder (normally /dev) holds a node through which a GPU can render for this
// process: a DRM render node (dri/renderD*) or the proprietary NVIDIA control node. Without one, every
// GL context would be a software one, so the host chooses software compositing without making a GL
// context at all (that probe costs tens of milliseconds of every start).
bool has_gpu_device_node(const std::filesystem::path& devices);

// The choice: the setting when it is on or off; otherwise accelerated only when a GL renderer was
// found and it is not a software one (`gl_renderer` is empty when no GL context could be made).
bool use_accelerated_compositing(CompositingSetting setting,
                                 const std::optional<std::string_view>& gl_renderer);

}  // namespace brimwell
