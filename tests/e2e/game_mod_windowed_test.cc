// A mod in the real windowed game, driven through the X server as its player and its modder would:
// the fields and the chat of a mod's lobby page, hosted or joined to a dedicated server, the fields
// kept while the page is rebuilt, and a mod's errors on the console.
// The game's main script is the test's mod (see install_with).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_process.h"

static const int WAIT_MS = 60000;

namespace {

// The screen is 1280 x 720 and the game fullscreen on it (1.5 pixels a UI unit). The lobby page below
// is centred under the top band: its name field's middle is at 700,106, and the screen is empty
// around 640,500.
const char *const NAME_FIELD = "mousemove 700 106 click 1";
const char *const OFF_THE_FIELDS = "mousemove 640 500 click 1";
// The lobby below has its Leave button at 640,238 and nothing at 640,400, above an open chat.
const char *const LEAVE = "mousemove 640 238 click 1";
const char *const OFF_THE_PAGE = "mousemove 640 400 click 1";

// A dedicated server that tells, outside any peer's log budget (from _loop), every chat line and
// every message of the client's mod it heard.
const char *const SERVER = R"lua(
local heard = {}
function _init()
  local port = tonumber(w2_param_get("port"))
  if w2_net_host(port) then print("hosting on port " .. port) end
end
function _event(e)
  if e.type == "net:message" then heard[#heard + 1] = "chat: " .. e.value end
  if e.type == "net:fields" then heard[#heard + 1] = "fields: " .. e.value end
end
function _loop(dt)
  for _, line in ipairs(heard) do print("server heard " .. line) end
  heard = {}
end
)lua";

// A client whose lobby page has a name and a password field. Once the password ends with "!", it
// tells what the fields hold and sends the name, its own way, to the server.
const char *const CLIENT = R"lua(
local told = false
function _init()
  w2_net_join("127.0.0.1", tonumber(w2_param_get("server_port")))
end
function _event(e)
  if e.type ~= "net:connect" then return end
  w2_param_set("state", "lobby")
  w2_param_set("html", "<table><tr><td><p>Name</p><td><input type='text' name='nick' width='300' />"
    .. "<tr><td><p>Password</p><td><input type='password' name='pass' width='300' /></table>")
  print("lobby shown")
end
function _loop(dt)
  local nick, pass = tostring(w2_gui_get("nick")), tostring(w2_gui_get("pass"))
  if told or pass:sub(-1) ~= "!" then return end
  told = true
  print("fields: " .. nick .. ", a password of " .. #pass)
  w2_net_send("$", "fields", nick)
end
)lua";

// A client whose lobby page is built again every second, a counter beside a text field; after each
// build it tells what the field holds.
const char *const REBUILT = R"lua(
local n, wait = 0, 0
function _init() w2_net_join("127.0.0.1", tonumber(w2_param_get("server_port"))) end
function _event(e) if e.type == "net:connect" then w2_param_set("state", "lobby") end end
function _loop(dt)
  wait = wait - dt
  if w2_param_get("state") ~= "lobby" or wait > 0 then return end
  wait, n = 1, n + 1
  w2_param_set("html", "<table><tr><td><p>page " .. n .. "</p><td><input type='text' name='line' width='300' /></table>")
  print("page " .. n .. " holds '" .. w2_gui_get("line") .. "'")
end
)lua";

// An online mode's lobby, hosted by this game ("-serve") or joined on a server, with a name field and
// two buttons. It prints what the player does, so the console has lines and shows its bar.
const char *const LOBBY = R"lua(
function _init()
  local port, host = tonumber(w2_param_get("server_port")), "127.0.0.1"
  if w2_param_get("serve") then
    host = ""
    w2_net_host(port)
  end
  w2_net_join(host, port)
  w2_param_set("state", "lobby")
  w2_param_set("html", "<table><tr><td><p>Name</p><td><input type='text' name='nick' width='300' />"
    .. "<tr><td colspan=2><input type='button' value='Go' onclick='go' />"
    .. "<tr><td colspan=2><input type='button' value='Leave' onclick='leave' /></table>")
  print("lobby shown")
end
function _event(e)
  if e.type == "onclick" then print("clicked " .. e.value) end
  if e.type == "quit" then print("lobby left") end
  if e.value == "leave" then w2_param_set("state", "quit") end
end
)lua";

// Whether the chat bar shows a typed line of W's: its row, above the console bar, is dark without one.
bool chat_line_shown() { return x_bright_share(100, 610, 240, 78) > 0.02; }

// A mod on the "tabs" screen with no page, so a press reaches the match view: the first press raises
// in _event (line 14); a press after that makes _loop raise (line 8).
const char *const BREAKING = R"lua(
local loop_seen, event_failed, loop_breaks = false, false, false
function _init()
  w2_param_set("tabs", "")
  w2_param_set("state", "tabs")
end
function _loop(dt)
  if loop_breaks then w2_item_get(0, "x") end
  if not loop_seen then print("loop ran") end
  loop_seen = true
end
function _event(e)
  if e.type ~= "ui:down" then return end
  if not event_failed then event_failed = true w2_item_get(0, "x") end
  loop_breaks = true
end
)lua";

class WindowedMod : public ModFolderTest {
 protected:
  void TearDown() override {
    if (!install.empty()) std::filesystem::remove_all(install);
    ModFolderTest::TearDown();
  }
  // Starts the windowed game on the main script and waits for its window and for `ready` in its output.
  GameProcess start(const char *script, const std::vector<std::string> &args, const std::string &ready) {
    install = install_with("Quorvex.lua", script);
    GameProcess p = game_start(args, {}, RLIM_INFINITY, false, install);
    window = x_wait_window(p, 20);
    EXPECT_NE(window, 0u);
    EXPECT_TRUE(wait_for_text(p.output, ready, WAIT_MS)) << file_text(p.output);
    return p;
  }
  // Sends keys to the game's window, as a keyboard would.
  void keys(const std::string &action) {
    shell_output("xdotool windowfocus --sync " + std::to_string(window) + " " + action + " 2>&1");
  }
  void stop(GameProcess &p) {
    kill(p.pid, SIGTERM);
    EXPECT_EQ(game_wait(p, WAIT_MS), 0);
  }

  std::string install;
  unsigned long window = 0;
};

}  // namespace

TEST_F(WindowedMod, a_focused_lobby_field_keeps_its_keys_online_and_only_the_chat_reaches_the_server) {
  GameProcess server = game_host({"-headless", "-mod", mod("server.lua", SERVER)});
  ASSERT_TRUE(wait_for_text(server.output, "hosting on port", WAIT_MS)) << file_text(server.output);
  GameProcess client = start(CLIENT, {"-server_port", std::to_string(server.port)}, "lobby shown");
  ASSERT_TRUE(input_until(client, NAME_FIELD, "input:evt_click")) << file_text(client.output);

  // Enter in each field, Tab between them: the text stays in the fields and nothing is said.
  keys("type hello");
  keys("key Return Tab");
  keys("type pa55word");
  keys("key Return");
  keys("type !");
  ASSERT_TRUE(wait_for_text(server.output, "server heard ", WAIT_MS)) << file_text(server.output);
  const std::string first = file_text(server.output);
  ASSERT_EQ(first.find("server heard "), first.find("server heard fields: hello\n")) << first;
  EXPECT_TRUE(wait_for_text(client.output, "fields: hello, a password of 9", WAIT_MS)) << file_text(client.output);

  // Off the fields, Enter opens the chat, and what is typed then is a chat line.
  keys(OFF_THE_FIELDS);
  keys("key Return");
  keys("type 'hi all'");
  keys("key Return");
  ASSERT_TRUE(wait_for_text(server.output, "server heard chat: hi all", WAIT_MS)) << file_text(server.output);
  const std::string heard = file_text(server.output);
  EXPECT_EQ(heard.find("server heard chat: "), heard.find("server heard chat: hi all")) << heard;
  EXPECT_EQ(heard.find("pa55word"), std::string::npos) << "the password never leaves the player's machine";
  EXPECT_EQ(game_log(server).find("pa55word"), std::string::npos);
  stop(client);
  stop(server);
}

TEST_F(WindowedMod, typing_into_a_page_rebuilt_every_second_stays_in_the_field_and_enter_too) {
  GameProcess server = game_host({"-headless", "-mod", mod("server.lua", SERVER)});
  ASSERT_TRUE(wait_for_text(server.output, "hosting on port", WAIT_MS)) << file_text(server.output);
  GameProcess client = start(REBUILT, {"-server_port", std::to_string(server.port)}, "page 2 holds");
  const std::string tab = "windowfocus --sync " + std::to_string(window) + " key Tab";
  ASSERT_TRUE(input_until(client, tab, "evt_focus")) << file_text(client.output);  // the first Tab: the field

  // Told after a rebuild, the text has outlived one. Typed after that, past an Enter that would open the
  // chat without a focused field, the rest joins it where the caret was.
  keys("type abc");
  EXPECT_TRUE(wait_for_text(client.output, " holds 'abc'", WAIT_MS)) << file_text(client.output);
  keys("key Return");
  keys("type def");
  EXPECT_TRUE(wait_for_text(client.output, " holds 'abcdef'", WAIT_MS)) << file_text(client.output);
  stop(client);
  stop(server);
}

TEST_F(WindowedMod, the_online_lobby_hosted_or_joined_gives_the_keys_to_what_it_shows) {
  GameProcess server = game_host({"-headless", "-mod", mod("server.lua", SERVER)});
  ASSERT_TRUE(wait_for_text(server.output, "hosting on port", WAIT_MS)) << file_text(server.output);
  for (const bool hosting : {true, false}) {
    const int port = hosting ? free_udp_port() : server.port;
    std::vector<std::string> args = {"-server_port", std::to_string(port)};
    if (hosting) args.insert(args.end(), {"-serve", "1"});
    const char *const how = hosting ? "hosting" : "joined";
    GameProcess p = start(LOBBY, args, "lobby shown");
    // Enter presses the focused button, to which Tab leads from the name field.
    ASSERT_TRUE(input_until(p, NAME_FIELD, "input:evt_click")) << file_text(p.output);
    keys("key Tab Return");
    ASSERT_TRUE(wait_for_text(p.output, "clicked go", WAIT_MS)) << how;
    // Off the controls Enter opens the chat; a click on the field closes it there and then.
    keys(OFF_THE_PAGE);
    keys("key Return type WWWWWWWWWW");
    ASSERT_TRUE(wait_until(p.output, "the chat shows the line", WAIT_MS, chat_line_shown));
    keys(NAME_FIELD);
    ASSERT_TRUE(wait_until(p.output, "the chat closed", WAIT_MS, [] { return !chat_line_shown(); })) << how;
    // Escape closes the open chat and nothing more: the lobby is left only once nothing is open.
    size_t from = file_text(p.output).size();
    keys(OFF_THE_PAGE);
    keys("key Return key Escape key Tab Tab Return key Escape");
    ASSERT_TRUE(wait_until(p.output, "the lobby was left", WAIT_MS,
                           [&] { return output_from(p, from).find("lobby left") != std::string::npos; }));
    EXPECT_LT(output_from(p, from).find("clicked go"), output_from(p, from).find("lobby left"));
    // Leaving starts the mode again. A chat open as a mode ends is shut in the next one's lobby.
    const auto lobby_again = [&] { return output_from(p, from).find("lobby shown") != std::string::npos; };
    ASSERT_TRUE(wait_until(p.output, "the lobby came back", WAIT_MS, lobby_again));
    keys("key Return type WWWWWWWWWW");
    ASSERT_TRUE(wait_until(p.output, "the chat shows the line", WAIT_MS, chat_line_shown));
    from = file_text(p.output).size();
    keys(LEAVE);
    ASSERT_TRUE(wait_until(p.output, "the lobby came back", WAIT_MS, lobby_again));
    EXPECT_TRUE(wait_until(p.output, "the chat shut", WAIT_MS, [] { return !chat_line_shown(); })) << how;
    stop(p);
  }
  stop(server);
}

TEST_F(WindowedMod, an_error_in_event_or_loop_opens_the_console_on_it_and_gives_it_the_keys) {
  GameProcess p = start(BREAKING, {}, "loop ran");
  // The error of the mod's w2_ call, with its file and line, is a console line, and the console is
  // open at its prompt: a line typed runs in the mod.
  ASSERT_TRUE(input_until(p, "mousemove 640 360 click 1", "[string \"Quorvex.lua\"]:14: invalid item"))
      << file_text(p.output);
  keys("type 'print(\"typed at the console \" .. 6 * 7)'");
  keys("key Return");
  EXPECT_TRUE(wait_for_text(p.output, "typed at the console 42", WAIT_MS)) << file_text(p.output);

  // Escape hides it; then _loop fails, and the console opens again.
  keys("key Escape");
  ASSERT_TRUE(input_until(p, "mousemove 640 360 click 1", "[string \"Quorvex.lua\"]:8: invalid item"))
      << file_text(p.output);
  keys("type 'print(\"typed again \" .. 6 * 7)'");
  keys("key Return");
  EXPECT_TRUE(wait_for_text(p.output, "typed again 42", WAIT_MS)) << file_text(p.output);
  stop(p);
}
