/*
 * Implements the shared pieces of the tweak rows: an allocation-free id comparison and thin
 * wrappers over the registry and PowerShell helpers that turn their errors into plain messages or
 * TweakOutcome values. The two switch shapes report previous and new values only after their
 * action succeeded.
 */
#include "system/real_tweak_rows.h"

#include <cstring>
#include <utility>

#include "system/powershell.h"
#include "system/registry_access.h"

namespace brimwell::real_tweak {
namespace {

template <class Word>
Word load(const char* bytes) {
  Word word;
  // memcpy reads a word from char data of any alignment without breaking aliasing rules.
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

template <class Word>
bool same_ends(const char* a, const char* b, std::size_t n) {
  // Compares the first and the last Word; with n = 10 and 8-byte words that is bytes 0–7 and 2–9,
  // which overlap and together cover every byte. Full coverage holds only while sizeof(Word) <= n
  // <= 2 * sizeof(Word).
  return load<Word>(a) == load<Word>(b) &&
         load<Word>(a + n - sizeof(Word)) == load<Word>(b + n - sizeof(Word));
}

}  // namespace

bool same_id(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (b.size() != n) return false;
  if (n >= 8) return same_ends<std::uint64_t>(a.data(), b.data(), n);
  if (n >= 4) return same_ends<std::uint32_t>(a.data(), b.data(), n);
  if (n >= 2) return same_ends<std::uint16_t>(a.data(), b.data(), n);
  // Two empty ids are equal; a one-byte id compares its single byte.
  return n == 0 || a[0] == b[0];
}

std::uint32_t read_dword_or(System& system, const Key& key, std::string_view name, std::uint32_t fallback) {
  return read_registry_dword(system.registry, key.hive, key.path, name).value_or(fallback);
}

std::optional<std::string> write_dword(System& system, const Key& key, std::string_view name,
                                       std::uint32_t value) {
  auto written = write_registry_dword(system.registry, key.hive, key.path, name, value);
  if (!written) return std::move(written).error().message;
  return std::nullopt;
}

TweakOutcome registry_switch(System& system, const Key& key, std::string_view name, OnOff values,
                             std::uint32_t fallback, bool enable) {
  // The old value is read before the write so it can be reported; an absent value reports the
  // fallback.
  const std::uint32_t previous = read_dword_or(system, key, name, fallback);
  const std::uint32_t next = values.pick(enable);
  if (auto error = write_dword(system, key, name, next)) return TweakOutcome::failed(std::move(*error));
  return TweakOutcome::done(std::to_string(previous), std::to_string(next));
}

TweakOutcome script_switch(System& system, std::string_view script, std::string previous_value,
                           std::string new_value) {
  auto ran = run_powershell(system, script);
  if (!ran) return TweakOutcome::failed(std::move(ran).error().message);
  return TweakOutcome::done(std::move(previous_value), std::move(new_value));
}

}  // namespace brimwell::real_tweak
