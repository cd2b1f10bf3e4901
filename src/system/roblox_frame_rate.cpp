// rbx_fps: the Roblox client reads ClientSettings\ClientAppSettings.json in each installed version's
// folder. Switching on sets the frame-rate cap key there; switching off takes only that key out again,
// so the user's other settings survive both, byte for byte. Linked folders and files are skipped: the
// program runs elevated, and a link would let the user point the write anywhere.
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"
#include "system/json_object_text.h"
#include "system/real_tweak_rows.h"

namespace brimwell::real_tweak {
namespace {

constexpr std::string_view kFpsKey = "DFIntTaskSchedulerTargetFps";
constexpr int kUnlockedFps = 9999;
constexpr std::string_view kUnlockedValue = "9999";
// The file's text when there is no file (or none worth keeping) yet: the line Set-Content writes,
// with its line end.
constexpr std::string_view kUnlockedSettings = "{\"DFIntTaskSchedulerTargetFps\": 9999}\r\n";
constexpr std::string_view kSettingsFolder = "ClientSettings";
constexpr std::string_view kSettingsFile = "ClientAppSettings.json";
// Far beyond any real settings file; a larger one is not read into memory.
constexpr std::size_t kMaxSettingsBytes = 4 << 20;

bool skipped(const FileFault& fault) {
  return fault.kind == FileFault::Kind::Missing || fault.kind == FileFault::Kind::Link ||
         fault.kind == FileFault::Kind::WrongKind;
}

std::string refusal(std::string_view version, const FileFault& fault) {
  return fmt::format("Failed to update the Roblox settings of version {}: {}", version, fault.message);
}

// A settings file: its text read as a JSON object (at most the reader's usual depth) and where the
// object's members stand in it. The key is set or taken out in the text itself, so the user's other
// settings keep their order, layout and size.
struct Settings {
  Json object;
  JsonObjectText members;
};

// The settings, or nothing when the text is not a JSON object.
std::optional<Settings> settings_of(std::string_view text) {
  auto parsed = parse_json_text(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto members = locate_json_members(text);
  if (!members) return std::nullopt;
  return Settings{std::move(*parsed), std::move(*members)};
}

void unlock(Folder& version, std::string_view name, FirstFailure& failure) {
  auto settings = version.make_folder(kSettingsFolder);
  if (!settings) {
    if (settings.error().kind != FileFault::Kind::Link) failure.note(refusal(name, settings.error()));
    return;
  }
  Folder& folder = **settings;
  std::string content(kUnlockedSettings);
  if (auto text = folder.read_file(kSettingsFile, kMaxSettingsBytes)) {
    if (auto current = settings_of(*text)) {
      const auto fps = current->object.find(kFpsKey);
      if (fps != current->object.end() && *fps == kUnlockedFps) return;
      content = with_json_member(*text, current->members, kFpsKey, kUnlockedValue);
    }
  } else if (text.error().kind != FileFault::Kind::Missing) {
    if (text.error().kind != FileFault::Kind::Link) failure.note(refusal(name, text.error()));
    return;
  }
  if (auto written = folder.write_file(kSettingsFile, content); !written) {
    failure.note(refusal(name, written.error()));
  }
}

void relock(Folder& version, std::string_view name, FirstFailure& failure) {
  auto settings = version.open_folder(kSettingsFolder);
  if (!settings) {
    if (!skipped(settings.error())) failure.note(refusal(name, settings.error()));
    return;
  }
  Folder& folder = **settings;
  auto text = folder.read_file(kSettingsFile, kMaxSettingsBytes);
  if (!text) {
    if (!skipped(text.error())) failure.note(refusal(name, text.error()));
    return;
  }
  // A file that is not a settings object is not this program's to change.
  const auto current = settings_of(*text);
  if (!current || !current->object.contains(kFpsKey)) return;
  auto done = current->object.size() == 1
                  ? folder.remove_file(kSettingsFile)
                  : folder.write_file(kSettingsFile, without_json_member(*text, current->members, kFpsKey));
  if (!done) failure.note(refusal(name, done.error()));
}

// "<local app data>\Roblox\Versions", or nothing when it is missing or reached through a link.
FileResult<std::unique_ptr<Folder>> open_versions(System& system) {
  const auto local = system.environment.local_app_data();
  if (!local) return unexpected(FileFault{FileFault::Kind::Missing, "No local application-data folder"});
  auto roblox = system.files.open_folder(*local / "Roblox");
  if (!roblox) return roblox;
  return (*roblox)->open_folder("Versions");
}

}  // namespace

TweakOutcome set_roblox_frame_rate(System& system, bool enable) {
  FirstFailure failure;
  auto versions = open_versions(system);
  if (!versions && !skipped(versions.error())) {
    failure.note(fmt::format("Failed to open the Roblox versions folder: {}", versions.error().message));
  }
  if (versions) {
    auto entries = (*versions)->entries();
    if (!entries) {
      failure.note(fmt::format("Failed to list the Roblox versions: {}", entries.error().message));
    } else {
      for (const FolderEntry& entry : *entries) {
        if (entry.kind != EntryKind::Folder) continue;
        auto version = (*versions)->open_folder(entry.name);
        if (!version) {
          if (!skipped(version.error())) failure.note(refusal(entry.name, version.error()));
          continue;
        }
        enable ? unlock(**version, entry.name, failure) : relock(**version, entry.name, failure);
      }
    }
  }
  if (failure.any()) return TweakOutcome::failed(*failure.first());
  return TweakOutcome::done("60", enable ? "unlocked" : "60");
}

}  // namespace brimwell::real_tweak
