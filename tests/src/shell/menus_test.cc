// Menu pages under a real window: every registered page builds and paints, the tab handler, the
// bottom bar, the page box, the error and news pages, the main menu and the settings pages.
#include "menus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "game.h"
#include "game_video.h"
#include "game_web.h"
#include "game_web_internal.h"
#include "gui_build.h"
#include "http_test_server.h"
#include "kez_driver-files.h"
#include "menus_news.h"
#include "mods_start.h"
#include "scroll.h"
#include "src/engine/vantor_paint_gl.h"
#include "test_folder.h"

namespace {

// Every page name the first test visits in turn; each one must already be registered by
// menus_init, since go() changes to it by name.
const char *const PAGES[] = {"menus_main",
                             "menus_splash",
                             "menus_login",
                             "menus_play",
                             "menus_stats",
                             "menus_clans",
                             "menus_store",
                             "menus_settings",
                             "menus_settings_account",
                             "menus_settings_audio",
                             "menus_settings_video",
                             "menus_settings_controls",
                             "menus_settings_options",
                             "menus_settings_popup",
                             "menus_news",
                             "menus_error",
                             "menus_mods",
                             "menus_lite",
                             "menus_run"};

// Fixture that builds a fresh Game over a real GL window for each test and tears down the web
// client, mods and states again, so no page, request or mod outlives the test that made it.
class Menus : public PaintGlTest {
 protected:
  // The app name is set before the Game is made and menus_init runs, so whatever they read or
  // write under that name belongs to this test and not to a real install.
  void SetUp() override {
    PaintGlTest::SetUp();
    snprintf(app_info->app_name, sizeof app_info->app_name, "vantor-menus-test");
    g = std::make_unique<Game>();
    game = g.get();
    menus_init(game);
  }
  // Web, mods and states are taken down while the Game they were handed still exists; the Game is
  // dropped only after them, and the app name is cleared last.
  void TearDown() override {
    game_web_deinit();
    game_web_configure(nullptr);
    mods_stop(game);
    states_delete_all();
    g.reset();
    app_info->app_name[0] = 0;
    PaintGlTest::TearDown();
  }
  // Changes to the page by name through the game's name stack; as the stack() checks show, this
  // replaces the whole stack rather than pushing onto it.
  void go(const char *name) { state_change(name, &game->names, -1); }
  // Only valid while the current state is a menu page, because the cast is not checked.
  MenusState *page() { return static_cast<MenusState *>(state_find(game->names.current)); }
  // The first widget of the current page whose click answers value.
  Widget *button(const char *value) {
    // Walks the page tree and matches only click actions that are dictionaries with a "value" key,
    // so widgets without a click are skipped.
    for (Widget *w : page()->root.children()) {
      const var &c = w->action.click;
      if (c.type() == VAR_DICT && c.has("value") && c["value"].str() == value) return w;
    }
    // A missing button returns null, and click() then fails the test on its assertion instead of
    // crashing.
    return nullptr;
  }
  // The texts of the current page's labels in tree order, joined with "|".
  std::string labels() {
    // Each Label is joined with a "|" before it, except the first, so "Hello" and "Continue" give
    // "Hello|Continue".
    std::string out;
    for (Widget *w : page()->root.children()) {
      if (Label *l = dynamic_cast<Label *>(w)) out += (out.empty() ? "" : "|") + l->text;
    }
    return out;
  }
  // Opens the login page over the main menu and clicks Sign In, then runs frames until the web
  // request has been answered (bounded).
  void sign_in() {
    // The login page is pushed over the main menu, which is why the sign-in tests expect
    // "menus_login,menus_main" beneath any error page.
    go("menus_main");
    state_push(&game->names, "menus_login");
    click(button("login"));
    // The wait is capped at WAIT_MS, so a server that never answers fails the assertion below
    // instead of hanging the test.
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (game_web_pending() && std::chrono::steady_clock::now() < limit) {
      game_web_loop(game);
      // Sleeps about one millisecond between polls of the web client so the loop does not spin.
      poll(nullptr, 0, 1);
    }
    ASSERT_EQ(game_web_pending(), 0);
    // One more frame on the current page lets it pick up the answered request and show its
    // outcome.
    state_loop(game->names.current, 0);
  }
  // The status text is the first Label beside the "login:status" widget, found under that widget's
  // parent.
  std::string status() { return label(page()->root.find("login:status")->parent); }
  // Lays the page out and clicks the middle of the widget through the current state.
  void click(Widget *w) {
    ASSERT_TRUE(w);
    // Painting first lays the page out, so get_rect returns the widget's real place on screen
    // rather than an empty rect.
    state_paint(game->names.current);
    const GfxRect r = w->get_rect(true);
    Event down(EVT_DOWN);
    // The press lands in the middle of the widget; for a rect at x 100 with width 40 that is x
    // 120.
    down.x = r.x + r.w / 2;
    down.y = r.y + r.h / 2;
    down.button = 1;
    // Both events go through the current state, just as window input would; a press without its
    // release would not finish the click.
    state_event(game->names.current, down);
    Event up(EVT_UP);
    up.x = down.x;
    up.y = down.y;
    state_event(game->names.current, up);
  }
  // The first text inside w.
  static std::string label(Widget *w) {
    // Only direct children are searched, and a widget without a Label child gives an empty string.
    for (Widget *c : w->children()) {
      if (Label *l = dynamic_cast<Label *>(c)) return l->text;
    }
    return "";
  }
  var onclick(const char *value) {
    // Builds the same {type: onclick, value} dictionary that a clicked widget hands to the tab
    // handler.
    var a;
    var_dict2(a, "type", "onclick", "value", value);
    return a;
  }
  std::string stack() {
    std::string out;
    // Empty slots are skipped and the rest are joined with commas, top of the stack first, giving
    // "menus_error,menus_main" while an error covers the main menu.
    for (auto &slot : game->names.stack) {
      if (slot[0]) out += std::string(out.empty() ? "" : ",") + slot;
    }
    return out;
  }
  std::unique_ptr<Game> g;
};

}  // namespace

TEST_F(Menus, every_registered_page_builds_paints_and_runs_a_frame) {
  for (const char *name : PAGES) {
    go(name);
    // Painting comes before the frame so that layout and one frame both run on every page.
    state_paint(name);  // the play and practice pages have handed the screen to their mod by now
    state_loop(name, 0);
  }
  // Going straight to these pages does not always land on them: settings and the account page hand
  // over to the login page, and the settings popup hands over to the audio page.
  go("menus_settings");
  EXPECT_STREQ(game->names.current, "menus_login");
  go("menus_settings_account");
  EXPECT_STREQ(game->names.current, "menus_login");
  go("menus_settings_popup");
  EXPECT_STREQ(game->names.current, "menus_settings_audio");
}

TEST_F(Menus, tabs_change_pages_quit_posts_and_the_campaign_needs_a_login) {
  go("menus_stats");
  // A tab click to another page is handled and changes to it.
  EXPECT_TRUE(menus_tabs_handle(game, onclick("tab:store")));
  EXPECT_STREQ(game->names.current, "menus_store");
  EXPECT_TRUE(menus_tabs_handle(game, onclick("tab:store"))) << "the current page: handled, nothing changes";
  // Only one page is on the stack, so a click on the current tab pushed nothing extra.
  EXPECT_EQ(stack(), "menus_store");

  EXPECT_FALSE(menus_tabs_handle(game, onclick("tab:quit"))) << "left to the page's own handler";
  // The quit tab still sets the quit flag even though it returns false to the page.
  EXPECT_EQ(game->quit, 1u);

  // Signed out, the campaign tab sends the player to the login page and starts no mod.
  game->settings.logged_in = 0;
  EXPECT_TRUE(menus_tabs_handle(game, onclick("tab:brevane")));
  EXPECT_STREQ(game->names.current, "menus_login");
  EXPECT_EQ(game->mods, nullptr);

  var change;
  var_dict2(change, "type", "onchange", "value", "tab:play");
  // Only onclick messages count: a change message, an empty var and an unknown value are each left
  // unhandled.
  EXPECT_FALSE(menus_tabs_handle(game, change));
  EXPECT_FALSE(menus_tabs_handle(game, var()));
  EXPECT_FALSE(menus_tabs_handle(game, onclick("moustache")));
}

TEST_F(Menus, the_bottom_bar_reads_back_over_a_match_and_pops_either_way) {
  go("menus_main");
  // Over a menu page, the bottom bar of a pushed page carries popup:done, and clicking it pops
  // back.
  state_push(&game->names, "menus_store");
  Widget *bar = page()->root.find("popup:done");
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->action.click["value"].str(), "popup:done");
  click(bar);
  EXPECT_EQ(stack(), "menus_main");

  // A bare State registered under a non-menu name stands in for the screen beneath, so the store
  // page counts as an overlay and its bar reads Back; the click still pops.
  state_register("states_pause", new State());
  go("states_pause");
  state_push(&game->names, "menus_store");
  EXPECT_TRUE(menus_is_overlay(game));
  Box *back = static_cast<Box *>(page()->root.find("popup:done"));
  ASSERT_TRUE(back && !back->items.empty());
  EXPECT_EQ(label(back), "Back");
  click(back);
  EXPECT_EQ(stack(), "states_pause");
}

TEST_F(Menus, a_page_taller_than_its_area_scrolls_and_a_short_one_does_not) {
  // The -88 offset makes the page area game_ui_height() - 88 high; a 10-pixel image fits in it, so
  // the first item is not a scroll box.
  std::unique_ptr<Box> short_box(menus_page_box(gui_image_widget("x", 10, 10), -88));
  EXPECT_EQ(dynamic_cast<ScrollBox2 *>(short_box->items[0]), nullptr);
  // A 5000-pixel image is taller than that area, so the content gets wrapped in a ScrollBox2.
  std::unique_ptr<Box> tall(menus_page_box(gui_image_widget("x", 10, 5000), -88));
  EXPECT_TRUE(dynamic_cast<ScrollBox2 *>(tall->items[0]));
  EXPECT_FLOAT_EQ(tall->style.records[STYLE_BASE].height, (float)(game_ui_height() - 88));
}

TEST_F(Menus, the_error_page_shows_its_message_over_the_screen_beneath_until_continue) {
  go("menus_main");
  menus_error_show(game, "first<br/>line");
  // The error page is pushed over the page it interrupts, and Continue pops back to that page.
  EXPECT_EQ(stack(), "menus_error,menus_main");
  MenusError *error = static_cast<MenusError *>(page());
  EXPECT_EQ(error->text, "first<br/>line");
  menus_error_show(game, "second");
  // A second error reuses the page already on top, so the stack stays two deep and the same object
  // shows the new text.
  EXPECT_EQ(stack(), "menus_error,menus_main") << "a second error replaces the first";
  EXPECT_EQ(error->text, "second");
  click(button("continue"));
  EXPECT_EQ(stack(), "menus_main");
}

TEST_F(Menus, an_error_text_that_closes_the_page_still_leaves_a_continue_button) {
  go("menus_main");
  // The markup closes a paragraph and a table that were never opened, then opens new ones; the
  // Continue button must still follow the text.
  menus_error_show(game, "bad</p></table><table><tr><td><p>reply</p></table>");
  ASSERT_TRUE(button("continue"));
  EXPECT_EQ(labels(), "bad|reply|Continue");
  click(button("continue"));
  EXPECT_EQ(stack(), "menus_main");
}

TEST_F(Menus, a_markup_error_shows_its_paragraphs_headings_bold_text_tables_and_images) {
  go("menus_main");
  menus_error_show(game,
                   "<h1>Welcome</h1><p>Text <b>bold</b> end</p><table><tr><td>cell A<td><b>cell</b> B"
                   "</table><img src='logo' width=40 />");
  EXPECT_EQ(labels(), "Welcome|Text bold end|cell A|cell B|Continue");
  bool image = false;
  // The image is found only by the width of 40 taken from its width attribute.
  for (Widget *w : page()->root.children()) image |= w->style.records[STYLE_BASE].width == 40;
  EXPECT_TRUE(image);
  // Painting between shows means the next messages replace a page that has already been laid out.
  state_paint(game->names.current);
  menus_error_show(game, "<p>Hello</p>");
  EXPECT_EQ(labels(), "Hello|Continue") << "a paragraph inside the message's paragraph showed blank";
  menus_error_show(game, "Text <b>bold</b> end");
  EXPECT_EQ(labels(), "Text bold end|Continue") << "the text after the bold word was dropped";
}

TEST_F(Menus, a_plain_error_text_shows_as_written_and_a_huge_or_hostile_one_stays_bounded) {
  go("menus_main");
  // Without any tag, '&', '<' and the newline stay in the label exactly as written.
  menus_error_show(game, "Tom & Jerry <3 1<2 a < b\nline two");
  EXPECT_EQ(labels(), "Tom & Jerry <3 1<2 a < b\nline two|Continue");
  std::string huge;
  while (huge.size() < (5u << 20)) huge += "<p>page</p>";
  menus_error_show(game, huge.c_str());
  EXPECT_LE(page()->root.children().size(), size_t(8 * GUI_FLOW_BLOCKS_MAX));
  ASSERT_TRUE(button("continue"));
  // Control bytes and a terminal escape inside a paragraph only need to paint and leave Continue
  // working.
  menus_error_show(game, "<p>\x01\x1b[2J\x7f\xff\t</p>");
  state_paint(game->names.current);
  click(button("continue"));
  EXPECT_EQ(stack(), "menus_main");
}

TEST_F(Menus, news_buttons_change_only_to_pages_that_exist) {
  go("menus_main");
  state_push(&game->names, "menus_news");
  var msg;
  // The news content carries two buttons, one aimed at a page that is not registered.
  var_dict2(msg, "type", "content", "value",
            "<table><tr><td><input type='button' value='Nowhere' onclick='state:menus_nowhere' /><tr><td>"
            "<input type='button' value='Home' onclick='state:menus_main' /></table>");
  EXPECT_EQ(state_find("menus_news")->message(msg).type(), VAR_NONE);
  // A click on a page that is not registered leaves the news page in place, while a click on an
  // existing page changes to it.
  click(button("state:menus_nowhere"));
  EXPECT_STREQ(game->names.current, "menus_news");
  click(button("state:menus_main"));
  EXPECT_STREQ(game->names.current, "menus_main");
}

TEST_F(Menus, main_menu_play_pushes_the_login_and_quit_ends_the_program) {
  game_web_configure("example.org");  // signing in needs a web service
  go("menus_main");
  // On the main menu, the button whose value is menus_login pushes the login page over it.
  click(button("menus_login"));
  EXPECT_EQ(stack(), "menus_login,menus_main");
  state_pop(&game->names);
  click(button("quit"));
  EXPECT_EQ(game->quit, 1u);
}

TEST_F(Menus, splash_moves_on_to_play_once_its_time_is_up) {
  go("menus_splash");
  // After 0.1 s the splash stays; a further 1.0 s frame moves it on to the play page, which starts
  // its mod.
  state_loop("menus_splash", 0.1f);
  EXPECT_STREQ(game->names.current, "menus_splash");
  state_loop("menus_splash", 1.0f);
  EXPECT_STRNE(game->names.current, "menus_splash");
  EXPECT_NE(game->mods, nullptr) << "the play page started the play mod";
}

TEST_F(Menus, mods_field_is_empty_without_a_mod_file_or_home_path) {
  // With HOMEPATH unset and no mod file, the mods page has nothing to put in its file field.
  unsetenv("HOMEPATH");
  game->mod_file[0] = 0;
  go("menus_mods");
  ASSERT_TRUE(page()->root.find("fname"));
  EXPECT_EQ(page()->root.find("fname")->get_value().str(), "");
  std::string long_path(600, 'a');
  // A 600-character path is refused, and no mod is started.
  EXPECT_FALSE(menus_mod_start_path(game, long_path)) << "a path that does not fit starts nothing";
  EXPECT_EQ(game->mods, nullptr);
}

TEST_F(Menus, a_mod_that_cannot_start_is_told_over_the_page_the_player_asked_from) {
  const std::string dir = test_folder("menus-mods");
  ASSERT_FALSE(dir.empty());
  const std::string broken = std::string(dir) + "/mod_classic.lua";
  // Writes a Lua file with a syntax error, so the mod loader fails while parsing it.
  std::ofstream(broken) << "function _init( end";
  go("menus_mods");
  // A missing file and a broken file each put an error over the mods page, naming the path and the
  // reason, and Continue returns to that page.
  for (const std::string &path : {std::string(dir) + "/none.lua", broken}) {
    page()->root.find("fname")->set_value(var(path));
    click(button("open"));
    EXPECT_EQ(stack(), "menus_error,menus_mods");
    EXPECT_EQ(game->mods, nullptr) << "nothing of the mod runs beneath the page";
    EXPECT_EQ(labels(), "Cannot start the mod " + path + ": " +
                            (path == broken ? "[string \"mod_classic.lua\"]:1: <name> or '...' expected near 'end'"
                                            : "file missing") +
                            "|Continue");
    click(button("continue"));
    EXPECT_EQ(stack(), "menus_mods");
  }
  go("menus_main");
  // The broken file is the lite page's mod.
  snprintf(app_info->data_override, sizeof app_info->data_override, "%s", dir.c_str());
  state_push(&game->names, "menus_lite");
  EXPECT_EQ(stack(), "menus_error,menus_main") << "Continue must not lead to the page that starts the mod again";
  std::filesystem::remove_all(dir);
}

// The FIFO comes last: a game that opened it would wait for a writer that never comes.
TEST_F(Menus, a_picked_mod_that_is_no_regular_file_is_told_as_what_it_is_and_never_opened) {
  const std::string dir = test_folder("menus-mods");
  ASSERT_FALSE(dir.empty());
  // A folder and a FIFO are both given the .lua ending, so only their file type can tell them
  // apart from a mod.
  std::filesystem::create_directory(dir + "/folder.lua");
  ASSERT_EQ(mkfifo((dir + "/fifo.lua").c_str(), 0600), 0);
  go("menus_mods");
  for (const auto &c : std::vector<std::pair<std::string, std::string>>{
           {dir + "/folder.lua", "a folder"}, {"/dev/null", "a device"}, {dir + "/fifo.lua", "a FIFO"}}) {
    page()->root.find("fname")->set_value(var(c.first));
    click(button("open"));
    ASSERT_EQ(stack(), "menus_error,menus_mods") << c.first;
    EXPECT_EQ(labels(), "Cannot start the mod " + c.first + ": " + c.first + " is " + c.second + "|Continue");
    click(button("continue"));
  }
  std::filesystem::remove_all(dir);
}

TEST_F(Menus, login_fields_are_trimmed_cut_and_log_the_player_out) {
  go("menus_login");
  game->settings.logged_in = 1;
  // With the player signed in, a name with a trailing space and a 70-character password are copied
  // into the settings on the next frame.
  page()->root.find("name")->set_value(var("pilot "));
  page()->root.find("passwd")->set_value(var(std::string(70, 'p')));
  state_loop("menus_login", 0);
  EXPECT_STREQ(game->settings.user_name, "pilot");
  // The name loses its space and the password comes back cut to 63 characters; changing them signs
  // the player out.
  EXPECT_EQ(std::string(game->settings.password), std::string(63, 'p'));
  EXPECT_EQ(game->settings.logged_in, 0);
  game->settings.logged_in = 1;
  // The leading space trims to the same name, and the same password cuts to the same 63
  // characters, so nothing changed and the player stays signed in.
  page()->root.find("name")->set_value(var(" pilot"));
  state_loop("menus_login", 0);
  EXPECT_EQ(game->settings.logged_in, 1) << "the same name after trimming, the same password after the cut";
}

TEST_F(Menus, settings_pages_copy_their_words_back_and_save_when_left) {
  // The settings file is removed first, so its existence afterwards proves that leaving the audio
  // page saved it.
  const std::string file = std::string(driver_user_dir()) + "/settings-local.dat";
  std::filesystem::remove(file);
  game->settings.music_volume = 250;  // a damaged settings file
  game->settings.sound_volume = -4;
  go("menus_settings_audio");
  // Both volumes are brought into range when the page opens: 250 becomes 100 and -4 becomes 0,
  // giving 100 * 1000 + 0.
  EXPECT_EQ(game->settings.music_volume * 1000 + game->settings.sound_volume, 100000);
  page()->root.find("music")->set_int(40);
  state_loop("menus_settings_audio", 0);
  EXPECT_EQ(game->settings.music_volume, 40);

  game->settings.ui_lefty = 0;
  game->settings.ui_scroll = 1;
  go("menus_settings_controls");
  EXPECT_TRUE(std::filesystem::exists(file)) << "leaving the audio page saved";
  // The controls page copies its widgets back on each frame; ui_scroll has no widget there and
  // keeps its value.
  page()->root.find("ui_lefty")->set_value(var(-1));
  page()->root.find("ui_percent")->set_value(var(35));
  state_loop("menus_settings_controls", 0);
  EXPECT_EQ(game->settings.ui_lefty, -1);
  EXPECT_EQ(game->settings.ui_percent, 35);
  EXPECT_EQ(game->settings.ui_scroll, 1) << "no widget: kept";
}

TEST_F(Menus, video_page_lists_the_sizes_the_display_shows_largest_first_and_keeps_an_unlisted_resolution) {
  // The stored resolution is not in the list, and a frame on the page must leave it unchanged.
  game->settings.vres = 123 * 65536 + 45;
  go("menus_settings_video");
  std::string values;
  for (Widget *w : page()->root.children()) {
    // Collects the values of the "vres" option boxes in tree order, each followed by a space, so
    // the check below also fixes their order.
    if (OptionBox *o = dynamic_cast<OptionBox *>(w); o && o->id == "vres") values += o->value.str() + " ";
  }
  // The sizes the 1280 x 720 test display shows whole.
  EXPECT_EQ(values, "-1 83886800 52429400 41943680 41943520 31457600 ");
  state_loop("menus_settings_video", 0);
  EXPECT_EQ(game->settings.vres, 123 * 65536 + 45);
  EXPECT_TRUE(page()->root.find("vsize")) << "not a phone: the font size section is there";
}

TEST_F(Menus, sign_in_without_a_web_service_says_there_is_none) {
  // With no web host, the login status explains that none is set and names VANTOR_WEB_HOST; a
  // sign-in attempt then stacks an error over the login page.
  game_web_configure(nullptr);
  EXPECT_TRUE(menus_tabs_handle(game, onclick("tab:brevane")));
  ASSERT_STREQ(game->names.current, "menus_login") << "the campaign tab lands on the sign-in page";
  EXPECT_EQ(status().rfind("The campaign needs an account on a web service, and this game has none", 0), 0u)
      << status();
  EXPECT_NE(status().find("VANTOR_WEB_HOST"), std::string::npos) << "how an operator sets one: " << status();
  sign_in();
  EXPECT_EQ(stack(), "menus_error,menus_login,menus_main");
  EXPECT_EQ(labels().rfind("No web service is configured", 0), 0u) << labels();
  EXPECT_EQ(game->settings.logged_in, 0);
}

TEST_F(Menus, signing_in_to_the_service_logs_in_then_the_campaign_tab_starts_its_mod) {
  // The local service answers every request with a login reply and records each request it sees.
  WebService service([](const WebServiceRequest &) { return web_login_reply(); });
  ASSERT_TRUE(game_web_configure(service.host().c_str()));
  go("menus_login");
  EXPECT_EQ(status().rfind("The campaign needs your Vantor Brevane web account", 0), 0u) << status();
  page()->root.find("name")->set_value(var("bob"));
  state_loop("menus_login", 0);
  // The name is copied into the settings by a frame, and the login request is started directly, so
  // the next frame shows "Signing in..." before any answer.
  game_web_login(game);
  state_loop("menus_login", 0);
  EXPECT_EQ(status(), "Signing in...") << "the player sees the click was taken";
  // Deinit drops that first request; sign_in then starts over, and the service records exactly one
  // request, with the name as _name.
  game_web_deinit();
  sign_in();
  EXPECT_EQ(stack(), "menus_login,menus_main") << "an empty reply body opens no page";
  EXPECT_EQ(game->settings.logged_in, 1);
  EXPECT_EQ(status(), "Signed in as Bob.");
  ASSERT_EQ(service.seen().size(), 1u);
  EXPECT_EQ(service.seen()[0].query.at("_name"), "bob");
  EXPECT_TRUE(menus_tabs_handle(game, onclick("tab:brevane")));
  ASSERT_TRUE(game->mods_base);
  const std::string mod = game->mod_file;
  // 31 is the length of "VantorBrevane/VantorBrevane.lua", so the campaign tab has set mod_file to
  // end with that path.
  EXPECT_EQ(mod.substr(mod.size() - 31), "VantorBrevane/VantorBrevane.lua");
}

TEST_F(Menus, a_refused_or_refusing_sign_in_tells_the_player_and_the_game_goes_on) {
  {
    // The refused port lives only in this block, long enough for the sign-in attempt to fail on
    // it.
    RefusedPort refused;
    ASSERT_TRUE(game_web_configure(refused.host().c_str()));
    sign_in();
  }
  EXPECT_EQ(stack(), "menus_error,menus_login,menus_main");
  EXPECT_NE(labels().find("Signing in failed: the web service at 127.0.0.1:"), std::string::npos) << labels();
  EXPECT_NE(labels().find("could not be reached (Connection refused)."), std::string::npos) << labels();
  click(button("continue"));
  EXPECT_EQ(stack(), "menus_login,menus_main");

  WebService service([](const WebServiceRequest &) {
    // The reply reports an error through an X-Error header; since it has no markup tag, the '<'
    // and '&' show literally.
    return web_reply("X-Response: OK\r\nX-Error: Wrong <password> & name\r\nX-Type: login\r\n");
  });
  ASSERT_TRUE(game_web_configure(service.host().c_str()));
  sign_in();
  EXPECT_EQ(labels(), "Wrong <password> & name|Continue") << "no tag of markup in it: shown as written";
  EXPECT_EQ(game->settings.logged_in, 0);
}

TEST_F(Menus, a_login_reply_with_a_page_shows_it_as_markup_over_the_login) {
  WebService service([](const WebServiceRequest &) {
    // A reply body with markup is shown as an error page over the login, while the player is still
    // signed in.
    return web_login_reply("",
                           "\n  <h2>Welcome</h2><p>Hello <b>Bob</b>, good to see you.</p>"
                           "<table><tr><td>Wins<td>3<tr><td>Rank<td><b>12</b></table>\n");
  });
  ASSERT_TRUE(game_web_configure(service.host().c_str()));
  sign_in();
  EXPECT_EQ(stack(), "menus_error,menus_login,menus_main");
  EXPECT_EQ(labels(), "Welcome|Hello Bob, good to see you.|Wins|3|Rank|12|Continue");
  EXPECT_EQ(game->settings.logged_in, 1);
}

TEST_F(Menus, a_tabs_list_reads_names_and_labels_and_markup_lists_none) {
  std::vector<MenusTabEntry> tabs;
  // Entries are split on commas and trimmed; "name=label" gives both parts, a bare name is its own
  // label, and empty or nameless entries are dropped, which leaves 3 of 6.
  ASSERT_TRUE(menus_tabs_parse(" a, b=Bee ,, =nameless, settings:audio = Sound ,", tabs));
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[0].name + "/" + tabs[0].label, "a/a");
  EXPECT_EQ(tabs[1].name + "/" + tabs[1].label, "b/Bee");
  EXPECT_EQ(tabs[2].name + "/" + tabs[2].label, "settings:audio/Sound");
  // Markup is not a tab list: parsing returns false and leaves the list empty, as it also does for
  // blanks and an empty string.
  EXPECT_FALSE(menus_tabs_parse("  <table><tr><td><input type='button' onclick='tab:a' /></table>", tabs));
  EXPECT_TRUE(tabs.empty());
  EXPECT_FALSE(menus_tabs_parse(" , ", tabs));
  EXPECT_FALSE(menus_tabs_parse("", tabs));
}
