// Reloading the mod's files: on request, and once a changed file has settled on disk.
#include "mods_reload.h"
#include "mods_reload_internal.h"

#include <cstring>
#include <ctime>
#include <string>

#include "game.h"
#include "kez_driver-files.h"
#include "kez_log.h"
#include "mods_api.h"
#include "mods_lua.h"

constexpr int64_t RELOAD_SETTLE = 2;  // seconds a changed file must rest before it is reloaded

static int64_t _mods_wall_clock() { return (int64_t)time(nullptr); }
static int64_t (*_mods_now)() = _mods_wall_clock;
static int64_t _mods_reload_checked;  // the second of the last reload check

// Open to the tests: replaces the wall clock (seconds) of the reload check; null restores it.
void _mods_clock_set(int64_t (*now)()) { _mods_now = now ? now : _mods_wall_clock; }

// Why the main file did not run. The file read is NAME.lua for a NAME without a '.'; when that is
// missing, a folder, FIFO or device named NAME itself is told as what the player gave.
static std::string _mods_main_failure(const std::string &main, const std::string &failure) {
  if (failure != MODS_FILE_MISSING) return failure;
  const std::string fault = driver_file_fault(main.c_str());
  return fault.empty() || fault == DRIVER_FILE_MISSING ? failure : main + " is " + fault;
}

std::string mods_reload(Game *g) {
  ModsAPI *api = g->mods;
  if (!api) return "";
  api->console_lines.clear();
  api->sounds_forget();  // a missing sound is told again in the fresh console
  LOG_PRINTF("mods_reload: %s\n", g->mod_file);
  api->files.clear();
  const std::string main(g->mod_file, strnlen(g->mod_file, sizeof g->mod_file));
  api->require(main);
  // A main file that is missing or fails is logged; left pending, its error would be raised by the
  // mod's next call.
  const std::string failure = api->error_flag ? _mods_main_failure(main, api->error) : "";
  api->error.clear();
  api->error_flag = 0;
  // What the failed run left is half old, half new code, whose errors would name lines the files no
  // longer hold: the mod stops until a run goes through.
  if (!failure.empty() && g->mods_base) g->mods_base->stop();
  return failure;
}

void mods_reload_auto(Game *g) {
  ModsAPI *api = g->mods;
  int64_t now = _mods_now();
  if (!api || now == _mods_reload_checked) return;
  _mods_reload_checked = now;
  bool changed = false;
  for (const ModsFile &file : api->files) {
    int64_t mtime = driver_file_mtime(file.path.c_str());
    if (mtime > file.mtime && mtime <= now - RELOAD_SETTLE) changed = true;
  }
  if (!changed) return;
  LOG_PRINTF("reload...\n");
  mods_reload(g);
}
