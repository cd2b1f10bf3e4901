#pragma once
// ping and tracert print their words in the system's language, but the figures keep one form whatever
// the language: a reply line names the address that answered, then a time; the counts are three
// numbers and a percentage; the summary is three times. These readers take the figures from that
// form alone, for the lines the English markers do not match. Each reads only a line whose form is
// unambiguous and gives nothing otherwise.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brimwell {

// An IPv4 address in dotted decimal, or an IPv6 address (hex groups and colons, an optional zone).
bool is_address_literal(std::string_view token);

// "Antwort von 8.8.8.8: Bytes=32 Zeit=14ms TTL=117", "Réponse de ::1 : temps<1 ms": the time of a
// reply, in milliseconds ("<1" counts as 0.5).
std::optional<float> translated_reply_time(std::string_view line);

struct TranslatedCounts {
  std::uint32_t sent = 0;
  std::uint32_t received = 0;
  std::optional<float> loss_percent;
};
// "Pakete: Gesendet = 4, Empfangen = 4, Verloren = 0", with its "(0% Verlust)," at the end of the
// line or on `next` (some languages break the line there). The three numbers must add up: sent is
// received plus lost.
std::optional<TranslatedCounts> translated_counts(std::string_view line, std::string_view next);

// "Minimum = 13 ms, Maksimum = 16 ms, Czas średni = 14 ms": minimum, maximum and average, in order.
std::optional<std::array<float, 3>> translated_summary(std::string_view line);

// The tokens after a hop number of a hop nobody answered: three "*", then a sentence in the system's
// language ("Zeitüberschreitung der Anforderung."), never an address.
bool is_translated_timeout(std::span<const std::string_view> rest);

}  // namespace brimwell
