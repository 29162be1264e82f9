/*
 * Drives the polled HTTP client against loopback servers and checks the exact bytes sent and the
 * response its callback receives. A typical case scripts a TestServer, passes http_request a
 * callback made by capture(), calls drain() to step the queue until it is empty, and then inspects
 * the Result. Requests that cannot start call back before http_request returns and need no
 * draining. The time and size limits are globals, so a case that changes one puts it back before
 * its assertions.
 */
#include "http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "httpRequest.h"
#include "testServer.h"

namespace {

// Must outlive its request, because the callback from capture() writes through a reference to it.
struct Result {
  bool called = false;
  HttpResponse res;
};

// Copies the response field by field, so the test can read it after the callback has returned.
HttpCallback capture(Result& out) {
  return [&out](HttpResponse& r) {
    out.called = true;
    out.res.userValue = r.userValue;
    out.res.data = r.data;
    out.res.status = r.status;
    out.res.ok = r.ok;
  };
}

// Callbacks of requests in progress run inside these calls. The loop also picks up requests which
// a callback adds, as long as process_http_requests still reports work.
void drain() {
  while (process_http_requests()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Goes by the length and not by a terminator, so zero bytes in a body survive the comparison.
std::string text(const String& s) { return std::string(s.ptr(), size_t(s.len())); }

TEST(Http, GetWithEncodedQuery) {
  TestServer server;
  server.reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello";
  server.start();
  DynArray<String> pairs;
  pairs.push(String("a b"));
  pairs.push(String("x&y\xE9"));
  pairs.push(String("k"));
  pairs.push(String("v-_.9"));
  // Pairs alternate key and value. This fifth entry has no value and must not show up in the
  // query, which ends after v-_.9.
  pairs.push(String("dangling"));
  Result r;
  http_request(server.url("/get").c_str(), pairs, nullptr, 0, 77, capture(r));
  drain();
  ASSERT_TRUE(r.called);
  EXPECT_TRUE(r.res.ok);
  EXPECT_EQ(r.res.status, 200);
  EXPECT_EQ(r.res.userValue, 77u);
  EXPECT_EQ(text(r.res.data), "hello");
  EXPECT_EQ(server.request(), "GET /get?a%20b=x%26y%E9&k=v-_.9 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n\r\n");
}

TEST(Http, PostWithBinaryBodies) {
  TestServer server;
  // The explicit length is 24 header bytes plus 3 body bytes; without it the string would stop at
  // the zero byte.
  server.reply = std::string("HTTP/1.0 201 Created\r\n\r\nA\0B", 27);
  server.start();
  const char body[] = {'{', 0, '}'};
  Result r;
  // An URL without a path leaves the path empty in the request line, hence the two spaces after
  // POST in the expected text.
  http_request(server.url("").c_str(), {}, body, 3, 0, capture(r));
  drain();
  ASSERT_TRUE(r.res.ok);
  EXPECT_EQ(r.res.data.len(), 3);
  EXPECT_EQ(text(r.res.data), std::string("A\0B", 3));
  EXPECT_EQ(server.request(), "POST  HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                                "\r\nContent-Length: 3\r\n\r\n" + std::string(body, 3));
}

// On failure the data holds the reason phrase and not the body: the 404 case gives "Not Found",
// never "missing". A status that cannot be read, or a header without its end, gives status 0.
TEST(Http, FailedRepliesCarryStatusAndReason) {
  struct Case {
    std::string reply;
    int status;
    std::string data;
  } cases[] = {
      {"HTTP/1.0 404 Not Found\r\n\r\nmissing", 404, "Not Found"},
      {"HTTP/1.0 302 Found\r\nLocation: /y\r\n\r\nmoved", 302, "Found"},  // a redirect is no success
      {"HTTP/1.0 404\r\n\r\nnot here at all", 404, ""},
      {"HTTP/1.0 abc OK\r\n\r\n", 0, "OK"},  // no status number: no success
      {"HTTP/1.0 2000000000000000000000 OK\r\n\r\n", 0, ""},  // over-long status token
      {"HTTP/1.0 200 OK\r\nno end of header", 0, ""},
      {"garbage", 0, ""},
  };
  for (const Case& c : cases) {
    TestServer server;
    server.reply = c.reply;
    server.start();
    Result r;
    http_request(server.url().c_str(), {}, nullptr, 0, 0, capture(r));
    drain();
    ASSERT_TRUE(r.called);
    EXPECT_FALSE(r.res.ok);
    EXPECT_EQ(r.res.status, c.status) << c.reply;
    EXPECT_EQ(text(r.res.data), c.data);
  }
}

// The callback has already run when http_request returns, with status -1 and the caller's
// userValue. The scheme must be lower-case http, and a 17-digit port is refused.
TEST(Http, RequestsThatCannotStartFailAtOnce) {
  for (const char* url : {"https://127.0.0.1/", "HTTP://127.0.0.1/", "http://127.0.0.1:12345678901234567/"}) {
    Result r;
    http_request(url, {}, nullptr, 0, 5, capture(r));
    EXPECT_TRUE(r.called) << url;
    EXPECT_EQ(r.res.status, -1);
    EXPECT_EQ(r.res.userValue, 5u);
  }
}

TEST(Http, RefusedPortEndsTheRequest) {
  int port;
  {
    TestServer closed;  // bound then closed: nothing listens there any more
    port = closed.port;
  }
  Result r;
  http_request(("http://127.0.0.1:" + std::to_string(port) + "/").c_str(), {}, nullptr, 0, 0, capture(r));
  drain();
  ASSERT_TRUE(r.called);
  EXPECT_FALSE(r.res.ok);
  EXPECT_LE(r.res.status, 0);
}

TEST(Http, SilentServerHitsTheTimeLimit) {
  TestServer server;
  server.silent = true;
  server.start();
  // The limit is restored before the assertions, because a failing ASSERT leaves the test at once
  // and would pass the short limit on to later tests.
  int saved = http_timeout_ms;
  http_timeout_ms = 200;
  Result r;
  http_request(server.url().c_str(), {}, nullptr, 0, 0, capture(r));
  drain();
  http_timeout_ms = saved;
  ASSERT_TRUE(r.called);
  EXPECT_FALSE(r.res.ok);
  EXPECT_EQ(r.res.status, 0);
}

// The limit counts the whole reply, header included: a reply of exactly the
// limit arrives, one byte more fails.
TEST(Http, ReplyOverTheSizeLimitFails) {
  // The header is 19 bytes, so the case of exactly 100000 bytes carries a body of 99981.
  const std::string header = "HTTP/1.0 200 OK\r\n\r\n";
  const int limit = 100000;
  struct Case {
    int bytes;
    bool ok;
  } cases[] = {{300000, false}, {limit, true}, {limit + 1, false}};
  for (const Case& c : cases) {
    TestServer server;
    server.reply = header + std::string(size_t(c.bytes) - header.size(), 'z');
    server.start();
    int saved = http_max_reply_bytes;
    http_max_reply_bytes = limit;
    Result r;
    http_request(server.url().c_str(), {}, nullptr, 0, 0, capture(r));
    drain();
    http_max_reply_bytes = saved;
    ASSERT_TRUE(r.called);
    EXPECT_EQ(r.res.ok, c.ok) << c.bytes;
    if (c.ok) { EXPECT_EQ(r.res.data.len(), c.bytes - int(header.size())); }
  }
}

// The time limit is in milliseconds: a reply a little late, well within it, arrives.
TEST(Http, SlowReplyWithinTheTimeLimitArrives) {
  TestServer server;
  server.reply = "HTTP/1.0 200 OK\r\n\r\nlate";
  server.delayMs = 300;
  server.start();
  int saved = http_timeout_ms;
  http_timeout_ms = 5000;
  Result r;
  http_request(server.url().c_str(), {}, nullptr, 0, 0, capture(r));
  drain();
  http_timeout_ms = saved;
  ASSERT_TRUE(r.called);
  EXPECT_TRUE(r.res.ok);
  EXPECT_EQ(text(r.res.data), "late");
}

// A status line without a reason phrase ends at its line end; spaces in the
// body are not taken for the reason's separator.
TEST(Http, StatusLineWithoutAReasonPhrase) {
  TestServer server;
  server.reply = "HTTP/1.0 200\r\nContent-Type: text/plain\r\n\r\nhello big world";
  server.start();
  Result r;
  http_request(server.url().c_str(), {}, nullptr, 0, 0, capture(r));
  drain();
  ASSERT_TRUE(r.called);
  EXPECT_TRUE(r.res.ok);
  EXPECT_EQ(r.res.status, 200);
  EXPECT_EQ(text(r.res.data), "hello big world");
}

TEST(Http, CallbackMayStartAnotherRequest) {
  TestServer first, second;
  first.reply = second.reply = "HTTP/1.0 200 OK\r\n\r\n1";
  first.start();
  second.start();
  Result r2;
  Result r1;
  std::string url2 = second.url();
  // Starts the second request while the queue is still handling the first. Both results and url2
  // are declared outside the lambda, so they are still alive when the later callback runs.
  http_request(first.url().c_str(), {}, nullptr, 0, 0, [&](HttpResponse& res) {
    r1.called = res.ok;
    http_request(url2.c_str(), {}, nullptr, 0, 0, capture(r2));
  });
  drain();
  EXPECT_TRUE(r1.called);
  EXPECT_TRUE(r2.called);
  EXPECT_TRUE(r2.res.ok);
}

TEST(Http, CallbackThatProcessesTheQueueItselfLeavesNoEntryBehind) {
  int saved = http_timeout_ms;
  http_timeout_ms = -1;  // every request is past its time at the first step
  TestServer server;
  server.silent = true;
  server.start();
  // One counter per request, indexed by the userValue each request was given.
  int calls[3] = {};
  for (int i = 0; i < 3; i++)
    http_request(server.url().c_str(), {}, nullptr, 0, uint64_t(i), [&calls](HttpResponse& res) {
      calls[res.userValue]++;
      if (res.userValue == 2) process_http_requests();  // finishes the other two
    });
  // A single outer call must finish all three requests and report an empty queue, even though a
  // callback re-enters it and removes entries meanwhile. Counts of exactly 1 show that no callback
  // was lost or run twice.
  EXPECT_FALSE(process_http_requests());
  http_timeout_ms = saved;
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 1);
  EXPECT_EQ(calls[2], 1);
}

TEST(HttpUrl, Parts) {
  HttpUrl u;
  ASSERT_TRUE(parse_http_url("http://host.example/a/b", &u));
  EXPECT_STREQ(u.host, "host.example");
  // Without a port in the URL the parser fills in 80, as text.
  EXPECT_STREQ(u.port, "80");
  EXPECT_STREQ(u.path, "/a/b");
  ASSERT_TRUE(parse_http_url("http://h", &u));
  // A missing path stays empty and is not turned into a slash.
  EXPECT_STREQ(u.path, "");
  ASSERT_TRUE(parse_http_url("http://h/p:8080/q", &u));  // the first ':' decides
  EXPECT_STREQ(u.host, "h/p");
  EXPECT_STREQ(u.port, "8080");
  EXPECT_STREQ(u.path, "/q");
  // A host of 256 characters is refused and not cut short.
  EXPECT_FALSE(parse_http_url(("http://" + std::string(256, 'h')).c_str(), &u));
}

}  // namespace
