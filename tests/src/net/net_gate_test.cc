// The gate's verdicts on connection requests, over a transport table laid out by hand: each address's
// waiting limit, the strangers' share of the slots, and who makes room for a newcomer.
#include "net_gate.h"

#include <gtest/gtest.h>

#include <vector>

#include "net.h"

namespace {

const uint32_t NOW = 100000;

// A server's table of 33 slots, all free, with the entries that mark some of them joined.
struct GateTable : testing::Test {
  std::vector<ENetPeer> slots = std::vector<ENetPeer>(NET_PEERS_MAX + 1);
  ENetHost host = {};
  NetGate gate;
  NetPeer joined_entry;
  uint32_t connect_id = 0;

  void SetUp() override {
    host.peers = slots.data();
    host.peerCount = slots.size();
    joined_entry.joined = 1;
  }
  // Takes the next free slot for a connection of 127.0.0.<address>, `age` ms old.
  ENetPeer *take(int address, uint32_t age, bool joined = false) {
    for (ENetPeer &peer : slots) {
      if (peer.state != ENET_PEER_STATE_DISCONNECTED) continue;
      peer.state = joined ? ENET_PEER_STATE_CONNECTED : ENET_PEER_STATE_ACKNOWLEDGING_CONNECT;
      peer.address.host = 0x0000007f + ((uint32_t)address << 24);
      peer.connectID = ++connect_id;
      peer.data = joined ? &joined_entry : nullptr;
      net_gate_stamp(&gate, &host, NOW - age);
      return &peer;
    }
    return nullptr;
  }
  NetGateVerdict judge(int address, ENetPeer **victim) {
    *victim = nullptr;
    return net_gate_judge(gate, &host, 0x0000007f + ((uint32_t)address << 24), NOW, victim);
  }
};

}  // namespace

TEST_F(GateTable, an_address_waits_with_five_at_most_and_strangers_hold_sixteen_slots_or_what_players_leave) {
  ENetPeer *victim;
  for (int k = 0; k <= (int)NET_WAITING_PER_ADDRESS; k++) {
    EXPECT_EQ(NET_GATE_PASS, judge(2, &victim));
    take(2, 0);
  }
  EXPECT_EQ(NET_GATE_ADDRESS, judge(2, &victim)) << "the sixth of one address";
  for (int address = 3; address <= 4; address++) {
    for (int k = 0; k <= (int)NET_WAITING_PER_ADDRESS; k++) take(address, 0);
  }
  take(5, 0);
  EXPECT_EQ(NET_GATE_MAKE_ROOM, judge(6, &victim)) << "a seventeenth stranger finds no free slot of its own";
  for (ENetPeer &peer : slots) peer.state = ENET_PEER_STATE_DISCONNECTED;
  // Players hold 31 slots: strangers may have the other two, the last one to tell the full server.
  for (int k = 0; k < 31; k++) take(9, 0, true);
  take(2, 0);
  EXPECT_EQ(NET_GATE_PASS, judge(3, &victim));
  take(9, 0, true);
  EXPECT_EQ(NET_GATE_CROWDED, judge(3, &victim)) << "the one in the spare slot has not had its chance";
  for (NetGateStamp &stamp : gate.stamps) stamp.since -= NET_JOIN_CHANCE_MS;
  EXPECT_EQ(NET_GATE_MAKE_ROOM, judge(3, &victim));
}

TEST_F(GateTable, a_newcomer_takes_the_oldest_slot_of_the_richest_address_but_not_one_still_young) {
  ENetPeer *victim;
  // Addresses 2 to 9 hold two connections each, address 2's the oldest.
  std::vector<ENetPeer *> oldest;
  for (int address = 2; address <= 9; address++) {
    oldest.push_back(take(address, 5000 - 100 * address));
    take(address, 100);
  }
  EXPECT_EQ(NET_GATE_MAKE_ROOM, judge(20, &victim)) << "an address that holds none";
  EXPECT_EQ(oldest[0], victim);
  EXPECT_EQ(NET_GATE_CROWDED, judge(2, &victim)) << "an address that holds as many";
  // Address 2's oldest makes room for address 20; address 2 now holds one less than the rest, whose
  // old connections have had their chance.
  oldest[0]->state = ENET_PEER_STATE_DISCONNECTED;
  take(20, 0);
  EXPECT_EQ(NET_GATE_MAKE_ROOM, judge(2, &victim));
  EXPECT_EQ(oldest[1], victim);
  // Against young connections, one less is not enough; two less is.
  for (size_t k = 1; k < oldest.size(); k++) oldest[k]->state = ENET_PEER_STATE_DISCONNECTED;
  for (int address = 3; address <= 9; address++) take(address, 100);
  EXPECT_EQ(NET_GATE_CROWDED, judge(2, &victim));
  EXPECT_EQ(NET_GATE_MAKE_ROOM, judge(21, &victim));
}
