// One plain TCP exchange with a web server: connect, send the request bytes,
// collect the reply until the server closes the connection or a limit is hit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvex {

struct WebRequestLimits {
  std::size_t readSize = 2048;        // bytes asked for by one read
  int pollMs = 20;                    // pause between polls while nothing arrives
  int timeoutMs = 10000;              // for the connect, and again for the answer
                                      // from the request on
  std::size_t replyCap = 64 * 1024;   // the reply is cut here: a server that
                                      // streams without end cannot grow memory
};

// Connects to host:port (every address the name resolves to, in turn), sends
// `request` and appends what the server answers to *reply. Returns false when
// the name does not resolve, no connection could be made or the request could
// not be sent; a reply cut by the time limit or the cap still returns true
// with what arrived. A refused connection ends at once.
bool exchangeWebRequest(const std::string& host, int port, std::string_view request,
                        const WebRequestLimits& limits, std::string* reply);

}  // namespace tarvex
