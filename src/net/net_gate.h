// The server's gate to its transport: which connection requests may take one of its slots, judged
// from a request's first datagram, before ENet makes a peer of it. A connection holds a slot from
// its request on, long before it has joined, so the bounds on strangers hold from there.
#pragma once

#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The most connections of one address that may wait to join at once; one more is told why it cannot
// stay, and requests past that are dropped before they take a slot.
const size_t NET_WAITING_PER_ADDRESS = 4;
// Connections that have not joined hold at most this many of a server's slots, over all addresses,
// so that the rest stay free for players however many connections strangers open.
const size_t NET_UNJOINED_MAX = 16;
// A connection has this long to join before a newcomer of an address that holds one connection less
// than its own may take its slot: time enough for a game across the world to connect and join.
const uint32_t NET_JOIN_CHANCE_MS = 1000;

// What the gate makes of a connection request.
enum NetGateVerdict {
  NET_GATE_PASS,       // a slot is free for it
  NET_GATE_MAKE_ROOM,  // it may have the slot of the victim, which must be let go first
  NET_GATE_ADDRESS,    // its address has as many connections waiting to join as it may
  NET_GATE_CROWDED,    // the slots for connections that have not joined are taken, by no address with more
};

// When each slot of the transport was taken by the connection now in it.
struct NetGateStamp {
  bool used = false;
  uint32_t connect_id = 0;  // ENet's id of the connection, which tells a slot used again apart
  uint32_t since = 0;
};
struct NetGate {
  std::vector<NetGateStamp> stamps;  // by slot
};

// Milliseconds from then to now on ENet's wrapping clock; 0 when then is not before now.
uint32_t net_ms_since(uint32_t now, uint32_t then);
// Whether a datagram asks for a connection: it is addressed to no peer yet.
bool net_gate_is_request(const uint8_t *data, size_t length);
// Whether the connection in the slot has joined; one still being set up has not.
bool net_gate_joined(const ENetPeer *peer);
// Stamps every slot taken since the last call with now, and forgets the slots let go.
void net_gate_stamp(NetGate *gate, const ENetHost *host, uint32_t now);
// How long the connection in the slot has held it; 0 for a slot not stamped yet.
uint32_t net_gate_age(const NetGate &gate, const ENetHost *host, const ENetPeer *peer, uint32_t now);
// Judges a request from the IPv4 address (network order) at now. When the slots for connections that
// have not joined are all taken, a newcomer may have the slot of the oldest connection of the address
// that holds the most of them, if that address holds more than its own (one more only: a connection
// that has had its chance to join): *victim is that connection.
NetGateVerdict net_gate_judge(const NetGate &gate, const ENetHost *host, uint32_t address, uint32_t now,
                              ENetPeer **victim);
