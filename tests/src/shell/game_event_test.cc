// Global event dispatch: what the shell keeps, what reaches the state, and in which form.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "game.h"
#include "game_fixture.h"
#include "game_video.h"
#include "kez_driver-files.h"
#include "trans.h"

namespace {

// The fields of one delivered event that the tests compare, kept in the order the state received
// them.
struct Seen {
  int type;
  int key;
  float x, y;
};

// A state that only records each event handed to it, so a test can read which events the shell
// passed on, in what order and of which type.
class Recorder : public State {
 public:
  void event(Event e) override { seen.push_back({e.type, e.key, e.x, e.y}); }
  std::vector<Seen> seen;
};

// Each test gets a fresh Game whose current state is the recorder; the fixture keeps only a raw
// pointer to it, and TearDown clears the registry with states_delete_all.
class Dispatch : public GameTest {
 protected:
  void SetUp() override {
    game_open("event");
    recorder = new Recorder();
    state_register("probe", recorder);
    state_change("probe", &g->names, -1);
  }
  void TearDown() override {
    // SDL's modifier state lasts for the whole process: without this reset, the Ctrl or Alt one
    // test set would turn a later test's plain key into a shortcut.
    SDL_SetModState(KMOD_NONE);
    states_delete_all();
    game_close();
  }
  static Event key(int k) {
    Event e(EVT_KEYDOWN);
    e.key = k;
    return e;
  }
  // Only the types, since most tests check which events arrived and in what order, not where.
  std::vector<int> types() {
    std::vector<int> out;
    for (const Seen &s : recorder->seen) out.push_back(s.type);
    return out;
  }
  Recorder *recorder;
};

}  // namespace

// A quit is handled by the shell alone: the flag is set and the state sees nothing.
TEST_F(Dispatch, quit_sets_the_flag_and_reaches_no_state) {
  g->event(Event(EVT_QUIT));
  EXPECT_EQ(g->quit, 1u);
  EXPECT_TRUE(recorder->seen.empty());
}

// Each pointer event reaches the state twice, first in its device form and then as the generic
// EVT_DOWN, EVT_MOVE or EVT_UP, so a state may answer either; a touch release becomes EVT_UP as a
// mouse release does.
TEST_F(Dispatch, mouse_press_reaches_the_state_raw_then_generic) {
  Event e(EVT_MOUSEDOWN);
  e.x = e.raw_x = 12;
  e.y = e.raw_y = 34;
  g->event(e);
  EXPECT_EQ(types(), (std::vector<int>{EVT_MOUSEDOWN, EVT_DOWN}));
  g->event(Event(EVT_MOUSEMOVE));
  g->event(Event(EVT_MOUSEUP));
  g->event(Event(EVT_TOUCHUP));
  EXPECT_EQ(types(), (std::vector<int>{EVT_MOUSEDOWN, EVT_DOWN, EVT_MOUSEMOVE, EVT_MOVE, EVT_MOUSEUP, EVT_UP,
                                       EVT_TOUCHUP, EVT_UP}));
}

// While the transition runs, mouse presses and releases are dropped, but key down and key up still
// reach the state; trans_step(1.0f) then ends it.
TEST_F(Dispatch, during_a_transition_only_keys_reach_the_state) {
  trans_capture(1, 2, g.get());
  ASSERT_TRUE(trans_running());
  g->event(Event(EVT_MOUSEDOWN));
  g->event(Event(EVT_MOUSEUP));
  g->event(key(KEY_A));
  g->event(Event(EVT_KEYUP));
  trans_step(1.0f);
  EXPECT_FALSE(trans_running());
  EXPECT_EQ(types(), (std::vector<int>{EVT_KEYDOWN, EVT_KEYUP}));
}

// With headless set, the mouse press, the key and the login all reach no state, and the login
// leaves the display name at "Anonymous"; a quit still sets the flag.
TEST_F(Dispatch, headless_drops_all_but_quit_login_and_logout) {
  g->headless = 1;
  g->event(Event(EVT_MOUSEDOWN));
  g->event(key(KEY_Q));
  g->event(Event(EVT_LOGIN));
  EXPECT_TRUE(recorder->seen.empty());
  EXPECT_STREQ(g->settings.display_name, "Anonymous");
  g->event(Event(EVT_QUIT));
  EXPECT_EQ(g->quit, 1u);
}

// Without a modifier, Q and F are only passed on: they neither quit nor change vfull.
TEST_F(Dispatch, plain_keys_only_reach_the_state) {
  g->event(key(KEY_Q));
  g->event(key(KEY_F));
  EXPECT_EQ(g->quit, 0u);
  EXPECT_EQ(g->settings.vfull, 0);
  EXPECT_EQ(recorder->seen.size(), 2u);
}

// With left Ctrl held, Q is taken by the shell: the state gets EVT_SUSPEND instead of the key, the
// quit flag is set and the settings are saved as the whole 2848-byte record.
TEST_F(Dispatch, ctrl_q_suspends_saves_and_quits_without_the_q) {
  SDL_SetModState(KMOD_LCTRL);
  g->event(key(KEY_Q));
  EXPECT_EQ(g->quit, 1u);
  EXPECT_EQ(types(), std::vector<int>{EVT_SUSPEND});
  EXPECT_EQ(driver_file_string((std::string(driver_user_dir()) + "/settings-local.dat").c_str()).size(), 2848u);
}

// vfull -1 is windowed and 1 fullscreen; right Alt and the left GUI key each count as the
// modifier, each press flips the setting once, and the F key still reaches the state both times.
TEST_F(Dispatch, alt_f_toggles_fullscreen_and_the_key_still_reaches_the_state) {
  g->settings.vfull = -1;
  g->settings.vres = (640 << 16) | 480;
  SDL_SetModState(KMOD_RALT);
  g->event(key(KEY_F));
  EXPECT_EQ(g->settings.vfull, 1);
  SDL_SetModState(KMOD_LGUI);
  g->event(key(KEY_F));
  EXPECT_EQ(g->settings.vfull, -1);
  EXPECT_EQ(types(), (std::vector<int>{EVT_KEYDOWN, EVT_KEYDOWN}));
}

// In states_play2 a rotation of 90 is delivered to that state but leaves the video rotation at 0.
TEST_F(Dispatch, rotation_is_ignored_by_the_split_screen_but_reaches_it) {
  state_register("states_play2", new Recorder());
  state_change("states_play2", &g->names, -1);
  Event e(EVT_ROTATE);
  e.key = 90;
  g->event(e);
  EXPECT_EQ(game_video_rotation(), 0.0f);
  EXPECT_EQ(static_cast<Recorder *>(state_find("states_play2"))->seen.size(), 1u);
}

// A resize event of 800x600 sets app_info's width to 800 and its aspect to 800/600, about 1.333;
// game_video_resize returns whether it applied, so 801x600 applies once and is refused the second
// time.
TEST_F(Dispatch, resize_applies_a_new_size_once) {
  game_video_resize(640, 480);  // the applied size is the process's: start from a known one
  Event e(EVT_RESIZE);
  e.w = 800;
  e.h = 600;
  g->event(e);
  EXPECT_EQ(app_info->width, 800);
  EXPECT_FLOAT_EQ(app_info->aspect, 800.0f / 600.0f);
  EXPECT_TRUE(game_video_resize(801, 600)) << "a change of width alone applies";
  EXPECT_FALSE(game_video_resize(801, 600)) << "the applied size is not applied again";
  EXPECT_EQ(recorder->seen.size(), 1u);
}
