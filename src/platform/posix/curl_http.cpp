#include "platform/posix/curl_http.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace brimwell {
namespace {

constexpr int kMaxRedirects = 10;

// What the header callback learns of a hop's response as it arrives. A redirect is passed over, so
// `complete` means the status and headers of a final response are in.
struct Progress {
  std::string body;
  long status = 0;
  bool location_seen = false;
  bool complete = false;
  bool too_large = false;
};

bool starts_with_ci(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char a = static_cast<char>(line[i] | 0x20), b = static_cast<char>(prefix[i] | 0x20);
    if (a != b) return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& progress = *static_cast<Progress*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    progress.status = 0;
    progress.location_seen = false;
    progress.complete = false;
    const auto space = line.find(' ');
    if (space != std::string_view::npos && space + 4 <= line.size()) {
      long code = 0;
      for (std::size_t i = space + 1; i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i) {
        code = code * 10 + (line[i] - '0');
      }
      progress.status = code;
    }
  } else if (starts_with_ci(line, "location:")) {
    progress.location_seen = true;
  } else if (line == "\r\n" || line == "\n") {
    const bool followed_redirect = progress.status >= 300 && progress.status < 400 && progress.location_seen;
    // 1xx answers come before the real one.
    progress.complete = !followed_redirect && progress.status >= 200;
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& progress = *static_cast<Progress*>(user);
  if (progress.body.size() + size * count > kHttpBodyLimit) {
    progress.too_large = true;
    return 0;  // ends the transfer with a write error
  }
  progress.body.append(data, size * count);
  return size * count;
}

std::string describe(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && *detail != '\0') {
    std::string_view d(detail);
    while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.remove_suffix(1);
    text += ": ";
    text += d;
  }
  return text;
}

}  // namespace

CurlHttp::CurlHttp() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Expected<HttpResponse, HttpError> CurlHttp::get(const HttpRequest& request) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return unexpected(HttpError{HttpError::Kind::Client, "could not create an HTTP client"});

  if (request.url.find('\0') != std::string::npos) {
    return unexpected(HttpError{HttpError::Kind::Send, "URL using bad/illegal format or missing URL"});
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    // A line break would end the header early and start another one.
    if (!is_valid_http_header(name, value)) {
      return unexpected(HttpError{HttpError::Kind::Client, "invalid HTTP header: " + name});
    }
    const std::string line = name + ": " + value;
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return unexpected(HttpError{HttpError::Kind::Client, "out of memory"});
    (void)headers.release();
    headers.reset(grown);
  }

  char error_text[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Every hop is a request of its own, so a redirect to another scheme is refused like a first address.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, not by libcurl: its time limit starts again, short of what is left,
  // at every hop it follows. Each hop here gets what is left of the one limit of the whole request.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + request.total_timeout;
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return unexpected(HttpError{HttpError::Kind::Send, describe(CURLE_OPERATION_TIMEDOUT, nullptr)});
    Progress progress;
    error_text[0] = '\0';
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &progress);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &progress);

    const CURLcode done = curl_easy_perform(c);
    if (done == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      char* next = nullptr;
      if (status >= 300 && status < 400 && curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next) == CURLE_OK &&
          next != nullptr) {
        if (hop == kMaxRedirects) {
          const std::string detail = "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed";
          return unexpected(
              HttpError{HttpError::Kind::Send, describe(CURLE_TOO_MANY_REDIRECTS, detail.c_str())});
        }
        url = next;
        continue;
      }
      return HttpResponse{static_cast<int>(status), std::move(progress.body), std::nullopt};
    }
    if (progress.complete) {
      return HttpResponse{static_cast<int>(progress.status), std::move(progress.body),
                          progress.too_large ? std::string(kHttpBodyTooLarge) : describe(done, error_text)};
    }
    return unexpected(HttpError{HttpError::Kind::Send, describe(done, error_text)});
  }
}

}  // namespace brimwell
