/*
 * Runs the analytics client against a local TestServer and checks what reaches the wire, what gets
 * stored in the configuration and which fatal-error hook is installed. The fixture's start()
 * scripts the reply, starts the server, initialises analytics and steps the HTTP queue until
 * nothing is pending, keeping the printed log. Tests then compare that log, the recorded requests
 * and the stored id. Configuration and hook are process-wide, so SetUp and TearDown both reset
 * them.
 */
#include "analytics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "appConfig.h"
#include "http.h"
#include "misc/qy_errors.h"
#include "testServer.h"

namespace {

class Analytics : public ::testing::Test {
 protected:
  TestServer server;
  std::string log;

  void SetUp() override {
    reset_app_config();
    app_config_path[0] = 0;  // no file: the list starts empty
    set_config_str("analyticsServer", ("http://127.0.0.1:" + std::to_string(server.port)).c_str());
    fatal_error_hook = nullptr;
  }
  void TearDown() override {
    // The fixture's server is still running here, because members are destroyed after TearDown.
    close_game_analytics();
    fatal_error_hook = nullptr;
    reset_app_config();
  }
  // The reply is set before the serving thread starts, since that thread reads it without a lock.
  // Call this at most once per test: assigning a new std::thread over a joinable one ends the
  // program.
  void start(const char* reply) {
    server.reply = reply;
    server.start();
    testing::internal::CaptureStdout();
    init_game_analytics("QW", "0.46.0-5e21b0d9a3f4");
    while (process_http_requests()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    log = testing::internal::GetCapturedStdout();
  }
  std::string stored_player() {
    char buf[64] = "";
    get_config_str("analyticsPlayer", buf, sizeof(buf));
    return buf;
  }
};

TEST_F(Analytics, OptOutSendsNothingAndInstallsNoHook) {
  set_config_str("analytics", "0");
  start("HTTP/1.0 200 OK\r\n\r\n{}");
  EXPECT_FALSE(analytics_enabled);
  EXPECT_EQ(fatal_error_hook, nullptr);
  game_analytics_event("GAME_MODE", nullptr);
  EXPECT_FALSE(process_http_requests());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Analytics, FirstRunStoresTheIdFromTheServer) {
  start("HTTP/1.0 200 OK\r\n\r\n{\"id\":\"abc-123\"}");
  EXPECT_NE(log.find("Not logging the event because no player id yet"), std::string::npos);
  EXPECT_NE(log.find("got new analytics player id: abc-123"), std::string::npos);
  ASSERT_EQ(server.requests().size(), 1u);  // SESSION_START was dropped
  EXPECT_EQ(server.request().rfind("GET /ga/new_player.json?game=QW HTTP/1.0\r\n", 0), 0u);
  EXPECT_STREQ(analytics_player_id, "abc-123");
  EXPECT_EQ(stored_player(), "abc-123");
  EXPECT_EQ(fatal_error_hook, &send_fatal_analytics);

  nlohmann::json body = {{"id", "play"}};
  game_analytics_event("GAME_MODE", &body);
  while (process_http_requests()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(server.requests().size(), 2u);
  std::string ev = server.requests()[1];
  EXPECT_EQ(ev.rfind("POST /ga/event.json?date=", 0), 0u);
  EXPECT_NE(ev.find("&game=QW&ver=0.46.0-5e21b0d9a3f4&type=GAME_MODE&pid=abc-123&sid="), std::string::npos);
  // Content-Length 13 is the compact JSON text: 4 bytes for the quoted id, 6 for the quoted play,
  // and 3 for the braces and colon.
  EXPECT_NE(ev.find("Content-Length: 13\r\n\r\n{\"id\":\"play\"}"), std::string::npos);
}

TEST_F(Analytics, BadIdsAreNotStored) {
  // The replies are a number in place of a string, an id that decodes to text with a line feed, an
  // object without an id, and text that is not JSON.
  for (const char* reply : {"HTTP/1.0 200 OK\r\n\r\n{\"id\":5}", "HTTP/1.0 200 OK\r\n\r\n{\"id\":\"x\\n_CONFIG_VERSION_=9\"}",
                            "HTTP/1.0 200 OK\r\n\r\n{\"name\":\"x\"}", "HTTP/1.0 200 OK\r\n\r\nnot json"}) {
    TestServer s;
    s.reply = reply;
    s.start();
    set_config_str("analyticsServer", ("http://127.0.0.1:" + std::to_string(s.port)).c_str());
    testing::internal::CaptureStdout();
    init_game_analytics("QW", "v");
    while (process_http_requests()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(analytics_player_id, "") << reply;
    EXPECT_EQ(stored_player(), "") << reply;
    close_game_analytics();
  }
}

TEST_F(Analytics, FatalEventCarriesTheLogAsAJsonString) {
  set_config_str("analyticsPlayer", "p-1");
  // With an id already stored no new_player request goes out, so the session start is the first
  // request.
  start("HTTP/1.0 200 OK\r\n\r\n");
  ASSERT_EQ(server.requests().size(), 1u);  // SESSION_START, a GET
  EXPECT_NE(server.request().find("type=SESSION_START&pid=p-1"), std::string::npos);
  EXPECT_EQ(server.request().find("Content-Length"), std::string::npos);
  testing::internal::CaptureStdout();
  // Six bytes go in. The line feed comes out as a JSON escape, and 0xFF, which is not valid UTF-8,
  // as the replacement character EF BF BD.
  fatal_error_hook("boom\n\xff", 6);
  while (process_http_requests()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(server.requests().size(), 2u);
  std::string ev = server.requests()[1];
  EXPECT_NE(ev.find("type=FATAL"), std::string::npos);
  EXPECT_NE(ev.find("\r\n\r\n\"boom\\n\xEF\xBF\xBD\""), std::string::npos);
}

TEST(AnalyticsIds, Validation) {
  EXPECT_TRUE(is_valid_player_id("abc-123-XYZ"));
  EXPECT_FALSE(is_valid_player_id(""));
  EXPECT_FALSE(is_valid_player_id("a b"));
  EXPECT_FALSE(is_valid_player_id("a=b"));
  // 63 characters pass and 64 do not.
  EXPECT_FALSE(is_valid_player_id(std::string(64, 'a').c_str()));
  EXPECT_TRUE(is_valid_player_id(std::string(63, 'a').c_str()));
}

}  // namespace
