// The mod context: the log entry, pending errors, params, saved data, the database stub and the
// world operations.
#include "mods_api.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "controls.h"
#include "game.h"
#include "game_net.h"
#include "game_video.h"
#include "kez_driver-steam.h"
#include "mods_budget.h"
#include "mods_budget_internal.h"
#include "mods_lua.h"
#include "mods_world.h"
#include "mods_world_internal.h"
#include "net_server.h"
#include "scroll.h"
#include "vantor_world.h"

namespace {

// A headless game with a fresh world and a mod context.
class ModsApi : public testing::Test {
 protected:
  // Each test gets a new headless game and a reset world, and the API is built last. The API's
  // constructor reads the game's headless flag, so ModsScreen clears that flag and builds the API
  // a second time.
  void SetUp() override {
    g.reset(new Game());
    g->headless = 1;
    vantor_world_reset(world());
    api.reset(new ModsAPI(g.get()));
  }
  World *world() { return &g->data.vantor; }
  // This returns a copy of the console lines, newest first. The tests read front() as the latest
  // entry and back() as the oldest one kept.
  std::vector<std::string> lines() const { return api->console_lines; }

  std::unique_ptr<Game> g;
  std::unique_ptr<ModsAPI> api;
};

}  // namespace

// A tab becomes four spaces. A CR LF pair splits an entry into lines that are added in order, so
// "two" ends up in front of "one". An entry made only of spaces adds nothing.
TEST_F(ModsApi, log_entry_expands_tabs_splits_lines_and_drops_blank_pieces) {
  api->log_entry("a\tb");
  api->log_entry("one\r\ntwo");
  api->log_entry("   ");
  EXPECT_EQ(lines(), (std::vector<std::string>{"two", "one", "a    b"}));
  // What a peer said reaches the log file escaped (the console shows it as it came).
  testing::internal::CaptureStdout();
  // Bytes that are not printable are written to stdout as \xNN escapes, while the console line
  // keeps the raw bytes.
  api->log_entry("chat: \xff\x1b[2J");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ModsAPI: chat: \\xff\\x1b[2J"), std::string::npos);
  EXPECT_EQ(lines().front(), "chat: \xff\x1b[2J");
}

TEST_F(ModsApi, console_keeps_the_newest_255_lines_of_4096_bytes_at_most) {
  for (int i = 0; i < 256; i++) api->logf("line %d", i);
  ASSERT_EQ(lines().size(), 255u);
  EXPECT_EQ(lines().front(), "line 255");
  EXPECT_EQ(lines().back(), "line 1");
  // The entry is 4095 'x', two bytes of é and 1000000 'y', which is 1002097 bytes. Cutting at 4096
  // bytes would split é, so the cut falls at 4095 and the remaining 1000002 bytes are counted in
  // the note.
  api->log_entry(std::string(4095, 'x') + "\xc3\xa9" + std::string(1000000, 'y'));
  EXPECT_EQ(lines().front(), std::string(4095, 'x') + " ... (1000002 bytes more)") << "cut before the character";
}

TEST_F(ModsApi, a_second_error_replaces_the_first) {
  int user = api->user_init("green", 0x00FF00, 0);
  // The log line names the method, the argument and its value. The second error, "invalid key",
  // then replaces the pending one, while error_flag stays 1.
  api->item_get(0, "has_user");
  EXPECT_EQ(lines().front(), "ModsAPI::item_get:n:0 invalid item");
  api->item_get(user, "nope");
  EXPECT_EQ(api->error_flag, 1);
  EXPECT_EQ(api->error_get(), "invalid key");
}

TEST_F(ModsApi, state_settings_pushes_the_popup_and_stores_nothing) {
  // "settings" is not stored as a state. It only pushes the settings popup, so the state read back
  // is still "menu".
  api->param_set("state", var("menu"));
  api->param_set("state", var("settings"));
  EXPECT_STREQ(g->names.current, "menus_settings_popup");
  EXPECT_EQ(api->param_get("state").str(), "menu");
}

TEST_F(ModsApi, background_and_status_are_cut_and_leave_no_old_bytes) {
  // The background buffer holds 15 characters and a terminator, so 20 characters are cut to
  // "abcdefghijklmno".
  api->param_set("bkgr_src", var("abcdefghijklmnopqrst"));
  EXPECT_STREQ(world()->background, "abcdefghijklmno");
  api->param_set("bkgr_src", var("ab"));
  char expected[16] = "ab";
  // All 16 bytes are compared with a zero-filled buffer. This shows that the shorter value cleared
  // the tail of the longer one.
  EXPECT_EQ(memcmp(world()->background, expected, sizeof expected), 0);
  // A status of 300 characters is cut to 255.
  api->param_set("status", var(std::string(300, 's')));
  EXPECT_EQ(strlen(world()->status), 255u);
}

TEST_F(ModsApi, params_store_and_read_back_values_and_none_for_missing) {
  api->param_set("speed", var(2));
  EXPECT_EQ(api->param_get("speed").number(), 2);
  EXPECT_EQ(api->param_get("missing").type(), VAR_NONE);
  EXPECT_FALSE(api->params.has(var("missing")));  // reading does not grow the dict
}

TEST_F(ModsApi, saved_data_is_named_after_the_main_file_and_limited_in_size) {
  // The name drops ".lua", turns '-' and ' ' into '_', and keeps 16 characters at most, so 20
  // letters become "abcdefghijklmnop".
  EXPECT_EQ(mods_bin_name("mod_classic.lua"), "mod_classic");
  EXPECT_EQ(mods_bin_name("my-mod 2.lua"), "my_mod_2");
  EXPECT_EQ(mods_bin_name("abcdefghijklmnopqrst.lua"), "abcdefghijklmnop");
  EXPECT_EQ(mods_bin_name(".hidden"), "_");

  // The app record may already exist from an earlier test, so it is only created when absent.
  if (!app_info) driver_app_create();
  const std::string name_before = app_info->app_name;
  snprintf(app_info->app_name, sizeof app_info->app_name, "App");  // cloud files go to the test's APPDATA

  api->param_set("data", var("lost"));  // no main file yet: nothing to name the file after
  EXPECT_EQ(api->param_get("data").str(), "");
  // A file record named "keep.lua" gives the data file its name, "keep".
  api->files.push_back({"keep.lua", "keep.lua", 0, "keep.lua", ""});
  std::string full(MODS_BIN_MAX, 'k');
  // A value of exactly MODS_BIN_MAX bytes is stored. One byte more is refused and leaves the
  // stored value as it was.
  api->param_set("data", var(full));
  api->param_set("data", var(full + "x"));
  EXPECT_EQ(api->param_get("data").str(), full);
  EXPECT_TRUE(driver_cloud_exists("keep.bin"));
  // The name also picks the data folder, which later tests of the process look in.
  snprintf(app_info->app_name, sizeof app_info->app_name, "%s", name_before.c_str());
}

TEST_F(ModsApi, database_is_a_stub_and_its_wrapper_closes_a_connection) {
  var values;
  var_new_list(values);
  // The query never reaches a database: it returns none and logs "n/a".
  EXPECT_EQ(api->db_query("a", "b", "c", values).type(), VAR_NONE);
  EXPECT_EQ(lines().front(), "n/a");
  // Destroying the wrapper closes the in-memory connection that sqlite3_open gave it.
  auto db = std::make_unique<DBWrap>();
  ASSERT_EQ(sqlite3_open(":memory:", &db->handle), SQLITE_OK);
  db.reset();  // the leak check fails the run when the connection stays open
}

TEST_F(ModsApi, creators_check_their_items_and_report_the_first_bad_one) {
  int user = api->user_init("green", 0x00FF00, 0);
  int team = api->team_init("blue", 0x0000FF);
  EXPECT_GT(user, 0);
  EXPECT_GT(team, 0);
  // Zero is not a valid item, so the call returns 0 and logs the argument name "uid".
  EXPECT_EQ(api->planet_init(0, 0, 0, 50, 10), 0);
  EXPECT_EQ(lines().front(), "ModsAPI::planet_init:uid:0 invalid item");
  int home = api->planet_init(user, 0, 0, 50, 10);
  int away = api->planet_init(user, 300, 0, 50, 10);
  // Both the source 4095 and the target 4096 are invalid, but only the first bad argument, "from",
  // is reported.
  EXPECT_EQ(api->fleet_init(user, 4095, 4096, 3), 0);
  EXPECT_EQ(lines().front(), "ModsAPI::fleet_init:from:4095 invalid item");
  EXPECT_GT(api->fleet_init(user, home, away, 3), 0);
  EXPECT_EQ(api->fleet_send(50, home, -1), 0);
  EXPECT_EQ(lines().front(), "ModsAPI::fleet_send:to:-1 invalid item");
  // The flag is cleared so that the next check can tell a rule refusal from an API error.
  api->error_flag = 0;
  EXPECT_EQ(api->fleet_send(0, home, away), 0);  // refused by the match rules, not an API error
  EXPECT_EQ(api->error_flag, 0);
}

TEST_F(ModsApi, the_4097th_particle_overwrites_the_first_slot_used) {
  // From the eleven numbers, the first sets life and the last sets alpha_rate, and age starts at
  // 0.
  float numbers[MODS_PART_NUMBERS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  api->part_init("sparkling", numbers);
  // After a call, the cursor holds the slot just written. The image name is cut to 7 characters,
  // so "sparkling" becomes "sparkli".
  int first = world()->part_cursor;
  const Part &part = world()->parts[first];
  EXPECT_STREQ(part.image, "sparkli");
  EXPECT_EQ(part.life, 1);
  EXPECT_EQ(part.alpha_rate, 11);
  EXPECT_EQ(part.age, 0);
  numbers[0] = 99;
  // After VANTOR_PARTS more particles the cursor wraps back to the same slot, which then holds
  // life 99.
  for (int i = 0; i < VANTOR_PARTS; i++) api->part_init("x", numbers);
  EXPECT_EQ((int)world()->part_cursor, first);
  EXPECT_EQ(world()->parts[first].life, 99);
}

TEST_F(ModsApi, game_reset_clears_the_match_and_keeps_serials_growing) {
  int user = api->user_init("green", 0x00FF00, 0);
  // The serial is read before the reset so that a user made after the reset can be compared with
  // it.
  uint32_t serial = world()->items[user].sync_id;
  g->view.initialised = 1;
  // The reset frees the world's items and clears view.initialised, so the view is set up again.
  api->game_reset();
  EXPECT_FALSE(world()->items[user].in_use);
  EXPECT_EQ(g->view.initialised, 0);
  EXPECT_GT(world()->items[api->user_init("red", 0xFF0000, 0)].sync_id, serial);
}

// A server drops a client's message past its bound without a word: the sending mod is told instead.
TEST_F(ModsApi, a_message_to_a_server_past_its_bound_is_refused_and_never_sent) {
  g->client = new NetClient();  // never opened: what is sent stays queued
  // A message of exactly NET_CLIENT_PAYLOAD_MAX bytes is queued, and one byte more is refused with
  // an error.
  const std::string most(NET_CLIENT_PAYLOAD_MAX, 'x'), more = most + "x";
  api->net_send("", "long", most);
  EXPECT_EQ(api->error_flag, 0);
  api->net_send("", "long", more);
  EXPECT_EQ(api->error_get(), "message longer than 1024 bytes");
  api->error_flag = 0;
  // Messages sent by poke are held to the same bound as messages sent through the client.
  api->net_poke("127.0.0.1", 1, "me", "long", more);
  EXPECT_EQ(api->error_flag, 1);
  // A hosting game's messages to its clients are not bound; the ones to its own server are.
  g->server = new Net();
  // While hosting, a message to "" goes to the server's queue at any length. A message to "$" over
  // the bound is refused, so the client and poke queues still hold only the first message.
  api->net_send("", "long", more + more);
  api->net_send("$", "long", more);
  EXPECT_EQ(g->client->outgoing.size() + api->poke.outgoing.size(), 1u);
  EXPECT_EQ(g->server->outgoing.size(), 1u);
  // Both connections are closed so that the objects made with new are released.
  game_net_client_close(g.get());
  game_net_server_close(g.get());
}

TEST(ModsFileName, require_names_never_leave_the_folder) {
  // Only the part after the last '/' or '\' is kept, and ".lua" is added when the name has no
  // extension. "...." becomes "__.lua".
  EXPECT_EQ(mods_file_name("lib\\util"), "util.lua");
  EXPECT_EQ(mods_file_name("../secret"), "secret.lua");
  EXPECT_EQ(mods_file_name("..\\..\\etc/passwd"), "passwd.lua");
  EXPECT_EQ(mods_file_name("notes.txt"), "notes.txt");
  EXPECT_EQ(mods_file_name("...."), "__.lua");
}

namespace {

const char *const NICK_PAGE = "<table><tr><td><input type='text' name='nick' value='Ann'/></td></tr></table>";
const char *const TAB_BAR = "<table><tr><td><input type='button' value='Tab' onclick='tab:one'/></td></tr></table>";

// A windowed game's mod screen (no window is needed to build it).
class ModsScreen : public ModsApi {
 protected:
  void SetUp() override {
    ModsApi::SetUp();
    // Clearing headless and building a new API gives the screen and the console page that a
    // windowed game has.
    g->headless = 0;
    api.reset(new ModsAPI(g.get()));
  }
  bool shows(const char *name) { return api->screen.find(name) != nullptr; }
  void press(int key) {
    Event e(EVT_KEYDOWN);
    e.key = key;
    api->screen.on_event(e);
  }
  void type_keys(Container &to, const char *text) {
    Event e(EVT_KEYDOWN);
    for (const char *c = text; *c; c++) {
      e.ch = *c;
      to.on_event(e);
    }
  }
  // This finds the top-level child whose click action is a dict with that "value". It returns null
  // when there is none.
  Widget *clicked_by(const char *value) {
    for (Widget *w : api->screen.children()) {
      if (w->action.click.type() == VAR_DICT && w->action.click["value"].str() == value) return w;
    }
    return nullptr;
  }
};

}  // namespace

TEST_F(ModsScreen, console_page_is_built_only_for_a_windowed_game) {
  EXPECT_TRUE(api->console.find("input"));
  g->headless = 1;
  // A headless API builds no console items and ignores html.
  ModsAPI headless(g.get());
  EXPECT_TRUE(headless.console.items.empty());
  headless.param_set("html", var(NICK_PAGE));
  EXPECT_FALSE(headless.screen.find("nick"));
}

TEST_F(ModsScreen, typed_values_survive_tabs_and_state_changes_but_not_new_html) {
  api->param_set("html", var(NICK_PAGE));
  ASSERT_TRUE(shows("html"));
  EXPECT_EQ(api->gui_get("nick").str(), "Ann");
  api->gui_set("nick", var("Bob"));
  api->param_set("tabs", var(TAB_BAR));
  EXPECT_EQ(api->gui_get("nick").str(), "Bob");
  api->param_set("state", var("play"));
  EXPECT_EQ(api->gui_get("nick").str(), "Bob");
  // The appended space makes this new markup, so the field shows its markup value "Ann" again.
  api->param_set("html", var(std::string(NICK_PAGE) + " "));
  EXPECT_EQ(api->gui_get("nick").str(), "Ann");
  EXPECT_EQ(api->gui_get("missing").type(), VAR_NONE);
  // Setting a field that does not exist is allowed, and nothing checks its result.
  api->gui_set("missing", var(1));
}

TEST_F(ModsScreen, a_rebuilt_page_keeps_the_players_typing_focus_drag_and_scroll) {
  auto page = [&](int n, const std::string &fields) {  // a counter beside the fields, as a lobby shows
    api->param_set("html", var("<table><tr><td><p>" + std::to_string(n) + "</p>" + fields + "</table>"));
  };
  const std::string fields = "<td><input type='text' name='msg' value='hi'/><td><input type='text' name='nick'/>";
  api->param_set("state", var("lobby"));
  page(1, fields);
  api->screen.find("msg")->focus();  // selects "hi" whole
  type_keys(api->screen, "yo");
  api->console.find("input")->focus();
  type_keys(api->console, "x");
  // The scroll offset is set by hand so that the check after the rebuild can tell whether it
  // survived.
  static_cast<ScrollBox2 *>(api->screen.find("htmlbox"))->content->scroll_y = 40;
  page(2, "<td><input type='text' name='msg' value='new'/><td><input type='text' name='nick' value='Bob'/>");
  EXPECT_EQ(api->gui_get("msg").str(), "yo") << "the typing wins over the markup";
  EXPECT_EQ(api->gui_get("nick").str(), "Bob") << "a field the player left alone shows the markup";
  EXPECT_EQ(api->console.find("input")->get_value().str(), "x") << "the console's line outlives the page";
  EXPECT_EQ(static_cast<ScrollBox2 *>(api->screen.find("htmlbox"))->content->scroll_y, 40);

  // gui_set after typing hands the field back to the markup, so page 3 shows "hi".
  api->gui_set("msg", var("sent"));
  page(3, fields);
  EXPECT_EQ(api->gui_get("msg").str(), "hi") << "w2_gui_set after the typing gives the field back to the markup";
  // A slider now takes the name "msg" and gets the focus that the text field held.
  page(4, "<td><input type='slider' name='msg' value='10'/>");
  auto *slider = static_cast<NumSlider *>(api->screen.find("msg"));
  EXPECT_EQ(container_focused(api->screen), slider) << "the focus goes by name";
  // The value and the held drag are set on the old widget and must carry over to the rebuilt one.
  slider->value = 60;
  slider->dragging = 1;
  page(5, "<td><input type='slider' name='msg' value='10'/>");
  slider = static_cast<NumSlider *>(api->screen.find("msg"));
  EXPECT_TRUE(slider->value == 60 && slider->dragging) << "a held slider is still held";
  page(6, "");
  EXPECT_EQ(container_focused(api->screen), nullptr) << "the focus went with its control";
  page(7, fields);
  api->screen.find("msg")->focus();
  api->param_set("state", var("play"));
  EXPECT_EQ(container_focused(api->screen), nullptr) << "a field of the old screen would take the match's keys";
}

TEST_F(ModsScreen, a_state_change_brings_the_quit_icon_back) {
  api->param_set("html", var(NICK_PAGE));
  EXPECT_TRUE(shows("quit") && shows("settings"));
  // The value is stored without rebuilding, and gui_build(true) then rebuilds the screen without
  // the quit icon.
  api->param_store("remove_quit", var(true));
  api->gui_build(true);
  EXPECT_FALSE(shows("quit"));
  EXPECT_TRUE(shows("settings"));
  api->param_set("state", var("scene"));
  EXPECT_TRUE(shows("quit"));
}

TEST_F(ModsScreen, tabs_state_shows_the_bar_and_a_long_enough_page_only) {
  api->param_set("tabs", var(TAB_BAR));
  // This page is too short to show in the tabs state, while NICK_PAGE is long enough.
  api->param_set("html", var("<p>short</p>"));
  api->param_set("state", var("tabs"));
  EXPECT_TRUE(shows("tabs"));
  EXPECT_FALSE(shows("html") || shows("quit") || shows("settings"));
  api->param_set("html", var(NICK_PAGE));
  EXPECT_TRUE(shows("html"));
  api->param_set("state", var("menu"));
  EXPECT_FALSE(shows("tabs"));  // the bar shows only in the tabs and lobby states
  api->param_set("state", var("lobby"));
  EXPECT_TRUE(shows("tabs") && shows("htmlbox"));
}

// A 1280 x 720 window for the test's lifetime, so the screen has a UI area (853 x 480); the record as
// it was afterwards.
struct WindowSize {
  // The constructor creates the app record only when there is none and remembers the size it
  // found. The destructor restores that size and frees the record only when this object made it.
  WindowSize() {
    made = !app_info;
    if (made) driver_app_create();
    w = app_info->width;
    h = app_info->height;
    app_info->width = 1280;
    app_info->height = 720;
  }
  ~WindowSize() {
    app_info->width = w;
    app_info->height = h;
    if (!made) return;
    free(app_info);
    app_info = nullptr;
  }
  bool made;
  int w, h;
};

TEST_F(ModsScreen, the_first_tab_leaves_the_backdrop_for_the_first_control_and_arrows_never_go_back) {
  WindowSize window;
  api->param_set("state", var("scene"));
  api->param_set("html", var("<table><tr><td><input type='button' value='One' onclick='one' width=200 height=60 />"
                             "</td></tr><tr><td><input type='button' value='Two' onclick='two' width=200 height=60 />"
                             "</td></tr></table>"));
  api->screen.layout();
  // One loop pass applies the first-hover rule before any key is pressed.
  api->screen.loop();  // the first-hover rule gives the focus to the backdrop
  Widget *backdrop = api->screen.items.front(), *one = clicked_by("one");
  ASSERT_TRUE(one);
  ASSERT_TRUE(backdrop->has_focus());
  press(KEY_TAB);
  EXPECT_TRUE(one->has_focus());
  // Two rounds of all four arrows show that the focus never returns to the backdrop.
  for (int round = 0; round < 2; round++) {
    for (int key : {KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN}) {
      press(key);
      EXPECT_FALSE(backdrop->has_focus()) << "arrow " << key;
    }
  }

  Event down(EVT_DOWN);
  // The point x 5 at half the UI height is empty space to the left of the buttons.
  down.x = 5;
  down.y = (float)game_ui_height() / 2;
  api->screen.on_event(down);
  EXPECT_TRUE(backdrop->has_focus()) << "a press on empty space still takes the focus off the controls";
  press(KEY_DOWN);
  EXPECT_FALSE(backdrop->has_focus()) << "and an arrow leaves it again";
}

TEST_F(ModsScreen, markup_is_built_within_the_mods_bounds_and_what_it_leaves_out_is_logged_once) {
  std::string deep;
  // The markup opens 300 elements without closing any. Building stops past 64 levels of nesting
  // and keeps what it built so far.
  for (int i = 0; i < 100; i++) deep += "<table><tr><td>";
  api->param_set("html", var(deep));
  EXPECT_EQ(api->error_get(), "markup nested deeper than 64 elements");
  EXPECT_TRUE(shows("html")) << "the page keeps what was built";

  // The cell holds <p>a</p> and then <p>b</p> and <b>, so the second <p> and the unknown <b> are
  // left out of the page.
  api->param_set("html", var("<table><tr><td><p>a</p><p>b</p><b>c</b></td></tr></table>"));
  // Building again from the same markup must not log the same report a second time.
  api->param_set("state", var("play"));  // built again from the same markup
  int told = 0;
  for (const std::string &line : lines()) told += line.find("html: left out") != std::string::npos;
  EXPECT_EQ(told, 1);
  EXPECT_EQ(lines().front(), "ModsAPI::gui_build: html: left out <p> (a cell holds one element), <b> (unknown)");

  // A mod's markup is built on the budget and the time of the mod's call: whichever runs out first
  // ends the call.
  ModsLua lua(api.get());
  lua.open();
  // The budget is lowered to 200000 so that building 2000 rows stops the call before after = 1
  // runs. The old limit is put back before the checks.
  int64_t old = _mods_budget_limit_set(200000);
  lua.script("w2_param_set('html', '<table>' .. string.rep('<tr><td><p>row</p>', 2000) .. '</table>') after = 1",
             "test");
  _mods_budget_limit_set(old);
  bool stopped = false;
  for (const std::string &line : lines()) {
    stopped |= line.find("w2_param_set: instruction limit exceeded") != std::string::npos ||
               line.find("w2_param_set: time limit exceeded") != std::string::npos;
  }
  EXPECT_TRUE(stopped) << ::testing::PrintToString(lines());
}
