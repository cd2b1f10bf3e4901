#include "platform/win32/winhttp_client.h"

#include <windows.h>
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win32/wide_text.h"
#include "platform/win32/winhttp_messages.h"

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
  // Wine's WinHTTP passes on the socket's own timeout code.
  if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT)
    return HttpError{HttpError::Kind::Send, std::string(kTimedOut)};
  return HttpError{
      HttpError::Kind::Send,
      std::string(step) + ": " + os_error_text(OsError{static_cast<int>(code), winhttp_message(code)})};
}

// What is left of the total limit, at least 1 ms (WinHTTP reads 0 as "no limit").
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 1 ? 1 : static_cast<int>(left);
}

// WinHTTP's own limits hold per operation (each receive starts its clock again), so they alone let a
// server that trickles its answer run far past the total. They are still set, to what is left of the
// total, so that the exchange's thread ends soon after its caller has stopped waiting for it.
void limit(HINTERNET handle, Clock::time_point deadline) {
  DWORD ms = static_cast<DWORD>(remaining_ms(deadline));
  ::WinHttpSetTimeouts(handle, static_cast<int>(ms), static_cast<int>(ms), static_cast<int>(ms),
                       static_cast<int>(ms));
  ::WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
}

HttpError bad_url() {
  return HttpError{HttpError::Kind::Send, "URL using bad/illegal format or missing URL"};
}

struct Target {
  std::wstring host;
  INTERNET_PORT port = 0;
  bool secure = false;
  std::wstring path;
  std::wstring headers;
  std::wstring url;  // whole, for a proxy look-up
};

// One exchange, shared by the caller and the thread that runs it: the caller stops waiting at the
// deadline and leaves the thread to end by itself, so whatever the thread still touches lives here.
struct Exchange {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  bool abandoned = false;  // the caller has answered; the thread stops at its next step
  int status = 0;          // set once the final response's head is in, after any redirects
  std::string body;
  std::optional<std::string> body_error;
  std::optional<HttpError> error;

  // Records how the exchange ended, unless the caller has already answered.
  void finish(std::optional<HttpError> failure = std::nullopt) {
    std::lock_guard lock(mutex);
    if (failure) error = std::move(failure);
    finished = true;
    changed.notify_all();
  }
};

// Frees the texts the system allocated for a proxy setting.
void free_text(LPWSTR text) {
  if (text != nullptr) ::GlobalFree(text);
}

// Where the automatic proxy type is missing, the user's own proxy settings are applied to the request
// by hand: a named proxy as it stands, a configuration script or auto-detection through the system's
// look-up for this URL. Whatever cannot be read leaves the request on the session's settings.
void apply_user_proxy(HINTERNET session, HINTERNET call, const std::wstring& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&user)) return;
  WINHTTP_PROXY_INFO chosen{};
  bool looked_up = false;
  if (user.fAutoDetect || user.lpszAutoConfigUrl != nullptr) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = user.lpszAutoConfigUrl != nullptr ? WINHTTP_AUTOPROXY_CONFIG_URL : 0;
    if (user.fAutoDetect) {
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.lpszAutoConfigUrl = user.lpszAutoConfigUrl;
    options.fAutoLogonIfChallenged = TRUE;
    looked_up = ::WinHttpGetProxyForUrl(session, url.c_str(), &options, &chosen) != 0;
  }
  if (looked_up) {
    ::WinHttpSetOption(call, WINHTTP_OPTION_PROXY, &chosen, sizeof chosen);
  } else if (user.lpszProxy != nullptr) {
    WINHTTP_PROXY_INFO named{WINHTTP_ACCESS_TYPE_NAMED_PROXY, user.lpszProxy, user.lpszProxyBypass};
    ::WinHttpSetOption(call, WINHTTP_OPTION_PROXY, &named, sizeof named);
  }
  free_text(chosen.lpszProxy);
  free_text(chosen.lpszProxyBypass);
  free_text(user.lpszAutoConfigUrl);
  free_text(user.lpszProxy);
  free_text(user.lpszProxyBypass);
}

void run_exchange(Exchange& exchange, const Target& target, Clock::time_point deadline) {
  HINTERNET opened = ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0);
  // Systems before Windows 8.1 lack the automatic proxy type, which reads the user's proxy settings.
  const bool by_hand = opened == nullptr;
  if (by_hand) {
    opened = ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
  }
  Internet session(opened);
  if (!session) return exchange.finish(HttpError{HttpError::Kind::Client, "could not create an HTTP client"});
  limit(session.get(), deadline);
  Internet connection(::WinHttpConnect(session.get(), target.host.c_str(), target.port, 0));
  if (!connection) return exchange.finish(send_error("connect"));
  Internet call(::WinHttpOpenRequest(connection.get(), L"GET", target.path.c_str(), nullptr,
                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     target.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!call) return exchange.finish(send_error("request"));
  limit(call.get(), deadline);
  if (by_hand) apply_user_proxy(session.get(), call.get(), target.url);

  const std::wstring& headers = target.headers;
  if (!::WinHttpSendRequest(call.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) ||
      !::WinHttpReceiveResponse(call.get(), nullptr)) {
    return exchange.finish(send_error("send"));
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!::WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return exchange.finish(send_error("status"));
  }
  {
    std::lock_guard lock(exchange.mutex);
    exchange.status = static_cast<int>(status);
  }
  char buffer[16384];
  for (;;) {
    limit(call.get(), deadline);
    DWORD got = 0;
    if (!::WinHttpReadData(call.get(), buffer, sizeof buffer, &got)) {
      const std::string message = send_error("read").message;
      std::lock_guard lock(exchange.mutex);
      exchange.body_error = message;
      break;
    }
    std::lock_guard lock(exchange.mutex);
    if (got == 0 || exchange.abandoned) break;
    if (exchange.body.size() + got > kHttpBodyLimit) {
      exchange.body_error = std::string(kHttpBodyTooLarge);
      break;
    }
    exchange.body.append(buffer, got);
  }
  exchange.finish();
}

}  // namespace

Expected<HttpResponse, HttpError> WinHttpClient::get(const HttpRequest& request) {
  const auto deadline = Clock::now() + request.total_timeout;
  if (request.url.find('\0') != std::string::npos) return unexpected(bad_url());
  Target target;
  for (const auto& [name, value] : request.headers) {
    // A line break would end the header early and start another one.
    if (!is_valid_http_header(name, value)) {
      return unexpected(HttpError{HttpError::Kind::Client, "invalid HTTP header: " + name});
    }
    target.headers += widen(name + ": " + value + "\r\n");
  }

  const std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    return unexpected(bad_url());
  }
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  target.url = url;
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.path.empty()) target.path = L"/";

  // A blocked WinHTTP call cannot be ended from outside on every system (Wine's keeps blocking when
  // its handle is closed), so the exchange runs on a thread of its own and the wait is what is bounded.
  auto exchange = std::make_shared<Exchange>();
  try {
    std::thread([exchange, target, deadline] { run_exchange(*exchange, target, deadline); }).detach();
  } catch (const std::system_error&) {
    run_exchange(*exchange, target, deadline);
  }

  std::unique_lock lock(exchange->mutex);
  exchange->changed.wait_until(lock, deadline, [&] { return exchange->finished; });
  if (exchange->error) return unexpected(std::move(*exchange->error));
  if (!exchange->finished) {
    exchange->abandoned = true;
    // Before the final status, the request was never answered; after it, the body was cut short.
    if (exchange->status == 0) return unexpected(HttpError{HttpError::Kind::Send, std::string(kTimedOut)});
    exchange->body_error = std::string(kTimedOut);
  }
  return HttpResponse{exchange->status, std::move(exchange->body), std::move(exchange->body_error)};
}

}  // namespace brimwell
