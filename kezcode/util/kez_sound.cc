// The sound registry: names to mixer ids, one record per name, with changed files reported.
#include "kez_sound.h"
#include "kez_sound_internal.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "kez_driver-files.h"
#include "kez_log.h"

SoundRegistry *sound_registry;

static const char *const EXTENSIONS[] = {"", ".wav", ".ogg", ".mp3", ".aac", ".caf", ".raw"};

static int64_t (*clock_now)();

// What a name space calls itself on standard error.
struct SoundKind {
  const char *trying, *missing, *doing, *reload;
};
static const SoundKind SAMPLE = {":: trying load sample ", "unable to find sample ", "doing load sample ",
                                 "sample reload: "};
static const SoundKind STREAM = {"trying load stream ", "unable to find stream ", "doing load stream ",
                                 "stream reload: "};

static int64_t _sound_now() { return clock_now ? clock_now() : (int64_t)time(nullptr); }

// Open to the tests: replaces the wall clock (seconds) of hot reload; null restores it.
void _sound_clock_set(int64_t (*now)()) { clock_now = now; }

void sound_init() {
  if (!sound_registry) sound_registry = new SoundRegistry();
}

void sound_deinit() {
  delete sound_registry;
  sound_registry = nullptr;
}

std::string _sound_find(const char *name, bool *outside) {
  // Checked on the name as given: an extension joined to "a." must not make it look like "..".
  bool out = strchr(name, '/') || strchr(name, '\\') || strstr(name, "..");
  std::string path;
  if (!out && strlen(name) < SOUND_PATH_MAX) {  // a longer name fits no record: never searched
    for (const char *ext : EXTENSIONS) {
      path = driver_data_find((std::string(name) + ext).c_str(), &out);
      if (out || !path.empty()) break;
    }
  }
  if (outside) *outside = out;
  return out ? std::string() : path;
}

// A path the record cannot hold whole would be reloaded from the wrong file: it counts as not found.
static bool _sound_path_ok(const std::string &path) { return !path.empty() && path.size() < SOUND_PATH_MAX; }

SoundLookup sound_lookup(const char *name) {
  bool outside = false;
  const bool found = _sound_path_ok(_sound_find(name, &outside));
  return outside ? SOUND_OUTSIDE : found ? SOUND_FOUND : SOUND_MISSING;
}

// The id of `name` in `map`, its record made on first use with the loader. Past SOUND_MISSES_MAX misses
// a name not found is neither kept nor reported, only searched again when asked for again.
static int _sound_load(std::unordered_map<std::string, SoundRecord> &map, size_t &misses, const char *name,
                       const SoundKind &kind, int (*loader)(const char *)) {
  auto found = map.find(name);
  if (found != map.end()) return found->second.id;
  if (strlen(name) >= SOUND_PATH_MAX) return 0;  // no record holds a path to it: neither kept nor told
  const std::string path = _sound_find(name), shown = log_escape(name, SOUND_PATH_MAX);
  if (!_sound_path_ok(path) && misses >= SOUND_MISSES_MAX) return 0;
  fprintf(stderr, "%s%s\n", kind.trying, shown.c_str());
  SoundRecord &record = map[name];
  record = SoundRecord{};
  if (!_sound_path_ok(path)) {
    misses++;
    fprintf(stderr, "%s%s\n", kind.missing, shown.c_str());
    return 0;
  }
  fprintf(stderr, "%s%s\n", kind.doing, shown.c_str());
  snprintf(record.path, sizeof record.path, "%s", path.c_str());
  DriverAssetWork work;
  record.id = loader(record.path);
  record.file_time = driver_file_mtime(record.path);
  return record.id;
}

int sound_sample_load(const char *name) {
  if (!sound_registry || !name) return 0;
  return _sound_load(sound_registry->samples, sound_registry->sample_misses, name, SAMPLE, driver_audio_sample_load);
}

int sound_stream_load(const char *name) {
  if (!sound_registry || !name) return 0;
  return _sound_load(sound_registry->streams, sound_registry->stream_misses, name, STREAM, driver_audio_stream_load);
}

// Reports every file of the map that changed and has settled; the mixer's source is left as it is.
static void _sound_reload_map(std::unordered_map<std::string, SoundRecord> &map, const SoundKind &kind, int64_t now) {
  for (auto &entry : map) {
    SoundRecord &record = entry.second;
    const int64_t mtime = driver_file_settled_change(record.path, record.file_time, now);
    if (!mtime) continue;
    fprintf(stderr, "%s%s\n", kind.reload, record.path);
    record.file_time = mtime;
  }
}

void sound_reload() {
  if (!sound_registry) return;
  int64_t now = _sound_now();
  if (now == sound_registry->reload_second) return;
  sound_registry->reload_second = now;
  _sound_reload_map(sound_registry->samples, SAMPLE, now);
  _sound_reload_map(sound_registry->streams, STREAM, now);
}
