#include "platform/win32/winhttp_client.h"

#include <windows.h>
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include <chrono>

#include "platform/win32/wide_text.h"

namespace brimwell {
namespace {

using Clock = std::chrono::steady_clock;

class Internet {
 public:
  explicit Internet(HINTERNET h = nullptr) : handle_(h) {}
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  ~Internet() {
    if (handle_ != nullptr) ::WinHttpCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

constexpr std::string_view kTimedOut = "Operation timed out";

HttpError send_error(const char* step) {
  const DWORD code = ::GetLastError();
  if (code == ERROR_WINHTTP_TIMEOUT) return HttpError{HttpError::Kind::Send, std::string(kTimedOut)};
  return HttpError{HttpError::Kind::Send, std::string(step) + ": " + os_error_text(os_error_from(code))};
}

// What is left of the total limit, at least 1 ms (WinHTTP reads 0 as "no limit").
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 1 ? 1 : static_cast<int>(left);
}

// Each phase gets what is left of the total, so the phases together never run past it. Waiting for
// the response head has a limit of its own besides the four of WinHttpSetTimeouts.
void limit(HINTERNET handle, Clock::time_point deadline) {
  DWORD ms = static_cast<DWORD>(remaining_ms(deadline));
  ::WinHttpSetTimeouts(handle, static_cast<int>(ms), static_cast<int>(ms), static_cast<int>(ms),
                       static_cast<int>(ms));
  ::WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
}

Expected<HttpResponse, HttpError> bad_url() {
  return unexpected(HttpError{HttpError::Kind::Send, "URL using bad/illegal format or missing URL"});
}

}  // namespace

Expected<HttpResponse, HttpError> WinHttpClient::get(const HttpRequest& request) {
  const auto deadline = Clock::now() + request.total_timeout;
  if (request.url.find('\0') != std::string::npos) return bad_url();
  std::wstring headers;
  for (const auto& [name, value] : request.headers) {
    // A line break would end the header early and start another one.
    if (!is_valid_http_header(name, value)) {
      return unexpected(HttpError{HttpError::Kind::Client, "invalid HTTP header: " + name});
    }
    headers += widen(name + ": " + value + "\r\n");
  }

  const std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    return bad_url();
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  HINTERNET opened = ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0);
  // Systems before Windows 8.1 lack the automatic proxy type.
  if (opened == nullptr) {
    opened = ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
  }
  Internet session(opened);
  if (!session) return unexpected(HttpError{HttpError::Kind::Client, "could not create an HTTP client"});
  limit(session.get(), deadline);
  Internet connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return unexpected(send_error("connect"));
  const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  Internet call(::WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
  if (!call) return unexpected(send_error("request"));
  limit(call.get(), deadline);

  if (!::WinHttpSendRequest(call.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) ||
      !::WinHttpReceiveResponse(call.get(), nullptr)) {
    return unexpected(send_error("send"));
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!::WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return unexpected(send_error("status"));
  }
  HttpResponse response;
  response.status = static_cast<int>(status);
  char buffer[16384];
  for (;;) {
    if (Clock::now() >= deadline) {
      response.body_error = std::string(kTimedOut);
      return response;
    }
    limit(call.get(), deadline);
    DWORD got = 0;
    if (!::WinHttpReadData(call.get(), buffer, sizeof buffer, &got)) {
      response.body_error = send_error("read").message;
      return response;
    }
    if (got == 0) return response;
    response.body.append(buffer, got);
  }
}

}  // namespace brimwell
