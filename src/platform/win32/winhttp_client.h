#pragma once
// HTTP through WinHTTP: http and https only, redirects followed by WinHTTP's own policy (never from
// https down to http). The request's total time limit covers the whole exchange, redirects included:
// past it the caller has its answer (no status yet: a send failure; a status: the body cut short),
// whatever the server still trickles.
#include "platform/http.h"

namespace brimwell {

class WinHttpClient : public Http {
 public:
  Expected<HttpResponse, HttpError> get(const HttpRequest& request) override;
};

}  // namespace brimwell
