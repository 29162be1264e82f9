// The request queue. Callbacks run without the queue lock, so they may start
// new requests; those are appended and wait for the next call.
#include "http.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "httpRequest.h"

namespace {

struct HttpEntry {
  uint64_t userValue;
  HttpCallback callback;
  HttpRequest* request;
};

std::mutex http_queue_mutex;
std::vector<HttpEntry> http_queue;

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void build_url(DynArray<char>& url, const char* base, const GenSlice<String>& pairs) {
  url.append(int(strlen(base)), base);
  for (int i = 0; i + 1 < pairs.num; i += 2) {
    url.push(i == 0 ? '?' : '&');
    http_append_encoded(url, pairs[i]);
    url.push('=');
    http_append_encoded(url, pairs[i + 1]);
  }
  url.push(0);
}

void build_message(DynArray<char>& out, const HttpUrl& url, const void* body, int bodySize) {
  const char* fmt = body ? "POST %s HTTP/1.0\r\nHost: %s:%s\r\nContent-Length: %d\r\n\r\n" : "GET %s HTTP/1.0\r\nHost: %s:%s\r\n\r\n";
  int len = snprintf(nullptr, 0, fmt, url.path, url.host, url.port, bodySize);
  out.resize(len + 1);
  snprintf(out.data, size_t(len) + 1, fmt, url.path, url.host, url.port, bodySize);
  out.resize(len);
  if (body && bodySize > 0) out.append(bodySize, static_cast<const char*>(body));
}

void release_request(HttpRequest* r) {
  if (r->socket >= 0) close(r->socket);
  delete r;
}

HttpResponse response_of(uint64_t userValue, HttpRequest* r) {
  HttpResponse res;
  res.userValue = userValue;
  res.status = r->status;
  res.ok = r->state == HTTP_COMPLETED;
  if (res.ok)
    res.data.set(r->received.data + r->bodyStart, r->received.num - r->bodyStart);
  else
    res.data = r->reason;
  return res;
}

}  // namespace

void http_request(const char* url, const GenSlice<String>& pairs, const void* body, int bodySize,
                  uint64_t userValue, HttpCallback callback) {
  DynArray<char> full;
  build_url(full, url, pairs);
  HttpUrl parts;
  int s = parse_http_url(full.data, &parts) ? http_connect(parts) : -1;
  if (s < 0) {
    HttpResponse res;
    res.userValue = userValue;
    res.status = -1;
    callback(res);
    return;
  }
  auto* r = new HttpRequest;
  r->socket = s;
  r->deadlineNs = now_ns() + int64_t(http_timeout_ms) * 1000000;
  build_message(r->outgoing, parts, body, body ? bodySize : 0);
  std::lock_guard<std::mutex> lock(http_queue_mutex);
  http_queue.push_back({userValue, std::move(callback), r});
}

bool process_http_requests() {
  std::unique_lock<std::mutex> lock(http_queue_mutex);
  for (size_t i = http_queue.size(); i-- > 0;) {
    HttpRequest* r = http_queue[i].request;
    http_process(*r, now_ns());
    if (r->state == HTTP_PENDING) continue;
    HttpResponse res = response_of(http_queue[i].userValue, r);
    release_request(r);
    HttpCallback callback = std::move(http_queue[i].callback);
    http_queue.erase(http_queue.begin() + long(i));
    lock.unlock();
    callback(res);
    lock.lock();
    // While unlocked, another caller (a fatal error draining the queue on its
    // own thread, or the callback itself) may have finished entries below i.
    if (i > http_queue.size()) i = http_queue.size();
  }
  // What is left is pending, including requests that callbacks started: a drain
  // loop must wait for those too.
  return !http_queue.empty();
}
