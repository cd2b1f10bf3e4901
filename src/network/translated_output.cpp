/*
 * Reads the figures of localized ping and tracert lines by their shape, not their words. Small
 * token tests come first: dotted-decimal and colon-hex address literals, unit words, leading
 * numbers, the exact three "=" signs of a counts or summary line, and a percentage. Each exported
 * reader splits its line on whitespace and combines these tests. It gives an empty optional, or
 * false, as soon as any part of the expected shape is missing, so a caller can try every reader on
 * every line.
 */
#include "network/translated_output.h"

#include <algorithm>
#include <vector>

#include "network/console_tool.h"
#include "support/text.h"

namespace brimwell {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_ipv4(std::string_view text) {
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), is_digit)) return false;
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// A zone after "%" must be non-empty, made of digits, lowercase letters or A to F, and is cut off
// before the rest is checked. For "fe80::1%12" that leaves "fe80::1", which has two colons and
// only hex digits.
bool is_ipv6(std::string_view text) {
  if (const std::size_t zone = text.find('%'); zone != std::string_view::npos) {
    const std::string_view name = text.substr(zone + 1);
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return is_hex_digit(c) || is_digit(c) || (c >= 'g' && c <= 'z');
        }))
      return false;
    text = text.substr(0, zone);
  }
  if (std::count(text.begin(), text.end(), ':') < 2) return false;
  // An IPv4 tail (::ffff:1.2.3.4) keeps its dots.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_hex_digit(c) || c == ':' || c == '.'; });
}

// A unit such as "ms" (or its translation): no digits, no signs or punctuation of ASCII.
bool is_unit(std::string_view token) {
  if (token.empty()) return false;
  // Bytes of 0x80 and above count as parts of a non-ASCII word, so "ms" and a translated unit in
  // UTF-8 both pass, while "", "32" and "ms," do not.
  return std::all_of(token.begin(), token.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

std::string_view without_suffix(std::string_view token, char suffix) {
  if (!token.empty() && token.back() == suffix) token.remove_suffix(1);
  return token;
}

// The length of the number at the start of `text`: digits with at most a point among them.
std::size_t number_length(std::string_view text) {
  // A point counts only after the first character: "14.5ms" gives 4, "14ms" gives 2 and ".5" gives
  // 0.
  std::size_t n = 0;
  while (n < text.size() && (is_digit(text[n]) || (text[n] == '.' && n > 0))) ++n;
  return n;
}

// The positions of the "=" tokens, when the line has exactly three.
std::optional<std::array<std::size_t, 3>> three_equals(const std::vector<std::string_view>& tokens) {
  std::array<std::size_t, 3> at{};
  std::size_t found = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] != "=") continue;
    // A fourth "=" makes the line ambiguous, so the search stops at once rather than keeping the
    // first three.
    if (found == 3) return std::nullopt;
    at[found++] = i;
  }
  if (found != 3) return std::nullopt;
  return at;
}

// The percentage in tokens such as "(0%", "Verlust)," or "(perte", "22%),".
std::optional<float> percentage(std::span<const std::string_view> tokens) {
  // Only the first token holding "%" is read; if its number is malformed, later tokens are not
  // tried.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::size_t sign = tokens[i].find('%');
    if (sign == std::string_view::npos) continue;
    std::string_view number = tokens[i].substr(0, sign);
    if (!number.empty() && number.front() == '(') number.remove_prefix(1);
    // "(0 %)": the number stands alone before the sign.
    if (number.empty() && sign == 0 && i > 0) {
      number = tokens[i - 1];
      if (!number.empty() && number.front() == '(') number.remove_prefix(1);
    }
    if (number.empty() || number_length(number) != number.size()) return std::nullopt;
    return parse_f32(number);
  }
  return std::nullopt;
}

}  // namespace

bool is_address_literal(std::string_view token) {
  return is_ipv4(token) || is_ipv6(token);
}

// Reading starts only after the first address literal that is followed by a colon; without one,
// start stays at the end and nothing is read. The first "=" or "<" value that carries a unit, in
// its own token or the next, then gives the time.
std::optional<float> translated_reply_time(std::string_view line) {
  const std::vector<std::string_view> tokens = split_whitespace(line);
  std::size_t start = tokens.size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const bool colon_attached = tokens[i].size() > 1 && tokens[i].back() == ':';
    const bool colon_apart = i + 1 < tokens.size() && tokens[i + 1] == ":";
    if ((colon_attached || colon_apart) && is_address_literal(without_suffix(tokens[i], ':'))) {
      start = i + (colon_apart ? 2 : 1);
      break;
    }
  }
  for (std::size_t i = start; i < tokens.size(); ++i) {
    const std::string_view token = tokens[i];
    const std::size_t sign = token.find_first_of("=<");
    if (sign == std::string_view::npos) continue;
    const std::string_view value = token.substr(sign + 1);
    const std::size_t length = number_length(value);
    if (length == 0) continue;
    std::string_view unit = value.substr(length);
    if (unit.empty() && i + 1 < tokens.size()) unit = tokens[i + 1];
    // The size (Bytes=32) and the TTL have no unit.
    if (!is_unit(unit)) continue;
    // After "<", only "1" has a value (0.5); any other figure ends the search with nothing rather
    // than moving on.
    if (token[sign] == '<') return value.substr(0, length) == "1" ? std::optional<float>(0.5f) : std::nullopt;
    return parse_f32(value.substr(0, length));
  }
  return std::nullopt;
}

std::optional<TranslatedCounts> translated_counts(std::string_view line, std::string_view next) {
  const std::vector<std::string_view> tokens = split_whitespace(line);
  const auto equals = three_equals(tokens);
  if (!equals) return std::nullopt;
  std::array<std::uint32_t, 3> figures{};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t at = (*equals)[k] + 1;
    if (at >= tokens.size()) return std::nullopt;
    const auto figure = read_u32_decimal(without_suffix(tokens[at], ','));
    if (!figure || tokens[at].front() == '+') return std::nullopt;
    figures[k] = *figure;
  }
  const auto [sent, received, lost] = figures;
  // received > sent is tested first so the unsigned subtraction never wraps: 4, 3, 1 passes, while
  // 4, 4, 1 and 3, 4, 0 do not.
  if (received > sent || sent - received != lost) return std::nullopt;
  TranslatedCounts counts{sent, received, {}};
  // The third "=" sits at (*equals)[2] and its figure one past it, so the rest starts two past it
  // and may be empty.
  const std::span<const std::string_view> rest(tokens.begin() + (*equals)[2] + 2, tokens.end());
  counts.loss_percent = percentage(rest);
  if (!counts.loss_percent && rest.empty() && next.starts_with("(")) {
    const std::vector<std::string_view> following = split_whitespace(next);
    counts.loss_percent = percentage(following);
  }
  return counts;
}

std::optional<std::array<float, 3>> translated_summary(std::string_view line) {
  const std::vector<std::string_view> tokens = split_whitespace(line);
  const auto equals = three_equals(tokens);
  if (!equals) return std::nullopt;
  std::array<float, 3> times{};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t at = (*equals)[k] + 1;
    if (at >= tokens.size()) return std::nullopt;
    const std::string_view token = without_suffix(tokens[at], ',');
    const std::size_t length = number_length(token);
    if (length == 0) return std::nullopt;
    // "13ms," or "13 ms,"; in "13, B" the comma ends the figure without a unit.
    std::string_view unit = token.substr(length);
    // The size comparison shows whether a comma was stripped. For "13 ms," the token "13" is
    // unchanged, so the unit comes from "ms," trimmed to "ms".
    if (unit.empty() && token.size() == tokens[at].size() && at + 1 < tokens.size())
      unit = without_suffix(tokens[at + 1], ',');
    if (!is_unit(unit)) return std::nullopt;
    const auto value = parse_f32(token.substr(0, length));
    if (!value) return std::nullopt;
    times[k] = *value;
  }
  return times;
}

bool is_translated_timeout(std::span<const std::string_view> rest) {
  if (rest.size() < 5 || rest[0] != "*" || rest[1] != "*" || rest[2] != "*") return false;
  // A host name or an address is one token; the sentence has several and names no address.
  return std::none_of(rest.begin() + 3, rest.end(), [](std::string_view token) {
    return token == "*" || token.find('[') != std::string_view::npos || is_address_literal(token);
  });
}

}  // namespace brimwell
