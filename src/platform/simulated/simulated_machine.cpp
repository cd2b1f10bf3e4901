/*
 * Answers questions about a simulated machine from a JSON description kept in a file, falling back
 * to a built-in default description. The file is read again for each answer, under the mutex, so
 * edits to it apply to the next query; parsing and lookups happen outside the lock. Missing
 * members or members of the wrong kind read as empty text or "no" instead of failing.
 */
#include "platform/simulated/simulated_machine.h"

#include <cstdint>

#include "support/json.h"
#include "support/store_file.h"

namespace brimwell {
namespace {

// Written as the file when it does not exist, and answered from whenever the file cannot be read
// or parsed.
constexpr std::string_view kDefaults = R"({
  "adapters": [
    {
      "name": "Ethernet",
      "status": "Up"
    }
  ],
  "gpus": [
    {
      "name": "NVIDIA GeForce RTX 3060",
      "vendor_software_installed": true
    }
  ],
  "display_mode": {
    "width": 1920,
    "height": 1080
  },
  "foreground_fullscreen": false
})";

// The member when it is of the wanted kind, else null: a description edited by hand is read leniently.
const Json& member(const Json& object, std::string_view key) {
  // Returned by reference, so lookups can be chained through absent members.
  static const Json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::string text_of(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Only integers give text; a missing or fractional width makes the display mode read as "x" or
// "1920x".
std::string number_text(const Json& value) {
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  return {};
}

// Anything other than the boolean true, including absence, reads as "no".
std::string yes_no(const Json& value) {
  return value.is_boolean() && value.get<bool>() ? "yes" : "no";
}

const Json& first_gpu(const Json& machine) {
  static const Json kNull;
  const Json& gpus = member(machine, "gpus");
  return gpus.is_array() && !gpus.empty() ? gpus.front() : kNull;
}

std::string active_adapter(const Json& machine) {
  const Json& adapters = member(machine, "adapters");
  if (!adapters.is_array()) return {};
  for (const Json& adapter : adapters) {
    // The first adapter whose status is exactly "Up" wins; none gives empty text.
    if (text_of(member(adapter, "status")) == "Up") return text_of(member(adapter, "name"));
  }
  return {};
}

}  // namespace

SimulatedMachine::SimulatedMachine(std::filesystem::path file, DiagnosticSink sink)
    : file_(std::move(file)), sink_(std::move(sink)) {
  // Reading once at construction writes the default file when none exists.
  std::lock_guard lock(mutex_);
  (void)description_text();
}

std::string_view SimulatedMachine::default_description() {
  return kDefaults;
}

// Called only with mutex_ held. A failure to create the folder or write the file is reported to
// the sink, yet the defaults are still answered.
std::string SimulatedMachine::description_text() {
  if (!store_file_exists(file_)) {
    auto folder = create_store_folder(file_.parent_path());
    // When the folder cannot be made, its error is carried on as the write's result.
    auto written = folder ? write_store_file(file_, kDefaults) : folder;
    if (!written) sink_("[simulated] cannot write " + file_.string() + ": " + written.error());
    return std::string(kDefaults);
  }
  auto text = read_store_text(file_);
  if (!text) {
    sink_("[simulated] cannot read " + file_.string() + ", answering from the defaults: " + text.error());
    return std::string(kDefaults);
  }
  return std::move(*text);
}

std::string SimulatedMachine::answer(MachineQuery query) {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = description_text();
  }
  auto parsed = parse_json_text(text);
  if (!parsed) {
    sink_("[simulated] " + file_.string() + " is not JSON (" + parsed.error().text() +
          "), answering from the defaults");
    // The defaults are a valid description, so this parse gives the answer.
    parsed = parse_json_text(kDefaults);
  }
  const Json& machine = *parsed;
  switch (query) {
    case MachineQuery::ActiveAdapterName:
      return active_adapter(machine);
    case MachineQuery::VideoControllerName:
      return text_of(member(first_gpu(machine), "name"));
    case MachineQuery::DisplayMode: {
      const Json& mode = member(machine, "display_mode");
      return number_text(member(mode, "width")) + "x" + number_text(member(mode, "height"));
    }
    case MachineQuery::NvidiaSoftware:
    // Both vendors read the same flag of the first GPU.
    case MachineQuery::AmdSoftware:
      return yes_no(member(first_gpu(machine), "vendor_software_installed"));
    case MachineQuery::ForegroundFullscreen:
      return yes_no(member(machine, "foreground_fullscreen"));
  }
  // Reached only for a query value outside the enumerators.
  return {};
}

}  // namespace brimwell
