// An HTTP peer on 127.0.0.1 for client tests: it records each request, then
// answers with the scripted reply and closes (or stays silent).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Set reply, silent and delayMs before start(), because the serving thread reads them without the
// lock. One thread answers connections in turn, so a slow reply holds up the next client.
class TestServer {
 public:
  std::string reply;      // sent after the request has arrived
  bool silent = false;    // accept and read, never answer
  int delayMs = 0;        // wait between the request's arrival and the reply
  int port = 0;

  // What the clients sent, in arrival order.
  std::vector<std::string> requests() {
    // Returns a copy made under the lock, so a test can read it while the server goes on
    // recording.
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }
  std::string request() {
    auto all = requests();
    return all.empty() ? std::string() : all[0];
  }

  // Binding with port 0 lets the system pick a free port, which getsockname reads back. The port
  // is therefore known, and clients can already connect, before start().
  TestServer() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    listen(listener, 4);
  }
  ~TestServer() {
    // The flag comes first, so that a serve() woken by the shutdown, or an answer() staying
    // silent, sees it and ends. The listener is closed only after the join, when the thread no
    // longer uses it.
    stop = true;
    shutdown(listener, SHUT_RDWR);
    if (thread.joinable()) thread.join();
    close(listener);
  }

  std::string url(const char* path = "/x") const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  void start() {
    thread = std::thread([this] { serve(); });
  }

 private:
  int listener;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<std::string> received;

  void serve() {
    for (;;) {
      int c = accept(listener, nullptr, nullptr);
      if (c < 0 || stop) return;
      answer(c);
    }
  }

  void answer(int c) {
    std::string request;
    char buf[4096];
    while (!complete(request)) {
      ssize_t n = recv(c, buf, sizeof(buf), 0);
      if (n <= 0) break;
      request.append(buf, size_t(n));
    }
    {
      // Recorded before the reply is sent, so a client that has its answer can count on finding
      // its request in the list.
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back(request);
    }
    if (!silent) {
      usleep(useconds_t(delayMs) * 1000);
      for (size_t off = 0; off < reply.size();) {
        // send may take only part of the data. MSG_NOSIGNAL turns a client that has gone away into
        // an error return instead of a SIGPIPE.
        ssize_t n = send(c, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += size_t(n);
      }
    } else {
      while (!stop) usleep(1000);
    }
    close(c);
  }

  static bool complete(const std::string& request) {
    size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t cl = request.find("Content-Length: ");
    // 16 is the length of the header name with its colon and space. With a length of 3, the
    // request is complete 3 bytes after the blank line.
    size_t body = cl == std::string::npos ? 0 : size_t(atoi(request.c_str() + cl + 16));
    return request.size() >= end + 4 + body;
  }
};
