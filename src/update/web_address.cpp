#include "update/web_address.h"

#include <charconv>
#include <cstdlib>

#include "core/text.h"

namespace tarvex {

namespace {

bool isBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The port text after the host, or 0 when it is not a usable port.
int parsePort(std::string_view text) {
  int port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) return 0;
  return port;
}

}  // namespace

std::string updateFileAddress() {
  const char* server = std::getenv(kVendorServerVariable);
  std::string host = server && *server ? std::string(server) : std::string(kVendorServer);
  return "http://" + host + std::string(kUpdateFilePath);
}

WebAddress splitWebAddress(std::string_view url) {
  if (url.size() >= 7 && equalsIgnoreCase(url.substr(0, 7), "http://")) url.remove_prefix(7);
  WebAddress address;
  size_t slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  address.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  // "[::1]:8080": the colon that starts the port follows the bracket.
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    address.port = parsePort(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
  }
  if (authority.size() >= 2 && authority.front() == '[' && authority.back() == ']')
    authority = authority.substr(1, authority.size() - 2);
  address.host = std::string(authority);
  return address;
}

std::string buildWebRequest(const WebAddress& address, std::string_view userAgent) {
  std::string request;
  request += "GET " + address.path + " HTTP/1.0\r\n";
  request += "Host: " + address.host + "\r\n";
  request += "Accept: */*\r\n";
  request += "User-Agent: " + std::string(userAgent) + "\r\n";
  request += "Connection: close\r\n\r\n";
  return request;
}

std::string replyBodyStart(std::string_view reply) {
  size_t start = reply.find("\r\n\r\n");
  if (start == std::string_view::npos) return {};
  std::string_view body = reply.substr(start + 4);
  body = body.substr(0, body.find("\r\n\r\n"));
  while (!body.empty() && isBlankOrLineEnd(body.front())) body.remove_prefix(1);
  while (!body.empty() && isBlankOrLineEnd(body.back())) body.remove_suffix(1);
  return std::string(body.substr(0, 3));
}

std::string FetchWebText(std::string_view url, std::string_view userAgent, const WebRequestLimits& limits) {
  if (url.empty()) return {};
  WebAddress address = splitWebAddress(url);
  if (address.host.empty() || address.port == 0) return {};
  std::string request = buildWebRequest(address, userAgent.empty() ? kDefaultUserAgent : userAgent);
  std::string reply;
  if (!exchangeWebRequest(address.host, address.port, request, limits, &reply)) return {};
  return replyBodyStart(reply);
}

}  // namespace tarvex
