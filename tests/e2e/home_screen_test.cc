// The real game's home screen, driven by pointer clicks through the X server as a player gives them.
#include <gtest/gtest.h>

#include <string>

#include "e2e_process.h"

static const int WAIT_MS = 30000;

namespace {

// The screen is 1280 x 720 and the game fullscreen on it: 1.5 pixels a UI unit, so the home strip's
// seven tabs (no campaign without a web service) are 182 pixels wide and 66 high, and the bottom bar
// is the last 66 pixels.
const int TAB_W = 182;
const int TAB_Y = 33;
const int MODS_TAB = 3;  // home, play, practice, mods, ...
const int NEWS_TAB = 4;  // ..., news
const int BAR_Y = 700;
const int CLASSIC_MENU_Y = 481;  // on the news page scrolled to its end
const int MODS_X = TAB_W * MODS_TAB + TAB_W / 2;
const int MODE_X = 563, CLASSIC_Y = 84, MAGNET_Y = 504;  // the Mods page's first mode and its layouts
const int LEAVE_Y = 454;                                 // the pause page's third button

bool click(const GameProcess &p, int x, int y, const std::string &effect) {
  return input_until(p, "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1", effect);
}

// From the home, the News tab, then the news page's "Classic menu" link: the page scrolled to its end,
// where the link is the third button from the bottom.
bool open_classic_menu(const GameProcess &p) {
  if (!click(p, TAB_W * NEWS_TAB + TAB_W / 2, TAB_Y, "stack:0:menus_news")) return false;
  const std::string wheel = "mousemove 640 400 click --repeat 60 --delay 5 5";
  return input_until(p, wheel + " mousemove 622 " + std::to_string(CLASSIC_MENU_Y) + " click 1", "stack:0:menus_main");
}

}  // namespace

TEST(HomeScreen, the_mods_page_takes_its_modes_and_layouts_back_and_the_keys_reach_it_from_home) {
  GameProcess p = game_start({});
  unsigned long window = x_wait_window(p, 20);
  ASSERT_NE(window, 0u) << file_text(p.output);
  ASSERT_TRUE(wait_for_text(p.output, "stack:0:states_tabs", WAIT_MS)) << file_text(p.output);
  ASSERT_TRUE(click(p, MODS_X, TAB_Y, "stack:0:menus_mods")) << file_text(p.output);
  ASSERT_TRUE(click(p, MODE_X, CLASSIC_Y, "stack:0:states_play")) << file_text(p.output);
  ASSERT_TRUE(input_until(p, "key Escape", "stack:0:states_pause")) << file_text(p.output);
  EXPECT_TRUE(click(p, 640, LEAVE_Y, "stack:0:menus_mods")) << "leaving the mode: " << file_text(p.output);
  EXPECT_TRUE(click(p, 640, BAR_Y, "stack:0:states_tabs")) << file_text(p.output);

  ASSERT_TRUE(click(p, MODS_X, TAB_Y, "stack:0:menus_mods")) << file_text(p.output);
  ASSERT_TRUE(click(p, MODE_X, MAGNET_Y, "stack:0:test_magnetset")) << file_text(p.output);
  const size_t dealt = file_text(p.output).size();
  ASSERT_TRUE(input_until(p, "key space", "seed: 2")) << file_text(p.output);
  // The next deal is logged after the first Space's release was handled, which must press no button.
  ASSERT_TRUE(input_until(p, "key space", "seed: 3")) << file_text(p.output);
  EXPECT_EQ(output_from(p, dealt).find("stack:0:"), std::string::npos) << output_from(p, dealt);
  EXPECT_TRUE(input_until(p, "key Escape", "stack:0:menus_mods")) << "the layouts lead back to the list";
  EXPECT_TRUE(click(p, 640, BAR_Y, "stack:0:states_tabs")) << file_text(p.output);
  // The keyboard alone: Tab onto the page's button, Tab onto the strip's Home tab, Right to Mods, Enter.
  EXPECT_TRUE(input_until(p, "key Tab Tab Right Right Right Return", "stack:0:menus_mods")) << file_text(p.output);
  ASSERT_TRUE(x_close_window(window));
  EXPECT_EQ(game_wait(p, WAIT_MS), 0);
}

TEST(HomeScreen, the_classic_menu_from_the_news_leads_back_home_by_the_bar_and_by_escape) {
  GameProcess p = game_start({});
  unsigned long window = x_wait_window(p, 20);
  ASSERT_NE(window, 0u) << file_text(p.output);
  ASSERT_TRUE(wait_for_text(p.output, "stack:0:states_tabs", WAIT_MS)) << file_text(p.output);

  ASSERT_TRUE(open_classic_menu(p)) << file_text(p.output);
  EXPECT_TRUE(click(p, 640, BAR_Y, "stack:0:menus_news")) << file_text(p.output);
  EXPECT_TRUE(click(p, 640, BAR_Y, "stack:0:states_tabs")) << file_text(p.output);

  ASSERT_TRUE(open_classic_menu(p)) << file_text(p.output);
  EXPECT_TRUE(input_until(p, "key Escape", "stack:0:menus_news")) << file_text(p.output);
  EXPECT_TRUE(input_until(p, "key Escape", "stack:0:states_tabs")) << file_text(p.output);

  ASSERT_TRUE(x_close_window(window));
  EXPECT_EQ(game_wait(p, WAIT_MS), 0);
}
