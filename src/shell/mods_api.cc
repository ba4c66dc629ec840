// The running mod's context: lifecycle, errors, the log, params, the mod screen's values, the
// services a mod reaches (net, sound, web, database) and its saved data.
#include "mods_api.h"

#include "chat.h"

#include <sqlite3.h>

#include <cctype>
#include <cfloat>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "game.h"
#include "game_audio.h"
#include "game_identity.h"
#include "game_net.h"
#include "game_web.h"
#include "gui_build.h"
#include "kez_audio.h"
#include "kez_driver-files.h"
#include "kez_driver-steam.h"
#include "kez_log.h"
#include "kez_sound.h"
#include "net.h"
#include "net_log.h"
#include "net_server.h"
#include "trans.h"
#include "vantor_world.h"

constexpr size_t CONSOLE_LINES_MAX = 255;  // the console keeps this many lines, newest first
constexpr size_t CONSOLE_LINE_MAX = 4096;  // bytes of a line the console and the log keep
constexpr size_t MODS_BIN_NAME_MAX = 16;   // characters of a mod file name the saved-data name keeps
constexpr int TRANS_FADE = 2;              // the screen transition of a state switch

DBWrap::~DBWrap() {
  if (handle) sqlite3_close(handle);
  handle = nullptr;
}

ModsAPI::ModsAPI(Game *owner) : game(owner) {
  var_dict0(params);
  if (!game->headless) console_build();
}

void ModsAPI::error_set(const std::string &text) {
  error_flag = 1;
  error = text;
}

std::string ModsAPI::error_get() const { return error; }

// The line cut to CONSOLE_LINE_MAX bytes at a character's start, saying how much was left out: the
// console keeps 255 lines, which a mod printing long texts would otherwise make as large as it likes.
static std::string _mods_line_cut(const std::string &line) {
  if (line.size() <= CONSOLE_LINE_MAX) return line;
  size_t cut = CONSOLE_LINE_MAX;
  while (cut > 0 && ((unsigned char)line[cut] & 0xC0) == 0x80) cut--;
  return line.substr(0, cut) + " ... (" + std::to_string(line.size() - cut) + " bytes more)";
}

void ModsAPI::log_entry(const std::string &text, bool charged) {
  std::string lines = str_replace(str_replace(text, "\t", "    "), "\r", "\n");
  size_t start = 0;
  while (start <= lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::string piece = _mods_line_cut(lines.substr(start, end - start));
    start = end + 1;
    if (piece.find_first_not_of(' ') == std::string::npos) continue;  // empty or only spaces
    console_lines.insert(console_lines.begin(), piece);
    if (!charged || net_log_charged(enet_time_get()))  // a mod may echo what peers sent, as often as they send it
      LOG_PRINTF("ModsAPI: %s\n", log_escape(piece, piece.size()).c_str());
    if (console_lines.size() > CONSOLE_LINES_MAX) console_lines.resize(CONSOLE_LINES_MAX);
  }
}

void ModsAPI::logf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text;
  bool ok = str_vformat(text, format, args);
  va_end(args);
  if (ok) log_entry(text);
}

bool ModsAPI::memory_charge(const char *operation, size_t old_bytes, size_t new_bytes) {
  if (mods_budget_memory_charge(&memory, old_bytes, new_bytes)) return true;
  logf("ModsAPI::%s: %zu bytes more would take the mod past its memory cap of %zu bytes: not kept\n", operation,
       new_bytes - old_bytes, memory.cap);
  error_set("not enough memory");
  return false;
}

// Copies text into a fixed World text field, clearing it first so no old bytes travel on.
static void _mods_world_text(char *field, size_t size, const std::string &text) {
  memset(field, 0, size);
  vantor_text_copy(field, size, text.c_str());
}

// True when data fits the saved-data file; else logs it and sets the error. Dropped without a word,
// it would be lost while the mod counts on it.
static bool _mods_data_fits(ModsAPI *api, const std::string &data) {
  if (!data.empty() && data.size() <= MODS_BIN_MAX) return true;
  api->logf("ModsAPI::param_set: saved data of %zu bytes not kept (1 to %zu bytes are)\n", data.size(), MODS_BIN_MAX);
  api->error_set("saved data must be 1 to " + std::to_string(MODS_BIN_MAX) + " bytes");
  return false;
}

// Saves data as the running mod's; a write that fails is the error (the log tells why).
static void _mods_data_save(ModsAPI *api, const std::string &data) {
  if (mods_bin_save(api->files[0].file, data)) return;
  api->logf("ModsAPI::param_set: saved data of %zu bytes could not be written\n", data.size());
  api->error_set("saved data could not be written");
}

// The bytes of a value's text; nothing for a number, a bool or none, whose record is counted whole.
static size_t _mods_text_bytes(const var &value) {
  return value.type() == VAR_STRING ? static_cast<const _var_string *>(value.object())->text.size() : 0;
}

// The widgets a page's markup can make: one for each opening tag, of at most GUI_BUILD_ELEMENTS_MAX.
static size_t _mods_page_tags(const var &markup) {
  if (markup.type() != VAR_STRING) return 0;
  const std::string &text = static_cast<const _var_string *>(markup.object())->text;
  size_t tags = 0;
  for (size_t at = text.find('<'); at != std::string::npos && tags < GUI_BUILD_ELEMENTS_MAX;
       at = text.find('<', at + 1)) {
    tags += at + 1 < text.size() && isalpha((unsigned char)text[at + 1]);
  }
  return tags;
}

// What a param takes: its record, key and text, and for the markup of a page what it is built into.
static size_t _mods_param_bytes(const std::string &key, const var &value) {
  size_t bytes = MODS_PARAM_BYTES + key.size() + _mods_text_bytes(value);
  if (key == "html" || key == "tabs") bytes += _mods_text_bytes(value) + _mods_page_tags(value) * MODS_PAGE_TAG_BYTES;
  return bytes;
}

bool ModsAPI::param_charge(const std::string &key, const var &value) {
  const size_t old = params.has(var(key)) ? _mods_param_bytes(key, var_index_string(params, key)) : 0;
  return memory_charge("param_set", old, _mods_param_bytes(key, value));
}

void ModsAPI::param_set(const std::string &key, const var &value) {
  if (key == "state" && value.type() == VAR_STRING && value.str() == "settings") {
    state_push(&game->names, "menus_settings_popup");
    return;
  }
  if (key == "data" && !_mods_data_fits(this, value.str())) return;
  bool changed = params.has(var(key)) ? !(var_index_string(params, key) == value) : value.type() != VAR_NONE;
  if (changed && !param_charge(key, value)) return;  // nothing is kept, nothing acted on
  if (changed) var_index_string(params, key) = value;
  World *world = &game->data.vantor;
  if (key == "bkgr_src") _mods_world_text(world->background, sizeof world->background, value.str());
  if (key == "data" && !files.empty()) _mods_data_save(this, value.str());
  if (key == "status") _mods_world_text(world->status, sizeof world->status, value.str());
  if (key == "name" && changed) game_user_name_set(game, value.str());  // the name shown online
  if (!changed) return;
  if (game->headless) {
    // No screen is built, but the mod learns of markup past a cap as a windowed game's would.
    if (key == "html" || key == "tabs") markup_check(key);
    return;
  }
  if (key == "html") gui_build(false);
  if (key == "tabs") gui_build(true);
  if (key == "state") {
    trans_capture(1, TRANS_FADE, game);
    param_store("remove_quit", var(false));
    gui_build(true);
    view_refresh(&game->view, world);
  }
}

void ModsAPI::param_store(const std::string &key, const var &value) {
  if (params.has(var(key)) && var_index_string(params, key) == value) return;
  if (param_charge(key, value)) var_index_string(params, key) = value;
}

var ModsAPI::param_get(const std::string &key) {
  if (key == "data") return var(files.empty() ? std::string() : mods_bin_load(files[0].file));
  if (!params.has(var(key))) return var();
  return var_index_string(params, key);
}

void ModsAPI::gui_set(const std::string &name, const var &value) {
  Widget *widget = screen.find(name.c_str());
  if (widget) widget->set_value(value);
}

var ModsAPI::gui_get(const std::string &name) {
  Widget *widget = screen.find(name.c_str());
  return widget ? widget->get_value() : var();
}

// A message past what its receiver takes is dropped on the way without telling the sender (a server
// drops a client's past NET_CLIENT_PAYLOAD_MAX, a client a server's past NET_SERVER_PAYLOAD_MAX): the
// mod that would send one is told instead, and nothing goes. False then, with the error set.
bool ModsAPI::payload_check(const std::string &data, size_t max, const char *operation) {
  if (data.size() <= max) return true;
  logf("ModsAPI::%s: %zu bytes, more than the %zu a message there takes: not sent\n", operation, data.size(), max);
  error_set("message longer than " + std::to_string(max) + " bytes");
  return false;
}

void ModsAPI::net_send(const std::string &to, const std::string &type, const std::string &data) {
  if (game->server && to != "$") {
    if (!payload_check(data, NET_SERVER_PAYLOAD_MAX, "net_send")) return;
    // A message naming an item the mod has just made must not reach a client before the item does.
    game_net_server_sync_pending(game);
    game->server->send(to, type, data, NET_RELIABLE);
  } else if (game->client && payload_check(data, NET_CLIENT_PAYLOAD_MAX, "net_send")) {
    game->client->send(to, type, data, NET_RELIABLE);
  }
}

bool ModsAPI::port_check(int port, const char *operation) {
  // 0 would have the system pick a port the mod cannot learn; past 65535, cut to 16 bits, it would
  // knock on somebody else's door.
  if (port >= 1 && port <= UINT16_MAX) return true;
  logf("ModsAPI::%s: invalid port %d\n", operation, port);
  error_set("invalid port");
  return false;
}

void ModsAPI::net_join(const std::string &host, int port) {
  if (port_check(port, "net_join")) game_net_join(game, host, port);
}

// Starts the first poke of the queue on the poke endpoint, which is closed.
static void _mods_poke_open(ModsAPI *api) {
  const ModsPoke &next = api->pokes.front();
  NetClient &poke = api->poke;
  // A poke that never got through must not deliver its message to the next host, nor keep what it heard.
  poke.outgoing.clear();
  poke.incoming.clear();
  poke.setup(next.host, next.port, "*", next.title, "");
  poke.open();
  poke.send("", next.type, next.data, NET_RELIABLE);
  poke.send("", "disconnect", "", NET_RELIABLE);
  api->poke_since = enet_time_get();
}

// Pokes go one after another: a second one made before the first is over would otherwise replace it
// before it had connected.
void ModsAPI::net_poke(const std::string &host, int port, const std::string &title, const std::string &type,
                       const std::string &data) {
  if (!port_check(port, "net_poke") || !payload_check(data, NET_CLIENT_PAYLOAD_MAX, "net_poke")) return;
  if (pokes.size() >= MODS_POKES_MAX) {
    logf("ModsAPI::net_poke: %zu pokes under way already: not sent\n", pokes.size());
    error_set("more than " + std::to_string(MODS_POKES_MAX) + " pokes under way");
    return;
  }
  pokes.push_back({host, (uint16_t)port, title, type, data});
  if (pokes.size() == 1) _mods_poke_open(this);
}

void ModsAPI::poke_loop() {
  poke.loop();
  if (pokes.empty()) return;
  const bool overdue = enet_time_get() - poke_since >= MODS_POKE_WAIT_MS;  // unsigned: right across the wrap
  if (poke.opened && !overdue) return;
  poke.close();
  pokes.pop_front();
  if (!pokes.empty()) _mods_poke_open(this);
}

void ModsAPI::chat_append(int32_t n, const std::string &text) {
  if (game->chat) game->chat->line_add(n, text);
}

void ModsAPI::chat_keywords(const var &list) {
  if (!game->chat) return;
  std::vector<std::string> words;
  size_t bytes = 0;
  var it = list.iter(), value;
  while (it.next(value)) {
    words.push_back(value.str());
    bytes += MODS_KEYWORD_BYTES + words.back().size();
  }
  if (!memory_charge("chat_keywords", keywords_bytes, bytes)) return;
  keywords_bytes = bytes;
  game->chat->keywords = std::move(words);
}

// Tells the mod once per name that no file of the sound it plays exists, and what happens instead:
// a loop playing it must not flood the console. Only so many names are remembered, and a name no
// path holds is never found, so what is remembered stays small whatever the mod names. A name that
// could lead out of the mod's folder and the data folder is refused at every call.
bool ModsAPI::sound_check(const char *operation, const std::string &name, const char *instead) {
  const std::string key = operation + name;
  if (sounds_checked.count(key)) return true;
  const std::string shown = str_replace(name.substr(0, SOUND_PATH_MAX), std::string(1, '\0'), "\\0");
  // The file would be looked up by the name before its first NUL byte: some other name.
  const SoundLookup found = name.find('\0') != std::string::npos ? SOUND_OUTSIDE : sound_lookup(name.c_str());
  if (found == SOUND_OUTSIDE) {
    logf("ModsAPI::%s(\"%s\") %s: only a file of the mod's folder or the data folder plays\n", operation,
         shown.c_str(), MODS_SOUND_OUTSIDE);
    error_set(MODS_SOUND_OUTSIDE);
    return false;
  }
  if (sounds_checked.size() >= MODS_SOUNDS_CHECKED_MAX || name.size() >= SOUND_PATH_MAX) return true;
  if (!memory_charge(operation, 0, MODS_SOUND_NAME_BYTES + key.size())) return false;
  sounds_checked.insert(key);
  if (found == SOUND_MISSING) logf("ModsAPI::%s(\"%s\") file missing: %s\n", operation, shown.c_str(), instead);
  return true;
}

void ModsAPI::sounds_forget() {
  for (const std::string &key : sounds_checked) memory_charge("sounds_forget", MODS_SOUND_NAME_BYTES + key.size(), 0);
  sounds_checked.clear();
}

void ModsAPI::play_sound(const std::string &name) {
  if (!sound_check("play_sound", name, "nothing plays")) return;
  driver_audio_sample_play(sound_sample_load(name.c_str()), game->settings.sound_volume / 100.0f, 0.0f);
}

void ModsAPI::play_music(const std::string &name) {
  if (sound_check("play_music", name, "the music fades out")) GameAudio::play_music(name.c_str());
}

void ModsAPI::api_call(const std::string &action, const std::string &data) {
  game_web_request(game, action.c_str(), data);
}

var ModsAPI::db_query(const std::string &, const std::string &, const std::string &, const var &) {
  log_entry("n/a");
  return var();
}

int32_t mods_number_int(double v) {
  if (v != v) return 0;
  if (v <= (double)INT32_MIN) return INT32_MIN;
  if (v >= (double)INT32_MAX) return INT32_MAX;
  return (int32_t)v;
}

bool mods_number_finite(double v) { return v >= -FLT_MAX && v <= FLT_MAX; }

std::string mods_bin_name(const std::string &name) {
  std::string out;
  for (size_t i = 0; i < name.size() && i < MODS_BIN_NAME_MAX && name[i] != '.'; i++) {
    char c = name[i];
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    out += plain ? c : '_';
  }
  return out.empty() ? "_" : out;
}

bool mods_bin_save(const std::string &name, const std::string &data) {
  if (data.empty() || data.size() > MODS_BIN_MAX) return false;
  return driver_cloud_write((mods_bin_name(name) + ".bin").c_str(), data.data(), data.size());
}

std::string mods_bin_load(const std::string &name) {
  return driver_cloud_read_string((mods_bin_name(name) + ".bin").c_str());
}
