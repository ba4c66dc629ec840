// The log's budgets: what strangers of many addresses may cost together, and the join and leave lines
// of seated players, which a flood of other lines must not push out.
#include "net_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "net_log_internal.h"

namespace {

const uint32_t T0 = 50000;

size_t lines_of(const std::string &text) { return (size_t)std::count(text.begin(), text.end(), '\n'); }

}  // namespace

TEST(NetLog, strangers_of_forty_addresses_share_one_budget_and_one_count_line) {
  _net_log_reset();
  testing::internal::CaptureStdout();
  for (uint32_t t = 0; t < 3 * NET_LOG_INTERVAL_MS; t += 100) {
    for (int a = 0; a < 40; a++) {
      const std::string who = "10.0.0." + std::to_string(a);
      if (net_log_allow(who, T0 + t, NET_LOG_STRANGER)) printf("a stranger's line\n");
    }
    net_log_flush(T0 + t);
  }
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_LE(lines_of(log), 3 * (NET_LOG_STRANGER_LINES + 1) + 1) << log;
  EXPECT_NE(log.find("connections that have not joined: "), std::string::npos) << log;
  EXPECT_EQ(log.find("10.0.0.1: "), std::string::npos) << "no count line per address";
  // A joined player's address keeps a budget of its own.
  EXPECT_TRUE(net_log_allow("10.0.1.1", T0 + 3 * NET_LOG_INTERVAL_MS - 1));
}

TEST(NetLog, an_address_writes_every_join_and_leave_of_its_players_past_its_budget_within_an_allowance) {
  _net_log_reset();
  for (int k = 0; k < NET_LOG_LINES; k++) EXPECT_TRUE(net_log_allow("10.0.0.1", T0));
  EXPECT_FALSE(net_log_allow("10.0.0.1", T0)) << "the budget is spent";
  for (int k = 0; k < NET_LOG_SEAT_LINES; k++) EXPECT_TRUE(net_log_allow("10.0.0.1", T0, NET_LOG_SEAT)) << k;
  EXPECT_FALSE(net_log_allow("10.0.0.1", T0, NET_LOG_SEAT)) << "an address cycling ids writes a bounded number";
  // The allowance comes back a line an interval; the budget a whole one.
  EXPECT_TRUE(net_log_allow("10.0.0.1", T0 + NET_LOG_INTERVAL_MS, NET_LOG_SEAT));
  EXPECT_TRUE(net_log_allow("10.0.0.1", T0 + NET_LOG_INTERVAL_MS, NET_LOG_SEAT)) << "from the budget";
}
