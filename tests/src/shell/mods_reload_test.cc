// Reloading the mod's files once a changed file has settled on disk.
#include "mods_reload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <string>

#include "game.h"
#include "mods_api.h"
#include "mods_fixture.h"
#include "mods_lua.h"
#include "mods_reload_internal.h"
#include "mods_update.h"

namespace {

int64_t fake_now;
int64_t fake_clock() { return fake_now; }

// The reload check runs on the test's clock; the wall clock comes back afterwards.
class ModsReload : public ModsRun {
 protected:
  void TearDown() override {
    ModsRun::TearDown();
    _mods_clock_set(nullptr);
  }
};

}  // namespace

TEST_F(ModsReload, a_changed_file_is_reloaded_once_after_it_settles) {
  _mods_clock_set(fake_clock);
  fake_now = 1000000;
  start("runs = (runs or 0) + 1 w2_param_set('runs', runs)");
  std::string path = folder + "/main.lua";
  struct utimbuf old_times = {999000, 999000};
  utime(path.c_str(), &old_times);
  g->mods->files[0].mtime = 999000;
  struct utimbuf touched = {1000010, 1000010};
  utime(path.c_str(), &touched);
  for (fake_now = 1000001; fake_now <= 1000011; fake_now++) mods_update(g.get());
  EXPECT_EQ(param("runs"), "1");  // changed within the last two seconds: not yet
  for (fake_now = 1000012; fake_now <= 1000020; fake_now++) mods_update(g.get());
  EXPECT_EQ(param("runs"), "2");
}

// A FIFO with no writer would hold the game for ever if it were opened.
TEST_F(ModsReload, a_required_or_reloaded_file_that_became_a_fifo_is_refused_unopened) {
  ASSERT_EQ(mkfifo((folder + "/lib.lua").c_str(), 0600), 0);
  start("require('lib')");
  EXPECT_EQ(mods_reload(g.get()), "[string \"main.lua\"]:1: " + folder + "/lib.lua is a FIFO");
  ASSERT_EQ(unlink((folder + "/main.lua").c_str()), 0);
  ASSERT_EQ(mkfifo((folder + "/main.lua").c_str(), 0600), 0);
  EXPECT_EQ(mods_reload(g.get()), folder + "/main.lua is a FIFO");
}

TEST_F(ModsReload, a_main_file_that_fails_on_reload_stops_the_mod_until_it_runs_through) {
  start("function _loop() frames = (frames or 0) + 1 w2_param_set('frames', frames) end");
  g->mods_base->loop(0.1f);
  ASSERT_EQ(param("frames"), "1");
  for (const char *broken : {"function _loop( end", "function _loop() w2_param_set('frames', 'new') end x = nil + 1",
                             "require('gone')"}) {
    file("main.lua", broken);
    EXPECT_NE(mods_reload(g.get()), "") << broken;
    g->mods_base->loop(0.1f);
    EXPECT_EQ(param("frames"), "1") << "neither the old _loop nor the half-run new one runs: " << broken;
  }
  file("main.lua", "function _loop() frames = frames + 10 w2_param_set('frames', frames) end");
  EXPECT_EQ(mods_reload(g.get()), "");
  g->mods_base->loop(0.1f);
  EXPECT_EQ(param("frames"), "11");
}
