/*
 * Reports game events to a configured HTTP server as query-string pairs, with an optional JSON
 * body. Starting up reads the settings, obtains a player id and draws a session id; events are
 * refused before that, while disabled, or while the player id is empty. Requests are only queued
 * here: sending proceeds, and replies arrive, when process_http_requests is called, so something
 * must keep calling it. Shutting down queues a last event and then drains that queue.
 */
#include "analytics.h"

#include <sys/random.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <thread>

#include "appConfig.h"
#include "http.h"
#include "misc/qy_errors.h"
#include "misc/qy_fatal.h"
#include "misc/qy_time.h"
#include "misc/qy_utils.h"

using nlohmann::json;

bool analytics_started = false;
bool analytics_enabled = true;
String analytics_game;
String analytics_version;
char analytics_player_id[64];
int64_t analytics_session_id = 0;

namespace {

char analytics_server[256];

TempString<32> utc_now() {
  time_t t = time(nullptr);
  tm parts;
  gmtime_r(&t, &parts);
  char buf[32];
  strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &parts);
  return TempString<32>(buf);
}

TempString<300> server_url(const char* path) {
  char buf[300];
  sformat(buf, "%s%s", analytics_server, path);
  return TempString<300>(buf);
}

// When ok is false, data holds the failure reason instead of a reply body; a connection that could
// not be opened gives status -1 and no text.
void on_event_reply(HttpResponse& res) {
  if (!res.ok) debug("ERROR logging game event to server (%d): %s", res.status, res.data.ptr());
}

void on_player_id_reply(HttpResponse& res) {
  // ok only means the exchange completed, so the status is checked as well before the body is
  // parsed.
  if (!res.ok || res.status != 200) return;
  debug("!!! got JSON %s", res.data.ptr());
  try {
    json reply = json::parse(res.data.ptr(), res.data.ptr() + res.data.len());
    if (!reply.is_object() || !reply.contains("id")) return;
    // An id that is not a JSON string, such as a number, throws here and ends in the handler
    // below, leaving the stored id untouched.
    std::string id = reply["id"].get<std::string>();
    if (!is_valid_player_id(id.c_str())) {
      debug("analytics: ignoring a malformed player id from the server");
      return;
    }
    // The check above limits the id to 63 characters, so it fits the 64-byte buffer with its
    // terminator.
    strcpy(analytics_player_id, id.c_str());
    debug("got new analytics player id: %s", analytics_player_id);
    set_config_str("analyticsPlayer", analytics_player_id);
  } catch (const json::exception& e) {
    debug("JSON error while getting player id: %s", e.what());
  }
}

uint64_t xorshift64star(uint64_t x) {
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  return x * 0x2545F4914F6CDD1DULL;
}

int64_t new_session_id() {
  uint64_t id = 0;
  if (getrandom(&id, sizeof(id), 0) != ssize_t(sizeof(id))) {
    uint64_t seed = uint64_t(get_ref_time());
    // Zero would stay zero through the shifts and the multiplication, so it is replaced by 1.
    id = xorshift64star(seed ? seed : 1);
  }
  // Clearing the top bit keeps the signed value from being negative.
  return int64_t(id & 0x7fffffffffffffffULL);
}

// Names and values alternate in the list, which becomes "?game=..." on the URL; with no body the
// request is a GET.
void request_player_id() {
  DynArray<String> pairs;
  pairs.push(String("game"));
  pairs.push(analytics_game);
  http_request(server_url("/ga/new_player.json"), pairs, nullptr, 0, 0, on_player_id_reply);
}

}  // namespace

bool is_valid_player_id(const char* id) {
  size_t n = strlen(id);
  if (n == 0 || n >= sizeof(analytics_player_id)) return false;
  for (const char* p = id; *p; p++)
    if (!isalnum(static_cast<unsigned char>(*p)) && *p != '-') return false;
  return true;
}

void init_game_analytics(const char* game, const char* version) {
  if (analytics_started) return;
  analytics_game = game;
  analytics_version = version;
  // Set before SESSION_START below, which would otherwise be refused.
  analytics_started = true;
  bool enabled = true;
  analytics_enabled = get_config_bool("analytics", enabled) ? enabled : true;
  if (!analytics_enabled) return;
  analytics_server[0] = 0;
  if (!get_config_str("analyticsServer", analytics_server, sizeof(analytics_server)) || !analytics_server[0]) {
    debug("analytics: no server set (\"analyticsServer\"), nothing is sent");
    analytics_enabled = false;
    return;
  }
  fatal_error_hook = send_fatal_analytics;
  analytics_player_id[0] = 0;
  if (!get_config_str("analyticsPlayer", analytics_player_id, sizeof(analytics_player_id)))
    analytics_player_id[0] = 0;
  if (analytics_player_id[0])
    debug("analytics player id: %s", analytics_player_id);
  else
    request_player_id();
  analytics_session_id = new_session_id();
  debug("session id: %lld", static_cast<long long>(analytics_session_id));
  // Without a stored id this event is dropped, because the reply carrying a new one is handled
  // only later, from the queue.
  game_analytics_event("SESSION_START", nullptr);
}

void game_analytics_event(const char* name, json* body) {
  if (!analytics_started || !analytics_enabled) return;
  TempString<32> date = utc_now();
  debug("%s %s", date.buf, name);
  if (!analytics_player_id[0]) {
    debug("Not logging the event because no player id yet");
    return;
  }
  char sid[24];
  sformat(sid, "%lld", static_cast<long long>(analytics_session_id));
  const char* keys[] = {"date", "game", "ver", "type", "pid", "sid"};
  const char* values[] = {date, analytics_game, analytics_version, name, analytics_player_id, sid};
  DynArray<String> pairs;
  for (int i = 0; i < 6; i++) {
    pairs.push(String(keys[i]));
    pairs.push(String(values[i]));
  }
  // Invalid UTF-8 (a fatal log can hold anything) is replaced rather than refused,
  // so the event still goes out.
  std::string text = body ? body->dump(-1, ' ', false, json::error_handler_t::replace) : std::string();
  http_request(server_url("/ga/event.json"), pairs, body ? text.data() : nullptr, int(text.size()), 0, on_event_reply);
}

void close_game_analytics() {
  if (!analytics_started) return;
  game_analytics_event("SESSION_END", nullptr);
  // Cleared only after SESSION_END is queued, since events are refused from here on.
  analytics_started = false;
  while (process_http_requests()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void send_fatal_analytics(const char* text, int length) {
  json message = std::string(text, size_t(length));
  game_analytics_event("FATAL", &message);
}
