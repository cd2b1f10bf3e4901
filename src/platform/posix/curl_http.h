#pragma once
// HTTP through libcurl: http and https only, redirects followed (at most 10), the request's total
// time limit covering connection, sending and the whole body.
#include "platform/http.h"

namespace brimwell {

class CurlHttp : public Http {
 public:
  CurlHttp();
  Expected<HttpResponse, HttpError> get(const HttpRequest& request) override;
};

}  // namespace brimwell
