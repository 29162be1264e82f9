// A minimal non-blocking HTTP/1.0 client: requests are started with
// `http_request` and advanced by `process_http_requests` once per update step.
// Plain "http://" only; the reply is parsed when the server closes.
#pragma once

#include <cstdint>
#include <functional>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"

struct HttpResponse {
  uint64_t userValue = 0;
  String data;     // completed: the body; failed after a reply: the reason phrase
  int status = 0;  // 0: failed before a status line; -1: the request never started
  bool ok = false; // the reply arrived whole with a status below 300
};

using HttpCallback = std::function<void(HttpResponse&)>;

// Limits that keep a bad peer from holding the game: a request that has not
// finished in time fails, and so does a reply larger than the limit.
extern int http_timeout_ms;
extern int http_max_reply_bytes;

// pairs: key, value, key, value, ... (a last key without a value is ignored).
// A non-null body makes a POST. On an immediate failure the callback runs at once.
void http_request(const char* url, const GenSlice<String>& pairs, const void* body, int bodySize,
                  uint64_t userValue, HttpCallback callback);
// Advances every queued request once; true while any is still pending.
bool process_http_requests();

// Percent-encoding: A-Z a-z 0-9 - _ . stay, every other byte becomes %XX.
void http_append_encoded(DynArray<char>& out, const char* text);
