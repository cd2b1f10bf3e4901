#pragma once
// HTTP through WinHTTP: http and https only, redirects followed by WinHTTP's own policy (never from
// https down to http), the request's total time limit spread over every phase of the exchange.
#include "platform/http.h"

namespace brimwell {

class WinHttpClient : public Http {
 public:
  Expected<HttpResponse, HttpError> get(const HttpRequest& request) override;
};

}  // namespace brimwell
