// rbx_fps: the Roblox client reads ClientSettings\ClientAppSettings.json in each installed version's
// folder. Switching on sets the frame-rate cap key there; switching off takes only that key out again,
// so the user's other settings survive both, byte for byte. Linked folders and files are never
// followed, and reported as a version not written: the program runs elevated, and a link would let
// the user point the write anywhere.
#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"
#include "support/text.h"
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
  return fault.kind == FileFault::Kind::Missing || fault.kind == FileFault::Kind::WrongKind;
}

// What stands where a link was found, for the refusal's text.
enum class Place { VersionFolder, SettingsFolder, SettingsFile };

std::string refusal(std::string_view version, const FileFault& fault, Place place) {
  if (fault.kind == FileFault::Kind::Link) {
    constexpr std::string_view kPlaces[] = {"version folder", "settings folder", "settings file"};
    return fmt::format(
        "Failed to update the Roblox settings of version {}: the {} is a link, which is not followed",
        version, kPlaces[static_cast<int>(place)]);
  }
  return fmt::format("Failed to update the Roblox settings of version {}: {}", version, fault.message);
}

// A file that holds something but not a settings object (a trailing comma, a comment, a number
// beyond the double range) is most likely the user's settings, slightly off: it is kept beside the
// new one, as the stores keep theirs, "<name>.unreadable-<unix seconds>" (a further "-N" when taken).
FileResult<std::string> set_aside(Folder& folder, std::int64_t unix_seconds) {
  const std::string base = fmt::format("{}.unreadable-{}", kSettingsFile, unix_seconds);
  auto entries = folder.entries();
  if (!entries) return unexpected(std::move(entries.error()));
  const auto taken = [&](const std::string& name) {
    for (const FolderEntry& entry : *entries)
      if (entry.name == name) return true;
    return false;
  };
  std::string aside = base;
  for (int n = 1; taken(aside); ++n) aside = fmt::format("{}-{}", base, n);
  if (auto moved = folder.rename_file_to_new(kSettingsFile, aside); !moved)
    return unexpected(std::move(moved.error()));
  return aside;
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

void unlock(System& system, Folder& version, std::string_view name, FirstFailure& failure) {
  auto settings = version.make_folder(kSettingsFolder);
  if (!settings) {
    failure.note(refusal(name, settings.error(), Place::SettingsFolder));
    return;
  }
  Folder& folder = **settings;
  std::string content(kUnlockedSettings);
  if (auto text = folder.read_file(kSettingsFile, kMaxSettingsBytes)) {
    if (auto current = settings_of(*text)) {
      const auto fps = current->object.find(kFpsKey);
      if (fps != current->object.end() && *fps == kUnlockedFps) return;
      content = with_json_member(*text, current->members, kFpsKey, kUnlockedValue);
    } else if (!trim_unicode_whitespace(*text).empty()) {
      auto aside = set_aside(folder, system.clock.unix_seconds());
      if (!aside) {
        failure.note(refusal(name, aside.error(), Place::SettingsFile));
        return;
      }
      std::fprintf(stderr, "[rbx_fps] the Roblox settings of version %.*s could not be parsed; kept as %s\n",
                   static_cast<int>(name.size()), name.data(), aside->c_str());
    }
  } else if (text.error().kind != FileFault::Kind::Missing) {
    failure.note(refusal(name, text.error(), Place::SettingsFile));
    return;
  }
  if (auto written = folder.write_file(kSettingsFile, content); !written) {
    failure.note(refusal(name, written.error(), Place::SettingsFile));
  }
}

void relock(Folder& version, std::string_view name, FirstFailure& failure) {
  auto settings = version.open_folder(kSettingsFolder);
  if (!settings) {
    if (!skipped(settings.error())) failure.note(refusal(name, settings.error(), Place::SettingsFolder));
    return;
  }
  Folder& folder = **settings;
  auto text = folder.read_file(kSettingsFile, kMaxSettingsBytes);
  if (!text) {
    if (!skipped(text.error())) failure.note(refusal(name, text.error(), Place::SettingsFile));
    return;
  }
  // A file that is not a settings object is not this program's to change.
  const auto current = settings_of(*text);
  if (!current || !current->object.contains(kFpsKey)) return;
  auto done = current->object.size() == 1
                  ? folder.remove_file(kSettingsFile)
                  : folder.write_file(kSettingsFile, without_json_member(*text, current->members, kFpsKey));
  if (!done) failure.note(refusal(name, done.error(), Place::SettingsFile));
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
  // No Roblox folder reached through a link is this program's to look into, and no version is in it.
  if (!versions && !skipped(versions.error()) && versions.error().kind != FileFault::Kind::Link) {
    failure.note(fmt::format("Failed to open the Roblox versions folder: {}", versions.error().message));
  }
  if (versions) {
    auto entries = (*versions)->entries();
    if (!entries) {
      failure.note(fmt::format("Failed to list the Roblox versions: {}", entries.error().message));
    } else {
      for (const FolderEntry& entry : *entries) {
        if (entry.kind != EntryKind::Folder && entry.kind != EntryKind::Link) continue;
        auto version = (*versions)->open_folder(entry.name);
        if (!version) {
          if (!skipped(version.error()))
            failure.note(refusal(entry.name, version.error(), Place::VersionFolder));
          continue;
        }
        enable ? unlock(system, **version, entry.name, failure) : relock(**version, entry.name, failure);
      }
    }
  }
  if (failure.any()) return TweakOutcome::failed(*failure.first());
  return TweakOutcome::done("60", enable ? "unlocked" : "60");
}

}  // namespace brimwell::real_tweak
