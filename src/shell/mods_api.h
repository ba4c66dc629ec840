// The running mod's context: everything the mod owns on the engine side, and the operations the
// w2_ functions call.
//
// Every operation reports a failure the same way: it sets the pending error (error_set) and returns a
// neutral value (0, none or nothing). The Lua binding raises the pending error once and clears it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "container.h"
#include "kez_var.h"
#include "mods_budget.h"
#include "net_client.h"

struct Game;
struct sqlite3;

// The database wrapper: a connection handle that nothing in the game opens.
class DBWrap {
 public:
  sqlite3 *handle = nullptr;  // null while closed
  std::string path;

  DBWrap() = default;
  DBWrap(const DBWrap &) = delete;
  DBWrap &operator=(const DBWrap &) = delete;
  // Closes the connection when one is open.
  virtual ~DBWrap();
};

// One source file of the mod, as loaded by require.
struct ModsFile {
  std::string name;   // as the mod passed it to require
  std::string path;   // the path that was opened
  int64_t mtime = 0;  // the file's modification time when it was loaded, seconds
  std::string file;   // the cleaned name: key of a second require, chunk name, saved-data file name
  std::string failure;  // the error the file raised when it ran, "" when it ran through
};

// One w2_net_poke, from the call until its endpoint has closed.
struct ModsPoke {
  std::string host;
  uint16_t port = 0;
  std::string title, type, data;
};
// The pokes that may be waiting or under way at once; one more is an error.
constexpr size_t MODS_POKES_MAX = 16;
// A poke whose connection is still open this long after it began is closed, so that the next may go:
// a game's server lets it go far sooner, having had its message or not.
constexpr uint32_t MODS_POKE_WAIT_MS = 10000;

// The error of a require (and of a mod's start) whose file is in neither folder.
constexpr const char *MODS_FILE_MISSING = "file missing";

// Particle numbers of ModsAPI::part_init, in record order from life on.
constexpr int MODS_PART_NUMBERS = 11;

// The root of the mod screen (mods_gui.cc). Its first child is the full-screen backdrop "none": it
// holds the focus until the player moves it to a control, and the arrow keys never move it back.
class ModsScreenRoot : public Container {
 public:
  var on_event(Event e) override;
};

// The context of the one running mod. Created by mods start, deleted by mods stop and shutdown.
class ModsAPI {
 public:
  ModsScreenRoot screen;                   // root of the mod screen
  std::string screen_state;                // the "state" param the screen was last built for
  Game *game;                              // the owning game; not owned
  var params;                              // the params dict through which the mod and the engine talk
  std::vector<std::string> console_lines;  // newest first, at most 255
  Container console;                       // the console page
  std::string console_input;               // the last line submitted on the console
  int console_shown = 0;
  std::string error;   // the pending API error, empty when none
  int error_flag = 0;  // 1 while an API error is pending
  DBWrap db;
  NetClient poke;                                     // the own endpoint of net_poke, serviced every frame
  std::deque<ModsPoke> pokes;                         // not yet over, oldest first; the first is under way
  uint32_t poke_since = 0;                            // when the poke under way began, on ENet's clock
  std::vector<ModsFile> files;                        // in load order; element 0 is the main file
  std::map<std::string, std::string> markup_dropped;  // per markup param, what its last build left out
  std::set<std::string> sounds_checked;               // sound and music names looked for since the last reload
  ModsMemory memory;          // what the mod holds, its Lua state's and what the engine keeps for it
  size_t keywords_bytes = 0;  // what the chat keywords the mod set are charged to its memory

  // An empty context of game: no params, no console lines, no error, no files; the console page is
  // built unless the game is headless.
  explicit ModsAPI(Game *game);
  ModsAPI(const ModsAPI &) = delete;
  ModsAPI &operator=(const ModsAPI &) = delete;

  // Errors and the log.
  // Makes text the pending error (replacing an earlier one).
  void error_set(const std::string &text);
  // A copy of the pending error text; the flag is not changed.
  std::string error_get() const;
  // The one log and console entry: tabs become four spaces, carriage returns line feeds, and every
  // line holding more than spaces goes to the front of the console and to the log (there with control
  // bytes and bytes that are no UTF-8 escaped). The mod's own lines (charged) count against the log
  // budget of the peer whose message it handles, and past it stay out of the log; the runtime's
  // report of a failed call is not charged, so that no peer can hide why the mod stopped.
  void log_entry(const std::string &text, bool charged = true);
  // log_entry of the formatted text.
  void logf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // Charges what a store the engine keeps for the mod takes, new_bytes in place of old_bytes, to the
  // mod's memory (mods_budget_memory_charge); growth it refuses is logged for the operation and is the
  // error "not enough memory".
  bool memory_charge(const char *operation, size_t old_bytes, size_t new_bytes);

  // Items by number and key (mods_items.cc).
  // True when 1 <= n <= 4095 and item n is in use; else logs "<tag>:<n> invalid item", sets the
  // error "invalid item" and returns false.
  bool item_lookup(int n, const char *tag);
  // item_lookup, then true when item n is of that kind ("user", "planet" or "fleet"); else logs
  // "<tag>:<n> not a <kind>", sets the error "not a <kind>" and returns false.
  bool item_is(int n, const char *tag, const char *kind);
  // The field of item n named key; none after an "invalid item" or "invalid key" error.
  var item_get(int n, const std::string &key);
  // Writes the field of item n named key; "invalid item", "invalid key" or "out of range" leave
  // the item untouched.
  void item_set(int n, const std::string &key, const var &value);
  // The numbers (ints) of the listed items the query selects; an empty list for no valid term.
  var items_find(const std::string &query);

  // The match and the mod's files (mods_world.cc).
  // Starts a new match: the world and the view's layout are reset, and a hosted server's clients
  // are told to reset too.
  void game_reset();
  // A new team's number; 0 when the item table is full.
  int team_init(const std::string &title, int color);
  // A new user's number; 0 when the item table is full.
  int user_init(const std::string &title, int color, int team);
  // A new planet's number; 0 for an invalid owner or a full table.
  int planet_init(int owner, float x, float y, float production, float ships);
  // A new fleet's number; 0 for an invalid owner, from or to (the first one is reported), or when
  // the fleet could not be made.
  int fleet_init(int owner, int from, int to, float ships);
  // The number of the fleet sent with percent of from's ships to to; 0 when nothing was sent.
  int fleet_send(int percent, int from, int to);
  // Destroys item n with what depends on it (a fleet's ships, a planet's incoming fleets). A user
  // that still owns a planet or a fleet is kept, with the error "user owns planets or fleets": its
  // items would name an owner that no longer exists.
  void item_destroy(int n);
  // Spawns one particle of that image over the oldest slot: life, x, y, size, angle, alpha,
  // velocity x and y, size rate, angle rate and alpha rate.
  void part_init(const std::string &type, const float numbers[MODS_PART_NUMBERS]);
  // Runs the mod file name once per run, from the main file's folder or the data folder; the
  // error "file missing" when neither has it, "PATH is a folder" (a FIFO, a device, unreadable (why))
  // for the first that is no regular file it can read, which is never opened, and the file's own
  // error when it fails as it runs.
  void require(const std::string &name);
  // The first half of require: finds and records the file and reads it into *text, its chunk name
  // into *chunk. False when there is nothing to run: the file ran already (*text is then the error
  // it raised, "" when it ran through) or cannot be read (the error set).
  bool require_read(const std::string &name, std::string *text, std::string *chunk);
  // Keeps the error a required file raised as it ran, so a second require raises it again.
  void require_failed(const std::string &chunk, const char *failure);

  // Params, the mod screen and the services (mods_api.cc).
  // Stores a param and acts on the keys the engine knows ("state", "html", "data", ...). "data" that
  // cannot be kept (empty, over MODS_BIN_MAX bytes, a failed write) and markup past a cap, also on a
  // headless game, are the error, and so is a value past the mod's memory cap, which is not stored.
  void param_set(const std::string &key, const var &value);
  // Stores a param without acting on it (the engine's own values); an equal value changes nothing.
  void param_store(const std::string &key, const var &value);
  // Charges the param's new value to the mod's memory in place of its current one; false (the error
  // set) when refused.
  bool param_charge(const std::string &key, const var &value);
  // A param; "data" is read from the saved-data file. None when absent.
  var param_get(const std::string &key);
  // Rebuilds the console page and the mod screen from the "tabs" and "html" markup for the "state"
  // param; with keep_values the named widgets get their values back. A field keeps the text the player
  // typed (until gui_set), and within one state the focus, its caret and the page's scroll stay.
  void gui_build(bool keep_values);
  // The widgets of the markup in the param ("html" or "tabs"), built within the running chunk's
  // budget. A cap the markup hits is the error (the page keeps what was built); the elements it
  // leaves out are logged once for as long as they stay the same.
  Widget *markup_build(const std::string &param);
  // What markup_build tells of the markup in the param (the cap it meets, as the error), found without
  // building anything: a headless game's screen is never built.
  void markup_check(const std::string &param);
  // Places the "html" page by its alignment, then lays out and paints the mod screen.
  void gui_paint();
  // The size the mod screen is laid out in, UI units: the whole UI, or one half of its height while
  // two local players share the device ("player2" set, "state" "play" or "pause"), where the page is
  // shown once in each player's half.
  void screen_size(float &w, float &h);
  // Builds the console page: the "> " prompt and the "input" field at the bottom of the screen.
  void console_build();

  // The mods console (mods_console.cc): the mod's log over the screen, a Lua prompt that runs lines in
  // the mod's state, and the function keys F1 (toggle), F2 (clear) and F5 (restart the mod).
  // Offers one input event to the console of the game's running mod: 1 when the console consumed it,
  // 0 when the caller should handle it (always 0 without a mod). It takes the game rather than a
  // context because F5 replaces the context.
  static int console_event(Game *game, Event e);
  // Draws the console: the shaded page with the log while shown, the header bar once there is a line.
  // The bar stands on `foot` (UI units, the screen's bottom) left of the right-hand column. It never
  // lies over one of the screen's `controls` (boxes in UI units): a hidden console leaves it out there,
  // an open one stands on the highest control in the bar's row.
  void console_paint(float foot, const std::vector<GfxRect> &controls);
  // The height of the header bar while the console shows it (the mod has logged, or it is open), else
  // 0: the room a screen with a chat keeps free for it above its foot.
  float console_bar_height() const;
  // Sets the value of the mod screen's widget of that name; nothing when there is none.
  void gui_set(const std::string &name, const var &value);
  // The value of the mod screen's widget of that name; none when there is none.
  var gui_get(const std::string &name);
  // True for a port a mod may name, 1 to 65535; else logs it with the operation's name and sets the
  // error "invalid port".
  bool port_check(int port, const char *operation);
  // Queues a reliable message: on the hosted server unless to is "$", else on the game's client;
  // nothing without either. The hosted server first queues the sync of what changed in the match, so
  // the message never overtakes it. Data for a server past NET_CLIENT_PAYLOAD_MAX bytes, or for clients
  // past NET_SERVER_PAYLOAD_MAX, is the error "message longer than N bytes", and nothing is queued.
  void net_send(const std::string &to, const std::string &type, const std::string &data);
  // Replaces the game's client with one joined to host:port ("" for the server in this process);
  // "invalid port" for a port outside 1..65535.
  void net_join(const std::string &host, int port);
  // True when data of that size fits a message of at most max bytes; else logs it for the operation,
  // sets the error "message longer than <max> bytes" and returns false.
  bool payload_check(const std::string &data, size_t max, const char *operation);
  // Queues a poke: once those before it are over, the own endpoint connects to host:port as "*", sends
  // one message and a disconnect. "invalid port" for a port outside 1..65535, net_send's error for data
  // too long, and "more than 16 pokes under way" past MODS_POKES_MAX: none is queued.
  void net_poke(const std::string &host, int port, const std::string &title, const std::string &type,
                const std::string &data);
  // Services the poke under way and, once its endpoint has closed (or MODS_POKE_WAIT_MS after it
  // began), starts the next. Called every frame.
  void poke_loop();
  // Appends a chat line in colour n; nothing without a chat.
  void chat_append(int32_t n, const std::string &text);
  // Replaces the chat's completion keywords with the texts of the list; nothing without a chat, and
  // nothing past the mod's memory cap (the error).
  void chat_keywords(const var &list);
  // False, with the error MODS_SOUND_OUTSIDE, for a name holding '/', '\\', ".." or a NUL byte, or whose
  // file lies outside the mod's folder and the data folder (nothing is opened for it). Else logs
  // "ModsAPI::<operation>("<name>") file missing: <instead>" when no sound file of that name is found.
  // Each name is looked for once (the first MODS_SOUNDS_CHECKED_MAX names, charged to the mod's
  // memory) until a reload.
  bool sound_check(const char *operation, const std::string &name, const char *instead);
  // Forgets the names sound_check looked into, and gives back what they were charged.
  void sounds_forget();
  // Plays a sample by name at the sound-effect volume; nothing when it cannot be found (logged once)
  // or is refused (sound_check).
  void play_sound(const std::string &name);
  // Makes the music stream of that name the one heard; a missing one (logged once) fades all music
  // out, a refused one (sound_check) changes nothing.
  void play_music(const std::string &name);
  // Queues a web service request; the reply reaches the mod as an "api:" event.
  void api_call(const std::string &action, const std::string &data);
  // There is no database: logs "n/a" and returns none.
  var db_query(const std::string &a, const std::string &b, const std::string &c, const var &values);
};

// A mod's number as a 32-bit integer, truncated toward zero. NaN gives 0 and numbers beyond the
// ends give the ends: no number from a mod becomes an undefined conversion.
int32_t mods_number_int(double v);
// True when a mod's number fits a finite float: the world holds no NaN or infinite position,
// amount or size, which no step, sync or drawing could make sense of.
bool mods_number_finite(double v);

// The sound names a mod's missing-sound check looks into, each once, until the mod is reloaded.
constexpr size_t MODS_SOUNDS_CHECKED_MAX = 256;
// The error of a sound or music name that could name a file outside the mod's folder and the data folder.
constexpr const char *MODS_SOUND_OUTSIDE = "invalid sound name";

// What the engine's stores for a mod are charged beyond their texts, for the records around them: a
// param, a chat keyword, a sound name looked into. A page's widgets are charged with its markup param:
// its text again (the labels' copies) and MODS_PAGE_TAG_BYTES for each opening tag, of at most
// GUI_BUILD_ELEMENTS_MAX (a widget with its style records measures 1.3 to 2.5 KiB).
constexpr size_t MODS_PARAM_BYTES = 128;
constexpr size_t MODS_KEYWORD_BYTES = 32;
constexpr size_t MODS_SOUND_NAME_BYTES = 64;
constexpr size_t MODS_PAGE_TAG_BYTES = 3072;

// Saved mod data: one cloud file per mod of at most MODS_BIN_MAX bytes.
constexpr size_t MODS_BIN_MAX = 65536;

// The saved-data base name of a mod file name: up to 16 letters and digits before the first '.',
// others as '_'; "_" when that leaves nothing.
std::string mods_bin_name(const std::string &name);
// Writes data as the saved data of that mod file; false (nothing written) for empty or over-long data
// and when the write fails.
bool mods_bin_save(const std::string &name, const std::string &data);
// The saved data of that mod file; empty when there is none.
std::string mods_bin_load(const std::string &name);
