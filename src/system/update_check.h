#pragma once
// The update check: one GET of the release endpoint, answered with the download address of a newer
// release, or null.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"
#include "platform/system.h"
#include "support/expected.h"

namespace brimwell {

inline constexpr std::string_view kOwnVersion = "3.0.0";
inline constexpr std::string_view kUpdaterUserAgent = "Brimwell-Updater/3.0";
inline constexpr std::chrono::milliseconds kUpdateCheckTimeLimit{5000};

// The parts between the dots that read whole as unsigned 32-bit decimal numbers (a leading "+"
// allowed), in order; every other part is dropped and the rest close up: "3.x.1" gives 3, 1.
std::vector<std::uint32_t> collect_version_parts(std::string_view version);

// True when `candidate` is newer: the parts compared in order, a missing part counting as 0.
bool is_newer_version(std::string_view candidate, std::string_view own);

// The scrambling of stored texts, its own inverse: byte i is XORed with the low 8 bits of a fixed
// multiplier times (key + i). The result must be UTF-8; otherwise it is the empty text.
std::string unscramble_text(std::span<const std::uint8_t> stored, std::uint32_t key);
std::vector<std::uint8_t> scramble_text(std::string_view text, std::uint32_t key);

// The release endpoint built into the program (the CMake setting BRIMWELL_UPDATE_ENDPOINT).
std::string update_endpoint();

// The download address, null (no newer release, or none usable), or the failure text.
using UpdateAnswer = Expected<std::optional<std::string>, std::string>;

// How a finished request is judged: the status, the release record's tag and its first asset. Only an
// "https://" address is ever given: the page opens it.
UpdateAnswer read_update_answer(const Expected<HttpResponse, HttpError>& answer);

// Starts the GET of `endpoint` (5-second limit, the updater's User-Agent) and returns at once; the
// request waits on a thread of its own, which calls `done` exactly once with the answer. Should no
// thread be available, the wait happens on the caller's thread before this returns.
void check_for_updates(System& system, std::string endpoint, std::function<void(UpdateAnswer)> done);

}  // namespace brimwell
