// The real headless server running hostile mods: each ends with an error in the log and the server
// runs on, a call past the time limit ends, a mod a client's messages make fail leaves its whole error
// in the log, and a signal ends the server within two seconds even while a mod is inside a long call.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e_process.h"
#include "net.h"
#include "src/net/net_test_util.h"

static const int START_MS = 30000;
static const int QUIT_S = 2;

namespace {

// Hostile mod files, each run by a real headless server.
class HostileMod : public ModFolderTest {
 protected:
  // Starts the server on the mod and waits until its output holds text.
  GameProcess start(const std::string &path, const std::string &text) {
    GameProcess p = game_start({"-headless", "-port", std::to_string(free_udp_port()), "-mod", path});
    EXPECT_TRUE(wait_for_text(p.output, text, START_MS)) << file_text(p.output);
    return p;
  }
  // Signals the server and checks that it stops in time, by its own clock (what a busy machine does
  // to this test's does not count), and ends with status 0 and a complete log.
  void stop(GameProcess &p, int signal) {
    const time_t sent = time(nullptr);  // the second the signal comes in or after
    kill(p.pid, signal);
    EXPECT_EQ(game_wait(p, START_MS), 0);
    std::string log = game_log(p);
    const time_t stopping = log_time(log, "stopping: SIG");
    EXPECT_GE(stopping, sent) << log;
    EXPECT_LE(stopping - sent, QUIT_S) << "the server must stop within two seconds (whole seconds of its clock)";
    ASSERT_GE(log.size(), 22u);
    EXPECT_EQ(log.substr(log.size() - 22), "\n[_driver_log_deinit]\n");
  }
};

}  // namespace

TEST_F(HostileMod, runaway_patterns_memory_and_arguments_fail_in_the_log_and_the_server_runs_on) {
  // The hoard grows in small pieces for 10 ms of each frame, well within the time limit, until the
  // memory cap: fresh memory can be slow to come by.
  std::string path = mod("hostile.lua", R"lua(
local hoard = {}
local steps = {
  function() local s = ("x"):rep(3.3e9) end,
  function() w2_param_set("k", ("x"):rep(1.2e9)) end,
  function()
    local start = os.clock()
    repeat hoard[#hoard + 1] = ("x"):rep(65536) .. #hoard until os.clock() - start > 0.01
    return "again"
  end,
  function() string.find(("a"):rep(3000), ("a-"):rep(12) .. "b") end,
}
local step = 1
function _init() end
function _loop(dt)
  if not steps[step] then return end
  local ok, result = pcall(steps[step])
  if ok and result == "again" then return end
  print("step " .. step .. ": " .. tostring(result))
  step = step + 1
end
)lua");
  GameProcess p = start(path, "find: time limit exceeded (100 ms)");
  std::string out = file_text(p.output);
  EXPECT_NE(out.find("step 1: not enough memory"), std::string::npos) << out;
  EXPECT_NE(out.find("step 2: not enough memory"), std::string::npos);
  EXPECT_NE(out.find("step 3: not enough memory"), std::string::npos);
  EXPECT_EQ(kill(p.pid, 0), 0) << "the server is still running";
  stop(p, SIGTERM);
}

TEST_F(HostileMod, a_signal_ends_the_server_while_a_mod_is_inside_a_long_call) {
  // The comparisons would go on for ever: the time limit or the signal, whichever comes first, ends
  // the call at the comparison, and the signal ends the server.
  std::string path = mod("spin.lua", R"lua(
function _init() end
function _loop(dt)
  local a = ("x"):rep(65536)
  local b = a:sub(2) .. "y"
  print("spinning")
  while a ~= b do end
end
)lua");
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    GameProcess p = start(path, "spinning");
    stop(p, signal);
    const std::string log = game_log(p);
    EXPECT_TRUE(log.find("spin.lua\"]:7: game is quitting") != std::string::npos ||
                log.find("spin.lua\"]:7: time limit exceeded (100 ms)") != std::string::npos)
        << log;
  }
}

TEST_F(HostileMod, a_call_past_the_time_limit_ends_and_the_server_says_its_calls_ran_long) {
  // Little work for the budget, seconds of processor time a frame.
  std::string path = mod("slow.lua", R"lua(
function _init() end
function _loop(dt)
  local deep = {}
  for i = 1, 2e6 do pcall(coroutine.resume, coroutine.create(function() end)) deep = {deep} end
  print("a whole frame's call")
end
)lua");
  GameProcess p = start(path, "slow.lua\"]:5: time limit exceeded (100 ms)");
  EXPECT_TRUE(wait_for_text(p.output, "calls into the mod took 20 ms or more of processor time", START_MS));
  EXPECT_EQ(file_text(p.output).find("a whole frame's call"), std::string::npos);
  stop(p, SIGTERM);
}

TEST_F(HostileMod, a_mod_file_with_a_nul_byte_is_refused) {
  std::string path = mod("nul.lua", std::string("print('before nul')\0print('after nul')", 39));
  GameProcess p = game_start({"-headless", "-port", std::to_string(free_udp_port()), "-mod", path});
  EXPECT_EQ(game_wait(p, START_MS), 255) << "a server whose mod cannot load does not serve";
  const std::string out = file_text(p.output);
  EXPECT_NE(out.find("NUL byte in " + folder + "/nul.lua"), std::string::npos) << out;
  EXPECT_EQ(out.find("before nul"), std::string::npos);
}

TEST_F(HostileMod, a_required_file_that_fails_raises_in_the_requiring_mod_and_the_server_never_runs_init) {
  mod("syntax.lua", "x = = 1\n");
  mod("runtime.lua", "local t\nprint(t.field)\n");
  std::string path = mod("main.lua", R"lua(
function _init() print("init ran") end
print("caught: " .. select(2, pcall(require, "syntax")))
print("again: " .. select(2, pcall(require, "syntax")))
print("w2: " .. select(2, pcall(w2_item_get, 0, "x")))
require("runtime")
)lua");
  GameProcess p = game_start({"-headless", "-port", std::to_string(free_udp_port()), "-mod", path}, {}, RLIM_INFINITY,
                             true);
  EXPECT_EQ(game_wait(p, START_MS), 255);
  const std::string out = file_text(p.output);
  EXPECT_NE(out.find("caught: [string \"syntax.lua\"]:1: unexpected symbol near '='"), std::string::npos) << out;
  EXPECT_NE(out.find("again: [string \"syntax.lua\"]:1: unexpected symbol"), std::string::npos);
  EXPECT_NE(out.find("w2: [string \"main.lua\"]:5: invalid item"), std::string::npos);
  EXPECT_EQ(out.find("init ran"), std::string::npos);
  EXPECT_EQ(out.find("vantor2: \n"), std::string::npos) << "the error starts its own line";
  EXPECT_EQ(file_text(p.errors),
            "vantor: cannot start the mod " + path + ": [string \"runtime.lua\"]:2: attempt to index local 't' (a nil value)\n");
}

TEST_F(HostileMod, a_mod_that_a_clients_messages_make_fail_leaves_its_whole_error_in_the_log_once) {
  // Each note costs its sender's log budget three lines (the server's and the mod's two): the third
  // comes once that budget is spent, and fails the mod, as would every note after it.
  std::string path = mod("notes.lua", R"lua(
local notes = 0
local function check(n) if n >= 3 then local missing = nil return missing.field end end
function _init() w2_net_host(w2_param_get("port")) print("hosting notes") end
function _event(e)
  if e.type ~= "net:note" then return end
  notes = notes + 1
  print("note " .. notes) print("says " .. e.value)
  check(notes)
end
)lua");
  GameProcess p = game_host({"-headless", "-mod", path}, "hosting notes");
  RawHost peer(false);
  ENetPeer *to = peer.connect((uint16_t)p.port, NET_PROTOCOL_VERSION);
  ASSERT_TRUE(net_pump({&peer}, [&] { return !peer.connected.empty(); }, START_MS));
  for (int i = 1; i <= 6; i++) net_enet_send(to, net_bytes("a:nnnnnnnnnnnnn", "Noter", "note", std::to_string(i)), 1);
  ASSERT_TRUE(net_pump({&peer}, [&] { return enet_list_empty(&to->sentReliableCommands); }, START_MS));
  ASSERT_TRUE(wait_for_text(p.output, "Lua error", START_MS));
  stop(p, SIGTERM);
  const std::string log = game_log(p);
  EXPECT_NE(log.find("[string \"notes.lua\"]:3: attempt to index local 'missing' (a nil value)"), std::string::npos)
      << log;
  EXPECT_NE(log.find("notes.lua\"]:3: in function 'check'"), std::string::npos);
  EXPECT_NE(log.find("notes.lua\"]:9: in function '_event'"), std::string::npos);
  EXPECT_EQ(log.find("attempt to index"), log.rfind("attempt to index")) << "one report: the mod stopped on it";
}
