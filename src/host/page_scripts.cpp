/*
 * Builds the page-side scripts from sources compiled into the program. The channel script gets the
 * run's key and origin substituted for its placeholders.
 */
#include "host/page_scripts.h"

#include <nlohmann/json.hpp>

namespace brimwell {

// Generated from src/host/scripts/*.js by the build.
extern const std::string_view kChannelScriptSource;
extern const std::string_view kShellLinksScriptSource;

namespace {

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  // The search resumes past the inserted text, so a replacement that contains the placeholder is
  // not scanned again.
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

}  // namespace

std::string channel_script(std::string_view key, std::string_view origin) {
  std::string script(kChannelScriptSource);
  // The JSON dump gives a quoted, escaped string literal, so the key is placed into the script as
  // a string.
  replace_all(script, "__BRIMWELL_KEY__", nlohmann::json(std::string(key)).dump());
  replace_all(script, "__BRIMWELL_ORIGIN__", nlohmann::json(std::string(origin)).dump());
  return script;
}

std::string_view shell_links_script() { return kShellLinksScriptSource; }

}  // namespace brimwell
