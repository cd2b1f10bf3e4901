/*
 * Checks for a newer release. check_for_updates sends one GET on a detached thread, and
 * read_update_answer turns the response into a download address, null or a failure text for the
 * callback. The endpoint is compiled in XOR-masked and unmasked at run time by update_endpoint.
 * scramble_text and unscramble_text apply the same per-byte mask, so each undoes the other.
 * Release tags are compared part by part as unsigned numbers.
 */
#include "system/update_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>
#include <thread>

#include "support/json.h"
#include "support/store_file.h"
#include "support/text.h"
#include "update_endpoint_bytes.h"

namespace brimwell {
namespace {

// The mask for byte i is the low 8 bits of this product, wrapping freely in 32 bits; the same key
// and index always give the same mask, so one XOR both masks and unmasks.
constexpr std::uint32_t kScrambleMultiplier = 0x9E3779B1u;
constexpr std::uint32_t kEndpointKey = 0x2B;

constexpr std::uint8_t scramble_mask(std::uint32_t key, std::size_t index) {
  return static_cast<std::uint8_t>(kScrambleMultiplier * (key + static_cast<std::uint32_t>(index)));
}

// The address is scrambled while the program is compiled, so its plain text is never in the binary.
consteval auto stored_endpoint() {
  constexpr std::uint8_t kPlain[] = {BRIMWELL_UPDATE_ENDPOINT_BYTES};
  std::array<std::uint8_t, sizeof kPlain> stored{};
  for (std::size_t i = 0; i < stored.size(); ++i) {
    stored[i] = static_cast<std::uint8_t>(kPlain[i] ^ scramble_mask(kEndpointKey, i));
  }
  return stored;
}
constexpr auto kStoredEndpoint = stored_endpoint();

bool starts_with_https(std::string_view address) {
  constexpr std::string_view kScheme = "https://";
  return address.size() >= kScheme.size() &&
         equals_ascii_ignoring_case(address.substr(0, kScheme.size()), kScheme);
}

// Leading lower-case "v"s go first, then the white space around what is left.
std::string release_version(const Json& record) {
  if (!record.is_object()) return {};
  const auto tag = record.find("tag_name");
  if (tag == record.end() || !tag->is_string()) return {};
  // The v's go before the trim, so "v3.1 " gives "3.1" but " v3.1" stays "v3.1", whose parts read
  // as just 1 and so are never newer than 3.0.0.
  std::string_view text = tag->get_ref<const std::string&>();
  while (text.starts_with('v')) text.remove_prefix(1);
  return std::string(trim_unicode_whitespace(text));
}

std::optional<std::string> first_download_address(const Json& record) {
  const auto assets = record.find("assets");
  // A missing or empty assets list gives a null answer, not a failure.
  if (assets == record.end() || !assets->is_array() || assets->empty()) return std::nullopt;
  const Json& first = assets->front();
  if (!first.is_object()) return std::nullopt;
  const auto address = first.find("browser_download_url");
  if (address == first.end() || !address->is_string()) return std::nullopt;
  const std::string& text = address->get_ref<const std::string&>();
  if (!starts_with_https(text)) return std::nullopt;
  return text;
}

// One request waiting on its own thread; run exactly once.
struct UpdateRequest {
  Http* http;
  HttpRequest request;
  std::function<void(UpdateAnswer)> done;

  void run() { done(read_update_answer(http->get(request))); }
};

}  // namespace

std::vector<std::uint32_t> collect_version_parts(std::string_view version) {
  std::vector<std::uint32_t> parts;
  while (true) {
    const std::size_t dot = version.find('.');
    // substr(0, npos) takes the whole rest, so the last part is read before the npos check ends
    // the loop.
    if (const auto number = read_u32_decimal(version.substr(0, dot))) parts.push_back(*number);
    if (dot == std::string_view::npos) return parts;
    version.remove_prefix(dot + 1);
  }
}

bool is_newer_version(std::string_view candidate, std::string_view own) {
  const std::vector<std::uint32_t> a = collect_version_parts(candidate);
  const std::vector<std::uint32_t> b = collect_version_parts(own);
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t x = i < a.size() ? a[i] : 0;
    const std::uint32_t y = i < b.size() ? b[i] : 0;
    // The first differing part decides: "3.0.1" against "3.0.0" stops at index 2 with 1 > 0, while
    // "3.0" against "3.0.0" pads with 0, ends equal and is not newer.
    if (x != y) return x > y;
  }
  return false;
}

std::string unscramble_text(std::span<const std::uint8_t> stored, std::uint32_t key) {
  std::string text(stored.size(), '\0');
  for (std::size_t i = 0; i < stored.size(); ++i) {
    text[i] = static_cast<char>(stored[i] ^ scramble_mask(key, i));
  }
  // Bytes that do not unmask to UTF-8, as with a wrong key, give the empty text rather than a
  // partial one.
  if (!is_valid_utf8(text)) return {};
  return text;
}

std::vector<std::uint8_t> scramble_text(std::string_view text, std::uint32_t key) {
  std::vector<std::uint8_t> stored(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    stored[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) ^ scramble_mask(key, i));
  }
  return stored;
}

std::string update_endpoint() {
  return unscramble_text(kStoredEndpoint, kEndpointKey);
}

UpdateAnswer read_update_answer(const Expected<HttpResponse, HttpError>& answer) {
  if (!answer) {
    const HttpError& error = answer.error();
    if (error.kind == HttpError::Kind::Client) {
      return unexpected(fmt::format("HTTP client error: {}", error.message));
    }
    return unexpected(fmt::format("Failed to check for updates: {}", error.message));
  }
  // A status outside 200..299 is not a failure: the answer is null, as when there is no newer
  // release.
  if (answer->status < 200 || answer->status > 299) return std::optional<std::string>();
  if (answer->body_error) {
    return unexpected(fmt::format("Failed to parse update response: {}", *answer->body_error));
  }
  auto record = read_json_text<Json>(answer->body);
  if (!record) return unexpected(fmt::format("Failed to parse update response: {}", record.error().text()));

  const std::string version = release_version(*record);
  // An empty tag, or one with no readable parts, answers null; the equality test is only an early
  // exit that is_newer_version would also reach.
  if (version.empty() || version == kOwnVersion || !is_newer_version(version, kOwnVersion)) {
    return std::optional<std::string>();
  }
  return first_download_address(*record);
}

void check_for_updates(System& system, std::string endpoint, std::function<void(UpdateAnswer)> done) {
  // Shared ownership keeps the request alive for the detached thread after this function returns.
  auto request = std::make_shared<UpdateRequest>(UpdateRequest{
      &system.http,
      HttpRequest{
          std::move(endpoint), {{"User-Agent", std::string(kUpdaterUserAgent)}}, kUpdateCheckTimeLimit},
      std::move(done)});
  try {
    // std::thread throws std::system_error when it cannot start a thread; the request then runs
    // here, so done is still called exactly once.
    std::thread([request] { request->run(); }).detach();
  } catch (const std::system_error&) {
    request->run();
  }
}

}  // namespace brimwell
