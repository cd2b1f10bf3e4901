#include "platform/simulated/linux_tool_output.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace brimwell {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The resolver's answers when a name has no address; both tools print them on standard error.
constexpr std::array<std::string_view, 4> kUnknownHostTexts = {
    "Name or service not known", "Temporary failure in name resolution",
    "No address associated with hostname", "Name has no usable address"};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Lines without their line feed (and a carriage return before it); a last line without one counts.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> tokens_of(std::string_view text) {
  std::vector<std::string_view> tokens;
  for (;;) {
    text = trim(text);
    if (text.empty()) return tokens;
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end])) ++end;
    tokens.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
}

std::optional<unsigned long> number_of(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

// A reply time as Linux prints it: digits with at most one point.
bool is_time(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  bool point = false;
  for (char c : text) {
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

bool names_unknown_host(std::string_view error) {
  for (std::string_view text : kUnknownHostTexts) {
    if (error.find(text) != std::string_view::npos) return true;
  }
  return false;
}

// "name (address)", "name(address)" or a bare address.
struct Host {
  std::string_view name;
  std::string_view address;
};

Host host_of(std::string_view text) {
  text = trim(text);
  const std::size_t open = text.find('(');
  if (open != std::string_view::npos && text.back() == ')') {
    return {trim(text.substr(0, open)), text.substr(open + 1, text.size() - open - 2)};
  }
  return {text, text};
}

// Windows names a host by its address alone when it has no other name.
std::string windows_host(const Host& host) {
  if (host.name.empty() || host.name == host.address) return std::string(host.address);
  return fmt::format("{} [{}]", host.name, host.address);
}

std::string_view value_of(const std::vector<std::string_view>& tokens, std::string_view key) {
  for (std::string_view token : tokens) {
    if (token.starts_with(key)) return token.substr(key.size());
  }
  return {};
}

// ---- ping -----------------------------------------------------------------------------------

// "PING host (address) 56(84) bytes of data." or "PING ::1(::1) 56 data bytes"
std::optional<std::string> ping_header(std::string_view line, std::string& address) {
  if (!line.starts_with("PING ")) return std::nullopt;
  const std::string_view rest = line.substr(5);
  const std::size_t close = rest.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  const Host host = host_of(rest.substr(0, close + 1));
  const auto tokens = tokens_of(rest.substr(close + 1));
  if (tokens.empty()) return std::nullopt;
  const std::string_view size = tokens[0].substr(0, tokens[0].find('('));
  address = std::string(host.address);
  return fmt::format("Pinging {} with {} bytes of data:", windows_host(host), size);
}

// "64 bytes from host (address): icmp_seq=1 ttl=64 time=0.049 ms"
std::optional<std::string> ping_reply(std::string_view line) {
  const std::size_t from = line.find(" bytes from ");
  const std::size_t fields = line.find(": icmp_seq=");
  if (from == std::string_view::npos || fields == std::string_view::npos || fields < from)
    return std::nullopt;
  const Host host = host_of(line.substr(from + 12, fields - from - 12));
  const auto tokens = tokens_of(line.substr(fields + 2));
  std::string out = fmt::format("Reply from {}:", host.address);
  // Linux counts the 8-byte ICMP header in; Windows names the payload alone.
  if (const auto bytes = number_of(line.substr(0, from)); bytes && *bytes >= 8) {
    out += fmt::format(" bytes={}", *bytes - 8);
  }
  if (const std::string_view time = value_of(tokens, "time="); !time.empty())
    out += fmt::format(" time={}ms", time);
  if (const std::string_view ttl = value_of(tokens, "ttl="); !ttl.empty()) out += fmt::format(" TTL={}", ttl);
  return out;
}

// "From 10.0.0.1 icmp_seq=1 Destination Host Unreachable"
std::optional<std::string> ping_error_reply(std::string_view line) {
  if (!line.starts_with("From ")) return std::nullopt;
  const std::size_t seq = line.find(" icmp_seq=");
  if (seq == std::string_view::npos) return std::nullopt;
  const Host host = host_of(line.substr(5, seq - 5));
  const std::size_t text = line.find(' ', seq + 1);
  std::string_view message = text == std::string_view::npos ? std::string_view{} : trim(line.substr(text));
  if (message == "Destination Host Unreachable") message = "Destination host unreachable";
  if (message == "Destination Net Unreachable") message = "Destination net unreachable";
  if (message == "Time to live exceeded") message = "TTL expired in transit";
  return fmt::format("Reply from {}: {}.", host.address, message);
}

// "3 packets transmitted, 3 received, 0% packet loss, time 2034ms" (with "+N errors, " and such
// between when there were any)
std::optional<std::string> ping_counts(std::string_view line) {
  const std::size_t sent_end = line.find(" packets transmitted, ");
  if (sent_end == std::string_view::npos) return std::nullopt;
  const auto sent = number_of(line.substr(0, sent_end));
  const std::string_view rest = line.substr(sent_end + 22);
  const auto received = number_of(rest.substr(0, rest.find(' ')));
  const std::size_t loss_end = rest.find("% packet loss");
  if (!sent || !received || loss_end == std::string_view::npos) return std::nullopt;
  const std::size_t loss_start = rest.rfind(' ', loss_end);
  const std::string_view loss = rest.substr(loss_start + 1, loss_end - loss_start - 1);
  const unsigned long lost = *sent > *received ? *sent - *received : 0;
  return fmt::format("    Packets: Sent = {}, Received = {}, Lost = {} ({}% loss),", *sent, *received, lost,
                     loss);
}

// "rtt min/avg/max/mdev = 0.049/0.057/0.062/0.005 ms"
std::optional<std::string> ping_times(std::string_view line) {
  if (!line.starts_with("rtt min/avg/max") && !line.starts_with("round-trip min/avg/max"))
    return std::nullopt;
  const std::size_t equals = line.find(" = ");
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view values = line.substr(equals + 3);
  values = values.substr(0, values.find(' '));
  std::array<std::string_view, 3> figures;  // min, avg, max
  for (std::string_view& figure : figures) {
    const std::size_t slash = values.find('/');
    figure = values.substr(0, slash);
    values = slash == std::string_view::npos ? std::string_view{} : values.substr(slash + 1);
  }
  return fmt::format(
      "Approximate round trip times in milli-seconds:{}    Minimum = {}ms, Maximum = {}ms, Average = {}ms",
      kLineEnd, figures[0], figures[2], figures[1]);
}

std::optional<std::string> ping_line(std::string_view line, std::string& address) {
  if (auto header = ping_header(line, address)) return header;
  if (auto reply = ping_reply(line)) return reply;
  if (auto reply = ping_error_reply(line)) return reply;
  if (line.starts_with("--- ") && line.ends_with(" ping statistics ---")) {
    return fmt::format("Ping statistics for {}:",
                       address.empty() ? line.substr(4, line.size() - 24) : address);
  }
  if (auto counts = ping_counts(line)) return counts;
  return ping_times(line);
}

// ---- traceroute ------------------------------------------------------------------------------

// "traceroute to host (address), 30 hops max, 60 byte packets"
std::optional<std::string> tracert_header(std::string_view line) {
  if (!line.starts_with("traceroute to ")) return std::nullopt;
  const std::string_view rest = line.substr(14);
  const std::size_t close = rest.find("), ");
  if (close == std::string_view::npos) return std::nullopt;
  const Host host = host_of(rest.substr(0, close + 1));
  const auto tokens = tokens_of(rest.substr(close + 3));
  const std::string_view hops = tokens.empty() ? std::string_view("30") : tokens[0];
  if (host.name.empty() || host.name == host.address) {
    return fmt::format("{0}Tracing route to {1} over a maximum of {2} hops{0}", kLineEnd, host.address, hops);
  }
  return fmt::format("{0}Tracing route to {1}{0}over a maximum of {2} hops:{0}", kLineEnd, windows_host(host),
                     hops);
}

// traceroute marks a probe that an ICMP error answered ("!H", "!N", "!X", "!F-1500", "!13", ...); a bare
// "!" only notes a reply's low TTL and is no error.
bool is_error_mark(std::string_view token) {
  return token.size() > 1 && token.front() == '!';
}

// What Windows reports for such a probe. The codes without a text of their own here (administratively
// prohibited, source route failed, ...) read as the host unreachable; the readers take no figure from it.
std::string_view windows_report(std::string_view mark) {
  if (mark == "!N") return "Destination net unreachable.";
  if (mark == "!P") return "Destination protocol unreachable.";
  if (mark.starts_with("!F")) return "Packet needs to be fragmented but DF set.";
  return "Destination host unreachable.";
}

// " 3  edge3 (10.0.0.1)  12.1 ms  11.0 ms *" -> "  3    12.1 ms    11.0 ms      *    edge3 [10.0.0.1]".
// Later probes answered by another host name it again; Windows shows one host, the first is kept.
// A probe answered with an error has no time on Windows: the line names the host that reported and
// what it reported, and ends there ("  2  10.0.0.1  reports: Destination host unreachable.").
std::optional<std::string> tracert_hop(std::string_view line) {
  const auto tokens = tokens_of(line);
  if (tokens.empty()) return std::nullopt;
  const auto hop = number_of(tokens[0]);
  if (!hop) return std::nullopt;
  std::string out = fmt::format("{:>3}  ", *hop);
  std::optional<Host> first_host;
  std::optional<Host> host;  // the one that answered the probes that follow it
  bool any_time = false;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const std::string_view token = tokens[i];
    if (token == "*") {
      out += "    *    ";
    } else if (is_time(token) && i + 1 < tokens.size() && tokens[i + 1] == "ms") {
      if (i + 2 < tokens.size() && is_error_mark(tokens[i + 2])) {
        if (host) out += windows_host(*host) + "  ";
        out += fmt::format("reports: {}", windows_report(tokens[i + 2]));
        return out;
      }
      out += fmt::format("{:>6} ms  ", token);
      any_time = true;
      ++i;
    } else if (token.starts_with("!")) {
      continue;  // a mark with no time before it: nothing to take out
    } else {
      const bool named =
          i + 1 < tokens.size() && tokens[i + 1].starts_with("(") && tokens[i + 1].ends_with(")");
      host = named ? Host{token, tokens[i + 1].substr(1, tokens[i + 1].size() - 2)} : Host{token, token};
      if (!first_host) first_host = host;
      if (named) ++i;
    }
  }
  if (first_host) {
    out += windows_host(*first_host);
  } else if (!any_time) {
    out += "Request timed out.";
  }
  while (out.back() == ' ') out.pop_back();
  return out;
}

std::string rewrite(std::string_view text, auto&& rewrite_line) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (std::string_view line : lines_of(text)) {
    auto rewritten = rewrite_line(trim(line));
    if (rewritten && rewritten->empty()) continue;  // a line Windows would not print
    out += rewritten ? std::string_view(*rewritten) : line;
    out += kLineEnd;
  }
  return out;
}

}  // namespace

ProcessOutput windows_ping_output(const ProcessOutput& linux_output, std::string_view target) {
  if (trim(linux_output.stdout_bytes).empty() && names_unknown_host(linux_output.stderr_bytes)) {
    return ProcessOutput{
        1,
        fmt::format("Ping request could not find host {}. Please check the name and try again.{}", target,
                    kLineEnd),
        {}};
  }
  std::string address;
  std::string out =
      rewrite(linux_output.stdout_bytes, [&](std::string_view line) -> std::optional<std::string> {
        if (line.find("(DUP!)") != std::string_view::npos)
          return std::string();  // Windows never reports these
        return ping_line(line, address);
      });
  return ProcessOutput{linux_output.exit_code, std::move(out), linux_output.stderr_bytes};
}

ProcessOutput windows_tracert_output(const ProcessOutput& linux_output, std::string_view target) {
  if (trim(linux_output.stdout_bytes).empty() && names_unknown_host(linux_output.stderr_bytes)) {
    return ProcessOutput{1, fmt::format("Unable to resolve target system name {}.{}", target, kLineEnd), {}};
  }
  std::string out =
      rewrite(linux_output.stdout_bytes, [](std::string_view line) -> std::optional<std::string> {
        if (auto header = tracert_header(line)) return header;
        return tracert_hop(line);
      });
  if (linux_output.exit_code == 0) out += fmt::format("{0}Trace complete.{0}", kLineEnd);
  return ProcessOutput{linux_output.exit_code, std::move(out), linux_output.stderr_bytes};
}

}  // namespace brimwell
