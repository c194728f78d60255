// The update file on the vendor's server and the plain HTTP/1.0 fetch of it.
#pragma once

#include <string>
#include <string_view>

#include "platform/web_request.h"

namespace tarvex {

// The vendor's web server, host[:port]. The environment variable below
// replaces it (the tests point it at a server of their own).
inline constexpr std::string_view kVendorServer = "www.velmora.example";
inline constexpr const char* kVendorServerVariable = "TARVEX_UPDATE_SERVER";
inline constexpr std::string_view kUpdateFilePath = "/files/tarvex.dat";
inline constexpr std::string_view kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; en)";

// "http://" + the server (or $TARVEX_UPDATE_SERVER) + "/files/tarvex.dat".
std::string updateFileAddress();

struct WebAddress {
  std::string host;   // without the port
  std::string path;   // begins with "/"
  int port = 80;      // 0 when the URL's port is not a number from 1 to 65535
};

// "http://host:8080/a/b" -> {"host", "/a/b", 8080}; the scheme is optional and
// the path is "/" when the URL has none.
WebAddress splitWebAddress(std::string_view url);

// The exact request bytes: GET, Host (the name only), Accept, User-Agent and
// "Connection: close", each line ended by CR LF, then a blank line.
std::string buildWebRequest(const WebAddress& address, std::string_view userAgent);

// The reply's body as far as the next blank line, trimmed of blanks and line
// ends, cut to its first three characters; "" when the reply has no blank line.
std::string replyBodyStart(std::string_view reply);

// Fetches `url` and returns replyBodyStart() of the reply, or "" on any
// failure. An empty userAgent means kDefaultUserAgent.
std::string FetchWebText(std::string_view url, std::string_view userAgent, const WebRequestLimits& limits = {});

}  // namespace tarvex
