// The helpers that run the game for a test: a wait ends as soon as the game has, saying why.
#include "e2e_process.h"

#include <chrono>

TEST(GameWaits, end_as_soon_as_the_game_has_ended_and_tell_how_it_did) {
  GameProcess p = game_start({"-headless"});  // refused at once: a server needs a mod
  const auto start = std::chrono::steady_clock::now();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(wait_for_text(p.output, "never written", 60000));
  EXPECT_FALSE(wait_for_size(p.appdata + "/Vantor Brevane/kezcode.log", 1 << 20, 60000));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
  EXPECT_NE(told.find("ended with status 255 before it wrote \"never written\""), std::string::npos) << told;
  EXPECT_NE(told.find("-mod FILE must be provided"), std::string::npos) << told;
  EXPECT_EQ(game_wait(p, 1000), 255) << "the game is still there to collect";
}
