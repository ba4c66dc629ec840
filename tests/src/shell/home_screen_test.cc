// The home screen as a player reaches it: the main script of the data folder in the tabs state, clicks
// on its tab strip and on the pages' buttons, and every page laid out on every window size at every
// UI size.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chat.h"
#include "chat_panel.h"
#include "game.h"
#include "game_net.h"
#include "game_video.h"
#include "game_web.h"
#include "kez_driver-files.h"
#include "kez_font.h"
#include "kez_gfx-tex.h"
#include "menus.h"
#include "menus_news.h"
#include "mods_api.h"
#include "mods_start.h"
#include "mods_update.h"
#include "scroll.h"
#include "states_play.h"
#include "states_scene.h"
#include "test.h"
#include "test_magnetset.h"
#include "text_input.h"
#include "src/engine/vantor_paint_gl.h"
#include "vantor_view.h"

namespace {

// One frame of a 60 Hz run, used as the dt of every state_loop.
constexpr float FRAME = 1.0f / 60;

// A UDP port nothing listens on now, so a hosting mod never meets another test's server.
int free_port() {
  // Binding to port 0 lets the system pick a free loopback UDP port. Reading it back with
  // getsockname and closing the socket leaves a port that nothing listens on at that moment.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// Fixture that runs the real main script from the build's data folder over the GL painter, and
// drives it by frames, pointer events in virtual units and key presses.
class Home : public PaintGlTest {
 protected:
  // The data folder lookup must reach the build's copy of data/, where the main script lives.
  void SetUp() override {
    // The base SetUp runs first, since app_info is used right after it.
    PaintGlTest::SetUp();
    snprintf(app_info->app_name, sizeof app_info->app_name, "vantor-home-test");
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The working directory is saved for TearDown to return to before moving into the build
    // directory.
    ASSERT_EQ(chdir(VB_BINARY_DIR), 0);
    // The window size is saved because several tests change app_info's width and height. TearDown
    // puts them back.
    window_w = app_info->width;
    window_h = app_info->height;
    g = std::make_unique<Game>();
    game = g.get();
    // Each Game gets its own free port, so a hosting mod binds where no other test's server is.
    game->port = free_port();
    game_web_configure("example.org");  // the campaign's service, which no test here reaches
    // Menus, states and tests are set up only after the Game has been installed as the global
    // game.
    menus_init(game);
    states_init(game);
    tests_init(game);
  }
  void TearDown() override {
    // The service is cleared and the mod stopped before the states are deleted, then the Game.
    // game is set to null so nothing reaches the freed Game.
    game_web_configure(nullptr);
    mods_stop(game);
    states_delete_all();
    g.reset();
    game = nullptr;
    app_info->width = window_w;
    app_info->height = window_h;
    app_info->app_name[0] = 0;
    ASSERT_EQ(chdir(cwd), 0);
    PaintGlTest::TearDown();
  }

  // The first screen of a windowed run.
  void home() {
    // The main script starts, and one frame lets it choose its state, which has to be the tab
    // strip.
    mods_start_main(game);
    frame();
    ASSERT_STREQ(game->names.current, "states_tabs");
  }
  void frame() {
    state_loop(game->names.current, FRAME);
    state_paint(game->names.current);
  }
  // The current screen's own root; the layers over a match have none (they show the mod's screen).
  Container &root() {
    // States without a root of their own get this shared empty container, so callers can call find
    // and children without a null check. It must stay empty for that reason.
    static Container none;
    State *state = state_find(game->names.current);
    if (StatesMatch *s = dynamic_cast<StatesMatch *>(state)) return s->root;
    if (MenusState *m = dynamic_cast<MenusState *>(state)) return m->root;
    if (TestMagnetSet *t = dynamic_cast<TestMagnetSet *>(state)) return t->root;
    return none;
  }
  // The first widget of the current screen (its own root, then the mod's screen) whose click is value.
  Widget *button(const std::string &value) {
    // The state's own widgets come first, so one of them wins over a mod widget with the same
    // click value.
    std::vector<Widget *> all = root().children();
    if (game->mods) {
      for (Widget *w : game->mods->screen.children()) all.push_back(w);
    }
    for (Widget *w : all) {
      const var &c = w->action.click;
      // Only dictionary clicks with a "value" key can match. Other clicks are skipped.
      if (c.type() == VAR_DICT && c.has("value") && c["value"].str() == value) return w;
    }
    return nullptr;
  }
  // A pointer event at virtual point (x, y) of the whole screen.
  void pointer(int type, float x, float y, float dy = 0) {
    // The virtual point is turned into window pixels here, and window_pointer turns it back, so
    // the event takes the same path a real pointer's would.
    states_screen_ui();
    gfx_point_to_screen(x, y);
    window_pointer(type, x, y, dy);
  }
  // A pointer event at window pixel (x, y), turned into virtual units as the Game does.
  void window_pointer(int type, float x, float y, float dy = 0) {
    Event e(type);
    e.x = x;
    e.y = y;
    // Presses and releases use button 1, and moves and wheel turns use button 0.
    e.button = type == EVT_MOVE || type == EVT_WHEEL ? 0 : 1;
    states_screen_ui();
    gfx_event_to_virtual(e);
    e.dy = dy;
    state_event(game->names.current, e);
  }
  // Turns the wheel over the page a widget scrolls in until the widget is in view, as a player would.
  void scroll_to(Widget *w) {
    // The widget's ancestors are walked up to the nearest ScrollBox. A widget inside no scroll box
    // is left as it is.
    for (Widget *p = w->parent; p; p = p->parent) {
      ScrollBox *box = dynamic_cast<ScrollBox *>(p);
      if (!box) continue;
      // Up to 200 notches. Each one moves the pointer to the box's centre and turns the wheel -1
      // when the widget lies above the box or +1 when it lies below, and a frame lets the box move
      // before the next check.
      for (int notch = 0; notch < 200; notch++) {
        const GfxRect b = box->get_rect(true), r = w->get_rect(true);
        if (r.y >= b.y && r.y + r.h <= b.y + b.h) return;
        pointer(EVT_MOVE, b.x + b.w / 2, b.y + b.h / 2);
        pointer(EVT_WHEEL, b.x + b.w / 2, b.y + b.h / 2, r.y < b.y ? -1 : 1);
        frame();
      }
      // Only the nearest scroll box is scrolled. Any outer ones are left alone.
      return;
    }
  }
  // A press and a release in the middle of the button, as the pointer gives them, then a frame.
  void click(const std::string &value) {
    // A frame before the lookup builds any widgets the last event asked for, and the frame after
    // lets the click take effect.
    frame();
    Widget *w = button(value);
    ASSERT_TRUE(w) << value << " on " << game->names.current;
    click_on(w);
    frame();
  }
  void click_on(Widget *w) {
    scroll_to(w);
    const GfxRect r = w->get_rect(true);
    for (int type : {EVT_DOWN, EVT_UP}) pointer(type, r.x + r.w / 2, r.y + r.h / 2);
  }
  void key(int k) {
    Event e(EVT_KEYDOWN);
    e.key = k;
    state_event(game->names.current, e);
    frame();
  }
  // The home script counts as running when a mod exists and mod_file is the main script's data
  // path.
  bool main_running() { return game->mods && std::string(game->mod_file) == driver_data_path(MODS_MAIN_SCRIPT); }
  std::string stack() {
    std::string out;
    // The stack is read from its first slot, which holds the current page. A settings page over
    // the pause reads "menus_settings_audio,states_pause", and empty slots are skipped.
    for (auto &slot : game->names.stack) {
      if (slot[0]) out += std::string(out.empty() ? "" : ",") + slot;
    }
    return out;
  }
  // Back to the home screen by the page's bottom bar, with the same home script still running.
  void bar_leads_home(const char *page) {
    SCOPED_TRACE(page);
    // Keeping the ModsAPI pointer and comparing it afterwards shows the same script object, not a
    // restarted one.
    ModsAPI *script = game->mods;
    click("popup:done");
    EXPECT_STREQ(game->names.current, "states_tabs");
    EXPECT_EQ(game->mods, script) << "the home script kept running under the page";
  }

  std::unique_ptr<Game> g;
  char cwd[PATH_MAX] = {0};
  int window_w = 0, window_h = 0;
};

}  // namespace

TEST_F(Home, the_strip_holds_the_scripts_tabs_with_its_own_selected_above_its_page) {
  home();
  std::vector<MenusTabEntry> tabs;
  ASSERT_TRUE(menus_tabs_parse(game->mods->param_get("tabs").str(), tabs));
  // Each tab gets an equal share of the UI width in whole units, for example 853 / 8 = 106.
  const float width = (float)(game_ui_width() / (int)tabs.size());
  for (const MenusTabEntry &tab : tabs) {
    SCOPED_TRACE(tab.name);
    Widget *w = root().find(("tab:" + tab.name).c_str());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->outer_w, width);
    EXPECT_EQ(w->get_rect(true).y, 0);
    // Only the selected tab, "home", uses the gui-tab0 skin. All the others use gui-tab1.
    const char *skin = tab.name == "home" ? "gui-tab0" : "gui-tab1";
    EXPECT_EQ(w->style.records[STYLE_BASE].bg_image, gfx_img_load(skin));
  }
  Widget *page = game->mods->screen.find("html");
  ASSERT_TRUE(page);
  const GfxRect r = page->get_rect(true);
  // The page lies between two 44-unit bands, the strip above and the space below.
  EXPECT_GE(r.y, 44);
  EXPECT_LE(r.y + r.h, game_ui_height() - 44);
  EXPECT_FALSE(root().find("popup:done")) << "the home has nothing below it to go back to";
}

TEST_F(Home, engine_tabs_open_their_pages_whose_bar_leads_back_home) {
  home();
  const struct {
    const char *tab, *page;
  } TABS[] = {{"tab:mods", "menus_mods"},
              {"tab:news", "menus_news"},
              {"tab:settings", "menus_login"},
              {"tab:brevane", "menus_login"}};  // not signed in: the sign-in page first
  for (const auto &t : TABS) {
    SCOPED_TRACE(t.tab);
    click(t.tab);
    EXPECT_STREQ(game->names.current, t.page);
    EXPECT_EQ(stack(), t.page);
    bar_leads_home(t.page);
  }
  // Quit is a tab as well, and clicking it sets the game's quit flag to 1.
  click("tab:quit");
  EXPECT_EQ(game->quit, 1u);
}

TEST_F(Home, every_settings_page_is_one_click_from_the_next_and_leads_back_home) {
  home();
  click("tab:settings");
  for (const char *page : {"audio", "video", "controls", "options", "account"}) {
    click(std::string("tab:settings:") + page);
    // On the settings strip, the account page is the login page.
    const std::string expected = std::string(page) == "account" ? "menus_login" : std::string("menus_settings_") + page;
    EXPECT_EQ(game->names.current, expected);
  }
  bar_leads_home("menus_login");
}

TEST_F(Home, play_practice_and_the_campaign_start_their_mode_and_leaving_it_restarts_the_home) {
  game->settings.logged_in = 1;  // the campaign needs an account
  for (const auto &tab : {std::make_pair("tab:play", "mod_play.lua"), std::make_pair("tab:lite", "mod_classic.lua"),
                          std::make_pair("tab:brevane", "VantorBrevane/VantorBrevane.lua")}) {
    SCOPED_TRACE(tab.first);
    home();
    click(tab.first);
    EXPECT_STREQ(game->names.current, "states_play");
    // Each tab starts its own script from the data folder.
    EXPECT_EQ(std::string(game->mod_file), driver_data_path(tab.second));
    key(KEY_ESCAPE);
    ASSERT_STREQ(game->names.current, "states_pause");
    Widget *settings = game->mods->screen.find("settings");
    ASSERT_TRUE(settings);
    click_on(settings);
    EXPECT_EQ(stack(), "menus_settings_audio,states_pause") << "the pause's settings icon opens the settings over it";
    click("popup:done");
    EXPECT_STREQ(game->names.current, "states_pause");
    click("leave");
    EXPECT_STREQ(game->names.current, "states_tabs") << "the mode had nothing below it: home again";
    EXPECT_TRUE(main_running());
  }
}

TEST_F(Home, the_two_player_pauses_gear_opens_the_settings_over_it_as_the_one_player_pauses_does) {
  home();
  click("tab:mods");
  click("mod_dual.lua");
  ASSERT_STREQ(game->names.current, "states_play2");
  key(KEY_ESCAPE);
  ASSERT_STREQ(game->names.current, "states_pause2");
  Widget *settings = game->mods->screen.find("settings");
  ASSERT_TRUE(settings);
  // The upper half's copy of the page, in window pixels.
  StatesPlay2 *play2 = static_cast<StatesPlay2 *>(state_find("states_play2"));
  play2_view_switch(play2, 1);
  const GfxRect r = settings->get_rect(true);
  float x = r.x + r.w / 2, y = r.y + r.h / 2;
  gfx_point_to_screen(x, y);
  play2_view_switch(play2, 0);
  for (int type : {EVT_DOWN, EVT_UP}) window_pointer(type, x, y);
  // Three pages deep: the settings over the two-player pause over the mods page the mode was
  // started from.
  EXPECT_EQ(stack(), "menus_settings_audio,states_pause2,menus_mods");
  Widget *bar = root().find("popup:done");
  // The bar's first item is a Label, whose text has to read "Back".
  EXPECT_EQ(static_cast<Label *>(static_cast<Box *>(bar)->items[0])->text, "Back") << "as the one-player pause's";
  click("popup:done");
  EXPECT_STREQ(game->names.current, "states_pause2");
}

// Tab in the chat input completes what the keywords hold from its first letters.
static void expect_tab_completes(Container &root, const std::string &word) {
  TextInput *input = dynamic_cast<TextInput *>(root.find("input"));
  ASSERT_TRUE(input);
  // The input gets the word's first two letters in lower case, with the cursor placed by
  // set_cursor(true, true).
  input->set_text(str_lower(word.substr(0, 2)).c_str());
  input->set_cursor(true, true);
  Event tab(EVT_KEYDOWN);
  tab.key = KEY_TAB;
  tab.ch = '\t';
  var action;
  Event enter(EVT_KEYDOWN);
  enter.key = KEY_ENTER;
  // When the chat log is at most one line high, an Enter goes to the panel before the Tab.
  if (dynamic_cast<ChatLog *>(root.find("chat"))->height() <= 1) chat_panel_event(game, &root, nullptr, enter, action);
  chat_panel_event(game, &root, nullptr, tab, action);
  // The Tab has to give back the whole keyword in its own case, in place of the two lower-case
  // letters.
  EXPECT_EQ(input->text, word);
}

TEST_F(Home, the_online_modes_give_the_chat_the_players_names_and_tab_completes_them) {
  home();
  click("tab:mods");
  click("mod_server.lua");
  // Up to 300 frames, each pumping the server and the client, until the chat holds a keyword.
  for (int i = 0; i < 300 && !(game->chat && !game->chat->keywords.empty()); i++) {
    game_net_server_loop(game);  // the pumps of the game's frame: the host joins its own server
    game_net_client_loop(game);
    frame();
  }
  ASSERT_TRUE(game->chat);
  ASSERT_EQ(game->chat->keywords.size(), 1u) << "the hosting player, once joined";
  const std::string host = game->chat->keywords[0];
  EXPECT_NE(game->mods->param_get("html").str().find(host), std::string::npos) << "the name the lobby shows";
  ASSERT_STREQ(game->names.current, "states_lobby");
  expect_tab_completes(root(), host);

  home();
  click("tab:mods");
  click("mod_client.lua");
  chat_start(game);  // as joining a server makes it
  var lobby;
  // The lobby event's value is a JSON list, and the keywords take its names in order.
  var_dict2(lobby, "type", "net:lobby", "value", "[\"Quinn\", \"Rosalind\"]");
  mods_event(game, lobby);
  EXPECT_EQ(game->chat->keywords, (std::vector<std::string>{"Quinn", "Rosalind"}));
}

TEST_F(Home, connecting_to_a_server_that_does_not_answer_is_left_by_cancel_and_by_escape) {
  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "escape" : "cancel");
    home();
    click("tab:mods");
    click("mod_client.lua");
    // The client is pointed at a port nothing listens on, so the connection stays pending.
    game->mods->screen.find("port")->set_value(var(std::to_string(free_port()).c_str()));
    click("connect");
    ASSERT_TRUE(game->client) << "connecting";
    // Ten pumps leave the connection unanswered, with the lobby still on screen.
    for (int i = 0; i < 10; i++) {
      game_net_client_loop(game);
      frame();
    }
    ASSERT_STREQ(game->names.current, "states_lobby");
    if (by_escape) {
      key(KEY_ESCAPE);
    } else {
      click("leave");
    }
    EXPECT_STREQ(game->names.current, "menus_mods") << "back on the page the mode was started from";
    // Both ways out have to drop the client.
    EXPECT_FALSE(game->client) << "the pending connection is dropped";
  }
}

// Without the campaign's web service no tab or text offers it, and the classic menu's Play starts a
// quick match rather than the sign-in.
TEST_F(Home, only_a_game_with_a_web_service_offers_the_campaign) {
  for (const bool web : {false, true}) {
    // false clears the service and true sets one, and each run starts the home again.
    game_web_configure(web ? "example.org" : nullptr);
    home();
    EXPECT_EQ(root().find("tab:brevane") != nullptr, web);
    EXPECT_EQ(str_lower(game->mods->param_get("html").str()).find("campaign") != std::string::npos, web);
    click("tab:news");
    click("state:menus_main");
    // The classic menu's Play carries a different value in each case: menus_login with a service,
    // menus_play without.
    click(web ? "menus_login" : "menus_play");
    EXPECT_STREQ(game->names.current, web ? "menus_login" : "states_play");
  }
}

TEST_F(Home, the_mods_page_fits_the_default_window_without_a_slider) {
  app_info->width = 1280;
  app_info->height = 720;
  home();
  click("tab:mods");
  // A ScrollBox2 among the page's direct children would mean the page scrolls.
  for (Widget *w : root().children()) EXPECT_FALSE(dynamic_cast<ScrollBox2 *>(w)) << "a page that fits does not scroll";
}

TEST_F(Home, the_mods_page_starts_every_listed_mode_and_a_file_of_the_players_own) {
  home();
  click("tab:mods");
  std::vector<std::string> modes;
  for (Widget *w : root().children()) {
    const var &c = w->action.click;
    if (c.type() != VAR_DICT) continue;
    const std::string value = c["value"].str();
    // Click values that end in ".lua" are modes. The size test keeps a bare ".lua" out.
    if (value.size() > 4 && value.compare(value.size() - 4, 4, ".lua") == 0) modes.push_back(value);
  }
  // The mods page lists exactly nine modes.
  EXPECT_EQ(modes.size(), 9u);
  for (const std::string &mode : modes) {
    SCOPED_TRACE(mode);
    // The home is started again for each mode, so each one is reached from the same page.
    home();
    click("tab:mods");
    click(mode);
    EXPECT_EQ(std::string(game->mod_file), driver_data_path(mode.c_str()));
    ASSERT_TRUE(game->mods);
    // Each mode lands on some state whose name begins "states_".
    EXPECT_EQ(std::string(game->names.current).rfind("states_", 0), 0u) << game->names.current;
  }

  home();
  click("tab:mods");
  click("magnet");
  EXPECT_STREQ(game->names.current, "test_magnetset");
  EXPECT_FALSE(game->mods) << "the layouts are the screen's own world";

  // The script makes one user with one planet and sets "mine" to 1, so the test can tell that this
  // file ran.
  file("mine.lua",
       "function _init() local me = w2_user_init('me', 0x00ff00, 0)\n"
       "w2_planet_init(me, 100, 100, 50, 10) w2_param_set('player', me) w2_param_set('mine', 1)\n"
       "w2_param_set('state', 'play') end\nfunction _loop(dt) end\n");
  const std::string path = folder + "/mine.lua";
  home();
  click("tab:mods");
  Widget *field = root().find("fname");
  ASSERT_TRUE(field);
  field->set_value(var(path));
  click("open");
  EXPECT_EQ(std::string(game->mod_file), path);
  ASSERT_TRUE(game->mods);
  EXPECT_EQ(game->mods->param_get("mine").number(), 1);
  EXPECT_STREQ(game->names.current, "states_play");
}

TEST_F(Home, news_links_open_their_pages_over_the_news_and_the_bar_and_escape_lead_back_to_it) {
  for (const char *page : {"menus_stats", "menus_clans", "menus_store", "menus_main"}) {
    SCOPED_TRACE(page);
    for (bool by_escape : {false, true}) {
      home();
      click("tab:news");
      click(std::string("state:") + page);
      // The page lies over the news page.
      EXPECT_EQ(stack(), std::string(page) + ",menus_news");
      if (by_escape) {
        key(KEY_ESCAPE);
      } else {
        click("popup:done");
      }
      EXPECT_STREQ(game->names.current, "menus_news");
      // A second Escape leaves the news page for the tab strip.
      key(KEY_ESCAPE);
      EXPECT_STREQ(game->names.current, "states_tabs") << "the news page leads home";
      EXPECT_TRUE(main_running()) << "with the home's tabs";
    }
  }
}

TEST_F(Home, the_classic_menu_from_the_news_runs_no_mod_and_its_match_and_pages_lead_back_to_it) {
  home();
  click("tab:news");
  click("state:menus_main");
  EXPECT_FALSE(game->mods) << "the classic menu runs no mod";
  click("menus_lite");
  ASSERT_STREQ(game->names.current, "states_play");
  key(KEY_ESCAPE);
  click("leave");
  // Leaving the match gives back the classic menu, still over the news page.
  EXPECT_EQ(stack(), "menus_main,menus_news") << "a match started from the classic menu returns to it";
  click("menus_mods");
  key(KEY_ESCAPE);
  EXPECT_STREQ(game->names.current, "menus_main");
  click("menus_settings");
  // Settings from the classic menu open the login page, since no one is signed in, over the menu
  // and the news.
  EXPECT_EQ(stack(), "menus_login,menus_main,menus_news");
  // Each press of the bar unwinds one page of the stack.
  for (const char *back : {"menus_main", "menus_news", "states_tabs"}) {
    click("popup:done");
    EXPECT_STREQ(game->names.current, back);
  }
  EXPECT_TRUE(main_running()) << "the home's tabs are back";
}

TEST_F(Home, escape_leaves_every_settings_and_menu_page_as_its_bar_does) {
  for (const char *tab : {"tab:mods", "tab:news", "tab:settings", "tab:brevane"}) {
    SCOPED_TRACE(tab);
    home();
    click(tab);
    key(KEY_ESCAPE);
    EXPECT_STREQ(game->names.current, "states_tabs");
  }
  home();
  click("tab:settings");
  for (const char *page : {"audio", "video", "controls", "options"}) {
    SCOPED_TRACE(page);
    click(std::string("tab:settings:") + page);
    key(KEY_ESCAPE);
    EXPECT_STREQ(game->names.current, "states_tabs");
    // Escape left for the tab strip, so the settings are opened again for the next page.
    home();
    click("tab:settings");
  }

  home();
  click("tab:lite");
  key(KEY_ESCAPE);
  ASSERT_STREQ(game->names.current, "states_pause");
  click_on(game->mods->screen.find("settings"));
  ASSERT_STREQ(game->names.current, "menus_settings_audio");
  key(KEY_ESCAPE);
  EXPECT_STREQ(game->names.current, "states_pause") << "the settings over a pause go back to it";

  // The error page goes over the pause.
  menus_error_show(game, "trouble");
  ASSERT_STREQ(game->names.current, "menus_error");
  key(KEY_ESCAPE);
  EXPECT_STREQ(game->names.current, "states_pause") << "Escape is the error page's Continue";
}

namespace {

// Every widget outside a scroll window lies on the screen; a scroll window lies on it as a whole.
void expect_on_screen(Widget *w, const std::string &where) {
  const GfxRect r = w->get_rect(true);
  const float width = (float)game_ui_width(), height = (float)game_ui_height();
  if (r.w > 0 && r.h > 0) {
    // One unit of slack on each side allows for rounding. Zero-sized widgets are skipped above.
    EXPECT_TRUE(r.x >= -1 && r.y >= -1 && r.x + r.w <= width + 1 && r.y + r.h <= height + 1)
        << where << ": '" << w->id << "' at " << r.x << "," << r.y << " " << r.w << "x" << r.h << " on " << width << "x"
        << height;
  }
  // A scroll box's children may lie off screen while it is scrolled, so the check stops at the
  // box, which was itself checked above.
  if (dynamic_cast<ScrollBox *>(w)) return;
  if (Container *c = dynamic_cast<Container *>(w)) {
    for (Widget *child : c->items) expect_on_screen(child, where);
  }
}

// Every tab's label fits inside its tab.
void expect_labels_fit(Container &root, const std::string &where) {
  Widget *strip = root.find("tabs");
  // Pages without a tab strip pass.
  if (!strip) return;
  for (Widget *w : strip->children()) {
    Label *label = dynamic_cast<Label *>(w);
    // A label with no parent has no tab to fit inside.
    if (!label || !label->parent) continue;
    EXPECT_LE(label->outer_w, label->parent->content_w) << where << ": " << label->text;
  }
}

}  // namespace

TEST_F(Home, the_first_tab_lights_the_control_that_enter_presses_and_escape_leads_back) {
  mods_start_main(game);  // the Tab comes as the home fades in, before its first frame
  Widget *help = button("help");
  ASSERT_TRUE(help);
  key(KEY_TAB);
  // Eight frames let the focus look finish before it is read.
  for (int i = 0; i < 8; i++) frame();  // the look's transition steps
  EXPECT_TRUE(help->style.focus);
  EXPECT_EQ(help->style.records[STYLE_CURRENT].fg_alpha, 255) << "the focused control is lit as brightly as can be";
  Event enter(EVT_KEYUP);
  enter.key = KEY_ENTER;
  // Enter acts here on key up, so it is sent by hand, because key() sends only key down.
  state_event(game->names.current, enter);
  frame();
  EXPECT_TRUE(button("home")) << "Enter pressed it: the rules page, with its way back";
  key(KEY_ESCAPE);
  EXPECT_TRUE(button("help")) << "Escape leads back to the start page";
}

// The keyboard reaches every tab of the strip and Enter opens the one in focus; on the pages it starts
// on the first control, Tab goes round the page and Enter does what the focused control says.
TEST_F(Home, the_keys_reach_every_tab_and_every_control_and_enter_presses_the_one_in_focus) {
  auto focused = [&](Container &c) {
    Widget *w = container_focused(c);
    // A control is named by its id, or by its click value when the id is empty.
    return w ? (w->id.empty() ? w->action.click["value"].str() : w->id) : std::string();
  };
  auto up = [&](int k) {
    Event e(EVT_KEYUP);
    e.key = k;
    state_event(game->names.current, e);
    frame();
  };
  const char *const TABS[] = {"play", "lite", "mods", "brevane", "news", "settings"};
  // OPENS pairs with TABS by index. Both the campaign tab and settings open the login page,
  // because no one is signed in.
  const char *const OPENS[] = {"states_play", "states_play", "menus_mods", "menus_login", "menus_news", "menus_login"};
  for (int k = 0; k < 6; k++) {
    state_change("menus_main", &game->names, -1);  // the main script starts over from no page of its own
    home();
    for (int key_code : {KEY_TAB, KEY_TAB, KEY_DOWN, KEY_UP}) key(key_code);  // page, strip, page, strip
    ASSERT_EQ(focused(root()), "tab:home");
    // k + 1 presses of Right from "home" reach TABS[k].
    for (int i = 0; i <= k; i++) key(KEY_RIGHT);
    EXPECT_EQ(focused(root()), std::string("tab:") + TABS[k]);
    // Enter is sent as a key up, as on the first tab.
    up(KEY_ENTER);
    EXPECT_STREQ(game->names.current, OPENS[k]) << TABS[k];
  }
  state_change("menus_main", &game->names, -1);
  home();
  key(KEY_TAB);
  for (int i = 0; i < 9; i++) key(KEY_TAB);  // the page's one control, then the strip's eight tabs
  EXPECT_EQ(focused(game->mods->screen), "help") << "Tab from the last tab goes round to the page";

  click("tab:mods");
  EXPECT_EQ(focused(root()), "mod_classic.lua") << "the page starts on its first control, not on its bar";
  for (int i = 0; i < 12; i++) key(KEY_TAB);  // nine modes, magnet, the field and Play
  EXPECT_EQ(focused(root()), "popup:done");
  key(KEY_TAB);
  EXPECT_EQ(focused(root()), "mod_classic.lua");
  up(KEY_ENTER);
  EXPECT_EQ(std::string(game->mod_file), driver_data_path("mod_classic.lua")) << "Enter played the mode in focus";
}

// Every route leads where its label says: the Mods field plays a file of the player's (never the
// home script), the layouts lead back to Mods, and a sign-in's answer leaves the Account page shown.
TEST_F(Home, the_mods_field_the_layouts_and_the_sign_in_lead_where_they_say) {
  unsetenv("HOMEPATH");
  home();
  click("tab:mods");
  Widget *field = root().find("fname");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->get_value().str(), "") << "not the home script " << game->mod_file;
  const std::string path = driver_data_path("mod_turns.lua");
  field->set_value(var(path));
  // Selecting the field makes the Enter that follows go to it.
  field->select();
  key(KEY_ENTER);
  EXPECT_EQ(std::string(game->mod_file), path) << "Enter in the field plays its file";
  // The mode runs over the mods page it was started from.
  EXPECT_EQ(stack(), "states_play,menus_mods");

  for (bool by_escape : {true, false}) {
    home();
    click("tab:mods");
    // The field keeps the player's path after the home is started again.
    EXPECT_EQ(root().find("fname")->get_value().str(), path) << "the field keeps the player's file";
    click("magnet");
    ASSERT_STREQ(game->names.current, "test_magnetset");
    if (by_escape) {
      key(KEY_ESCAPE);
    } else {
      click_on(root().find("quit"));
      frame();
    }
    EXPECT_STREQ(game->names.current, "menus_mods");
  }

  home();
  click("tab:settings");
  snprintf(game->settings.server_name, sizeof game->settings.server_name, "Ilse");
  game->settings.logged_in = 1;  // what the answer's handling sets before the mod hears of it
  var answer;
  var_dict2(answer, "type", "api:login", "value", "");
  mods_event(game, answer);
  frame();
  ASSERT_STREQ(game->names.current, "menus_login");
  // The status label has to greet the name set on the settings.
  EXPECT_EQ(static_cast<Label *>(root().find("login:status"))->text, "Signed in as Ilse.");
}

TEST_F(Home, the_bricks_wall_stands_in_the_middle_of_the_field_the_view_fits) {
  home();
  ASSERT_TRUE(menus_mod_start_data(game, "mod_bricks.lua"));
  frame();
  float left = 1e9f, right = -1e9f;  // the bricks: every planet but the two homes
  for (const Item &item : game->data.vantor.items) {
    // Unused items, items without a planet and planets with ships_production of 100 or more are
    // skipped.
    if (!item.in_use || !item.has_planet || item.ships_production >= 100) continue;
    left = std::min(left, item.position_x);
    right = std::max(right, item.position_x);
  }
  ASSERT_LT(left, right);
  float bounds[4];
  view_world_bounds(&game->data.vantor, bounds);
  // bounds[0] + bounds[2] / 2 is the view's horizontal centre, its left edge plus half its width.
  EXPECT_NEAR(bounds[0] + bounds[2] / 2, (left + right) / 2, 1) << "the view centres what it fits, at any size";
}

TEST_F(Home, every_page_fits_every_window_at_every_ui_size) {
  const char *const PAGES[] = {"menus_main",
                               "menus_login",
                               "menus_settings_audio",
                               "menus_settings_video",
                               "menus_settings_controls",
                               "menus_settings_options",
                               "menus_news",
                               "menus_mods",
                               "menus_stats",
                               "menus_clans",
                               "menus_store",
                               "menus_splash"};
  // Four window sizes times four UI sizes make sixteen runs, each starting the home afresh.
  const int SIZES[][2] = {{800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
  for (const auto &size : SIZES) {
    for (int ui : {320, 480, 640, 960}) {
      const std::string where = std::to_string(size[0]) + "x" + std::to_string(size[1]) + " at " + std::to_string(ui);
      app_info->width = size[0];
      app_info->height = size[1];
      game->settings.vsize = ui;
      home();
      // The home's own two pages are checked on both the state's root and the mod's screen.
      for (const char *own : {"help", "home"}) {
        click(own);
        expect_on_screen(&root(), where + " home " + own);
        expect_on_screen(&game->mods->screen, where + " home page " + own);
        expect_labels_fit(root(), where);
      }
      for (const char *page : PAGES) {
        // state_change jumps straight to each page, without the clicks that would usually reach
        // it.
        state_change(page, &game->names, -1);
        frame();
        expect_on_screen(&root(), where + " " + page);
        expect_labels_fit(root(), where + " " + page);
        if (std::string(page) != "menus_login") continue;
        // The sign-in and new-account buttons have to show above the bottom bar without any
        // scrolling.
        for (const char *value : {"login", "new"}) {
          const GfxRect r = button(value)->get_rect(true);
          EXPECT_LE(r.y + r.h, game_ui_height() - MENUS_BAR_HEIGHT) << where << ": " << value << " shows unscrolled";
        }
      }
      state_change("menus_main", &game->names, -1);
      std::string words;
      // 300 repeats of "reply " give an 1800-character error, long enough to need wrapping.
      for (int i = 0; i < 300; i++) words += "reply ";
      menus_error_show(game, words.c_str());
      frame();
      expect_on_screen(&root(), where + " error");
      // The error page is popped before the next size.
      state_pop(&game->names);
    }
  }
}

// A mod of the player's own with tabs of its own: their clicks reach it, the strip follows its "tab",
// and a markup "tabs" is the mod's own bar rather than the engine's strip.
TEST_F(Home, a_mods_own_tabs_reach_it_and_the_strip_follows_its_params) {
  // The script's tabs are "one=First, two, quit" with "one" selected. Clicking tab:two selects it,
  // and tab:markup swaps the tabs param for markup.
  file("tabbed.lua",
       "function _init() w2_param_set('tabs', 'one=First, two, quit') w2_param_set('tab', 'one')\n"
       "w2_param_set('html', '<table><tr><td><p>the page of a tab</p></table>') w2_param_set('state', 'tabs') end\n"
       "function _event(e) if e.type == 'onclick' and e.value == 'tab:two' then w2_param_set('tab', 'two') end\n"
       "if e.value == 'tab:markup' then w2_param_set('tabs', \"<table><tr><td><input type='button' value='M'"
       " onclick='tab:m' /></table>\") end end\nfunction _loop(dt) end\n");
  snprintf(game->mod_file, sizeof game->mod_file, "%s/tabbed.lua", folder.c_str());
  mods_start(game);
  frame();
  ASSERT_STREQ(game->names.current, "states_tabs");
  // gui-tab0 is the selected tab's skin.
  const int selected = gfx_img_load("gui-tab0");
  EXPECT_EQ(root().find("tab:one")->style.records[STYLE_BASE].bg_image, selected);
  click("tab:two");
  EXPECT_EQ(game->mods->param_get("tab").str(), "two");
  EXPECT_EQ(root().find("tab:two")->style.records[STYLE_BASE].bg_image, selected);
  EXPECT_NE(root().find("tab:one")->style.records[STYLE_BASE].bg_image, selected);

  var markup;
  var_dict2(markup, "type", "onclick", "value", "tab:markup");
  mods_event(game, markup);
  frame();
  // Once "tabs" is markup, the engine builds no strip, and the markup shows up as the mod's own
  // widgets.
  EXPECT_FALSE(root().find("tabs")) << "no engine strip for markup";
  EXPECT_TRUE(game->mods->screen.find("tabs")) << "the mod's own bar";
  EXPECT_STREQ(game->names.current, "states_tabs");
}

TEST_F(Home, the_tab_strip_shares_the_width_and_shrinks_every_label_until_the_widest_fits) {
  // w is the UI width for the fixture's window and settings.
  const int w = game_ui_width();
  Container root;
  ASSERT_TRUE(menus_tabs_strip(root, "a=Home, b=Campaign, c=Settings", "b"));
  Label *wide = nullptr;
  // The first Label among the tab's children is the one measured.
  for (Widget *c : root.find("tab:b")->children()) wide = wide ? wide : dynamic_cast<Label *>(c);
  ASSERT_TRUE(wide);
  // Three tabs leave room enough, so the label keeps the font at size 20.
  EXPECT_EQ(wide->font, font_load("font", 20)) << "room enough: the controls' own size";
  EXPECT_EQ(root.find("tab:b")->style.records[STYLE_BASE].bg_image, gfx_img_load("gui-tab0"));
  EXPECT_EQ(root.find("tab:a")->style.records[STYLE_BASE].bg_image, gfx_img_load("gui-tab1"));
  EXPECT_EQ(root.find("tabs")->action.down["type"].str(), "ignore") << "presses stay off the world";

  Container crowded;
  std::string many;
  // Twelve tabs all labelled "Campaign" crowd the strip.
  for (int i = 0; i < 12; i++) many += "t" + std::to_string(i) + "=Campaign,";
  ASSERT_TRUE(menus_tabs_strip(crowded, many, "t0"));
  // layout_inner has to run before the labels' outer_w can be read.
  crowded.layout_inner();
  int labels = 0;
  for (Widget *c : crowded.children()) {
    Label *label = dynamic_cast<Label *>(c);
    if (!label) continue;
    labels++;
    EXPECT_NE(label->font, font_load("font", 20)) << "shrunk";
    // Each label fits the tab's whole-unit share, w / 12.
    EXPECT_LE(label->outer_w, (float)(w / 12)) << label->text;
  }
  EXPECT_EQ(labels, 12);
  Container none;
  // Markup is not a list of tabs, so no strip is built and the container stays empty.
  EXPECT_FALSE(menus_tabs_strip(none, "<table></table>", ""));
  EXPECT_TRUE(none.items.empty());
}

// A main script that quits as it starts cannot be the home: the engine's own main menu takes over
// instead of starting it again and again.
TEST_F(Home, a_main_script_that_quits_at_once_leaves_the_engines_main_menu) {
  // The script sets its state to 'quit' in _init, before any frame.
  file(MODS_MAIN_SCRIPT, "function _init() w2_param_set('state', 'quit') end\nfunction _loop(dt) end\n");
  mods_start_main(game);
  EXPECT_STREQ(game->names.current, "menus_main");
  EXPECT_FALSE(game->mods);
}
