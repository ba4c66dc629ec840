// The log budget per source: a few lines per second, then one line with the count left out.
#include "net_log.h"
#include "net_log_internal.h"

#include <iterator>
#include <map>

#include "kez_log.h"
#include "net.h"

struct NetLogBudget {
  uint32_t start;    // when the current interval began
  int written;       // lines written in it
  uint32_t dropped;  // lines left out since the last count was told
  int seat_lines;    // what is left of the source's seat allowance
  uint32_t seat_at;  // when the allowance last grew by a line
};
static std::map<std::string, NetLogBudget> budgets;
static NetLogBudget strangers;  // the budget all connections that have not joined share
static std::string charged;     // the source lines are charged to now; empty for none
static NetLogKind charged_kind;

// Gives the seat allowance back a line for every interval since it last grew.
static void _net_log_seat_refill(NetLogBudget *b, uint32_t now) {
  const uint32_t intervals = (now - b->seat_at) / NET_LOG_INTERVAL_MS;
  if (!intervals) return;
  b->seat_at += intervals * NET_LOG_INTERVAL_MS;
  const uint32_t lines = (uint32_t)b->seat_lines + intervals;
  b->seat_lines = lines < (uint32_t)NET_LOG_SEAT_LINES ? (int)lines : NET_LOG_SEAT_LINES;
}

// Forgets the sources with nothing left to tell or to give back whose interval is over, so that
// addresses which come and go cannot grow the table.
static void _net_log_prune(uint32_t now) {
  if (budgets.size() <= 4 * NET_PEERS_MAX) return;
  for (auto it = budgets.begin(); it != budgets.end();) {
    NetLogBudget &b = it->second;
    _net_log_seat_refill(&b, now);
    const bool idle = !b.dropped && now - b.start >= NET_LOG_INTERVAL_MS && b.seat_lines == NET_LOG_SEAT_LINES;
    it = idle ? budgets.erase(it) : std::next(it);
  }
}

static void _net_log_tell(const std::string &who, NetLogBudget *b) {
  LOG_PRINTF("%s: %u more log lines in %u ms left out", log_escape(who, 32).c_str(), b->dropped,
             (unsigned)NET_LOG_INTERVAL_MS);
  b->dropped = 0;
}

// Begins a new interval once the current one is over, telling first what it left out.
static void _net_log_roll(const std::string &who, NetLogBudget *b, uint32_t now) {
  if (now - b->start < NET_LOG_INTERVAL_MS) return;
  if (b->dropped) _net_log_tell(who, b);
  b->start = now;
  b->written = 0;
}

static NetLogBudget *_net_log_budget(const std::string &who, uint32_t now) {
  auto it = budgets.find(who);
  if (it == budgets.end()) {
    _net_log_prune(now);
    it = budgets.emplace(who, NetLogBudget{now, 0, 0, NET_LOG_SEAT_LINES, now}).first;
  }
  _net_log_roll(who, &it->second, now);
  return &it->second;
}

static bool _net_log_take(NetLogBudget *b) {
  if (b->written >= NET_LOG_LINES) {
    b->dropped++;
    return false;
  }
  b->written++;
  return true;
}

// What strangers leave out is counted once for all of them: told per address, forty addresses would
// cost forty lines an interval.
static const char STRANGERS[] = "connections that have not joined";

static bool _net_log_stranger(NetLogBudget *b, uint32_t now) {
  _net_log_roll(STRANGERS, &strangers, now);
  if (strangers.written >= NET_LOG_STRANGER_LINES || b->written >= NET_LOG_LINES) {
    strangers.dropped++;
    return false;
  }
  strangers.written++;
  b->written++;
  return true;
}

static bool _net_log_seat(NetLogBudget *b, uint32_t now) {
  _net_log_seat_refill(b, now);
  if (b->seat_lines > 0) {
    b->seat_lines--;
    return true;
  }
  return _net_log_take(b);
}

bool net_log_allow(const std::string &who, uint32_t now, NetLogKind kind) {
  NetLogBudget *b = _net_log_budget(who, now);
  switch (kind) {
    case NET_LOG_STRANGER: return _net_log_stranger(b, now);
    case NET_LOG_SEAT: return _net_log_seat(b, now);
    case NET_LOG_PEER: break;
  }
  return _net_log_take(b);
}

NetLogKind net_log_kind(const NetMsg &msg) {
  if (!msg.peer.empty() && msg.peer[0] == '*') return NET_LOG_STRANGER;
  if (msg.type == "join" || msg.type == "rejoin" || msg.type == "leave") return NET_LOG_SEAT;
  return NET_LOG_PEER;
}

void net_log_flush(uint32_t now) {
  for (auto &entry : budgets) {
    if (entry.second.dropped) _net_log_roll(entry.first, &entry.second, now);
  }
  if (strangers.dropped) _net_log_roll(STRANGERS, &strangers, now);
}

void net_log_charge(const std::string &who, NetLogKind kind) {
  charged = who;
  charged_kind = kind;
}

bool net_log_charged(uint32_t now) { return charged.empty() || net_log_allow(charged, now, charged_kind); }

// Open to the tests: forgets every source's budget and the strangers' one.
void _net_log_reset() {
  budgets.clear();
  strangers = NetLogBudget{};
}
