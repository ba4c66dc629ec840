// The web API client against a local web service: the configured host, request URLs and fields, reply
// judging by headers, the login reply, mods' calls and their "api:" events, and replies that are too
// big, cut short or hold control bytes.
#include "game_web.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "builds.h"
#include "data_override.h"
#include "game.h"
#include "game_web_internal.h"
#include "http_test_server.h"
#include "kez_http.h"
#include "mods_api.h"
#include "mods_lua.h"
#include "mods_start.h"

namespace {

// The identity and settings fields that every API request must carry exactly once, whether it is
// the GET login or a POST call.
const char *const QUERY_FIELDS[] = {"_udata", "_vinfo", "_version", "_lid", "_name", "_token", "_udid", "_action"};

// A headless game (no error page) with a private data folder for mod files.
class Web : public DataOverrideTest {
 protected:
  // Each test gets its own data folder under "web" and a headless Game that is also installed as
  // the global game.
  void SetUp() override {
    override_open("web");
    g.reset(new Game());
    game = g.get();
    g->headless = 1;
  }
  // Teardown runs in a fixed order: the mod first, then the web queue, then the configured host
  // (nullptr clears it, as the first test shows), then the Game and the folder override.
  void TearDown() override {
    mods_stop(g.get());
    game_web_deinit();
    game_web_configure(nullptr);
    g.reset();
    override_close();
  }
  // An ASSERT in a helper only ends the helper, so a test that calls use() carries on even if the
  // host was refused.
  void use(const WebService &service) { ASSERT_TRUE(game_web_configure(service.host().c_str())); }
  // Runs the loop until the queue is empty (bounded), waiting on the first request's socket in between.
  void run() {
    // The WAIT_MS deadline makes a request that never finishes fail the ASSERT below rather than
    // hang the test.
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (game_web_pending() && std::chrono::steady_clock::now() < limit) {
      game_web_loop(g.get());
      poll(nullptr, 0, 1);  // lets the server thread run between steps; the loop never waits itself
    }
    ASSERT_EQ(game_web_pending(), 0);
  }
  // Starts a mod that records every "api:" event it gets in the param "api" as "type|value;..." (a
  // failed request's as "type|action|value;").
  void start_recording_mod(const std::string &init) {
    // The recorder keeps only event types that begin with "api:". A failed echo call, for example,
    // is appended as "api:failed|echo|<message>;".
    file("recorder.lua", "function _init() " + init +
                             " end\n"
                             "function _event(e)\n"
                             "  if string.sub(e.type, 1, 4) == 'api:' then\n"
                             "    local seen = e.type .. '|' .. (e.action and e.action .. '|' or '') .. e.value\n"
                             "    w2_param_set('api', (w2_param_get('api') or '') .. seen .. ';')\n"
                             "  end\n"
                             "end\n");
    // mod_file is a fixed char array, and snprintf cuts the path to fit it.
    snprintf(g->mod_file, sizeof g->mod_file, "%s/recorder.lua", folder.c_str());
    mods_start(g.get());
    // Only the start is checked here. The calls made by _init are sent by a later run().
    ASSERT_TRUE(g->mods_base);
  }
  // A missing mod shows up as "<no mod>" in a failed expectation rather than as an empty record.
  std::string recorded() { return g->mods ? g->mods->param_get("api").str() : "<no mod>"; }
  std::unique_ptr<Game> g;
};

// A service that answers every request with the same reply.
WebService::Answer always(const std::string &reply) {
  // The reply is captured by value, so the answer still holds it after the caller's string is
  // gone.
  return [reply](const WebServiceRequest &) { return reply; };
}

}  // namespace

TEST_F(Web, the_service_is_host_or_host_port_and_anything_else_leaves_none) {
  testing::internal::CaptureStdout();
  // A bare host is given port 80, and both forms are logged as "web service: host:port".
  EXPECT_TRUE(game_web_configure("example.org"));
  EXPECT_TRUE(game_web_configure("api-1.example_org:8080"));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("web service: example.org:80\n"), std::string::npos) << log;
  EXPECT_NE(log.find("web service: api-1.example_org:8080\n"), std::string::npos) << log;
  // Each bad string is tried right after a good host, so the checks show that a refused string
  // also clears the host set before it. The cases are an empty host or port, ports 0 and 65536,
  // non-numeric or overlong ports, a space, a newline, a second colon, a path and a scheme.
  for (const char *bad : {"", "host:", ":80", "host:0", "host:65536", "host:8a", "host:123456", "ho st", "host\n",
                          "a:1:2", "host/path", "http://host"}) {
    game_web_configure("example.org");
    EXPECT_FALSE(game_web_configure(bad)) << bad;
    EXPECT_FALSE(game_web_configured()) << bad;
  }
  EXPECT_FALSE(game_web_configure(nullptr));
}

TEST_F(Web, without_a_service_nothing_is_sent) {
  game_web_configure(nullptr);
  game_web_login(g.get());
  game_web_request(g.get(), "scores", "{}");
  g->web_friends();
  EXPECT_EQ(game_web_pending(), 0);
  EXPECT_EQ(g->settings.logged_in, 0);
}

TEST_F(Web, url_carries_identity_and_settings_encoded) {
  g->settings.music_volume = 50;
  g->settings.vsize = 480;
  std::string url = game_web_url(g.get(), "login");
  // The query opens with "?&" before the first field. Values are percent-encoded with lowercase
  // hex, such as %2c for a comma and %2e for a dot.
  EXPECT_EQ(url.rfind("/brevane/api.php?&_udata=", 0), 0u) << url;
  // _udata is comma-separated and holds the music volume 50 first and the vsize 480 fifth.
  EXPECT_NE(url.find("&_udata=50%2c0%2c0%2c0%2c480%2c"), std::string::npos) << url;
  EXPECT_NE(url.find("&_vinfo=brevane2%2e4%2dDesktop%2dWin32%2dSteamworks&_version=1&_lid=a%3a"), std::string::npos);
  EXPECT_NE(url.find("&_name=Anonymous&_token="), std::string::npos);
  // "&_action=login" is 14 characters long, so the action must be the URL's last field.
  EXPECT_EQ(url.substr(url.size() - 14), "&_action=login");
}

TEST_F(Web, the_url_never_carries_an_unencoded_byte_and_decodes_to_what_was_sent) {
  std::string name, action;
  // c * 4 - 1 runs over 3, 7, ..., 251, which is 63 bytes: the most user_name keeps once its
  // terminator is counted.
  for (int c = 1; c < 64; c++) name += char(c * 4 - 1);  // spread over the byte range, 63 bytes
  // The action holds every byte from 1 to 255, so every one of them must be escaped or be one of
  // the few characters let through.
  for (int c = 1; c < 256; c++) action += char(c);
  snprintf(g->settings.user_name, sizeof g->settings.user_name, "%s", name.c_str());
  const std::string url = game_web_url(g.get(), action.c_str());
  for (char c : url) EXPECT_TRUE(isalnum((unsigned char)c) || strchr("/._?&=%", c)) << int((unsigned char)c);
  // Decoding the query gives back the exact name, login id and action, so the encoding loses
  // nothing.
  std::map<std::string, std::string> fields = web_form_decode(url.substr(url.find('?') + 1));
  EXPECT_EQ(fields["_name"], name);
  EXPECT_EQ(fields["_lid"], g->settings.login_id);
  EXPECT_EQ(fields["_action"], action);
}

TEST_F(Web, sign_in_sends_every_field_and_an_ok_login_reply_logs_the_player_in) {
  WebService service(always(web_login_reply()));
  use(service);
  snprintf(g->settings.user_name, sizeof g->settings.user_name, "bob smith");
  game_web_login(g.get());
  run();
  std::vector<WebServiceRequest> seen = service.seen();
  ASSERT_EQ(seen.size(), 1u);
  const WebServiceRequest &r = seen[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/brevane/api.php");
  // The Host header must name the loopback address and the port the service listens on.
  EXPECT_NE(r.raw.find("\nHost: 127.0.0.1:" + std::to_string(service.port) + "\n"), std::string::npos) << r.raw;
  for (const char *field : QUERY_FIELDS) EXPECT_EQ(r.query.count(field), 1u) << field;
  const GameSettings &s = g->settings;
  EXPECT_EQ(r.query.at("_action"), "login");
  // The same build string the URL test saw encoded arrives here decoded.
  EXPECT_EQ(r.query.at("_vinfo"), "brevane2.4-Desktop-Win32-Steamworks");
  EXPECT_EQ(r.query.at("_name"), "bob smith");
  EXPECT_EQ(r.query.at("_lid"), s.login_id);
  EXPECT_EQ(r.query.at("_token"), s.token);
  EXPECT_EQ(r.query.at("_udid"), s.device_id);
  // An OK login reply sets logged_in and copies the UID and name into settings, and the server
  // into the game's own server_name.
  EXPECT_EQ(s.logged_in, 1);
  EXPECT_STREQ(s.server_uid, "42");
  EXPECT_STREQ(s.server_name, "Bob");
  EXPECT_STREQ(g->server_name, "play1");
}

TEST_F(Web, a_login_reply_cuts_long_names_and_replaces_control_bytes) {
  const std::string long_name(100, 'n');
  // The UID carries a 0x01 byte, the name is 100 bytes long and the server value begins with an
  // escape byte.
  WebService service(
      always(web_reply("X-Response: OK\r\nX-Type: login\r\nX-UID: 4\x01"
                       "2\r\nX-Name: " +
                       long_name + "\r\nX-Server: \x1b[2Jplay\r\n")));
  use(service);
  game_web_login(g.get());
  run();
  EXPECT_EQ(g->settings.logged_in, 1);
  // Each control byte becomes '?', and the name is cut to 63 bytes, its field's size less the
  // terminator.
  EXPECT_STREQ(g->settings.server_uid, "4?2");
  EXPECT_EQ(std::string(g->settings.server_name), long_name.substr(0, 63));
  EXPECT_STREQ(g->server_name, "?[2Jplay");
}

TEST_F(Web, an_error_reply_or_one_without_ok_never_reaches_the_login) {
  // Three replies that must not log in: an X-Error next to an OK, no X-Response at all, and
  // "OKAY", which fails because OK has to match whole.
  for (const char *headers : {"X-Response: OK\r\nX-Error: banned\r\nX-Type: login\r\nX-UID: 42\r\n",
                              "X-Type: login\r\nX-UID: 42\r\n", "X-Response: OKAY\r\nX-Type: login\r\n"}) {
    WebService service(always(web_reply(headers)));
    use(service);
    game_web_login(g.get());
    run();
    EXPECT_EQ(g->settings.logged_in, 0) << headers;
    EXPECT_STREQ(g->settings.server_uid, "") << headers;
  }
}

TEST_F(Web, a_reply_split_across_many_small_reads_still_logs_in) {
  const std::string reply = web_login_reply();
  std::vector<std::string> pieces;
  // The reply goes out in 3-byte pieces, and LocalServer sends the next one on each release().
  for (size_t at = 0; at < reply.size(); at += 3) pieces.push_back(reply.substr(at, 3));
  LocalServer server(pieces);
  ASSERT_TRUE(game_web_configure(("127.0.0.1:" + std::to_string(server.port)).c_str()));
  game_web_login(g.get());
  auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
  while (game_web_pending() && std::chrono::steady_clock::now() < limit) {
    game_web_loop(g.get());
    // One piece per loop step makes the client meet the reply across many reads, so it has to keep
    // partial headers from one step to the next.
    server.release();  // one more piece per frame
    poll(nullptr, 0, 1);
  }
  EXPECT_EQ(g->settings.logged_in, 1);
  EXPECT_STREQ(g->settings.server_name, "Bob");
}

TEST_F(Web, a_post_sends_the_encoded_data_and_a_failed_request_leaves_the_queue) {
  WebService service(always(web_reply("X-Response: OK\r\nX-Type: scores\r\n")));
  use(service);
  game_web_request(g.get(), "scores", "a b&c=d");
  run();
  std::vector<WebServiceRequest> seen = service.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].query.at("_action"), "scores");
  // The form body follows the blank line, with the data's space, & and = encoded as %20, %26 and
  // %3d.
  const std::string sent = "\n\n&data=a%20b%26c%3dd";
  EXPECT_EQ(seen[0].raw.substr(seen[0].raw.size() - sent.size()), sent);
  EXPECT_EQ(seen[0].form.at("data"), "a b&c=d");

  // Nothing accepts connections on this port, so the login has to leave the queue (run's ASSERT)
  // with logged_in still 0.
  RefusedPort refused;
  ASSERT_TRUE(game_web_configure(refused.host().c_str()));
  game_web_login(g.get());
  run();
  EXPECT_EQ(g->settings.logged_in, 0);
}

TEST_F(Web, no_friends_sends_nothing) {
  WebService service(always(web_reply("X-Response: OK\r\n")));
  use(service);
  // A new Game has no friends to ask about, so nothing is queued.
  g->web_friends();
  EXPECT_EQ(game_web_pending(), 0);
}

TEST_F(Web, a_mods_api_call_and_its_scores_and_leaderboard_calls_come_back_as_api_events) {
  // The service echoes each call's action as X-Type and its data in the body, so every event shows
  // which call it answers.
  WebService service([](const WebServiceRequest &r) {
    const std::string action = r.query.count("_action") ? r.query.at("_action") : "";
    const std::string data = r.form.count("data") ? r.form.at("data") : "<none>";
    return web_reply("X-Response: OK\r\nX-Type: " + action + "\r\n", "got " + data);
  });
  use(service);
  // One free-form call and two extension calls. The extension names are expected back as the
  // scores and leaderboard actions, and the events arrive in the order the calls were made.
  start_recording_mod(
      "w2_api_call('echo', 'x y') "
      "w2_ext_call('brevane:scores', '{\"lid\":\"ladder\",\"points\":7}') "
      "w2_ext_call('brevane:leaderboard', '{\"lid\":\"ladder\"}')");
  run();
  EXPECT_EQ(
      recorded(),
      "api:echo|got x y;api:scores|got {\"lid\":\"ladder\",\"points\":7};api:leaderboard|got {\"lid\":\"ladder\"};");
  std::vector<WebServiceRequest> seen = service.seen();
  // The mod's calls are POSTs and carry the same identity fields as the login.
  ASSERT_EQ(seen.size(), 3u);
  for (const WebServiceRequest &r : seen) {
    EXPECT_EQ(r.method, "POST");
    for (const char *field : QUERY_FIELDS) EXPECT_EQ(r.query.count(field), 1u) << field;
  }
}

TEST_F(Web, a_login_reply_reaches_a_running_mod_too_but_an_error_reply_does_not) {
  WebService service([](const WebServiceRequest &r) {
    // Any action other than login gets an X-Error reply.
    if (r.query.at("_action") == "login") return web_login_reply("", "welcome");
    return web_reply("X-Response: OK\r\nX-Error: no such call\r\nX-Type: nope\r\n");
  });
  use(service);
  start_recording_mod("w2_api_call('nope', '')");
  game_web_login(g.get());
  run();
  // The erroring call yields no event at all, not even an api:failed one. Only the login reaches
  // the mod.
  EXPECT_EQ(recorded(), "api:login|welcome;");
}

TEST_F(Web, a_request_that_comes_to_nothing_reaches_the_mod_as_an_api_failed_event) {
  RefusedPort refused;
  ASSERT_TRUE(game_web_configure(refused.host().c_str()));
  start_recording_mod("w2_api_call('echo', 'x')");
  run();
  // rfind at position 0 is a starts-with check, because the parenthesised reason that follows is
  // not fixed.
  EXPECT_EQ(recorded().rfind("api:failed|echo|the web service at " + refused.host() + " could not be reached (", 0), 0u)
      << recorded();

  // A 200 reply with none of the X- headers has to count as an answer the game does not
  // understand.
  WebService service(always("HTTP/1.0 200 OK\r\n\r\nno headers the game reads"));
  use(service);
  // The record is emptied so only the second call's event is compared.
  g->mods->param_store("api", var(""));
  // The further call runs inside the mod that is already running, which is not restarted.
  g->mods_base->script("w2_api_call('scores', '{}')", "test");
  run();
  EXPECT_EQ(recorded(),
            "api:failed|scores|the web service at " + service.host() + " gave an answer the game does not understand;");
}

TEST_F(Web, hostile_replies_end_their_request_and_never_stall_the_loop) {
  struct Case {
    std::string reply;
    int logged_in;
  } cases[] = {
      // Headers far past any real reply's, then a good login: the lookups still find their lines.
      {web_reply("X-Response: OK\r\nX-Type: login\r\n" + std::string(2 << 20, 'h') + "\r\nX-Name: Bob\r\n"), 1},
      // No blank line before the server closes: the header may stop mid-value, so nothing is trusted.
      {"HTTP/1.0 200 OK\r\nX-Response: OK\r\nX-Type: login\r\nX-Name: Bo", 0},
      // Several MB of body.
      {web_login_reply("", std::string(5 << 20, 'b')), 1},
      // Past the reply cap: refused rather than held.
      {web_login_reply("", std::string(size_t(KEZ_HTTP_REPLY_MAX), 'b')), 0},
      // Control bytes in the values that decide.
      {web_reply(std::string("X-Response: OK\x00\r\nX-Type: login\r\n", 32)), 0},
  };
  // logged_in is reset each time so one case's success does not carry over into the next.
  for (const Case &c : cases) {
    g->settings.logged_in = 0;
    WebService service(always(c.reply));
    use(service);
    game_web_login(g.get());
    testing::internal::CaptureStderr();
    // Four times the usual limit allows for the multi-megabyte replies. The loop spins without
    // sleeping here.
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * WAIT_MS);
    while (game_web_pending() && std::chrono::steady_clock::now() < limit) game_web_loop(g.get());
    testing::internal::GetCapturedStderr();
    // Every reply, however malformed, has to end its request before the limit.
    EXPECT_EQ(game_web_pending(), 0);
    EXPECT_EQ(g->settings.logged_in, c.logged_in) << c.reply.substr(0, 60);
  }
}
