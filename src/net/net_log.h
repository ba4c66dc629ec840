// The log budget per source: the lines one source can cause (on the server an address, over all its
// connections; on a client its server) are a few per second; the rest are counted and told in one line,
// so a flood of messages or connections costs the operator a line a second, not a line a message.
// Connections that have not joined share one more budget over all their addresses, so that strangers
// from many addresses cannot fill the log either; a seated player's join and leave lines have an
// allowance of their own, so that no flood hides who came and went.
#pragma once

#include <cstdint>
#include <string>

struct NetMsg;

// Lines a source may cause per interval, and the interval.
const int NET_LOG_LINES = 5;
const uint32_t NET_LOG_INTERVAL_MS = 1000;
// Lines all the connections that have not joined may cause per interval, over all their addresses.
const int NET_LOG_STRANGER_LINES = 15;
// Join and leave lines an address may write beside its budget: two for each of the players one
// address may seat, given back one an interval, so that players behind one router who join together
// are all told while an address that cycles ids still writes a bounded number.
const int NET_LOG_SEAT_LINES = 16;

// How a line is bounded: by what caused it.
enum NetLogKind {
  NET_LOG_PEER,      // a joined peer (or, on a client, the server): the source's budget
  NET_LOG_STRANGER,  // a connection that has not joined: the source's budget and the strangers' shared one
  NET_LOG_SEAT,      // a seated player's join or leave: the source's seat allowance, then its budget
};

// Whether a line caused by `who` (on the server a peer's IPv4 address, or a name where no address is
// known; on a client the name of what it refuses from its server) may be written at now_ms; false
// counts it as left out.
bool net_log_allow(const std::string &who, uint32_t now_ms, NetLogKind kind = NET_LOG_PEER);
// How the lines a received message causes are bounded: an anonymous sender never joins, and "join",
// "rejoin" and "leave" are a seat's.
NetLogKind net_log_kind(const NetMsg &msg);
// For every source whose interval has ended with lines left out, writes one line with their count.
void net_log_flush(uint32_t now_ms);
// The source that lines written now are charged to, although what writes them does not know it (a
// mod handling a peer's message); "" charges nobody.
void net_log_charge(const std::string &who, NetLogKind kind = NET_LOG_PEER);
// Whether a line written now may be: always when nobody is charged, else as net_log_allow decides
// for the source charged.
bool net_log_charged(uint32_t now_ms);
