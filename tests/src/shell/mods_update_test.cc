// The mod's step and events: following "state", the popup dismissal, and network events into the mod.
#include "mods_update.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <cstring>

#include "game.h"
#include "game_identity.h"
#include "game_identity_internal.h"
#include "game_net.h"
#include "game_settings.h"
#include "kez_driver-files.h"
#include "mods_api.h"
#include "mods_fixture.h"
#include "mods_lua.h"
#include "net_server.h"
#include "src/net/net_test_util.h"
#include "state.h"
#include "vantor_world.h"

using ModsUpdate = ModsRun;

// The mod's _event copies each event's value into "state", so a "go" event with value "play" moves
// the game to states_play; once "player2" is set, the next mods_update turns that into the
// two-player screen.
TEST_F(ModsUpdate, state_param_switches_screens_except_over_settings_and_errors) {
  start("function _init() end function _event(e) w2_param_set('state', e.value) end");
  EXPECT_STREQ(g->names.current, "states_menu");
  var e;
  var_dict2(e, var("type"), var("go"), var("value"), var("play"));
  mods_event(g.get(), e);
  EXPECT_STREQ(g->names.current, "states_play");
  g->mods->param_set("player2", var(1));
  mods_update(g.get());
  EXPECT_STREQ(g->names.current, "states_play2");

  // Over the video settings screen the mod's "lobby" is refused while "play" still goes through,
  // here to states_play2 because "player2" stays set; over the error page even "menu" is refused.
  state_change("menus_settings_video", &g->names, -1);
  e["value"] = var("lobby");
  mods_event(g.get(), e);
  EXPECT_STREQ(g->names.current, "menus_settings_video");
  e["value"] = var("play");
  mods_event(g.get(), e);
  EXPECT_STREQ(g->names.current, "states_play2");
  state_change("menus_error", &g->names, -1);
  e["value"] = var("menu");
  mods_event(g.get(), e);
  EXPECT_STREQ(g->names.current, "menus_error");
}

// The game handles "mods_popup_dismiss" itself: it empties the "html" param, and the mod's counter
// staying at 0 shows _event never saw the event.
TEST_F(ModsUpdate, a_popup_dismissal_clears_html_without_reaching_the_mod) {
  start("seen = 0 function _init() end function _event(e) seen = seen + 1 end");
  g->mods->param_store("html", var("<p>hi</p>"));
  var e;
  var_dict2(e, var("type"), var("mods_popup_dismiss"), var("value"), var(""));
  mods_event(g.get(), e);
  EXPECT_EQ(param("html"), "");
  // A Lua global can only be read by copying it into a param first.
  g->mods_base->script("w2_param_set('seen', seen)", "test");
  EXPECT_EQ(param("seen"), "0");
}

TEST_F(ModsUpdate, a_pokes_title_reaches_the_hosting_mod_as_the_senders_shown_name) {
  start(
      "function _event(e) if e.type == 'net:hello' then w2_param_set('poked', e.uid .. '|' .. e.name .. '|' .. "
      "e.value) end end");
  // Port 0 lets the system pick the port; g->server->port then holds the one actually bound, which
  // the poke below aims at.
  ASSERT_TRUE(game_net_host(g.get(), 0));  // any free port
  // The title carries markup and the byte 1 (the escaped "\\1" in C++ becomes "\1" in Lua); the
  // expected "Ann Lee" shows the tags and that byte are dropped.
  g->mods_base->script(
      ("w2_net_poke('127.0.0.1', " + std::to_string(g->server->port) + ", '<b>Ann</b>\\1 Lee', 'hello', 'hi')").c_str(),
      "test");
  // Each round lets mods_update hand arrivals to the mod and the server loop answer the poke,
  // until the mod has stored the hello.
  ASSERT_TRUE(net_pump({&g->mods->poke}, [&] {
    mods_update(g.get());
    game_net_server_loop(g.get());
    return !param("poked").empty();
  }));
  // The uid the mod sees is the sender's address prefixed with "*".
  EXPECT_EQ(param("poked"), "*127.0.0.1|Ann Lee|hi") << "cleaned as the names of joined players are";
}

// A game running a mod that records its events, joined to a match server of the test's own.
class ModsNet : public ModsRun {
 protected:
  // A test whose server fails to open stops here, before any game code touches it.
  void SetUp() override {
    ModsRun::SetUp();
    server.setup("", 0, "server", "Server", "velum");
    server.open();
    ASSERT_EQ(server.opened, 1);
  }
  void TearDown() override {
    // Closed before the game's own teardown.
    server.close();
    ModsRun::TearDown();
  }
  // Joins the server and waits for the join; the game's own pump runs the client.
  void join() {
    // The join goes through the mod's API; clearing incoming afterwards leaves only the messages
    // each test causes.
    g->mods_base->script(("w2_net_join('127.0.0.1', " + std::to_string(server.port) + ")").c_str(), "test");
    ASSERT_TRUE(pump([&] { return net_has(server, "join"); }));
    server.incoming.clear();
  }
  template <class Done>
  bool pump(Done done) {
    // At most 3000 rounds of up to 1 ms of poll each, so a stuck exchange fails in seconds instead
    // of hanging. The client socket is polled only once the game has a client with a host; before
    // the join there is none.
    for (int i = 0; i < 3000; i++) {
      server.loop();
      game_net_client_loop(g.get());
      if (done()) return true;
      std::vector<pollfd> fds = {{server.enet_host->socket, POLLIN, 0}};
      if (g->client && g->client->enet_host) fds.push_back({g->client->enet_host->socket, POLLIN, 0});
      poll(fds.data(), fds.size(), 1);
    }
    return false;
  }
  // Reads the mod's "seen" table, its entries joined by single spaces.
  std::string events() {
    g->mods_base->script("w2_param_set('seen', table.concat(seen, ' '))", "test");
    return param("seen");
  }
  NetServer server;
};

TEST_F(ModsNet, sync_messages_reach_the_match_but_never_the_mod_and_other_messages_reach_the_mod) {
  start("seen = {} function _init() end function _event(e) seen[#seen + 1] = e.type end");
  join();
  // An item in use, which the "R" reset must free.
  vantor_item_alloc(&g->data.vantor);  // something for the reset to clear
  testing::internal::CaptureStdout();
  server.send("", "R", "", 1);
  server.send("", "chat", "hi", 1);
  const bool arrived = pump([&] { return events().find("net:chat") != std::string::npos; });
  // The capture is ended before the ASSERT below, since a failing ASSERT returns at once and would
  // leave stdout captured.
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(arrived);
  EXPECT_EQ(events(), "net:connect net:chat");
  // Every item must be free, showing "R" reached the world although the mod never heard it.
  for (const Item &item : g->data.vantor.items) EXPECT_FALSE(item.in_use) << "the reset reached the world";
}

TEST_F(ModsNet, a_mod_that_quits_during_a_network_event_ends_the_pump_and_both_endpoints) {
  start(
      "seen = {} function _init() end "
      "function _event(e) seen[#seen + 1] = e.type if e.type == 'net:bye' then w2_param_set('state', 'quit') end end");
  join();
  // With the lobby pushed, the quit returns to it and the mod keeps running.
  state_push(&g->names, "states_lobby");  // the quit goes back to the screen below, and the mod stays
  ASSERT_TRUE(game_net_host(g.get(), 0));  // any free port
  // The game hosted and then closed its server, so g->server is null when the quit closes the
  // client.
  game_net_server_close(g.get());  // the quit below must close a client whose game hosts nothing
  server.send("", "bye", "", 1);
  server.send("", "after", "", 1);
  ASSERT_TRUE(pump([&] { return !g->client; }));
  // "after" was sent but never read: the endpoint closed during the "bye" event.
  EXPECT_EQ(events(), "net:connect net:bye") << "nothing is read from the closed endpoint";
  EXPECT_EQ(g->server, nullptr);
}

TEST_F(ModsNet, joining_tells_the_mod_the_id_and_name_the_game_goes_by) {
  start("function _init() end");
  // A web id and name in the settings; the join must report the game's network id instead of the
  // web id, but the name as set.
  snprintf(g->settings.server_uid, sizeof g->settings.server_uid, "web-7");
  snprintf(g->settings.server_name, sizeof g->settings.server_name, "Webby");
  g->settings.logged_in = 1;  // a login made while the mod runs
  join();
  EXPECT_EQ(param("uid"), net_public_id(game_net_id())) << "the id proves who the game is: it is never a web id";
  EXPECT_EQ(param("name"), "Webby");
  // The server knows exactly one peer under that public id.
  EXPECT_EQ(server.count_named(net_public_id(game_net_id())), 1);
}

TEST_F(ModsNet, the_name_a_mod_gives_the_player_is_only_the_name_shown_online) {
  snprintf(g->settings.server_name, sizeof g->settings.server_name, "Webby");
  snprintf(g->settings.user_name, sizeof g->settings.user_name, "account");
  g->settings.logged_in = 1;
  // The mod's "name" changes only the name shown online: the account name and the sign-in are left
  // as they were.
  start("function _init() w2_param_set('name', 'Zed') end");
  EXPECT_STREQ(g->settings.user_name, "account");
  EXPECT_EQ(g->settings.logged_in, 1) << "the player stays signed in";
  join();
  EXPECT_EQ(server.peer_info(net_public_id(game_net_id())), "Zed");
  EXPECT_EQ(param("name"), "Zed");
}

// A game hosting a match for its mod, and a client of the test's own that may join it.
class ModsHost : public ModsRun {
 protected:
  void host(const char *lua) {
    start(lua);
    ASSERT_TRUE(game_net_host(g.get(), 0));  // any free port
  }
  void join() {
    // The test's own client joins the game's server; the "R" it waits for begins the join's
    // baseline.
    peer.setup("127.0.0.1", g->server->port, "peer-id", "Peer", "velum");
    peer.open();
    ASSERT_TRUE(pump([&] { return net_has(peer, "R"); })) << "the reset that begins a join's baseline";
  }
  template <class Done>
  bool pump(Done done) {
    // The same pump as above, with the test's client in place of a server.
    return net_pump({&peer, &g->mods->poke}, [&] {
      mods_update(g.get());
      game_net_server_loop(g.get());
      return done();
    });
  }
  NetClient peer;
};

TEST_F(ModsHost, pokes_made_at_once_all_arrive_in_their_order_up_to_the_bound) {
  // "net:p12":sub(6) gives "12", so "got" holds the poke numbers in arrival order.
  host(
      "got = {} function _event(e) if e.type:match('^net:p%d') then got[#got + 1] = e.type:sub(6) end "
      "w2_param_set('got', table.concat(got, ' ')) end");
  const std::string poke =
      "pcall(w2_net_poke, '127.0.0.1', " + std::to_string(g->server->port) + ", 'me', 'p' .. i, '')";
  // pcall keeps the loop going after a refused poke; err keeps the message of the 17th, the one
  // over the bound.
  g->mods_base->script(("for i = 1, 17 do ok, err = " + poke + " end w2_param_set('err', err)").c_str(), "test");
  EXPECT_NE(param("err").find("more than 16 pokes under way"), std::string::npos) << param("err");
  // Waiting for "16" to appear means all sixteen accepted pokes have arrived.
  ASSERT_TRUE(pump([&] { return param("got").find("16") != std::string::npos; })) << param("got");
  EXPECT_EQ(param("got"), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
}

TEST_F(ModsHost, a_message_reaches_clients_after_the_match_changes_made_before_it) {
  host("function _init() end");
  join();
  g->mods_base->script("w2_net_send('', 'made', w2_planet_init(w2_user_init('u', 1, 0), 5, 5, 10, 10))", "test");
  ASSERT_TRUE(pump([&] { return net_has(peer, "made"); }));
  // Each message before "made" adds a string: the item index for "I" and "D" records, "0" for any
  // other type.
  std::vector<std::string> before;  // what came before the message: the records by their item's index
  for (const NetMsg &msg : peer.incoming) {
    if (msg.type == "made") {
      // "made" carries the planet's index, which must match a record sent before it.
      EXPECT_NE(std::find(before.begin(), before.end(), msg.data), before.end()) << "the planet's record";
      break;
    }
    uint32_t n = 0;  // "I" and "D" hold the index in bytes 4..7
    // The index is copied in host byte order from the record's bytes 4..7.
    if ((msg.type == "I" || msg.type == "D") && msg.data.size() >= 8) memcpy(&n, msg.data.data() + 4, 4);
    before.push_back(std::to_string(n));
  }
}

TEST_F(ModsHost, a_hosts_message_to_its_clients_carries_up_to_a_mebibyte) {
  host("function _init() end");
  join();
  std::string noise(70000, '\0');  // codes longer than it is: past the 64 KiB a client's packet may be
  uint32_t seed = 1;
  // Each byte is bits 16..23 of the next state of a linear congruential generator seeded with 1,
  // so every run sends the same bytes.
  for (char &c : noise) c = (char)((seed = seed * 1103515245u + 12345u) >> 16);
  g->mods->net_send("", "noise", noise);
  EXPECT_EQ(g->mods->error_flag, 0);
  // A message one byte over NET_SERVER_PAYLOAD_MAX is refused with an error and never sent.
  g->mods->net_send("", "long", std::string(NET_SERVER_PAYLOAD_MAX + 1, 'x'));
  EXPECT_EQ(g->mods->error_get(), "message longer than 1048512 bytes");
  g->mods->net_send("", "end", "");
  // Pumping until the empty "end" arrives also lets "noise" arrive; "long" must not.
  ASSERT_TRUE(pump([&] { return net_has(peer, "end"); }));
  EXPECT_TRUE(net_has(peer, "noise"));
  EXPECT_FALSE(net_has(peer, "long"));
}
