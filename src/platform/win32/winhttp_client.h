#pragma once
// HTTP through WinHTTP: http and https only, redirects followed by WinHTTP's own policy (never from
// https down to http). The request's total time limit covers the whole exchange, redirects included:
// past it the caller has its answer (no status yet: a send failure; a status: the body cut short),
// whatever the server still trickles.
#include <cstddef>

#include "platform/http.h"

namespace brimwell {

class WinHttpClient : public Http {
 public:
  // A larger body is cut off and reported as unreadable: the only caller reads a small record.
  static constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 20;

  Expected<HttpResponse, HttpError> get(const HttpRequest& request) override;
};

}  // namespace brimwell
