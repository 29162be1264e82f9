// One HTTP exchange and its URL parts; internal to the client.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"

struct HttpUrl {
  char host[256];
  char port[16];
  const char* path;  // into the URL; "" when it ends after the host
};

// False unless the URL starts with "http://" and host and port fit.
bool parse_http_url(const char* url, HttpUrl* out);

enum HttpState { HTTP_PENDING, HTTP_COMPLETED, HTTP_FAILED };

struct HttpRequest {
  HttpState state = HTTP_PENDING;
  int status = 0;
  char reason[1024] = {};
  int socket = -1;
  bool connectPending = true;
  DynArray<char> outgoing;  // header then body; `sent` bytes of it are gone
  int sent = 0;
  DynArray<char> received;
  int bodyStart = 0;        // offset of the response data in `received`
  int64_t deadlineNs = 0;   // monotonic time after which the request fails
};

// Starts a non-blocking connect; -1 when name lookup or the start fails.
int http_connect(const HttpUrl& url);
// One step of the exchange; changes `state` when it ends.
void http_process(HttpRequest& r, int64_t nowNs);
// Splits a whole reply into status, reason and body; false when malformed.
bool http_parse_reply(HttpRequest& r);
