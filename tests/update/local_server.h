// A one-thread HTTP server on 127.0.0.1 for the update tests: it accepts one
// connection at a time, records the request bytes and answers as told.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvex::test {

class LocalServer {
 public:
  enum class Mode {
    Reply,       // sends the reply, then closes
    SplitReply,  // sends the headers, pauses, then the body: two short reads
    Silent,      // reads the request and never answers until stopped
    Stream,      // sends the headers and then 10 MB of digits
    Held,        // sends the reply once release() is called
  };

  explicit LocalServer(Mode mode, std::string reply = {}) : mode_(mode), reply_(std::move(reply)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t bytesSent() const { return sent_; }
  // Lets a Held server answer.
  void release() { released_ = true; }

 private:
  bool waitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  }

  void serve() {
    while (!stop_) {
      if (!waitReadable(listener_, 20)) continue;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      answer(fd);
      close(fd);
    }
  }

  // The request ends with its blank line (it has no body).
  std::string readRequest(int fd) {
    std::string request;
    char buffer[512];
    while (request.find("\r\n\r\n") == std::string::npos && waitReadable(fd, 2000)) {
      ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    return request;
  }

  bool sendText(int fd, const std::string& text) {
    ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent > 0) sent_ += static_cast<size_t>(sent);
    return sent == static_cast<ssize_t>(text.size());
  }

  void answer(int fd) {
    std::string request = readRequest(fd);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const std::string headers = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    switch (mode_) {
      case Mode::Reply:
        sendText(fd, reply_);
        break;
      case Mode::SplitReply:
        sendText(fd, headers);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        sendText(fd, reply_);
        break;
      case Mode::Silent:
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      case Mode::Held:
        while (!stop_ && !released_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sendText(fd, reply_);
        break;
      case Mode::Stream: {
        if (!sendText(fd, headers + "271")) break;
        const std::string chunk(64 * 1024, '7');
        for (int i = 0; i < 160 && !stop_ && sendText(fd, chunk); ++i) {
        }
        break;
      }
    }
  }

  Mode mode_;
  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> released_{false};
  std::atomic<std::size_t> sent_{0};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace tarvex::test
