// The match view's layout: fitting the world into the screen and the matrices between them.
#include "vantor_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "kez_gfx.h"
#include "vantor_step.h"
#include "vantor_world.h"

namespace {

// Each test starts with the graphics state set up, a 1280 x 720 virtual screen, a freshly reset
// world and a new View with hud_mode 1. TearDown closes the graphics state again.
class ViewLayout : public testing::Test {
 protected:
  // gfx_init runs before screen(), which writes into gfx_state.
  void SetUp() override {
    gfx_init();
    screen(1280, 720);
    world.reset(new World());
    vantor_world_reset(world.get());
    view.reset(new View());
    // hud_mode 1 is the default here; the rotation test shows that with it a tall screen never
    // turns the view.
    view->hud_mode = 1;
  }
  void TearDown() override { gfx_deinit(); }

  // Sets the virtual size that view_init fits the world into; the last test sets 0 x 0 to check
  // the degenerate case.
  static void screen(float w, float h) {
    gfx_state->virtual_w = w;
    gfx_state->virtual_h = h;
  }
  // Overrides body_r because the layout widens the bounding box by it: planets at x 0 and 400 with
  // radius 10 give a box from -10, 420 wide.
  void planet(float x, float y, float r) {
    Item *p = vantor_planet_init(world.get(), 0, x, y, 15, 0);
    p->body_r = r;
  }
  // The row-major matrix m applied to (x, y, 0, 1).
  static void map(const float m[16], float x, float y, float *ox, float *oy) {
    *ox = m[0] * x + m[1] * y + m[3];
    *oy = m[4] * x + m[5] * y + m[7];
  }

  // The fixture owns the world and the view; both are rebuilt in SetUp for every test.
  std::unique_ptr<World> world;
  std::unique_ptr<View> view;
};

}  // namespace

// Box x -10..410 and y -10..210, so 420 x 220. Fitting 1280 x 720 gives 420/1280 = 0.328 and
// 220/720 = 0.306 world units per pixel. The larger one wins, so the width limits. The box centre
// (200, 100) lands on the screen centre (640, 360).
TEST_F(ViewLayout, init_fits_the_planets_into_the_content_and_centres_them) {
  planet(0, 0, 10);
  planet(400, 200, 10);
  // The percent in ui is copied into the view, and the stale selection is cleared by a first
  // layout.
  view->ui[VIEW_UI_PERCENT] = 30;
  view->selection[5] = 1;
  view_init(view.get(), world.get(), 0);
  EXPECT_EQ(view->initialised, 1);
  EXPECT_EQ(view->percent, 30);
  EXPECT_EQ(view->selection[5], 0u);
  EXPECT_FLOAT_EQ(view->world_rect[0], -10);
  EXPECT_FLOAT_EQ(view->world_rect[2], 420);
  EXPECT_FLOAT_EQ(view->fit_scale, 420.0f / 1280);  // the width limits
  EXPECT_FLOAT_EQ(world->view_scale, view->fit_scale);
  float x, y;
  map(view->world_to_screen, 200, 100, &x, &y);
  EXPECT_NEAR(x, 640, 1e-3);
  EXPECT_NEAR(y, 360, 1e-3);
  map(view->world_to_screen, -10, 100, &x, &y);
  EXPECT_NEAR(x, 0, 1e-3);  // the world's left edge on the screen's
  EXPECT_NEAR(view->visible_rect[0], -10, 1e-3);
  // The visible height in world units is 720 x 0.328 = 236.25, more than the box's 220, so the box
  // sits inside it with room above and below.
  EXPECT_NEAR(view->visible_rect[3], 720 * view->fit_scale, 1e-2);
  // The _gl arrays are column-major copies: gl element 12 is row 0, column 3 of the row-major
  // matrix, its x translation.
  EXPECT_FLOAT_EQ(view->world_to_screen_gl[12], view->world_to_screen[3]);  // column-major copies
  EXPECT_FLOAT_EQ(view->screen_to_world_gl[13], view->screen_to_world[7]);

  view->selection[5] = 1;
  view_init(view.get(), world.get(), 0);  // laid out already: nothing happens
  EXPECT_EQ(view->selection[5], 1u);
  // Passing 1 forces a new layout even though initialised is already set, and the selection is
  // cleared again.
  view_init(view.get(), world.get(), 1);
  EXPECT_EQ(view->selection[5], 0u);
}

// On a 720 x 1280 screen, a world wider than tall stays unturned under hud_mode 1. Under hud_mode
// 0 it turns by 90 degrees so its width runs along the screen's height.
TEST_F(ViewLayout, a_wide_world_on_a_tall_screen_turns_only_with_the_full_hud) {
  screen(720, 1280);
  planet(0, 0, 10);
  planet(400, 200, 10);
  view_init(view.get(), world.get(), 1);
  EXPECT_EQ(view->rotation, 0);
  view->hud_mode = 0;
  view_init(view.get(), world.get(), 1);
  EXPECT_EQ(view->rotation, 90);
  // Content 700 x 1236 after the 10 and 22 unit margins: turned, 420 wide fills the 1236 height.
  EXPECT_FLOAT_EQ(view->fit_scale, 420.0f / 1236);
  float x0, y0, x1, y1;
  map(view->world_to_screen, 200, 100, &x0, &y0);
  map(view->world_to_screen, 300, 100, &x1, &y1);  // world right turns into screen up
  EXPECT_NEAR(x1 - x0, 0, 1e-3);
  // 100 world units at 420/1236 ≈ 0.340 units per pixel are about 294 pixels, negative because
  // screen y grows downward.
  EXPECT_NEAR(y1 - y0, -100 / view->fit_scale, 1e-2);
}

// screen_rect is set by hand and view_margins is called without view_init. With hud_mode 0, the
// slider and the hand at 1, the 1000 x 500 screen loses 54 left, 22 top, 10 right and 22 bottom.
// With the hand at -1 the 54 moves to the right side (10 + 936 = 946). hud_mode 2 keeps the full
// width and takes 44 top and bottom.
TEST_F(ViewLayout, margins_follow_the_hud_mode_slider_and_hand) {
  view->screen_rect[2] = 1000;
  view->screen_rect[3] = 500;
  view->hud_mode = 0;
  view->ui[VIEW_UI_SLIDER] = 1;
  view->ui[VIEW_UI_LEFTY] = 1;
  view_margins(view.get());
  const float lefty[4] = {54, 22, 936, 456};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(view->content_rect[i], lefty[i]) << i;
  view->ui[VIEW_UI_LEFTY] = -1;
  view_margins(view.get());
  EXPECT_FLOAT_EQ(view->content_rect[0], 10);
  EXPECT_FLOAT_EQ(view->content_rect[2], 936);
  view->hud_mode = 2;
  view_margins(view.get());
  const float tabs[4] = {0, 44, 1000, 412};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(view->content_rect[i], tabs[i]) << i;
}

// A set world->view_rect replaces the planets' bounding box: 640 x 360 on 1280 x 720 gives a fit
// of 0.5 however far the lone planet lies.
TEST_F(ViewLayout, a_fixed_view_rectangle_wins_over_the_planets) {
  planet(5000, 5000, 10);
  const float fixed[4] = {0, 0, 640, 360};
  memcpy(world->view_rect, fixed, sizeof fixed);
  view_init(view.get(), world.get(), 1);
  EXPECT_FLOAT_EQ(view->fit_scale, 0.5f);
  EXPECT_FLOAT_EQ(view->world_rect[2], 640);
}

// Radius 12 gives a 24 x 24 box. The height limits: 24/720 ≈ 0.0333 against 24/1280.
TEST_F(ViewLayout, tiny_and_empty_worlds_still_give_matrices_that_undo_each_other) {
  planet(50, 50, 12);  // 24 units on a 720 screen: a fit far below one
  view_init(view.get(), world.get(), 1);
  float x, y, wx, wy;
  map(view->world_to_screen, 55, 47, &x, &y);
  map(view->screen_to_world, x, y, &wx, &wy);
  EXPECT_NEAR(wx, 55, 1e-3);
  EXPECT_NEAR(wy, 47, 1e-3);
  // World x 55 is 5 right of the centre 50, so it lands 5 / 0.0333 = 150 pixels right of 640, at
  // 790.
  EXPECT_NEAR(x, 640 + 5 / view->fit_scale, 1e-2);

  vantor_world_reset(world.get());  // no planets: the bounding box is inside out
  view_init(view.get(), world.get(), 1);
  // With no box to fit the scale falls back to 1, and every matrix entry must still be finite.
  EXPECT_FLOAT_EQ(view->fit_scale, 1);
  for (float m : view->world_to_screen) EXPECT_TRUE(std::isfinite(m));

  screen(0, 0);  // nothing to fit into
  view_init(view.get(), world.get(), 1);
  EXPECT_FLOAT_EQ(view->fit_scale, 1);
}
