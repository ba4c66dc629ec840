// The application object: start-up, the per-frame loop and paint, frame pacing and shutdown.
#include "game.h"
#include "game_internal.h"

#include <GL/glew.h>
#include <SDL.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "chat.h"
#include "game_audio.h"
#include "game_engine.h"
#include "game_match.h"
#include "game_net.h"
#include "game_video.h"
#include "game_web.h"
#include "kez_driver-files.h"
#include "kez_driver-steam.h"
#include "kez_font.h"
#include "kez_gfx-tex.h"
#include "kez_gfx.h"
#include "kez_http.h"
#include "kez_log.h"
#include "kez_social.h"
#include "kez_sound.h"
#include "menus.h"
#include "mods_budget.h"
#include "mods_start.h"
#include "states_play.h"
#include "test.h"
#include "trans.h"

static const float FRAME_TARGET = 0.016666668f;
static const char *VERSION = "brevane2.4-Desktop-Win32-Steamworks";
static const long SECONDS_MAX = 86400;  // the longest -wait or -idle a server mode is given: a day

Game *game;                  // the pointer most code reads, set by Game::init
static Game *game_instance;  // the owner, set by game_create
static volatile sig_atomic_t game_signalled;  // the signal that asked the game to end; 0 for none
static int game_status;  // the exit status main returns
struct GameNotice {
  std::string text;
  bool in_user_folder;
};
static std::vector<GameNotice> game_notices;   // told to the player at the next frame
static const size_t GAME_NOTICES_MAX = 16;     // more than one start-up tells; a page holds no more

// SIGINT, SIGTERM and SIGHUP (a closed terminal, a logout) end the game as a quit does: finish the
// frame and shut down cleanly, settings saved. A mod inside a long call is told too, or the frame
// would not end.
static void _game_on_signal(int sig) {
  game_signalled = sig;
  mods_budget_quit();
  driver_alert_interrupt();  // a message box up at start-up must not hold the game
}

static void _game_signals() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = _game_on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  struct sigaction hangup;
  // A server started under nohup was asked to outlive the terminal: its ignored hang-up stays ignored.
  if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a peer that went away must not kill the process on send
  signal(SIGXFSZ, SIG_IGN);  // a write past the file-size limit then fails like any other failed write
}

static void _game_banner() {
  char rule[54];
  memset(rule, '=', 53);
  rule[53] = 0;
  _driver_log_write("\n");
  _driver_log_write("%s\n", rule);
  _driver_log_write("DO NOT SHARE LOG FILES WITH ANYONE BUT THE DEVELOPERS\n");
  _driver_log_write("%s\n", rule);
  _driver_log_write("VERSION: %s\n", VERSION);
  _driver_log_write("%s\n", rule);
  _driver_log_write("\n");
}

static void _game_data_unusable(const char *path, const char *why);

Game::Game() {
  memset(static_cast<void *>(this), 0, sizeof *this);
  log_set_instance(&port);
  game_engine_connect();  // here, not in init: tests make games they never init
  driver_data_unusable_hook = _game_data_unusable;
  _game_banner();
}

// The log and the global pointer must not outlive the object they point into.
Game::~Game() {
  chat_destroy(this);
  log_set_instance(nullptr);
  driver_data_unusable_hook = nullptr;
  if (game == this) game = nullptr;
}

// A whole number of at most max: digits alone, read whole and range-checked before any narrowing, so
// that nothing past the range wraps onto a value of it; -1 for any other text.
static int32_t _game_whole_read(const char *text, long max) {
  if (!isdigit((unsigned char)text[0])) return -1;  // strtol would take a blank, a sign or nothing at all
  char *end;
  errno = 0;
  const long value = strtol(text, &end, 10);
  if (*end || errno == ERANGE || value > max) return -1;
  return (int32_t)value;
}

// A -port value as the port it names; 0 for any other text.
static int32_t _game_port_read(const char *text) {
  const int32_t port = _game_whole_read(text, UINT16_MAX);
  return port < 0 ? 0 : port;
}

void Game::parse_args(char **v, int c) {
  argv = v;
  argc = c;
  for (int i = 0; i < c; i++) {
    const char *opt = v[i];
    const char *value = i + 1 < c ? v[i + 1] : nullptr;
    if (strcmp(opt, "-headless") == 0) {
      headless = 1;
    } else if (strcmp(opt, "-port") == 0 && value) {
      port_arg = value;
      port = _game_port_read(value);
    } else if (strcmp(opt, "-mod") == 0 && value) {
      game_settings_copy_text(mod_arg, sizeof mod_arg, value);
    } else if (strcmp(opt, "-name") == 0 && value) {
      game_settings_copy_text(settings.user_name, sizeof settings.user_name, value);
    } else if (strcmp(opt, "-passwd") == 0 && value) {
      game_settings_copy_text(settings.password, sizeof settings.password, value);
    }
  }
  game_identity_update(this);
}

static void _game_app_record() {
  AppInfo *app = driver_app_create();
  if (!app) {
    fprintf(stderr, "out of memory\n");
    exit(-1);
  }
  snprintf(app->app_name, sizeof app->app_name, "%s", "Vantor Brevane");
  snprintf(app->title, sizeof app->title, "%s", "Vantor Brevane");
  snprintf(app->icon, sizeof app->icon, "%s", driver_data_path("icon.png"));
}

// One seed per run for the C generator, which the match, the particles and the mods' math.random all
// draw from: without it every launch would deal the same random map. The kernel's entropy first;
// when it has none to give, the time and the process id still differ between two runs.
static void _game_seed_random() {
  unsigned seed;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != (ssize_t)sizeof seed) {
    seed = (unsigned)time(nullptr) ^ (unsigned)getpid() << 16 ^ (unsigned)clock();
  }
  srand(seed);
}

// A dedicated server that cannot serve must not look healthy to whoever started it: the reason goes
// to the log and, as one line, to the error stream, and the process ends with status -1 (255). A mod
// that fails later is reloaded when its file changes instead.
static void _game_tell_refusal(const std::string &reason) {
  LOG_PRINTF("error %s", reason.c_str());
  fprintf(stderr, "vantor: %s\n", reason.c_str());
}

[[noreturn]] static void _game_refuse(Game *g, const std::string &reason) {
  _game_tell_refusal(reason);
  g->deinit();
  exit(-1);
}

void game_exit_refused(const std::string &reason) {
  _game_tell_refusal(reason);
  states_delete_all();  // their registry is a static that exit destroys, which would leave them unowned
  exit(-1);
}

// An operator reading the log of a server that stopped needs to know who stopped it: once, the
// signal's name.
static void _game_signal_check(Game *g) {
  if (!game_signalled || g->quit) return;
  const char *name = game_signalled == SIGINT ? "SIGINT" : game_signalled == SIGHUP ? "SIGHUP" : "SIGTERM";
  LOG_PRINTF("stopping: %s received", name);
  g->quit = 1;
}

// A data path as the player can look for it: driver_data_dir is relative to the working folder.
static std::string _game_data_shown(const std::string &path) {
  char cwd[4096];
  if (path.rfind("./", 0) != 0 || !getcwd(cwd, sizeof cwd)) return path;
  return cwd + path.substr(1);
}

// Ends a game whose install cannot run: a windowed game says why in the system's own message box,
// which a stopping signal ends too, and either ends as a server that cannot serve does. Nothing is
// loaded yet, so nothing is saved over the player's files on the way out.
[[noreturn]] static void _game_install_refused(Game *g, const std::string &reason) {
  if (!g->headless && !driver_alert(("Vantor Brevane " + reason + ".").c_str())) _game_signal_check(g);
  game_exit_refused(reason);
}

// A damaged image or sound costs the game a picture or a sound, not the match: the player learns which
// file, once, and plays on. A file of the install is mended by installing again; one of a mod's folder
// is the mod's.
static void _game_data_unusable(const char *path, const char *why) {
  const std::string data = std::string(driver_data_dir()) + "/";
  const bool installed = strncmp(path, data.c_str(), data.size()) == 0;
  game_notice(_game_data_shown(path) + " cannot be used: " + why + ". The game plays on without it" +
                  (installed ? "; installing the game again repairs it." : "."),
              false);
}

// Without its data folder the game has neither a font to tell the player with nor a mod to run.
static void _game_data_check(Game *g) {
  if (driver_data_found()) return;
  _game_install_refused(g, "cannot find the data folder " + _game_data_shown(driver_data_dir()) +
                               ": start the game from the folder that holds it");
}

// Every page draws its text with these fonts: without one a page is frames with nothing in them, so
// a windowed game that lacks one does not start. A server draws nothing.
static const char *const GAME_FONTS[] = {"font", "font-console", "font-outline"};

static void _game_fonts_check(Game *g) {
  if (g->headless) return;
  for (const char *name : GAME_FONTS) {
    const std::string fault = font_fault(name);
    if (!fault.empty())
      _game_install_refused(g, "cannot draw text: " + _game_data_shown(fault) + "; reinstalling the game repairs it");
  }
}

// The value given to the option on the command line; null when it is not given.
static const char *_game_arg(const Game *g, const char *option) {
  for (int i = 0; i + 1 < g->argc; i++) {
    if (strcmp(g->argv[i], option) == 0) return g->argv[i + 1];
  }
  return nullptr;
}

// The options a headless game or its modes read a value of: a last one without it would be dropped
// without a word, and the game would run on its defaults.
static const char *const GAME_VALUE_OPTIONS[] = {"-mod", "-port", "-wait", "-idle", "-host", "-name", "-passwd"};

// The last argument when it is one of those options; null otherwise.
static const char *_game_arg_unvalued(const Game *g) {
  if (g->argc < 1) return nullptr;
  const char *last = g->argv[g->argc - 1];
  for (const char *option : GAME_VALUE_OPTIONS) {
    if (strcmp(last, option) == 0) return last;
  }
  return nullptr;
}

// A server mode's option of whole seconds from `least` on, which an operator's typing mistake must not
// leave at its default without a word.
static void _game_seconds_check(Game *g, const char *option, long least) {
  const char *value = _game_arg(g, option);
  if (value && _game_whole_read(value, SECONDS_MAX) < least)
    _game_refuse(g, std::string(option) + " \"" + log_escape(value, 64) + "\" is not a whole number of seconds from " +
                        std::to_string(least) + " to " + std::to_string(SECONDS_MAX));
}

// A headless server's own options: a mod to run, a port it can listen on when one is given, and the
// seconds the server mode waits for players and lets a seated player be idle.
static void _game_headless_check(Game *g) {
  const char *unvalued = _game_arg_unvalued(g);
  if (unvalued) _game_refuse(g, std::string(unvalued) + " has no value: it must be followed by one");
  if (!g->mod_arg[0]) _game_refuse(g, "-mod FILE must be provided when running in -headless mode");
  if (g->port_arg && !g->port)
    _game_refuse(g,
                 "-port \"" + log_escape(g->port_arg, 64) + "\" is not a port: a whole number from 1 to 65535");
  _game_seconds_check(g, "-wait", 0);
  _game_seconds_check(g, "-idle", 1);
}

// A user folder the game cannot use takes no log and no settings, which nothing else would tell:
// whoever started the game hears it once, on the error stream, and the game runs on without them.
static void _game_user_dir_check() {
  const int cause = driver_user_dir_fault();
  if (!cause) return;
  const std::string line = std::string("cannot use the user folder ") + driver_user_dir() + " (" + strerror(cause) +
                           "): the log and the settings are not kept";
  LOG_PRINTF("%s", line.c_str());
  fprintf(stderr, "vantor: %s\n", line.c_str());
}

// The command-line name and password are copied before the settings load overwrites the record.
struct GameArgIdentity {
  char user_name[64];
  char password[64];
};

void Game::init() {
  game = this;
  _game_seed_random();
  menus_init(this);
  states_init(this);
  tests_init(this);
  GameArgIdentity args;
  memcpy(args.user_name, settings.user_name, 64);
  memcpy(args.password, settings.password, 64);

  driver_app_create();
  _game_app_record();
  _driver_log_init();
  _game_user_dir_check();
  driver_user_sweep();
  SDL_Init(SDL_INIT_TIMER);
  _game_signals();
  _game_data_check(this);
  _game_fonts_check(this);
  if (!headless) {
    _driver_video_init();
    _driver_audio_init();
  }

  game_settings_load(&settings);
  if (args.user_name[0]) memcpy(settings.user_name, args.user_name, 64);
  if (args.password[0]) memcpy(settings.password, args.password, 64);
  if (args.user_name[0] || args.password[0]) game_identity_update(this);
  settings.logged_in = 0;
  quit = 0;
  app_info->fps = 60;

  kez_net_init();
  game_web_configure(getenv("VANTOR_WEB_HOST"));
  social_set_event_handler(game_event);
  if (!headless) {
    social_get();
    video_apply();
    sound_init();
  }
  LOG_PRINTF("sizeof(game) = %ldk", (long)(sizeof(Game) / 1024));
  LOG_PRINTF("sizeof(game.data.vantor) = %ldk", (long)(sizeof(World) / 1024));
  LOG_PRINTF("sizeof(vantor.Item) = %d b", (int)sizeof(Item));
  LOG_PRINTF("sizeof(vantor.Part) = %d b", (int)sizeof(Part));
  LOG_PRINTF("sizeof(PlanetStyleSphere) = %d b", (int)sizeof(PlanetStyleSphere));
  LOG_PRINTF("sizeof(PlanetStyleOverlay) = %d b", (int)sizeof(PlanetStyleOverlay));

  memset(mod_file, 0, sizeof mod_file);
  mods = nullptr;
  mods_base = nullptr;
  memset(&names, 0, sizeof names);
  server = client = nullptr;
  chat = nullptr;

  if (headless) {
    _game_headless_check(this);
    // A bare name is a mod of the data folder; a path names the file itself.
    game_settings_copy_text(mod_file, sizeof mod_file, strchr(mod_arg, '/') ? mod_arg : driver_data_path(mod_arg));
    const std::string failure = mods_start(this);
    if (!failure.empty()) _game_refuse(this, "cannot start the mod " + std::string(mod_file) + ": " + failure);
    return;
  }
  game_splash_paint();
  mods_start_main(this);
}

// Once per process, the friend list goes to the web service as soon as the platform has one.
static void _game_login_event(Game *g) {
  static bool friends_sent;
  if (driver_steam_running()) driver_social_loop();
  if (friends_sent) return;
  if (social_friends().empty()) return;
  friends_sent = true;
  fprintf(stderr, "_game_login_event:friends\n");
  g->web_friends();
}

// Open to the tests: seconds since *last (0 the first time, at most 1), taking now as the new *last
// (milliseconds).
float game_elapsed(uint32_t *last, uint32_t now) {
  float dt = *last ? (float)(now - *last) / 1000.0f : 0.0f;
  *last = now;
  return dt > 1.0f ? 1.0f : dt;
}

// Open to the tests: milliseconds to sleep at now_ms (any wrapping millisecond clock) so this frame
// ends on schedule; 0 for a frame that is late. The first frame sleeps a whole frame.
uint32_t game_frame_pacer_wait(FramePacer *pacer, uint32_t now_ms) {
  if (!pacer->started) {
    pacer->started = true;
    pacer->last_ms = now_ms;
    pacer->ahead_ms = 0;
  }
  const uint32_t elapsed = now_ms - pacer->last_ms;  // unsigned: right across the clock's wrap
  pacer->last_ms = now_ms;
  pacer->ahead_ms += FRAME_TARGET * 1000.0 - elapsed;
  if (pacer->ahead_ms > 0) return (uint32_t)pacer->ahead_ms;
  if (pacer->ahead_ms < -FRAME_TARGET * 1000.0) pacer->ahead_ms = 0;  // too far behind: a new schedule
  return 0;
}

void game_notice(const std::string &text, bool in_user_folder) {
  LOG_PRINTF("%s", text.c_str());
  if (game_notices.size() < GAME_NOTICES_MAX) game_notices.push_back({text, in_user_folder});
}

// Open to the tests: the texts told and not yet shown, which are then dropped.
std::vector<std::string> _game_notices_take() {
  std::vector<std::string> texts;
  for (const GameNotice &n : game_notices) texts.push_back(n.text);
  game_notices.clear();
  return texts;
}

// The notices told so far, each a paragraph of its own, over the screen that is up; a transition
// would capture the page half-built, so they wait for its end.
static void _game_notices_show(Game *g) {
  if (game_notices.empty() || g->headless || trans_running()) return;
  std::string page, user_folder;
  for (const GameNotice &n : game_notices)
    (n.in_user_folder ? user_folder : page) += "<p>" + menus_markup_escape(n.text) + "</p>";
  if (!user_folder.empty())
    page +=
        "<p>" + menus_markup_escape(std::string("In your folder ") + driver_user_dir() + ":") + "</p>" + user_folder;
  game_notices.clear();
  menus_error_show(g, page.c_str());
}

void Game::loop() {
  static uint32_t last_loop;
  _game_signal_check(this);
  _game_notices_show(this);
  game_net_server_loop(this);
  game_net_client_loop(this);
  game_web_loop(this);
  if (!headless) {
    _game_login_event(this);  // a server has no player of its own to post friends for
    gfx_reload();
    if (!trans_running()) gfx_tex_preload_step();  // a transition's frames are the busiest: no upload there
    font_reload();
    sound_reload();
  }
  float dt = game_elapsed(&last_loop, SDL_GetTicks());
  if (headless) {
    game_match_tick(this, dt);
    return;
  }
  if (trans_running()) {
    trans_step(dt);
    return;
  }
  state_loop(names.current, dt);
  GameAudio::update(dt, 0);
}

void Game::gl_check(int point) {
  static GLenum seen[7];
  GLenum code = glGetError();
  if (code == seen[point]) return;
  LOG_PRINTF("glGetError() -> %d", (int)code);
  seen[point] = code;
}

static void _game_recentre_grabbed_window() {
  SDL_Window *focus = SDL_GetMouseFocus();
  if (focus && SDL_GetWindowGrab(focus)) SDL_SetWindowPosition(focus, 0x2FFF0000, 0x2FFF0000);
}

void Game::paint() {
  if (paint_frame()) frame_wait();
}

bool Game::paint_frame() {
  // Without a window or GL context there is nothing to draw on: only pace the frame.
  if (headless || !driver_gl_context()) return true;
  glBindFramebuffer(GL_FRAMEBUFFER, trans_framebuffer(1));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl_check(0);
  if (trans_running()) {
    if (trans_new_due()) trans_capture(2, -1, this);
    trans_paint();
    driver_video_swap();
    return false;
  }
  gfx_gl_state_reset();
  gl_check(1);
  gfx_clear();
  gl_check(2);
  state_paint(names.current);
  gl_check(3);
  _game_recentre_grabbed_window();
  gl_check(4);
  gl_check(5);
  driver_video_swap();
  gl_check(6);
  return true;
}

void Game::frame_wait() {
  static FramePacer pacer;
  uint32_t ms = game_frame_pacer_wait(&pacer, SDL_GetTicks());
  if (ms) SDL_Delay(ms);
}

void Game::state_reinit() {
  state_init(names.current);  // a match screen lays its view out for the new size, keeping the match
  driver_keyboard_hide();
}

void Game::video_apply() {
  game_video_mode(video_flag);
  state_reinit();
}

void Game::deinit() {
  if (driver_steam_running()) social_logout();
  social_delete();
  game_net_client_close(this);
  game_net_server_close(this);
  if (!headless) state_deinit(names.current);
  states_delete_all();  // registered in both modes, so freed in both
  mods_stop(this);      // the script runtime goes before the context it calls into
  if (!headless) {
    game_settings_save(&settings);
    sound_deinit();
    font_deinit();
    gfx_deinit();
  }
  game_web_deinit();
  kez_net_deinit();
  driver_deinit();
}

void game_create(int argc, char **argv) {
  if (game_instance) return;
  game_instance = new Game();
  game_instance->parse_args(argv, argc);
  game_instance->init();
}

bool game_should_quit() { return !game_instance || game_instance->quit; }

void game_pump_events() {
  Event e;
  while (driver_event_poll(e)) {
    if (game_instance) game_instance->event(e);
  }
}

void game_event(Event e) {
  if (game_instance) game_instance->event(e);
}

void game_quit_failed(Game *g, const std::string &reason) {
  const std::string text = log_escape(reason, 256);
  fprintf(stderr, "%s\n", text.c_str());
  LOG_PRINTF("ending: %s", text.c_str());
  g->quit = 1;
  game_status = 1;
}

int game_exit_status() { return game_status; }

void game_destroy() {
  if (!game_instance) return;
  game_instance->deinit();
  delete game_instance;
  game_instance = nullptr;
}
