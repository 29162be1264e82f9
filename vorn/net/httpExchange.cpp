// The socket side of one exchange: a non-blocking connect confirmed by a
// zero-time select, sends retried until everything is out, and reads until the
// server closes. Every failure ends the request instead of leaving it pending.
#include <fcntl.h>
#include <netdb.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "http.h"
#include "httpRequest.h"

int http_timeout_ms = 10000;
int http_max_reply_bytes = 16 << 20;

namespace {

constexpr int kInitialReceive = 0x10000;
constexpr int kMaxStatusToken = 15;

bool poll_socket(int s, bool* readable, bool* writable) {
  if (s >= FD_SETSIZE) return false;
  fd_set rd, wr;
  FD_ZERO(&rd);
  FD_ZERO(&wr);
  FD_SET(s, &rd);
  FD_SET(s, &wr);
  timeval zero{};
  if (select(s + 1, readable ? &rd : nullptr, writable ? &wr : nullptr, nullptr, &zero) < 0) return false;
  if (readable) *readable = FD_ISSET(s, &rd);
  if (writable) *writable = FD_ISSET(s, &wr);
  return true;
}

void fail(HttpRequest& r) { r.state = HTTP_FAILED; }

// Still connecting: confirm through writability and SO_ERROR; a refused or
// unreachable peer fails here.
void step_connect(HttpRequest& r) {
  bool writable = false;
  if (!poll_socket(r.socket, nullptr, &writable)) return fail(r);
  if (!writable) return;
  int err = 0;
  socklen_t len = sizeof(err);
  if (getsockopt(r.socket, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err != 0) return fail(r);
  r.connectPending = false;
}

void step_send(HttpRequest& r) {
  while (r.sent < r.outgoing.num) {
    ssize_t n = send(r.socket, r.outgoing.data + r.sent, size_t(r.outgoing.num - r.sent), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      return fail(r);
    }
    r.sent += int(n);
  }
}

void step_receive(HttpRequest& r) {
  char chunk[4096];
  for (;;) {
    bool readable = false;
    if (!poll_socket(r.socket, &readable, nullptr)) return fail(r);
    if (!readable) return;
    ssize_t n = recv(r.socket, chunk, sizeof(chunk), 0);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      return fail(r);
    }
    if (n == 0) {
      r.state = http_parse_reply(r) && r.status >= 200 && r.status < 300 ? HTTP_COMPLETED : HTTP_FAILED;
      return;
    }
    if (r.received.num + n > http_max_reply_bytes) return fail(r);
    if (r.received.cap == 0) r.received.reserve(kInitialReceive);
    r.received.reserveMore(int(n) + 1, 0);
    r.received.append(int(n), chunk);
  }
}

}  // namespace

int http_connect(const HttpUrl& url) {
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* res = nullptr;
  if (getaddrinfo(url.host, url.port, &hints, &res) != 0 || !res) return -1;
  int s = socket(res->ai_family, res->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, res->ai_protocol);
  if (s >= 0 && connect(s, res->ai_addr, res->ai_addrlen) != 0 && errno != EINPROGRESS) {
    close(s);
    s = -1;
  }
  freeaddrinfo(res);
  return s;
}

void http_process(HttpRequest& r, int64_t nowNs) {
  if (r.state != HTTP_PENDING) return;
  if (nowNs > r.deadlineNs) return fail(r);
  if (r.connectPending) {
    step_connect(r);
    if (r.connectPending) return;
  }
  if (r.sent < r.outgoing.num) return step_send(r);
  step_receive(r);
}

// "HTTP/1.0 <status>[ <reason>]\r\n ... \r\n\r\n<body>": the status line is
// read up to its own end, so spaces further on never count as its separators.
bool http_parse_reply(HttpRequest& r) {
  r.received.push(0);  // terminator behind the body; not part of it
  r.received.num--;
  const char* text = r.received.data;
  const char* headerEnd = strstr(text, "\r\n\r\n");
  if (!headerEnd) return false;
  const char* lineEnd = strstr(text, "\r\n");
  const char* sp1 = static_cast<const char*>(memchr(text, ' ', size_t(lineEnd - text)));
  if (!sp1) return false;
  const char* tokenEnd = static_cast<const char*>(memchr(sp1 + 1, ' ', size_t(lineEnd - sp1 - 1)));
  if (!tokenEnd) tokenEnd = lineEnd;
  if (tokenEnd == sp1 + 1 || tokenEnd - sp1 - 1 > kMaxStatusToken) return false;
  char token[kMaxStatusToken + 1] = {};
  memcpy(token, sp1 + 1, size_t(tokenEnd - sp1 - 1));
  r.status = atoi(token);
  const char* reason = tokenEnd < lineEnd ? tokenEnd + 1 : lineEnd;
  size_t reasonLen = size_t(lineEnd - reason);
  if (reasonLen >= sizeof(r.reason)) reasonLen = sizeof(r.reason) - 1;
  memcpy(r.reason, reason, reasonLen);
  r.reason[reasonLen] = 0;
  r.bodyStart = int(headerEnd + 4 - text);
  return true;
}
