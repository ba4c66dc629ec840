// Starting the real executable in a test: its own APPDATA, captured output, bounded waits.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>


#include "test_folder.h"
struct GameProcess {
  pid_t pid = -1;
  int pidfd = -1;
  std::string appdata;  // the private user base folder of this run
  std::string output;   // file receiving standard output and standard error
  std::string errors;   // file receiving standard error alone, when the test asked for it apart
  int port = 0;         // the port a game started by game_host serves on
};

// Starts the game binary with the arguments in a fresh APPDATA and with the environment entries given
// (no VANTOR_WEB_HOST otherwise, whatever the test's own environment holds); the working folder is the
// build folder so that ./data is found. A file_limit caps every file the game writes at that many bytes
// (as `ulimit -f` does), with SIGXFSZ at its default action. With errors_apart, standard error goes
// to p.errors alone. A workdir is the working folder instead.
GameProcess game_start(const std::vector<std::string> &args,
                       const std::vector<std::pair<std::string, std::string>> &env = {},
                       rlim_t file_limit = RLIM_INFINITY, bool errors_apart = false, const std::string &workdir = "");
// Starts the game with the arguments and "-port" a free port, and waits until its output holds `ready`;
// when another program took the port between the pick and the game's bind, again on another. The
// port is p.port; a game that could not host has ended, its output saying why.
GameProcess game_host(const std::vector<std::string> &args, const std::string &ready = "hosting on port");
// Waits for the process to end; its exit status, or -1000 when it did not end in time (it is killed).
int game_wait(GameProcess &p, int timeout_ms);
// Whether the process has ended, without waiting; then *status holds its exit status. Once it has,
// the process is gone: wait for it no more.
bool game_ended(GameProcess &p, int *status);
// The text of a file, empty when it is missing.
std::string file_text(const std::string &path);
// The game's log file of that run.
std::string game_log(const GameProcess &p);
// The second the game's clock gave the first log line holding the text, by its stamp
// "[port][YYYY-MM-DD HH:MM:SS]" (a game started with -port writes it); 0 without one.
time_t log_time(const std::string &log, const std::string &text);
// Waits (bounded) until the file holds the text; false when it did not in time, or at once when the
// game writing that file (its output, its errors, a file of its APPDATA) has ended without it, after
// telling on standard error how it ended and what it printed last.
bool wait_for_text(const std::string &path, const std::string &text, int timeout_ms);
// Waits (bounded) until holds(), which looks at the file, does; false as wait_for_text is (`what` says
// what was waited for).
bool wait_until(const std::string &path, const std::string &what, int timeout_ms, const std::function<bool()> &holds);
// Waits (bounded) until the file is at least that many bytes long; false as wait_for_text is.
bool wait_for_size(const std::string &path, size_t bytes, int timeout_ms);
// A UDP port of 127.0.0.1 that was free a moment ago; 0 when none. Another program may take it before
// the game does: a test that needs the game to serve on it starts the game with game_host.
int free_udp_port();
// Runs a command line through the shell and returns its standard output (test tooling only).
std::string shell_output(const std::string &command);
// Whether the display has a window of that title, of any program (xdotool cannot read a UTF-8 title
// such as a message box's).
bool x_window_titled(const std::string &title);
// Asks the window titled "Vantor Brevane" to close, as a window manager's close button does.
bool x_close_window(unsigned long window);
// The share (0..1) of the screen's pixels in the rectangle (screen pixels) that are bright, as text
// and a caret are over the game's dark backdrops; -1 when the screen cannot be read.
double x_bright_share(int x, int y, int w, int h);
// Waits (bounded) until a visible window of the game titled "Vantor Brevane" exists; its X id, or 0
// after telling on standard error why there may be none (the game's state, output and log, the
// display's windows).
unsigned long x_wait_window(const GameProcess &p, int timeout_s);

// The text of the game's output from byte `from` on.
std::string output_from(const GameProcess &p, size_t from);
// Gives the xdotool input (pointer moves, clicks, keys) once, when the game's screen takes it (no
// transition runs, where input reaches no page), and waits until the output written after it holds
// `effect`; false as wait_until is.
bool input_until(const GameProcess &p, const std::string &input, const std::string &effect);
// A folder to start the game in (game_start's workdir) whose data folder links to the build's files,
// except the one named: it holds the text instead, or is left out when that is null. Replacing
// "Quorvex.lua" gives a windowed game a main script of the test's own.
std::string install_with(const std::string &name, const char *text);

// A test with a folder of its own for the mod files it hands the game, removed with the test.
class ModFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = test_folder("e2e-mods");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // Writes the mod file and returns its path.
  std::string mod(const std::string &name, const std::string &text) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string folder;
};
