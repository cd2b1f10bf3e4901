#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/expected.h"

namespace brimwell {

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Covers connecting, sending and reading the whole response.
  std::chrono::milliseconds total_timeout{5000};
};

// A larger response body is cut off and reported as unreadable (body_error): the only caller reads a
// small release record, and a server must not make the program hold whatever it sends.
inline constexpr std::size_t kHttpBodyLimit = std::size_t{1} << 20;
inline constexpr std::string_view kHttpBodyTooLarge = "Response body is larger than 1 MiB";

struct HttpResponse {
  int status = 0;
  std::string body;
  // Set when the status arrived but the body could not be read whole (cut off, or the time ran out).
  std::optional<std::string> body_error;
};

struct HttpError {
  enum class Kind {
    Client,  // no client could be made for the request
    Send,    // no response status arrived: bad address, name resolution, connection, TLS, time limit
  };
  Kind kind = Kind::Send;
  std::string message;
};

// Whether a header can be sent as it is: a line break or NUL would end it early and start another one,
// and a colon in the name would move the split between name and value. Every backend refuses others.
inline bool is_valid_http_header(std::string_view name, std::string_view value) {
  constexpr std::string_view kLineEnds("\r\n\0", 3);
  return name.find_first_of(kLineEnds) == name.npos && value.find_first_of(kLineEnds) == value.npos &&
         name.find(':') == name.npos;
}

class Http {
 public:
  virtual ~Http() = default;
  // One GET, following redirects.
  virtual Expected<HttpResponse, HttpError> get(const HttpRequest& request) = 0;
};

}  // namespace brimwell
