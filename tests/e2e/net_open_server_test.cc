// A dedicated server on the open internet, as real processes on 127.0.0.1: the id that proves who a
// player is never reaches the others, a crashed game takes its seat back at once, a flood of large
// messages costs the server little memory and few log lines, refusals are logged with the address
// and told, and a client notices a dead server. The tests' own bare ENet host plays the hostile peer.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "e2e_process.h"
#include "net_log.h"
#include "net_server.h"
#include "src/net/net_test_util.h"
#include "vantor.h"

namespace {

const int WAIT_MS = 60000;

std::string probe_mod() { return std::string(VB_SOURCE_DIR) + "/tests/e2e/mods/net_probe.lua"; }

// Whether the text holds a line that is exactly `line`.
bool has_line(const std::string &text, const std::string &line) {
  std::istringstream lines(text);
  std::string l;
  while (std::getline(lines, l)) {
    if (l == line) return true;
  }
  return false;
}

// The most memory the process has held, in kB (0 when it cannot be read).
long peak_kb(pid_t pid) {
  std::istringstream status(file_text("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Runs the bare hosts until done() holds, servicing them as peers must be serviced; false after ms.
bool pump(const std::vector<RawHost *> &hosts, const std::function<bool()> &done, int ms = WAIT_MS) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    std::vector<pollfd> fds;
    for (RawHost *raw : hosts) {
      raw->loop();
      fds.push_back({raw->enet_host->socket, POLLIN, 0});
    }
    if (done()) return true;
    poll(fds.data(), fds.size(), 10);
  }
  return false;
}

bool pump(RawHost &raw, const std::function<bool()> &done, int ms = WAIT_MS) { return pump({&raw}, done, ms); }

// Whether ENet has handed everything queued for the peer to the other side and heard it arrive.
bool delivered(ENetPeer *peer) {
  return enet_list_empty(&peer->outgoingCommands) && enet_list_empty(&peer->sentReliableCommands);
}

// The items as the server's sync records to this host describe them, by the server's index: "I" is
// a record, "S" a baseline, "D" the baseline XOR the record with its index in plain.
std::map<uint32_t, Item> synced_items(const RawHost &raw) {
  std::map<uint32_t, Item> baselines, items;
  for (const NetPacket &p : raw.decoded()) {
    if (p.payload.size() != sizeof(Item) || (p.type != "I" && p.type != "S" && p.type != "D")) continue;
    Item record;
    memcpy(&record, p.payload.data(), sizeof record);
    const uint32_t r = record.n;
    if (p.type == "S") {
      baselines[r] = record;
      continue;
    }
    if (p.type == "D") {
      const uint8_t *base = (const uint8_t *)&baselines[r];
      uint8_t *bytes = (uint8_t *)&record;
      for (size_t i = 0; i < sizeof record; i++) bytes[i] ^= base[i];
      record.n = r;
    } else {
      baselines[r] = record;
    }
    items[r] = record;
  }
  return items;
}

// The planet of the seat whose user carries uid, and another planet; 0s while there are none.
std::pair<uint32_t, uint32_t> seat_planets(const std::map<uint32_t, Item> &items, const std::string &uid) {
  uint32_t user = 0, own = 0, other = 0;
  for (const auto &entry : items) {
    const Item &u = entry.second;
    if (u.in_use && u.has_user && uid == std::string(u.user_uid, strnlen(u.user_uid, sizeof u.user_uid)))
      user = entry.first;
  }
  for (const auto &entry : items) {
    const Item &p = entry.second;
    if (!p.in_use || !p.has_planet || !user) continue;
    if ((uint32_t)p.owner_n == user)
      own = entry.first;
    else
      other = entry.first;
  }
  return {own, other};
}

class OpenServer : public testing::Test {
 protected:
  void SetUp() override { start_server("1"); }
  void TearDown() override { end(server); }

  // A dedicated server whose matches start `wait` seconds after the first join.
  void start_server(const std::string &wait, const std::vector<std::string> &more = {}) {
    std::vector<std::string> args = {"-headless", "-mod", "mod_server.lua", "-wait", wait};
    args.insert(args.end(), more.begin(), more.end());
    server = game_host(args);
    port = server.port;
    ASSERT_TRUE(wait_for_text(server.output, "hosting on port", WAIT_MS)) << file_text(server.output);
  }

  // A headless client playing its seat; with a user folder given, the game of that folder again.
  GameProcess client(const std::string &appdata = "") {
    std::vector<std::pair<std::string, std::string>> env;
    if (!appdata.empty()) env.push_back({"APPDATA", appdata});
    return game_start({"-headless", "-mod", probe_mod(), "-host", "127.0.0.1", "-port", std::to_string(port)}, env);
  }
  // The uid of the seat the client plays, once it has one; empty when it has none in time.
  static std::string seat_uid(const GameProcess &p) {
    if (!wait_for_text(p.output, "probe seat: ", WAIT_MS)) return "";
    std::smatch m;
    const std::string out = file_text(p.output);
    return std::regex_search(out, m, std::regex(R"(probe seat: \d+ planets, uid (\S+))")) ? m[1].str() : "";
  }
  // Ends a process of the test that may still run.
  static void end(GameProcess &p) {
    if (p.pid <= 0) return;
    kill(p.pid, SIGTERM);
    game_wait(p, WAIT_MS);
    p.pid = -1;
  }
  ENetPeer *connect(RawHost &raw) {
    ENetPeer *peer = raw.connect((uint16_t)port, NET_PROTOCOL_VERSION);
    EXPECT_TRUE(pump(raw, [&] { return !raw.connected.empty(); }));
    return peer;
  }
  // Connects n peers of the host one after the other, each joining under an id of its own (it hears
  // from the server) before the next connects: connections that wait to join are few per address.
  void join_all(RawHost &raw, size_t n, const std::string &prefix) {
    for (size_t k = 0; k < n; k++) {
      ENetPeer *peer = raw.connect((uint16_t)port, NET_PROTOCOL_VERSION);
      ASSERT_TRUE(pump(raw, [&] { return raw.connected.size() == k + 1; }));
      net_enet_send(peer, net_bytes(prefix + std::to_string(k), "Crowd", "ping"), 1);
      ASSERT_TRUE(pump(raw, [&] {
        return std::any_of(raw.packets.begin(), raw.packets.end(), [&](const RawPacket &p) { return p.from == peer; });
      }));
    }
  }
  // Joins n ids on each host, the hosts side by side and as many of a host at once as may wait to join.
  void join_side_by_side(const std::vector<RawHost *> &hosts, size_t n, const std::string &prefix) {
    for (size_t first = 0; first < n; first += NET_WAITING_PER_ADDRESS) {
      std::vector<std::pair<ENetPeer *, std::string>> batch;  // a connection and the id it joins as
      for (size_t h = 0; h < hosts.size(); h++) {
        for (size_t k = first; k < std::min(n, first + NET_WAITING_PER_ADDRESS); k++)
          batch.push_back({hosts[h]->connect((uint16_t)port, NET_PROTOCOL_VERSION),
                           prefix + std::to_string(h) + "." + std::to_string(k)});
      }
      ASSERT_TRUE(pump(hosts, [&] {
        return std::all_of(batch.begin(), batch.end(), [](auto &b) { return b.first->state == ENET_PEER_STATE_CONNECTED; });
      }));
      for (auto &b : batch) net_enet_send(b.first, net_bytes(b.second, "Crowd", "ping"), 1);
      ASSERT_TRUE(pump(hosts, [&] {
        return std::all_of(batch.begin(), batch.end(), [&](auto &b) {
          return std::any_of(hosts.begin(), hosts.end(), [&](RawHost *h) {
            return std::any_of(h->packets.begin(), h->packets.end(), [&](const RawPacket &p) { return p.from == b.first; });
          });
        });
      }));
    }
  }
  bool server_says(const std::string &text) { return wait_for_text(server.output, text, WAIT_MS); }
  // Whether the server's output holds the text, while the bare host is serviced.
  bool server_says(RawHost &raw, const std::string &text) {
    return pump(raw, [&] { return file_text(server.output).find(text) != std::string::npos; });
  }

  int port = 0;
  GameProcess server;
};

}  // namespace

TEST_F(OpenServer, a_players_shown_id_does_not_let_anyone_else_take_their_seat) {
  GameProcess alice = client();
  const std::string uid = seat_uid(alice);
  ASSERT_FALSE(uid.empty()) << file_text(alice.output);
  const std::string id = file_text(alice.appdata + "/Vantor Brevane/network-id.txt").substr(0, 15);

  // Eve joins and reads the synced records: Alice's seat is there under the id the server shows.
  RawHost eve(false, 4, "127.0.0.2");  // strangers, each of an address of its own
  net_enet_send(connect(eve), net_bytes("a:eeeeeeeeeeeee", "Eve", "ping"), 1);
  std::map<uint32_t, Item> items;
  ASSERT_TRUE(pump(eve, [&] {
    items = synced_items(eve);
    return seat_planets(items, uid).first != 0;
  }));
  for (const NetPacket &packet : eve.decoded()) EXPECT_EQ(packet.payload.find(id), std::string::npos);
  const auto planets = seat_planets(items, uid);

  // Alice leaves; Mallory sends as the id the records show and orders Alice's ships away.
  end(alice);
  ASSERT_TRUE(server_says("<Anonymous> [leave]"));
  RawHost mallory(false, 4, "127.0.0.3");
  const std::string order = "60 " + std::to_string(planets.first) + " " + std::to_string(planets.second) + " " +
                            std::to_string(items[planets.first].sync_id);
  net_enet_send(connect(mallory), net_bytes(uid, "Alice", "send", order), 1);
  EXPECT_TRUE(server_says(mallory, "handle_send: invalid user")) << file_text(server.output);

  // Alice's own game, back, plays her seat again.
  GameProcess back = client(alice.appdata);
  EXPECT_EQ(seat_uid(back), uid) << file_text(back.output);
  end(back);
}

TEST_F(OpenServer, a_game_killed_and_started_again_takes_its_seat_back_at_once) {
  GameProcess alice = client();
  const std::string uid = seat_uid(alice);
  ASSERT_FALSE(uid.empty()) << file_text(alice.output);
  const time_t killed = time(nullptr);  // the second the kill comes in or after
  kill(alice.pid, SIGKILL);
  game_wait(alice, WAIT_MS);
  GameProcess again = client(alice.appdata);
  EXPECT_EQ(seat_uid(again), uid) << file_text(again.output) << file_text(server.output);
  ASSERT_TRUE(server_says("> [rejoin]"));
  // Well before ENet itself would give up on the dead connection (11 s at the soonest), by the
  // server's clock.
  EXPECT_LE(log_time(file_text(server.output), "> [rejoin]") - killed, 10) << file_text(server.output);
  end(again);
}

TEST_F(OpenServer, a_flood_of_large_messages_costs_the_server_little_memory_and_few_log_lines) {
  RawHost flood(false);
  ENetPeer *peer = connect(flood);
  const std::string id = "a:fffffffffffff";
  net_enet_send(peer, net_bytes(id, "Flood", "ping"), 1);
  ASSERT_TRUE(server_says(flood, "<Flood> [ping]"));
  const long before = peak_kb(server.pid);
  // A message of nearly a megabyte of one byte codes to 16 kB, which ENet's range coder shrinks again.
  const std::string large =
      net_bytes(id, "Flood", "message", std::string(NET_PACKET_MAX - sizeof(NetPacketHeader), 'z'));
  ASSERT_FALSE(large.empty());
  for (int i = 0; i < 300; i++) net_enet_send(peer, large, 1);
  ASSERT_TRUE(pump(flood, [&] { return delivered(peer); }));
  ASSERT_TRUE(server_says(flood, "more log lines in 1000 ms left out")) << "the drops are counted, not each logged";
  EXPECT_LT(peak_kb(server.pid) - before, 48 * 1024) << "kB the server grew by";
  const std::string log = file_text(server.output);
  size_t lines = 0;
  for (size_t at = log.find("dropped a packet"); at != std::string::npos; at = log.find("dropped a packet", at + 1))
    lines++;
  EXPECT_LE(lines, 10u);
}

TEST_F(OpenServer, refusals_are_logged_with_the_address_and_a_refused_headless_client_says_why) {
  // A game of another protocol version.
  RawHost foreign(false);
  foreign.connect((uint16_t)port, 4);
  ASSERT_TRUE(pump(foreign, [&] { return !foreign.disconnects.empty(); }));
  EXPECT_TRUE(server_says("refused a connection from 127.0.0.1:"));
  EXPECT_TRUE(server_says(": it speaks protocol v4, this server v5"));

  // A 33rd connection, beside 32 players of four other addresses.
  RawHost crowd[] = {RawHost(false, 8, "127.0.0.2"), RawHost(false, 8, "127.0.0.3"), RawHost(false, 8, "127.0.0.4"),
                     RawHost(false, 8, "127.0.0.5")};
  const std::vector<RawHost *> all = {&crowd[0], &crowd[1], &crowd[2], &crowd[3]};
  for (size_t i = 0; i < 4; i++) join_all(crowd[i], NET_JOINED_PER_ADDRESS, "a:crowd" + std::to_string(i) + ".");
  GameProcess late = client();
  int status = -1;
  ASSERT_TRUE(pump(all, [&] { return game_ended(late, &status); }));
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(has_line(file_text(late.output), "The server is full.")) << file_text(late.output);
  EXPECT_TRUE(server_says("the server is full (32 connections)"));
  for (RawHost &c : crowd) {
    for (ENetPeer *peer : c.connected) enet_peer_disconnect(peer, 0);
  }
  ASSERT_TRUE(pump(all, [&] {
    return std::all_of(all.begin(), all.end(), [](RawHost *c) { return c->disconnects.size() == 8; });
  }));

  // A second game with the id of a player who is still there.
  GameProcess alice = client();
  ASSERT_FALSE(seat_uid(alice).empty()) << file_text(alice.output);
  GameProcess twin = client(alice.appdata);
  EXPECT_EQ(game_wait(twin, WAIT_MS), 1);
  EXPECT_TRUE(has_line(file_text(twin.output), "Another game with your id is connected.")) << file_text(twin.output);
  std::smatch m;
  const std::string log = file_text(server.output);
  EXPECT_TRUE(std::regex_search(
      log, m,
      std::regex(
          R"(refused a second connection as \S+ from 127\.0\.0\.1:\d+: that id is in use from 127\.0\.0\.1:\d+)")))
      << log;
  end(alice);
}

TEST_F(OpenServer, a_headless_client_notices_a_dead_server_within_ten_seconds) {
  GameProcess alice = client();
  ASSERT_FALSE(seat_uid(alice).empty()) << file_text(alice.output);
  const time_t killed = time(nullptr);  // the second the kill comes in or after
  kill(server.pid, SIGKILL);
  game_wait(server, WAIT_MS);
  server.pid = -1;
  // Timed by the client's own log, to the line the player reads: not by when this test, slowed by a
  // busy machine, gets to read it, nor by the end of the process, which a sanitizer's exit slows.
  const std::string told = "ending: The server stopped answering.";
  ASSERT_TRUE(wait_for_text(alice.output, told, WAIT_MS)) << file_text(alice.output);
  const time_t noticed = log_time(file_text(alice.output), told);
  EXPECT_GE(noticed, killed) << file_text(alice.output);
  EXPECT_LE(noticed - killed, 10) << "whole seconds of the client's clock";
  EXPECT_EQ(game_wait(alice, WAIT_MS), 1);
}

TEST_F(OpenServer, connections_that_never_join_cannot_hold_the_seats_of_players) {
  GameProcess alice = client();
  ASSERT_FALSE(seat_uid(alice).empty()) << file_text(alice.output);
  // A stranger of another address opens more connections than the server has seats, and says nothing.
  RawHost stranger(false, 40, "127.0.0.2");
  for (int i = 0; i < 40; i++) stranger.connect((uint16_t)port, NET_PROTOCOL_VERSION);
  GameProcess bob = client();
  // Bob joins the match that runs, and gets its world to watch.
  EXPECT_TRUE(pump(stranger, [&] {
    return file_text(bob.output).find("_vantor_client_handle_reset") != std::string::npos;
  })) << file_text(bob.output);
  // Every one of them is let go, the few let wait once they have waited long enough.
  EXPECT_TRUE(pump(stranger, [&] { return stranger.disconnects.size() == 40; })) << stranger.disconnects.size();
  const std::string log = file_text(server.output);
  EXPECT_NE(log.find("dropped a connection request from 127.0.0.2: that address has as many"), std::string::npos)
      << log;
  EXPECT_NE(log.find("let go a connection from 127.0.0.2:"), std::string::npos) << log;
  int status = 0;
  EXPECT_FALSE(game_ended(alice, &status)) << "Alice plays on";
  end(bob);
  end(alice);
}

// Lines of the text from byte `from` on that hold `what`.
static size_t lines_with(const std::string &text, size_t from, const std::string &what) {
  size_t count = 0;
  std::istringstream lines(text.substr(std::min(from, text.size())));
  std::string line;
  while (std::getline(lines, line)) count += line.find(what) != std::string::npos;
  return count;
}

// Seconds by the server's own clock, its log stamps to the second, from its first line from byte
// `from` on that holds `what` to its last line; -1 without such a line.
static long server_seconds(const std::string &text, size_t from, const std::string &what) {
  long first = -1, last = -1;
  std::istringstream lines(text.substr(std::min(from, text.size())));
  std::string line;
  while (std::getline(lines, line)) {
    std::tm t = {};
    if (sscanf(line.c_str(), "[%*d][%d-%d-%d %d:%d:%d]", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
               &t.tm_sec) != 6)
      continue;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    last = (long)timegm(&t);
    if (first < 0 && line.find(what) != std::string::npos) first = last;
  }
  return first < 0 ? -1 : last - first;
}

// A connection of the host to the server, made again when ENet fails the attempt: at the pace these
// tests connect and are cut, now and then one fails on the way, with no connection on the server's
// side. Null when five attempts failed. The hosts are serviced meanwhile.
static ENetPeer *connect_again(RawHost &raw, uint16_t port, const std::vector<RawHost *> &hosts = {}) {
  const std::vector<RawHost *> serviced = hosts.empty() ? std::vector<RawHost *>{&raw} : hosts;
  for (int attempt = 0; attempt < 5; attempt++) {
    const size_t connected = raw.connected.size();
    ENetPeer *peer = raw.connect(port, NET_PROTOCOL_VERSION);
    if (!pump(serviced,
              [&] { return raw.connected.size() > connected || peer->state == ENET_PEER_STATE_DISCONNECTED; }))
      return nullptr;
    if (raw.connected.size() > connected) return peer;
  }
  return nullptr;
}

// One stranger's visit under the id: it connects (again when a connection does not come about),
// sends a message of each type with the payload "spam", and waits until the server has let it go.
static bool visit(const std::vector<RawHost *> &hosts, RawHost &raw, uint16_t port, const std::string &id,
                  const std::vector<const char *> &types) {
  ENetPeer *peer = connect_again(raw, port, hosts);
  if (!peer) return false;
  const size_t gone = raw.disconnects.size();
  for (const char *type : types) net_enet_send(peer, net_bytes(id, "Eve", type, "spam"), 1);
  return pump(hosts, [&] { return raw.disconnects.size() > gone; });
}

TEST_F(OpenServer, twenty_ids_that_come_and_go_add_a_bounded_part_to_the_log) {
  // An honest player who only sits in the match, so that every line after the start is the stranger's.
  RawHost honest(false, 4);
  ENetPeer *seat = connect(honest);
  net_enet_send(seat, net_bytes("a:honest", "Honest", "ping"), 1);
  ASSERT_TRUE(server_says(honest, "match started"));
  const size_t log_from = file_text(server.output).size();
  // A stranger who takes its time, so that the log's budget per second never holds it back.
  RawHost stranger(false, 4, "127.0.0.2");
  const std::vector<RawHost *> both = {&honest, &stranger};
  for (size_t k = 0; k < 20; k++) {
    ASSERT_TRUE(visit(both, stranger, (uint16_t)port, "a:cycle" + std::to_string(k),
                      {"ping", "message", "message", "message", "disconnect"}));
    pump(both, [] { return false; }, NET_LOG_INTERVAL_MS);
  }
  net_enet_send(seat, net_bytes("a:honest", "Honest", "ping", "marker"), 1);
  ASSERT_TRUE(pump(both, [&] { return file_text(server.output).find("[ping] marker") != std::string::npos; }));
  // Per interval of the server's clock, the budget's lines and the one that counts the rest; and the marker.
  const std::string log = file_text(server.output).substr(log_from);
  const size_t lines = lines_with(log, 0, "");
  EXPECT_LE(lines, (NET_LOG_LINES + 1) * (size_t)(server_seconds(log, 0, "") + 1) + 1) << log;
  EXPECT_LE(log.size(), 160 * lines) << "no line carries a stranger's flood";
  EXPECT_EQ(file_text(server.output).find("play_music"), std::string::npos) << "a server plays no music";
}

TEST_F(OpenServer, only_joined_players_chat_and_their_lines_reach_the_others_as_well_formed_utf8) {
  GameProcess alice = client();
  ASSERT_FALSE(seat_uid(alice).empty()) << file_text(alice.output);
  RawHost poke(false, 4, "127.0.0.3");  // an anonymous sender never joins
  net_enet_send(connect(poke), net_bytes("*", "Nobody", "message", "nobody joined me"), 1);
  ASSERT_TRUE(pump(poke, [&] { return !poke.disconnects.empty() || delivered(poke.connected[0]); }));
  RawHost eve(false, 4, "127.0.0.2");
  net_enet_send(connect(eve), net_bytes("a:eeeeeeeeeeeee", "Eve", "message", "caf\xc3\xa9 \xff\xfe\xc3"), 1);
  const std::string relayed = "Eve: caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd";
  EXPECT_TRUE(pump(eve, [&] { return file_text(alice.output).find(relayed) != std::string::npos; }))
      << file_text(alice.output);
  EXPECT_EQ(file_text(alice.output).find("nobody joined me"), std::string::npos);
  end(alice);
}

// Connects a peer of the host for each id, as many as may wait to join at once, and sends one message
// on each under its id; true once the server has answered every one: seated ("R", its world) or told
// why not, or cut.
static bool send_one_each(RawHost &raw, uint16_t port, const std::vector<std::string> &ids) {
  std::vector<ENetPeer *> peers;
  for (size_t k = 0; k < ids.size(); k++) peers.push_back(connect_again(raw, port));
  if (std::find(peers.begin(), peers.end(), nullptr) != peers.end()) return false;
  const size_t gone = raw.disconnects.size();
  // A slot of the host is used again by a later connection: only what arrives from now on answers.
  const size_t first = raw.packets.size();
  for (size_t k = 0; k < ids.size(); k++) net_enet_send(peers[k], net_bytes(ids[k], "Eve", "ping"), 1);
  return pump(raw, [&] {
    size_t answered = raw.disconnects.size() - gone;
    const std::vector<NetPacket> packets = raw.decoded();
    for (ENetPeer *peer : peers) {
      for (size_t i = first; i < packets.size(); i++) {
        if (raw.packets[i].from != peer || (packets[i].type != "R" && packets[i].type != "refused")) continue;
        answered++;
        break;
      }
    }
    return answered >= ids.size();
  });
}

// The peers of the host that are not disconnected.
static size_t live_peers(const RawHost &raw) {
  size_t live = 0;
  for (size_t i = 0; i < raw.enet_host->peerCount; i++)
    live += raw.enet_host->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
  return live;
}

TEST_F(OpenServer, one_address_holds_at_most_eight_seats_and_who_left_before_the_start_holds_none) {
  end(server);
  start_server("15");
  GameProcess alice = client();
  ASSERT_TRUE(server_says("> [join]"));
  // One process of one address, one message on each of 40 connections, each under an id of its own.
  RawHost stranger(false, 41, "127.0.0.2");
  for (int k = 0; k < 40; k += NET_WAITING_PER_ADDRESS) {
    std::vector<std::string> ids;
    for (size_t i = 0; i < NET_WAITING_PER_ADDRESS; i++) ids.push_back("a:seat" + std::to_string(k + i));
    ASSERT_TRUE(send_one_each(stranger, (uint16_t)port, ids)) << k << "\n" << file_text(server.output);
  }
  ASSERT_TRUE(pump(stranger, [&] { return live_peers(stranger) == NET_JOINED_PER_ADDRESS; })) << live_peers(stranger);
  std::vector<ENetPeer *> seated;
  for (size_t i = 0; i < stranger.enet_host->peerCount; i++) {
    if (stranger.enet_host->peers[i].state == ENET_PEER_STATE_CONNECTED) seated.push_back(&stranger.enet_host->peers[i]);
  }
  ASSERT_EQ(seated.size(), NET_JOINED_PER_ADDRESS);
  ASSERT_EQ(file_text(server.output).find("match started"), std::string::npos) << "too slow to try before the start";
  // Four of the eight seated leave before the match starts.
  for (size_t k = 0; k < 4; k++) enet_peer_disconnect(seated[k], 0);
  ASSERT_TRUE(pump(stranger, [&] { return live_peers(stranger) == 4; }));
  EXPECT_TRUE(server_says(stranger, "match started: 5 players")) << file_text(server.output);
  EXPECT_FALSE(seat_uid(alice).empty()) << file_text(alice.output);
  std::vector<std::string> told;
  for (const NetPacket &p : stranger.decoded()) told.push_back(p.payload);
  EXPECT_NE(std::find(told.begin(), told.end(), "Too many players of your address are on this server."), told.end());
  end(alice);
}

TEST_F(OpenServer, ids_cycled_from_one_address_share_its_chat_bound) {
  GameProcess alice = client();
  ASSERT_FALSE(seat_uid(alice).empty()) << file_text(alice.output);
  const size_t from = file_text(alice.output).size();
  RawHost stranger(false, 4, "127.0.0.2");
  const size_t server_from = file_text(server.output).size();
  for (size_t k = 0; k < 25; k++) {
    ASSERT_TRUE(visit({&stranger}, stranger, (uint16_t)port, "a:talk" + std::to_string(k), {"ping", "message", "disconnect"}));
  }
  // A second player greets everybody once seated: once Alice has that line, the stranger's came before.
  GameProcess bob = client();
  ASSERT_TRUE(pump(stranger, [&] { return lines_with(file_text(alice.output), from, "hello from") > 0; }));
  // The chat's bound is per 5 s, the notices' per 10 s, of the server's clock: from its first line of
  // the stranger, to the second, to its last line since.
  const size_t seconds = (size_t)server_seconds(file_text(server.output), server_from, "<Eve>") + 1;
  const std::string out = file_text(alice.output);
  EXPECT_LE(lines_with(out, from, "Eve: spam"), 8 * (seconds / 5 + 1)) << out.substr(from);
  EXPECT_LE(lines_with(out, from, "Eve joined.") + lines_with(out, from, "Eve left."), 2 * (seconds / 10 + 1))
      << out.substr(from);
  end(bob);
  end(alice);
}

// Eight hosts of addresses of their own, 127.0.0.10 on, each holding four connections that never say a
// word and opening another whenever one is let go.
struct Squatters {
  std::vector<std::unique_ptr<RawHost>> hosts;
  std::vector<RawHost *> all;
  explicit Squatters(size_t count) {
    for (size_t a = 0; a < count; a++) {
      hosts.emplace_back(new RawHost(false, 16, ("127.0.0." + std::to_string(10 + a)).c_str()));
      all.push_back(hosts.back().get());
    }
  }
  void hold(uint16_t port) {
    for (RawHost *h : all) {
      for (size_t live = live_peers(*h); live < NET_WAITING_PER_ADDRESS; live++) h->connect(port, NET_PROTOCOL_VERSION);
    }
  }
  size_t connected() const {
    size_t n = 0;
    for (RawHost *h : all) {
      for (size_t i = 0; i < h->enet_host->peerCount; i++) n += h->enet_host->peers[i].state == ENET_PEER_STATE_CONNECTED;
    }
    return n;
  }
};

TEST_F(OpenServer, a_burst_of_requests_that_never_finish_keeps_no_player_out) {
  // One address asks for more connections than the server has slots, and never answers the server.
  RawHost burst(false, 40, "127.0.0.2");
  for (int i = 0; i < 40; i++) burst.connect((uint16_t)port, NET_PROTOCOL_VERSION);
  enet_host_flush(burst.enet_host);  // the requests go out; the host is never serviced again
  ASSERT_TRUE(server_says("dropped a connection request from 127.0.0.2: that address has as many"));
  const auto asked = std::chrono::steady_clock::now();
  RawHost honest(false, 4, "127.0.0.3");
  net_enet_send(connect(honest), net_bytes("a:honest", "Honest", "ping"), 1);
  ASSERT_TRUE(server_says(honest, "<Honest> [join]"));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
}

TEST_F(OpenServer, silent_connections_of_a_few_addresses_keep_no_player_out) {
  Squatters squatters(8);
  ASSERT_TRUE(pump(squatters.all, [&] {
    squatters.hold((uint16_t)port);
    return squatters.connected() >= NET_UNJOINED_MAX;
  }));
  // A player's game joins and is seated while they go on holding and opening connections.
  GameProcess alice = client();
  EXPECT_TRUE(pump(squatters.all, [&] {
    squatters.hold((uint16_t)port);
    return file_text(alice.output).find("probe seat: ") != std::string::npos;
  })) << file_text(alice.output);
  end(alice);
}

TEST_F(OpenServer, seats_nobody_plays_are_given_back_and_every_join_and_leave_names_id_and_address) {
  end(server);
  start_server("5", {"-idle", "2"});
  // Four addresses seat eight ids each; each says one word and then nothing.
  RawHost crowd[] = {RawHost(false, 8, "127.0.0.2"), RawHost(false, 8, "127.0.0.3"), RawHost(false, 8, "127.0.0.4"),
                     RawHost(false, 8, "127.0.0.5")};
  const std::vector<RawHost *> all = {&crowd[0], &crowd[1], &crowd[2], &crowd[3]};
  join_side_by_side(all, NET_JOINED_PER_ADDRESS, "a:idle");
  ASSERT_TRUE(server_says(crowd[0], "match started: 32 players")) << file_text(server.output);
  // Two seconds of match later every seat is given back, and each of them is told why.
  ASSERT_TRUE(pump(all, [&] {
    return std::all_of(all.begin(), all.end(), [](RawHost *c) { return c->disconnects.size() == 8; });
  }));
  for (RawHost &c : crowd) {
    size_t told = 0;
    for (const NetPacket &p : c.decoded())
      told += p.type == "refused" && p.payload == "You were let go: you gave no order and said nothing for 2 seconds.";
    EXPECT_EQ(told, 8u);
  }
  // The log names each of them with its public id and address, on joining and on leaving.
  const std::string log = file_text(server.output);
  const std::regex join(R"(<Crowd( \d+)?> \[join\] p:[0-9a-f]{13} at 127\.0\.0\.[2-5]\n)");
  const std::regex leave(R"(<Crowd( \d+)?> \[leave\] p:[0-9a-f]{13} at 127\.0\.0\.[2-5]\n)");
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), join), std::sregex_iterator()), 32) << log;
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), leave), std::sregex_iterator()), 32) << log;
  // The next match seats only who is there to play.
  GameProcess alice = client();
  EXPECT_FALSE(seat_uid(alice).empty()) << file_text(alice.output);
  EXPECT_TRUE(server_says("match started: 1 players")) << file_text(server.output);
  end(alice);
}
