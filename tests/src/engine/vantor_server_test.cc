// The match server: the sync tick's cadence and records, the join baseline and the order checks.
#include "vantor_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net_log.h"
#include "net_log_internal.h"
#include "vantor_fleet.h"
#include "vantor_server_internal.h"
#include "vantor_sync_test_util.h"

namespace {

// SyncWorld supplies the world and the indexes of its users and planets, and s[n] reads item n of
// that world.
struct VantorServer : testing::Test {
  SyncWorld s;
  Net server;  // a bare endpoint: what the server sends stays in its queue

  // The log line of one order, on a fresh log budget: these tests send more than a client may log.
  std::string order(const char *peer, const char *type, const std::string &data) {
    _net_log_reset();
    testing::internal::CaptureStdout();
    // The handler logs the order it refuses to stdout, which is why capturing stdout yields the
    // log line that the cases below search for.
    vantor_server_handle(&server, s.world, {peer, "Alice", type, data, 0});
    return testing::internal::GetCapturedStdout();
  }
  // Counts the queued messages of one type; the queue only grows until a test clears it.
  size_t sent(const std::string &type) const {
    return std::count_if(server.outgoing.begin(), server.outgoing.end(),
                         [&](const NetMsg &m) { return m.type == type; });
  }
};

// Builds one space-led field of an order line, so fields can be joined by plain concatenation.
std::string w(uint32_t n) { return " " + std::to_string(n); }

}  // namespace

TEST_F(VantorServer, every_sixtieth_tick_sends_the_alive_map_and_every_item_other_ticks_only_dirty_ones) {
  const int fleet = vantor_fleet_send(s.world, s.home, s.away, 50);  // its ships stay on the server
  const size_t items = sync_count(s.world, sync_is_synced);
  // The first tick sends one "I" per synced item, copies each item into its shadow and clears its
  // dirty flag.
  vantor_server_sync(&server, s.world);
  EXPECT_EQ(items, sent("I"));
  EXPECT_EQ(0, memcmp(&s.world->shadows[fleet], &s[fleet], sizeof(Item)));
  EXPECT_EQ(0u, s[fleet].dirty);

  server.outgoing.clear();
  // Nothing is dirty any more, so the ordinary ticks send nothing and the loop stops at the full
  // pass. That pass sends one alive map followed by one "D" per synced item.
  for (int ticks = 0; ticks < 60 && server.outgoing.empty(); ticks++) vantor_server_sync(&server, s.world);
  ASSERT_EQ(items + 1, server.outgoing.size()) << "one full pass within 60 ticks";
  const std::string &alive = server.outgoing[0].data;
  // The alive map has one byte per item slot: 1 for a synced item and 0 for a ship slot such as
  // the one right after the fleet.
  ASSERT_EQ(4096u, alive.size());
  EXPECT_EQ(1, alive[s.home]);
  EXPECT_EQ(0, alive[fleet + 1]) << "a ship";
  EXPECT_EQ(items, sent("D"));

  server.outgoing.clear();
  // Marking through vantor_item_mark_dirty queues the item, so the next ordinary tick sends
  // exactly one "I". A bare dirty flag is not queued, so the queue stays at one message.
  vantor_item_mark_dirty(s.world, &s[s.away]);
  vantor_server_sync(&server, s.world);
  ASSERT_EQ(1u, server.outgoing.size());
  EXPECT_EQ("I", server.outgoing[0].type);
  s[s.away].dirty = 1;  // not listed: only the full pass finds it
  vantor_server_sync(&server, s.world);
  EXPECT_EQ(1u, server.outgoing.size());
}

// Each row breaks exactly one check: an unknown peer, a non-numeric percentage, a bad source or
// target index, the wrong kind or owner of item, or a missing or stale serial. Each row expects
// the log to name that check.
TEST_F(VantorServer, orders_are_carried_out_only_when_every_check_passes) {
  const int theirs = vantor_fleet_send(s.world, s.away, s.home, 50);
  const std::string to = w(s.away), serial = w(s[s.home].sync_id), their_serial = w(s[theirs].sync_id);
  const struct {
    const char *peer, *type;
    std::string data;
    const char *check;
  } cases[] = {
      {"u9", "send", "50" + w(s.home) + to + serial, "user"},
      {"u1", "send", "half" + w(s.home) + to + serial, "perc"},
      {"u1", "send", "50 1e300" + to + serial, "from1"},
      {"u1", "send", "50" + w(s.alice) + to + serial, "from2"},
      {"u1", "send", "50" + w(s.away) + w(s.home) + w(s[s.away].sync_id), "from3"},
      {"u1", "send", "50" + w(s.home) + " 0" + serial, "to1"},
      {"u1", "send", "50" + w(s.home) + w(s.bob) + serial, "to2"},
      {"u1", "send", "50" + w(s.home) + to, "sync_id"},
      {"u2", "redirect", std::to_string(s.away) + w(s.home) + w(s[s.away].sync_id), "from2"},
      {"u1", "redirect", std::to_string(theirs) + w(s.free_planet) + their_serial, "from3"},
      {"u2", "redirect", std::to_string(theirs) + w(s.free_planet) + " 0", "sync_id"},
  };
  for (const auto &c : cases) {
    const std::string line =
        std::string("_vantor_server_handle_") + c.type + ": invalid " + c.check + ", from " + c.peer + " <Alice>\n";
    EXPECT_NE(std::string::npos, order(c.peer, c.type, c.data).find(line)) << c.type << c.data;
  }
  // After all the refusals, the world must be as before: only the fleet made above exists, it
  // still flies to home, and home keeps its 40 ships.
  EXPECT_EQ(1, sync_count(s.world, sync_is_fleet));
  EXPECT_EQ((uint32_t)s.home, s[theirs].fleet_target);
  EXPECT_EQ(40.0f, s[s.home].ships_value);

  // 0x80000001 printed as a signed int is INT32_MIN + 1, so the server must wrap the negative
  // decimal back to the unsigned serial. Sending 50% of 40 ships then leaves 20.
  s[s.home].sync_id = 0x80000001u;  // clients print serials with "%d": this one arrives negative
  order("u1", "send", "50" + w(s.home) + to + " " + std::to_string(INT32_MIN + 1));
  EXPECT_EQ(2, sync_count(s.world, sync_is_fleet));
  EXPECT_NEAR(20.0f, s[s.home].ships_value, 1e-3f);
}

TEST_F(VantorServer, a_message_is_logged_with_at_most_256_bytes_of_its_data_and_control_bytes_escaped) {
  // 14 · 1024 = 14336 bytes, the size the log must report. The newline and escape placed at 3 and
  // 4 test the escaping.
  std::string huge(14 * 1024, 'x');
  huge[3] = '\n';
  huge[4] = '\x1b';
  std::string log = order("u1", "chat", huge);
  EXPECT_LT(log.size(), 400u) << "a 14 KB message must not write a 14 KB log line";
  EXPECT_NE(std::string::npos, log.find("[chat] xxx\\x0a\\x1bxxx"));
  EXPECT_NE(std::string::npos, log.find(" ... (14336 bytes)"));
  // A single newline means the escaped '\n' did not split the log line.
  EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n'));
}

TEST_F(VantorServer, a_peer_gets_at_most_one_requested_baseline_a_second) {
  // Peers and clock readings of this test's own: the interval table outlives a test in one process.
  const uint32_t t0 = 0x70000000u;
  // The clock reading is passed in, so the one-second interval can be tested without waiting. The
  // steps below show an interval of 1000 units.
  auto handle = [&](const char *peer, const char *type, uint32_t now) {
    testing::internal::CaptureStdout();
    _vantor_server_dispatch(&server, s.world, {peer, "Alice", type, "", 0}, now);
    return testing::internal::GetCapturedStdout();
  };
  handle("limit-a", "join", t0);
  EXPECT_EQ(1u, sent("R"));
  std::string log;
  // Twenty refreshes at t0+1 to t0+20 all fall within the interval of the join.
  for (uint32_t t = 1; t <= 20; t++) log += handle("limit-a", "refresh", t0 + t);
  EXPECT_EQ(1u, sent("R")) << "repeats within the second are merged into the baseline already sent";
  const std::string dropped = "limit-a asked again within a second, dropped";
  EXPECT_NE(std::string::npos, log.find(dropped));
  EXPECT_EQ(log.find(dropped), log.rfind(dropped)) << "one log line, not one per request";

  handle("limit-a", "refresh", t0 + 1000);
  EXPECT_EQ(2u, sent("R"));
  // Only 500 units after the baseline at t0+1000, so this one is dropped.
  handle("limit-a", "refresh", t0 + 1500);
  EXPECT_EQ(2u, sent("R"));
  // The endpoint's own join always brings a baseline: a new connection has an empty world.
  handle("limit-a", "leave", t0 + 1600);
  handle("limit-a", "join", t0 + 1700);
  EXPECT_EQ(3u, sent("R"));
  // Another peer has its own interval.
  handle("limit-b", "refresh", t0 + 1701);
  EXPECT_EQ(4u, sent("R"));
}

TEST_F(VantorServer, a_joining_client_gets_a_reset_then_shadow_and_delta_of_every_synced_item_and_nothing_else_changes) {
  // The shadow is sent at 77 and the item is then changed to 78. A join must send the stored
  // shadow and a delta to the new peer without refreshing the shadows or clearing dirty flags that
  // ordinary ticks still rely on.
  s[s.home].ships_value = 77;  // changed since its shadow was last sent
  vantor_server_sync_all(&server, s.world);
  s[s.home].ships_value = 78;
  server.outgoing.clear();
  const std::vector<Item> shadows(s.world->shadows, s.world->shadows + VANTOR_ITEMS);
  std::vector<uint8_t> dirty;
  for (const Item &item : s.world->items) dirty.push_back(item.dirty);

  order("late", "join", "");
  ASSERT_FALSE(server.outgoing.empty());
  EXPECT_EQ("R", server.outgoing[0].type);
  std::vector<int> order_seen;
  // After the leading "R", the messages must come in shadow–delta pairs. Bytes 4 to 7 of a delta
  // are read as the item index, in host byte order.
  for (size_t i = 1; i < server.outgoing.size(); i += 2) {
    const NetMsg &shadow = server.outgoing[i], &delta = server.outgoing[i + 1];
    EXPECT_EQ("S", shadow.type);
    EXPECT_EQ("D", delta.type);
    EXPECT_EQ("late", shadow.peer);
    uint32_t n;
    memcpy(&n, delta.data.data() + 4, 4);
    order_seen.push_back((int)n);
  }
  EXPECT_EQ((int)order_seen.size(), sync_count(s.world, sync_is_synced));
  EXPECT_TRUE(std::is_sorted(order_seen.begin(), order_seen.end()));
  for (int n = 0; n < VANTOR_ITEMS; n++) {
    EXPECT_EQ(0, memcmp(&shadows[n], &s.world->shadows[n], sizeof(Item))) << n;
    EXPECT_EQ(dirty[n], s.world->items[n].dirty) << n;
  }
}

TEST_F(VantorServer, the_percentage_must_lie_within_1_and_100) {
  const std::string rest = w(s.home) + w(s.away) + w(s[s.home].sync_id);
  // Each string fails as a number in the range 1 to 100: out of range, negative, or not finite.
  for (const char *bad : {"0", "101", "-5", "nan", "inf"})
    EXPECT_NE(std::string::npos, order("u1", "send", bad + rest).find("invalid perc")) << bad;
  EXPECT_EQ(0, sync_count(s.world, sync_is_fleet));
  // At 400 ships, 1% is 4 ships, so both ends of the range produce a fleet.
  s[s.home].ships_value = 400;  // enough that 1% is a whole ship
  EXPECT_EQ(std::string::npos, order("u1", "send", "1" + rest).find("invalid"));
  EXPECT_EQ(std::string::npos, order("u1", "send", "100" + rest).find("invalid"));
  EXPECT_EQ(2, sync_count(s.world, sync_is_fleet));
}
