// Scrolling: the wheel's limits, pointer events shifted by the scroll and hover lost outside the window,
// clipping on screen, slider dragging and clamping, and the slider paired with a scroll box.
#include "scroll.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui_test_support.h"

namespace {

// A positive dy scrolls down, by 30 units a notch as the tests below show.
Event wheel(float dy) {
  Event e(EVT_WHEEL);
  e.dy = dy;
  return e;
}

// Button 1 is held, so moves built with this helper count as drags.
Event pressed(int type, float x, float y) {
  Event e = gui_event(type, x, y);
  e.button = 1;
  return e;
}

// A box of w x h over content of height h_content, laid out.
ScrollBox *scroll_box(float h_content, int w = 100, int h = 100) {
  // style.update and layout must run before the box knows its content height, and so its scroll
  // limit.
  ScrollBox *b = new ScrollBox(new Probe(100, h_content, false), w, h);
  b->style.update();
  b->layout();
  return b;
}

// A bare 100 x 100 widget filled with one tint, so its pixels can be checked after painting.
Widget *block(uint32_t colour) {
  Widget *w = new Widget();
  StyleRecord &s = w->style.records[STYLE_BASE];
  s.width = s.height = 100;
  s.bg_tint = (int32_t)colour;
  return w;
}

// Counts changed() calls, so a test can tell which operations notify.
class CountingSlider : public VSlider {
 public:
  void changed() override { calls++; }
  int calls = 0;
};

}  // namespace

TEST(ScrollBox, the_wheel_scrolls_30_units_a_notch_and_a_layout_holds_the_scroll_within_the_content) {
  std::unique_ptr<ScrollBox> short_one(scroll_box(50));
  // Content 50 tall in a box 100 tall leaves no room: the limit is 0 and the wheel does nothing.
  short_one->on_event(wheel(1));
  EXPECT_FLOAT_EQ(short_one->scroll_y, 0);

  std::unique_ptr<ScrollBox> b(scroll_box(400));
  b->on_event(wheel(-1));
  EXPECT_FLOAT_EQ(b->scroll_y, 0);
  b->on_event(wheel(1));
  EXPECT_FLOAT_EQ(b->scroll_y, 30);
  b->scroll_y = 290;
  // The limit is 400 - 100 = 300, so 290 + 30 clamps to 300.
  b->on_event(wheel(1));
  EXPECT_FLOAT_EQ(b->scroll_y, 300);
  b->scroll_y = 900;  // carried from a longer page
  // Layout alone pulls an out-of-range scroll back, here from 900 to 300.
  b->layout();
  EXPECT_FLOAT_EQ(b->scroll_y, 300);
}

TEST(ScrollBox, presses_reach_the_content_shifted_by_the_scroll_and_leaving_the_window_drops_the_hover) {
  std::unique_ptr<ScrollBox> b(scroll_box(400));
  Probe *p = static_cast<Probe *>(b->items[0]);
  b->scroll_y = 60;
  EXPECT_EQ(b->on_event(gui_event(EVT_DOWN, 10, 10)).type(), VAR_NONE);
  // The press at y 10 reaches the content at 10 + 60 = 70.
  EXPECT_FLOAT_EQ(p->got.back().y, 70);
  EXPECT_TRUE(p->style.hover);
  // x 150 lies outside the 100-wide box, so this move clears the content's hover.
  b->on_event(gui_event(EVT_MOVE, 150, 10));
  EXPECT_FALSE(p->style.hover);
}

TEST_F(GuiGl, a_scroll_box_clips_its_content_and_shows_the_scrolled_part) {
  Container *content = new Container();
  content->add_at(block(0xFF0000), 0, 0);
  content->add_at(block(0x0000FF), 0, 100);
  Container root;
  ScrollBox *b = new ScrollBox(content, 100, 100);
  root.add_at(b, 10, 10);
  root.layout();
  root.paint();
  // The box sits at 10,10 and is 100 tall, so y 50 shows the red block and y 150, below the box,
  // shows nothing of the blue one.
  expect_pixel(50, 50, 0xFF0000);
  expect_pixel(50, 150, 0x000000);
  b->on_event(wheel(1));
  gl_test_frame();
  root.paint();
  // After one notch the blue block starts at 10 + 100 - 30 = 80 on screen, so y 95 is blue while y
  // 150 stays clipped.
  expect_pixel(50, 95, 0x0000FF);
  expect_pixel(50, 150, 0x000000);
  // Every clip pushed during painting was popped again.
  EXPECT_EQ(gfx_state->clip_depth, 0);
}

TEST(VSlider, dragging_past_either_end_gives_high_or_low_and_set_int_clamps_then_notifies) {
  CountingSlider s;
  s.high = 100;
  s.style.records[STYLE_BASE].height = 200;
  s.style.update();
  s.layout();
  s.action.change = var(7);
  s.focus();
  // A press below the 200-tall slider gives the high end and returns the change action.
  EXPECT_TRUE(s.on_event(pressed(EVT_DOWN, 5, 300)) == var(7));
  EXPECT_EQ(s.value, 100);
  s.on_event(pressed(EVT_MOVE, 5, -50));
  EXPECT_EQ(s.value, 0);
  s.on_event(wheel(2));
  // Two wheel notches from 0 give 60.
  EXPECT_EQ(s.value, 60);
  s.set_int(-5);
  EXPECT_EQ(s.get_int(), 0);
  // set_int(-5) clamps to 0 and notifies. The press, drag and wheel before it made no changed()
  // call, so the count is 1.
  EXPECT_EQ(s.calls, 1);
}

TEST(ScrollBox2, the_knob_shows_the_visible_fraction_and_the_slider_and_the_content_follow_each_other) {
  ScrollBox2 s(scroll_box(2000, 100, 200));
  s.style.update();
  s.layout();
  EXPECT_EQ(s.slider->knob, 40);
  // The range is content height minus window height: 2000 - 200 = 1800.
  EXPECT_EQ(s.slider->high, 1800);

  // With the pointer over the slider, the wheel still scrolls the content by 30 and returns no
  // action.
  s.on_event(gui_event(EVT_MOVE, s.slider->pos_x + 5, 10));
  EXPECT_EQ(s.on_event(wheel(1)).type(), VAR_NONE);
  EXPECT_FLOAT_EQ(s.content->scroll_y, 30);
  s.on_event(gui_event(EVT_MOVE, 50, 10));
  s.on_event(wheel(1));
  s.layout();
  // A second notch over the content brings the scroll to 60, and the slider picks that up at the
  // next layout.
  EXPECT_EQ(s.slider->value, 60);

  s.style.records[STYLE_BASE].height = 150;  // the box's height reaches both cells
  s.loop();
  EXPECT_FLOAT_EQ(s.slider->style.records[STYLE_BASE].height, 150);
}

TEST(ScrollBox2, short_content_gives_a_range_of_one_and_cleared_cells_are_forgotten) {
  ScrollBox2 s(scroll_box(50, 100, 200));
  s.style.update();
  s.layout();
  // Content 50 tall in a 200 window leaves nothing to scroll, yet the range is held at 1, not 0.
  EXPECT_EQ(s.slider->high, 1);
  s.clear();
  s.layout();  // makes a new spacer, perhaps where a cell was
  s.loop();
  s.on_event(wheel(1));
  // After clear nothing holds the old cells: layout, loop and wheel all run with both pointers
  // null.
  EXPECT_EQ(s.content, nullptr);
  EXPECT_EQ(s.slider, nullptr);
}

TEST(ScrollPage, a_page_that_fits_has_no_slider_and_either_way_its_content_stays_centred) {
  // Adds the content's position and offsets, then each ancestor's up to the page's parent, giving
  // the centre in the page's frame.
  auto centre = [](Widget *page, Widget *content) {  // the content's centre in page units
    float x = content->pos_x + content->offset_x + content->content_w / 2;
    for (Widget *w = content->parent; w && w != page->parent; w = w->parent) x += w->pos_x + w->offset_x;
    return x;
  };
  for (float tall : {80.0f, 400.0f}) {
    SCOPED_TRACE(tall);
    Probe *content = new Probe(60, tall, false);
    std::unique_ptr<Widget> page(scroll_page(new Box(content), 300, 200));
    page->style.update();
    page->layout();
    // The 60-wide content is centred in the 300-wide page at 150, whether or not the page scrolls.
    EXPECT_NEAR(centre(page.get(), content), 150, 1);
    ScrollBox2 *window = dynamic_cast<ScrollBox2 *>(page.get());
    EXPECT_EQ(window != nullptr, tall > 200) << "only a page taller than its window scrolls";
  }
  ScrollBox2 lobby(new ScrollBox(new Box(new Probe(60, 80, false)), 278, 200));  // a window that may grow
  lobby.style.update();
  lobby.layout();
  EXPECT_TRUE(lobby.slider->disabled) << "nothing to scroll: the slider is not shown";
  EXPECT_FALSE(lobby.slider->focusable);
  // The inner scroll box shrinks to 50 while its content is 80 tall, so there is now something to
  // scroll and the slider is enabled.
  lobby.content->style.records[STYLE_BASE].height = 50;
  lobby.style.update();
  lobby.layout();
  EXPECT_FALSE(lobby.slider->disabled);
}
