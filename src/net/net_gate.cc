// The server's gate to its transport: connection requests judged before they take a slot.
#include "net_gate.h"

#include <algorithm>
#include <map>

#include "net.h"

uint32_t net_ms_since(uint32_t now, uint32_t then) {
  const int32_t d = (int32_t)(now - then);
  return d > 0 ? (uint32_t)d : 0;
}

bool net_gate_is_request(const uint8_t *data, size_t length) {
  if (length < 2) return false;
  const uint16_t id = (uint16_t)(data[0] << 8 | data[1]);  // the header's peer id, in network order
  return (id & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) ==
         ENET_PROTOCOL_MAXIMUM_PEER_ID;
}

bool net_gate_joined(const ENetPeer *peer) { return peer->data && ((const NetPeer *)peer->data)->joined; }

void net_gate_stamp(NetGate *gate, const ENetHost *host, uint32_t now) {
  gate->stamps.resize(host->peerCount);
  for (size_t i = 0; i < host->peerCount; i++) {
    const ENetPeer &peer = host->peers[i];
    NetGateStamp &stamp = gate->stamps[i];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED) {
      stamp.used = false;
    } else if (!stamp.used || stamp.connect_id != peer.connectID) {
      stamp = {true, peer.connectID, now};
    }
  }
}

uint32_t net_gate_age(const NetGate &gate, const ENetHost *host, const ENetPeer *peer, uint32_t now) {
  const size_t slot = (size_t)(peer - host->peers);
  if (slot >= gate.stamps.size() || !gate.stamps[slot].used) return 0;
  return net_ms_since(now, gate.stamps[slot].since);
}

// The connections of each address that hold a slot and have not joined.
static std::map<uint32_t, size_t> _net_gate_waiting(const ENetHost *host, size_t *joined) {
  std::map<uint32_t, size_t> waiting;
  for (size_t i = 0; i < host->peerCount; i++) {
    const ENetPeer &peer = host->peers[i];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED) continue;
    if (net_gate_joined(&peer)) {
      (*joined)++;
    } else {
      waiting[peer.address.host]++;
    }
  }
  return waiting;
}

// The oldest connection of an address that holds `most`, if it has held its slot `chance` ms.
static ENetPeer *_net_gate_oldest(const NetGate &gate, const ENetHost *host, const std::map<uint32_t, size_t> &waiting,
                                  size_t most, uint32_t chance, uint32_t now) {
  ENetPeer *oldest = nullptr;
  uint32_t oldest_age = 0;
  for (size_t i = 0; i < host->peerCount; i++) {
    ENetPeer *peer = &host->peers[i];
    if (peer->state == ENET_PEER_STATE_DISCONNECTED || net_gate_joined(peer)) continue;
    if (waiting.at(peer->address.host) != most) continue;
    const uint32_t age = net_gate_age(gate, host, peer, now);
    if (age >= chance && (!oldest || age > oldest_age)) {
      oldest = peer;
      oldest_age = age;
    }
  }
  return oldest;
}

// A newcomer takes a slot only from an address that holds more than its own, so that each address
// keeps a fair part of the slots: one that holds two more gives one up at once, and one that holds one
// more only once its connection has had its chance, or two newcomers would take turns for ever.
NetGateVerdict net_gate_judge(const NetGate &gate, const ENetHost *host, uint32_t address, uint32_t now,
                              ENetPeer **victim) {
  size_t joined = 0;
  const std::map<uint32_t, size_t> waiting = _net_gate_waiting(host, &joined);
  size_t unjoined = 0, most = 0;
  for (const auto &w : waiting) {
    unjoined += w.second;
    most = std::max(most, w.second);
  }
  const auto it = waiting.find(address);
  const size_t own = it == waiting.end() ? 0 : it->second;
  if (own > NET_WAITING_PER_ADDRESS) return NET_GATE_ADDRESS;
  if (unjoined < std::min(NET_UNJOINED_MAX, host->peerCount - joined)) return NET_GATE_PASS;
  if (most <= own) return NET_GATE_CROWDED;
  *victim = _net_gate_oldest(gate, host, waiting, most, most > own + 1 ? 0 : NET_JOIN_CHANCE_MS, now);
  return *victim ? NET_GATE_MAKE_ROOM : NET_GATE_CROWDED;
}
