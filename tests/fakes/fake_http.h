#pragma once
// An HTTP client for tests: one canned answer (or a handler), every request recorded.
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/http.h"

namespace brimwell {

class FakeHttp : public Http {
 public:
  using Answer = Expected<HttpResponse, HttpError>;

  // A handler runs outside the lock, so it may wait while the test looks at the requests.
  Answer get(const HttpRequest& request) override {
    std::function<Answer(const HttpRequest&)> handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (!handler_) return answer_;
      handler = handler_;
    }
    return handler(request);
  }

  void respond(int status, std::string body) {
    std::lock_guard lock(mutex_);
    answer_ = HttpResponse{status, std::move(body), std::nullopt};
  }
  void respond(HttpResponse response) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(response);
  }
  void fail(HttpError error) {
    std::lock_guard lock(mutex_);
    answer_ = unexpected(std::move(error));
  }
  void handle_with(std::function<Answer(const HttpRequest&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  Answer answer_ = unexpected(HttpError{HttpError::Kind::Send, "no answer set in the test"});
  std::function<Answer(const HttpRequest&)> handler_;
  std::vector<HttpRequest> requests_;
};

}  // namespace brimwell
