#include "network/console_tool.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>

#include "platform/system.h"
#include "support/text.h"

namespace brimwell {

namespace {

CommandError network_error(std::string_view message, std::string details) {
  return CommandError{ErrorCategory::NetworkError, std::string(message), std::move(details)};
}

bool holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// One code point of valid UTF-8 at `at`, and its length.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (at + length > text.size()) {
    length = 1;
    return 0xFFFD;
  }
  char32_t c = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return c;
}

// Whether a nonzero decimal (digits with at most one point, then an optional exponent) is below 1 in
// magnitude: the place of its first nonzero digit plus the exponent. A long fraction such as
// 0.000...01 is small without any exponent at all.
bool below_one(std::string_view decimal) {
  const std::size_t e = decimal.find_first_of("eE");
  const std::string_view digits = decimal.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view text = decimal.substr(e + 1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    // Far beyond any float's range already: the sign alone decides past this.
    constexpr long long kSaturated = 1'000'000'000'000LL;
    for (const char c : text) exponent = std::min(exponent * 10 + (c - '0'), kSaturated);
    if (negative) exponent = -exponent;
  }
  const std::size_t point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);
  long long place = 0;  // the power of ten of the first nonzero digit
  if (const std::size_t lead = whole.find_first_not_of('0'); lead != std::string_view::npos) {
    place = static_cast<long long>(whole.size() - lead) - 1;
  } else if (const std::size_t lead = fraction.find_first_not_of('0'); lead != std::string_view::npos) {
    place = -static_cast<long long>(lead) - 1;
  }
  return place + exponent < 0;
}

}  // namespace

std::string resolve_target(std::string_view target) {
  if (trim_unicode_whitespace(target).empty()) return std::string(kDefaultTarget);
  return std::string(target);
}

Result<void> check_target(std::string_view target) {
  const std::string_view trimmed = trim_unicode_whitespace(target);
  if (!trimmed.empty() && (trimmed.front() == '-' || trimmed.front() == '/')) {
    return unexpected(CommandError{
        ErrorCategory::ValidationError, "Invalid target",
        fmt::format("Target '{}' begins with '{}' and would be read as an option", target, trimmed.front())});
  }
  return {};
}

Result<std::string> run_console_tool(System& system, std::string program, std::vector<std::string> args,
                                     const ConsoleToolTexts& texts) {
  for (const std::string& arg : args) {
    // Cut short at the NUL, the argument would reach the tool as a different one.
    if (holds_nul(arg)) {
      return unexpected(network_error(texts.start_failure,
                                      fmt::format("{}nul byte found in provided data", texts.start_prefix)));
    }
  }
  ProcessRequest request{std::move(program), std::move(args), false};
  // On Windows the tools write in the console's code page; the runner hands that on as UTF-8.
  request.console_text = true;
  auto ran = system.processes.run(request);
  if (!ran) {
    const OsError& error = ran.error();
    const std::string reason = error.code == ENOENT ? std::string("program not found") : os_error_text(error);
    return unexpected(network_error(texts.start_failure, fmt::format("{}{}", texts.start_prefix, reason)));
  }
  std::string out = decode_utf8_lossy(ran->stdout_bytes);
  if (ran->exit_code != 0 && trim_unicode_whitespace(out).empty()) {
    std::string err = decode_utf8_lossy(ran->stderr_bytes);
    return unexpected(
        network_error(texts.failure, err.empty() ? std::string(texts.fallback) : std::move(err)));
  }
  return out;
}

std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(trim_unicode_whitespace(line));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = std::string_view::npos;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 1;
    const bool blank = is_unicode_whitespace(code_point_at(text, at, length));
    if (blank && start != std::string_view::npos) {
      tokens.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!blank && start == std::string_view::npos) {
      start = at;
    }
    at += length;
  }
  if (start != std::string_view::npos) tokens.push_back(text.substr(start));
  return tokens;
}

std::optional<float> parse_f32(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  if (equals_ascii_ignoring_case(body, "inf") || equals_ascii_ignoring_case(body, "infinity")) {
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  if (equals_ascii_ignoring_case(body, "nan")) return std::numeric_limits<float>::quiet_NaN();
  // Only digits, one point and an exponent from here on: from_chars would also take "nan(...)" and
  // hexadecimal forms, which decimal notation does not have.
  for (char c : body) {
    const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!allowed) return std::nullopt;
  }
  float value = 0.0f;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (end != body.data() + body.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Too large becomes infinity, too small zero, as a correctly rounded reading gives.
    value = below_one(body) ? 0.0f : std::numeric_limits<float>::infinity();
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::string_view> after(std::string_view text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  return text.substr(at + marker.size());
}

}  // namespace brimwell
