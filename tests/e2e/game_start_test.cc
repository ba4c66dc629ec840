// The real executable: start-up, the log file, the window and clean shutdown.
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e_process.h"

// Every wait in these tests is capped at thirty seconds, so a game that hangs fails its test
// instead of stalling the whole run.
static const int WAIT_MS = 30000;

// Headless mode needs a mod file, so this start is refused, and the reason must reach both the log
// and the console output.
TEST(GameStart, headless_without_mod_exits_255_before_any_frame) {
  GameProcess p = game_start({"-headless"});
  EXPECT_EQ(game_wait(p, WAIT_MS), 255);
  std::string log = game_log(p);
  // rfind from position 0 only matches at the very start, so the log must open with the init line
  // rather than merely contain it.
  EXPECT_EQ(log.rfind("[_driver_log_init]\n", 0), 0u) << log;
  EXPECT_NE(log.find("error -mod FILE must be provided when running in -headless mode"), std::string::npos);
  EXPECT_NE(file_text(p.output).find("error -mod FILE must be provided"), std::string::npos);
}

namespace {

// A start-up with mod files of the test's own.
class GameStartMod : public ModFolderTest {};

// Starts every game at once; each must end with status 255, its reason alone on standard error and in the log.
void expect_refused(const std::vector<std::pair<std::vector<std::string>, std::string>> &cases) {
  // Every game is started before any is waited for, so the cases run side by side and the call
  // lasts about as long as the slowest one.
  std::vector<GameProcess> games;
  for (const auto &c : cases) games.push_back(game_start(c.first, {}, RLIM_INFINITY, true));
  for (size_t i = 0; i < cases.size(); i++) {
    EXPECT_EQ(game_wait(games[i], WAIT_MS), 255) << cases[i].second;
    // Standard error must hold exactly one prefixed line, so any extra output, such as a second
    // message or a trace, fails the comparison.
    EXPECT_EQ(file_text(games[i].errors), "vantor: " + cases[i].second + "\n") << file_text(games[i].output);
    // The reason must also appear in the log after "error " and up to a newline, so a longer
    // message that only begins the same way does not match.
    EXPECT_NE(game_log(games[i]).find("error " + cases[i].second + "\n"), std::string::npos) << game_log(games[i]);
  }
}

}  // namespace

TEST_F(GameStartMod, a_headless_server_that_cannot_serve_exits_255_with_one_line_saying_why) {
  const std::string broken = mod("broken.lua", "function _init( end");
  const std::string failing = mod("failing.lua", "function _init() local x = nil .. 1 end");
  // This first server holds a port that the fourth case then asks for, so that case meets a port
  // already in use.
  GameProcess first = game_host({"-headless", "-mod", "mod_server.lua"});
  const std::string port = std::to_string(first.port);
  // Waiting for the hosting line makes sure the port is bound before the refused games try to take
  // it.
  ASSERT_TRUE(wait_for_text(first.output, "hosting on port", WAIT_MS)) << file_text(first.output);
  // The cases are a mod that does not exist, one that fails to parse, one that fails while its
  // _init runs, a port in use, and a headless start with no mod at all.
  expect_refused({
      {{"-headless", "-mod", folder + "/missing.lua"}, "cannot start the mod " + folder + "/missing.lua: file missing"},
      {{"-headless", "-mod", broken},
       "cannot start the mod " + broken + ": [string \"broken.lua\"]:1: <name> or '...' expected near 'end'"},
      {{"-headless", "-mod", failing},
       "cannot start the mod " + failing + ": [string \"failing.lua\"]:1: attempt to concatenate a nil value"},
      {{"-headless", "-port", port, "-mod", "mod_server.lua"},
       "cannot host on port " + port + ": another program is using it"},
      {{"-headless"}, "-mod FILE must be provided when running in -headless mode"},
  });
  // The holding server is stopped last and must still exit with status 0 after the refused games
  // came and went.
  kill(first.pid, SIGTERM);
  EXPECT_EQ(game_wait(first, WAIT_MS), 0);
}

// None of them blocks: a FIFO with no writer is never opened, and the device is never read.
TEST_F(GameStartMod, a_headless_server_refuses_a_mod_that_is_no_regular_file_as_what_it_is) {
  // One folder is named like a Lua file and one is not, and both must be called a folder, so the
  // check goes by the file's kind, not its name.
  std::filesystem::create_directory(folder + "/dir.lua");
  std::filesystem::create_directory(folder + "/plain");
  // The test stops here if the folder cannot hold a FIFO, since every later case depends on the
  // files existing.
  ASSERT_EQ(mkfifo((folder + "/fifo.lua").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> kinds = {{folder + "/dir.lua", "a folder"},
                                                                  {folder + "/plain", "a folder"},
                                                                  {folder + "/fifo.lua", "a FIFO"},
                                                                  {"/dev/zero", "a device"}};
  std::vector<std::pair<std::vector<std::string>, std::string>> cases;
  // Each message names the path twice: once as the mod that was asked for, and once in the
  // sentence saying what kind of file it is.
  for (const auto &k : kinds)
    cases.push_back(
        {{"-headless", "-mod", k.first}, "cannot start the mod " + k.first + ": " + k.first + " is " + k.second});
  expect_refused(cases);
}

TEST(GameStart, a_damaged_install_is_told_on_standard_error_headless_and_on_a_page_windowed) {
  // Each install differs from a whole one in a single file, which is left out where the content is
  // null and otherwise replaced by the given text, as the expected messages show.
  const std::string empty = install_with("", nullptr), no_api = install_with("mod_api.lua", nullptr),
                    bad_util = install_with("mod_util.lua", "end"),
                    bad_main = install_with("Quorvex.lua", "function _init( end");
  // The first install also loses its data folder, which is checked before any mod or library file
  // is looked for.
  std::filesystem::remove_all(empty + "/data");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {empty, "cannot find the data folder " + empty + "/data: start the game from the folder that holds it"},
      {no_api,
       "cannot start the mod ./data/mod_server.lua: the library file ./data/mod_api.lua cannot be read: No "
       "such file or directory"},
      {bad_util,
       "cannot start the mod ./data/mod_server.lua: the library file ./data/mod_util.lua does not run: "
       "[string \"mod_util.lua\"]:1: <eof> expected near 'end'"}};
  // The three damaged installs run headless one at a time, each from its own folder.
  for (const auto &c : cases) {
    GameProcess p = game_start({"-headless", "-mod", "mod_server.lua"}, {}, RLIM_INFINITY, true, c.first);
    EXPECT_EQ(game_wait(p, WAIT_MS), 255) << c.second;
    EXPECT_EQ(file_text(p.errors), "vantor: " + c.second + "\n") << file_text(p.output);
  }
  // The broken main script is started windowed, where the game stays up and shows an error page
  // instead of exiting.
  GameProcess p = game_start({}, {}, RLIM_INFINITY, false, bad_main);
  // The output must show the error page on the stack above the main menu, in that order, as two
  // lines in a row.
  EXPECT_TRUE(wait_for_text(p.output, "stack:0:menus_error\nstack:1:menus_main", WAIT_MS)) << file_text(p.output);
  kill(p.pid, SIGTERM);
  EXPECT_EQ(game_wait(p, WAIT_MS), 0);
  EXPECT_NE(game_log(p).find("The game cannot start its main script ./data/Quorvex.lua: [string \"Quorvex.lua\"]:1: "
                             "<name> or '...' expected near 'end'. Its files are damaged"),
            std::string::npos)
      << game_log(p);
  // The test uses only EXPECT, so this cleanup runs even when a check fails.
  for (const std::string &dir : {empty, no_api, bad_util, bad_main}) std::filesystem::remove_all(dir);
}

// Whether the message box has left the display, waiting a while for it.
static bool box_gone() {
  // Polls up to 1000 times with 10 ms between tries, about ten seconds in all; the sleep in the
  // loop step runs only after a check that still found the box.
  for (int tries = 0; tries < 1000; tries++, usleep(10000))
    if (!x_window_titled("Vantor Brevane")) return true;
  return false;
}

TEST(GameStart, a_missing_or_unusable_font_is_told_in_a_box_that_a_signal_or_a_kill_ends) {
  const std::string no_page = install_with("font.png", nullptr), bad_text = install_with("font-console.fnt", "info"),
                    bad_page = install_with("font-outline.png", "not an image");
  // no_page is used twice, with SIGTERM and with SIGKILL, so the same box is ended both by a
  // signal the game handles and by one it cannot catch.
  const std::vector<std::pair<std::string, int>> cases = {
      {no_page, SIGTERM}, {bad_text, SIGINT}, {bad_page, SIGHUP}, {no_page, SIGKILL}};
  // told has three entries indexed like cases; the fourth case is the SIGKILL one, which continues
  // before told is read.
  const std::string told[] = {
      no_page + "/data/font.png is missing", bad_text + "/data/font-console.fnt holds no font the game can read",
      bad_page + "/data/font-outline.png is not an image the game can read (unknown image type)"};
  for (size_t i = 0; i < cases.size(); i++) {
    GameProcess p = game_start({}, {}, RLIM_INFINITY, false, cases[i].first);
    // The game has no window of its own before its fonts are read: the one titled so is its box.
    ASSERT_TRUE(wait_until(p.output, "its message box showed", WAIT_MS, [] {
      return x_window_titled("Vantor Brevane");
    })) << file_text(p.output);
    kill(p.pid, cases[i].second);
    // A handled signal ends the game with 255 once it has logged why; a SIGKILL is expected as the
    // negated signal number.
    EXPECT_EQ(game_wait(p, WAIT_MS), cases[i].second == SIGKILL ? -SIGKILL : 255);
    // Even after SIGKILL the box must leave the display, so it cannot outlive the process that
    // showed it.
    ASSERT_TRUE(box_gone()) << "the box outlived the game " << cases[i].second;
    // A killed game can write nothing more, so its log is not checked.
    if (cases[i].second == SIGKILL) continue;
    const std::string log = game_log(p);
    // sigabbrev_np gives the name without its prefix, e.g. "TERM" for SIGTERM, so the text
    // searched for is "stopping: SIGTERM received".
    EXPECT_NE(log.find(std::string("stopping: SIG") + sigabbrev_np(cases[i].second) + " received"), std::string::npos);
    EXPECT_NE(log.find("error cannot draw text: " + told[i] + "; reinstalling the game repairs it"),
              std::string::npos)
        << log;
  }
  for (const std::string &dir : {no_page, bad_text, bad_page}) std::filesystem::remove_all(dir);
}

TEST(GameStart, a_headless_server_refuses_a_port_a_wait_or_an_idle_time_that_is_not_a_whole_number) {
  std::vector<std::pair<std::vector<std::string>, std::string>> cases;
  // "0" and "65536" lie just outside the range, and "4294967297" is 2^32 + 1, which would read as
  // 1 if cut to 32 bits; a leading space, trailing letters and an embedded newline must all be
  // refused too.
  for (std::string port : {"0", "abc", "1.5", "4294967297", "33464x", "-5", "", "65536", " 80", "1\n2"})
    cases.push_back(
        {{"-headless", "-port", port, "-mod", "mod_server.lua"},
         "-port \"" + (port == "1\n2" ? "1\\x0a2" : port) + "\" is not a port: a whole number from 1 to 65535"});
  // "86401" is one past the top of the range, and "-3" and "" are not whole numbers, so each is
  // refused.
  for (std::string wait : {"abc", "1.5", "-3", "", "86401", "2\n"})
    cases.push_back({{"-headless", "-port", std::to_string(free_udp_port()), "-mod", "mod_server.lua", "-wait", wait},
                     "-wait \"" + (wait == "2\n" ? "2\\x0a" : wait) +
                         "\" is not a whole number of seconds from 0 to 86400"});
  // Zero is a valid -wait but lies below the range of -idle, so "0" is refused here only.
  for (std::string idle : {"0", "x", "86401"})
    cases.push_back({{"-headless", "-port", std::to_string(free_udp_port()), "-mod", "mod_server.lua", "-idle", idle},
                     "-idle \"" + idle + "\" is not a whole number of seconds from 1 to 86400"});
  expect_refused(cases);
}

TEST(GameStart, a_headless_game_refuses_an_option_left_without_its_value) {
  const std::string port = std::to_string(free_udp_port());
  std::vector<std::pair<std::vector<std::string>, std::string>> cases;
  for (const std::string option : {"-port", "-wait", "-idle", "-host", "-mod"}) {
    std::vector<std::string> args = {"-headless", "-port", port, "-mod", "mod_server.lua", option};
    // For -mod the line is just -headless -mod, so the missing value belongs to the only -mod
    // instead of a second one after a valid mod.
    if (option == "-mod") args = {"-headless", "-mod"};
    cases.push_back({args, option + " has no value: it must be followed by one"});
  }
  expect_refused(cases);
}

TEST(GameStart, a_server_stopped_by_a_signal_logs_which) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  std::vector<GameProcess> servers;
  for (size_t i = 0; i < 3; i++)
    servers.push_back(game_host({"-headless", "-mod", "mod_server.lua"}));
  // Each server is signalled only after it reports hosting, so the signal reaches a running server
  // rather than one still starting.
  for (size_t i = 0; i < 3; i++) {
    ASSERT_TRUE(wait_for_text(servers[i].output, "hosting on port", WAIT_MS)) << file_text(servers[i].output);
    kill(servers[i].pid, signals[i]);
  }
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(game_wait(servers[i], WAIT_MS), 0);
    EXPECT_NE(game_log(servers[i]).find(std::string("stopping: SIG") + sigabbrev_np(signals[i]) + " received"),
              std::string::npos)
        << game_log(servers[i]);
  }
}

TEST(GameStart, log_holds_banner_and_start_up_lines_in_order) {
  GameProcess p = game_host({"-headless", "-mod", "mod_server.lua"});
  // The headless server runs until it is stopped; SIGTERM must end it cleanly.
  ASSERT_TRUE(wait_for_text(p.output, "sizeof(PlanetStyleOverlay)", WAIT_MS)) << file_text(p.output);
  kill(p.pid, SIGTERM);
  EXPECT_EQ(game_wait(p, WAIT_MS), 0);
  std::string log = game_log(p);
  size_t init = log.find("[_driver_log_init]");
  size_t banner = log.find("DO NOT SHARE LOG FILES WITH ANYONE BUT THE DEVELOPERS");
  size_t version = log.find("VERSION: brevane2.4-Desktop-Win32-Steamworks");
  size_t sizes = log.find("sizeof(vantor.Item) = 544 b");
  // npos is the largest size_t, so a missing line either breaks the chain of less-than checks or
  // carries npos down to sizes, which the last check catches.
  EXPECT_EQ(init, 0u);
  EXPECT_LT(init, banner);
  EXPECT_LT(banner, version);
  EXPECT_LT(version, sizes);
  EXPECT_NE(sizes, std::string::npos);
  // The size check comes first so substr never starts past the end; the deinit line must be the
  // log's very last line.
  ASSERT_GE(log.size(), 22u);
  EXPECT_EQ(log.substr(log.size() - 22), "\n[_driver_log_deinit]\n");
}

TEST(GameStart, port_gives_long_log_lines_and_no_port_the_short_form) {
  // Headless without a mod is refused with 255, but the init line is logged before that, so it can
  // still be matched.
  GameProcess p = game_start({"-headless", "-port", "27015"});
  EXPECT_EQ(game_wait(p, WAIT_MS), 255);
  std::string log = game_log(p);
  // With a port, the line starts with the port in brackets, then a bracketed date and time, then
  // the source location.
  std::regex long_form(R"(\[27015\]\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]\[game:Game::init:\d+\] sizeof\(game\) = \d+k)");
  EXPECT_TRUE(std::regex_search(log, long_form)) << log;

  GameProcess q = game_start({"-headless"});
  EXPECT_EQ(game_wait(q, WAIT_MS), 255);
  // Without a port, the line starts straight after a newline with the source location alone.
  std::regex short_form(R"(\n\[game:Game::init:\d+\] sizeof\(game\) = \d+k)");
  EXPECT_TRUE(std::regex_search(game_log(q), short_form)) << game_log(q);
}

TEST(GameStart, windowed_opens_a_gl_window_and_quits_when_it_is_closed) {
  GameProcess p = game_start({});
  unsigned long window = x_wait_window(p, 20);
  ASSERT_NE(window, 0u) << file_text(p.output);
  ASSERT_TRUE(x_close_window(window));
  EXPECT_EQ(game_wait(p, WAIT_MS), 0) << file_text(p.output);
  std::string log = game_log(p);
  EXPECT_NE(log.find("init_video: "), std::string::npos);
  // The log must report an 8-bit red channel for the chosen GL visual.
  EXPECT_NE(log.find("GL_RED_SIZE:8"), std::string::npos) << "a software 24-bit GL visual must be found";
  EXPECT_NE(log.find("_driver_steam_api: 0"), std::string::npos) << "no platform client on this system";
  // Both the window and drawable sizes must be positive whole numbers with no leading zero.
  std::regex drawable(R"(window: [1-9]\d* x [1-9]\d*\. drawable: [1-9]\d* x [1-9]\d*)");
  EXPECT_TRUE(std::regex_search(log, drawable)) << log;
  EXPECT_NE(log.find("[_driver_log_deinit]"), std::string::npos);
}

TEST(GameStart, windowed_quits_cleanly_on_sigterm) {
  GameProcess p = game_start({});
  ASSERT_NE(x_wait_window(p, 20), 0u) << file_text(p.output);
  kill(p.pid, SIGTERM);
  EXPECT_EQ(game_wait(p, WAIT_MS), 0);
  std::string log = game_log(p);
  // A stop by SIGTERM must still close the log with the deinit line last.
  EXPECT_EQ(log.substr(log.size() - 22), "\n[_driver_log_deinit]\n");
}

TEST(GameStart, command_line_account_survives_the_settings_load) {
  GameProcess p = game_start({"-name", "bob", "-passwd", "pw"});
  unsigned long window = x_wait_window(p, 20);
  ASSERT_NE(window, 0u) << file_text(p.output);
  ASSERT_TRUE(x_close_window(window));
  ASSERT_EQ(game_wait(p, WAIT_MS), 0);
  // The name given with -name must still be in the saved cloud settings after they were loaded: on
  // its own at two places, and with a g: prefix at a third.
  std::string cloud = file_text(p.appdata + "/Vantor Brevane/settings-cloud.dat");
  ASSERT_EQ(cloud.size(), 2848u);
  EXPECT_STREQ(cloud.data() + 263 * 4, "bob");
  EXPECT_STREQ(cloud.data() + 311 * 4, "g:bob");
  EXPECT_STREQ(cloud.data() + 327 * 4, "bob");
}

TEST(GameStart, start_removes_the_leftovers_of_its_own_saves_and_nothing_of_the_players) {
  const std::string dir = test_folder("e2e-leftovers"), folder = dir + "/Vantor Brevane";
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  auto put = [&](const std::string &name, mode_t mode) {
    std::ofstream(folder + "/" + name) << "bytes";
    chmod((folder + "/" + name).c_str(), mode);
  };
  // These two are the game's own leftovers: a dot, a save file's name, ".vantor-save-" and six
  // characters. The log says which ones it removes.
  put(".settings-local.dat.vantor-save-Ab12Cd", 0600);
  put(".mods-quorvex.bin.vantor-save-x9Y8z7", 0600);
  // The player's own copies: cp keeps a private file's 0600, and under umask 077 every file has it.
  std::set<std::string> own = {"settings-local.dat",    "settings-local.dat.backup",
                               "network-id.txt.before", "settings-cloud.dat.draft1",
                               "notes.Qw34Er",          ".settings-local.dat.vantor-save-"};
  // Every file is 0600, so the mode cannot tell the game's leftovers from the player's files.
  for (const std::string &name : own) put(name, 0600);
  // APPDATA points the game at the test's folder; the headless start is refused with 255, but the
  // leftovers are already gone by then.
  GameProcess p = game_start({"-headless"}, {{"APPDATA", dir}});
  EXPECT_EQ(game_wait(p, WAIT_MS), 255);
  std::set<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) left.insert(entry.path().filename());
  // Apart from the player's files, the folder must hold only the game's log.
  own.insert("kezcode.log");
  EXPECT_EQ(left, own);
  EXPECT_NE(
      file_text(folder + "/kezcode.log").find(".settings-local.dat.vantor-save-Ab12Cd, left by an interrupted save"),
      std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(GameStart, a_hang_up_ends_a_first_run_cleanly_with_its_settings_saved) {
  // A first run has no settings files yet, so this shows that hang-up still writes them.
  GameProcess p = game_start({});
  ASSERT_NE(x_wait_window(p, 20), 0u) << file_text(p.output);
  kill(p.pid, SIGHUP);
  EXPECT_EQ(game_wait(p, WAIT_MS), 0) << file_text(p.output);
  // Both settings files must be written in full on the way out, even though a hang-up ended the
  // game.
  for (const char *name : {"settings-local.dat", "settings-cloud.dat"})
    EXPECT_EQ(file_text(p.appdata + "/Vantor Brevane/" + name).size(), 2848u) << name;
  std::string log = game_log(p);
  ASSERT_GE(log.size(), 22u);
  EXPECT_EQ(log.substr(log.size() - 22), "\n[_driver_log_deinit]\n");
}

TEST(GameStart, a_server_started_under_nohup_keeps_ignoring_hang_ups) {
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  // A signal set to SIG_IGN stays ignored across exec, so the child starts with SIGHUP already
  // ignored.
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &old), 0);  // inherited by the game, as nohup hands it on
  GameProcess p = game_host({"-headless", "-mod", "mod_server.lua"});
  // The test's own handling is restored at once, so later tests are not affected.
  sigaction(SIGHUP, &old, nullptr);
  ASSERT_TRUE(wait_for_text(p.output, "sizeof(PlanetStyleOverlay)", WAIT_MS)) << file_text(p.output);
  // The SigIgn line of /proc status is a 16-digit hexadecimal mask in which bit n - 1 stands for
  // signal n.
  std::string status = file_text("/proc/" + std::to_string(p.pid) + "/status");
  size_t at = status.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos);
  // The bit must still be set after start-up, so the game kept the inherited ignore rather than
  // putting its own hang-up handler in its place.
  EXPECT_EQ(std::stoull(status.substr(at + 8, 16), nullptr, 16) & (1ull << (SIGHUP - 1)), 1ull << (SIGHUP - 1));
  kill(p.pid, SIGTERM);
  EXPECT_EQ(game_wait(p, WAIT_MS), 0);
}

TEST(GameStart, a_server_runs_on_when_its_log_reaches_the_file_size_limit) {
  const rlim_t limit = 512;  // less than the start-up lines alone
  // Only a port clash retries, for at most four more attempts; the fifth attempt is checked
  // whatever happened.
  for (int attempt = 1;; attempt++) {
    GameProcess p =
        game_start({"-headless", "-port", std::to_string(free_udp_port()), "-mod", "mod_server.lua"}, {}, limit, true);
    // The console lines go out one at a time, so the output file is the first to reach the limit.
    const bool full = wait_for_size(p.output, limit, WAIT_MS);
    // The server is stopped whether or not the limit was reached, so a failed wait does not leave
    // it running.
    kill(p.pid, SIGTERM);
    const int status = game_wait(p, WAIT_MS);
    // Another program took the port before the game did: no fault of the game's, so a port again.
    if (attempt < 5 && file_text(p.errors).find("another program is using it") != std::string::npos) continue;
    EXPECT_TRUE(full) << file_text(p.output);
    EXPECT_EQ(status, 0) << "a write past the limit fails; it does not end the game";
    return;
  }
}
