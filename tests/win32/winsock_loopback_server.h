#pragma once
// An HTTP server on 127.0.0.1 (an ephemeral port) for the WinHTTP tests, on Winsock. It hands each
// connection's request head to a handler, which writes the answer itself; one connection at a time.
// Handlers that take their time poll stopping(), so the destructor never waits long.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brimwell {

class WinsockLoopbackServer {
 public:
  using Handler =
      std::function<void(WinsockLoopbackServer& server, SOCKET client, const std::string& request)>;

  explicit WinsockLoopbackServer(Handler handler) : handler_(std::move(handler)) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    int length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~WinsockLoopbackServer() {
    stop_ = true;
    ::closesocket(listener_);
    thread_.join();
    ::WSACleanup();
  }

  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  bool stopping() const { return stop_; }

  // False once the client has hung up.
  static bool send_all(SOCKET client, std::string_view text) {
    while (!text.empty()) {
      const int n = ::send(client, text.data(), static_cast<int>(text.size()), 0);
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Waits, but no longer than the server runs.
  void pause(std::chrono::milliseconds time) const {
    const auto until = std::chrono::steady_clock::now() + time;
    while (!stop_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One byte at a time, `gap` apart, until the text is out, the client hangs up or the server stops.
  void trickle(SOCKET client, std::string_view text, std::chrono::milliseconds gap) const {
    for (const char c : text) {
      if (stop_ || !send_all(client, std::string_view(&c, 1))) return;
      pause(gap);
    }
  }

 private:
  void serve() {
    while (!stop_) {
      SOCKET client = ::accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, got);
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      handler_(*this, client, request);
      ::closesocket(client);
    }
  }

  Handler handler_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace brimwell
