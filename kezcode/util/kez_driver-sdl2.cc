// The SDL2 driver: window, GL context, input events, on-screen keyboard and clipboard.
#include "kez_driver-sdl2.h"
#include "kez_driver-sdl2_internal.h"

#include <GL/glew.h>
#include <SDL.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kez_audio.h"
#include "kez_driver-files.h"
#include "kez_gfx.h"
#include "kez_log.h"

// Null until driver_app_create succeeds and again after driver_deinit frees it; every function in
// this file that reads it checks for null first.
AppInfo *app_info;

static SDL_Window *sdl_window;
static SDL_GLContext sdl_context;
static std::string typed;  // UTF-8 bytes of the last text input, handed out one per poll
// Set once the axis table has been zeroed, which _driver_joy_axis does on the first axis event it
// sees.
static bool joy_axes_ready;
// The last value SDL reported for each joystick instance id and axis, so that an event on one axis
// of a pair can report both axes of the pair.
static int32_t joy_axes[256][8];
// The desktop mode is asked for once, by the first _try_init_video; when that fails the mode stays
// all zero, so the automatic and backup sizes come out as 0 x 0.
static bool desktop_known;
static SDL_DisplayMode desktop_mode;
// The title last handed to SDL; driver_video_swap compares app_info->title against it so that
// SDL_SetWindowTitle runs only when the title changes.
static std::string last_title;

#define LOG(...) DRIVER_LOG_PRINTF(__VA_ARGS__)

// Zeroing the whole record, padding and reserved words included, lets driver_event_poll start
// every event clean with e = Event().
Event::Event() { memset(this, 0, sizeof *this); }

// Every word is zeroed (the record travels by value and is copied whole, so none may stay unset).
Event::Event(int32_t t) {
  memset(this, 0, sizeof *this);
  type = t;
}

// Later calls return the same record. When calloc fails, app_info stays null, so a later call
// tries again.
AppInfo *driver_app_create() {
  if (app_info) return app_info;
  app_info = (AppInfo *)calloc(1, sizeof(AppInfo));
  if (!app_info) return nullptr;
  app_info->aspect = 1.0f;
  app_info->scale = 1.0f;
  return app_info;
}

SDL_Window *driver_window() { return sdl_window; }
bool driver_gl_context() { return sdl_context != nullptr; }

// Opens the joystick at a device index unless it is open already.
static void _driver_joystick_open(int index) {
  // A bad index gives a negative id. The id check keeps a device that is already open, such as one
  // opened at startup whose added event arrives later, from being opened twice.
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  if (id >= 0 && SDL_JoystickFromInstanceID(id)) return;
  SDL_Joystick *joystick = SDL_JoystickOpen(index);
  if (!joystick) {
    LOG("joystick %d: cannot open: %s\n", index, SDL_GetError());
    return;
  }
  const char *name = SDL_JoystickName(joystick);
  // The log shows the instance id, not the device index, because later events name the joystick by
  // its instance id.
  LOG("joystick %d: opened %s\n", (int)SDL_JoystickInstanceID(joystick), name ? name : "");
}

// Closes a joystick that was unplugged; its axis values stay behind, unread, under an id SDL never reuses.
static void _driver_joystick_close(SDL_JoystickID id) {
  // An id that SDL no longer knows gives null, and nothing is done.
  SDL_Joystick *joystick = SDL_JoystickFromInstanceID(id);
  if (!joystick) return;
  SDL_JoystickClose(joystick);
  LOG("joystick %d: unplugged\n", (int)id);
}

// Joystick events only come from open devices: every one present now is opened, later ones as plugged in.
static void _driver_joystick_init() {
  // When the joystick subsystem fails, the game runs on without joysticks; the video setup
  // continues.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    LOG("joysticks: %s\n", SDL_GetError());
    return;
  }
  // SDL_NumJoysticks is read again on each pass; a negative error value means the loop does not
  // run.
  for (int i = 0; i < SDL_NumJoysticks(); i++) _driver_joystick_open(i);
}

void _driver_video_init() {
  if (app_info) snprintf(app_info->device, sizeof app_info->device, "%s", "desktop");
  SDL_Init(SDL_INIT_VIDEO);
  SDL_version linked;
  SDL_GetVersion(&linked);
  LOG("SDL Runtime Version: %u.%u.%u\n", linked.major, linked.minor, linked.patch);
  LOG("SDL Compile Version: %u.%u.%u\n", 2, 0, 3);
  _driver_joystick_init();
}

// GLEW's entry points belong to one context: load them again after every new context.
static void _driver_glew_init() {
  // glewExperimental makes glewInit look up every entry point instead of only the advertised ones.
  // A failure is only logged, and the context is kept.
  glewExperimental = GL_TRUE;
  GLenum err = glewInit();
  if (err != GLEW_OK) LOG("glewInit: %s\n", (const char *)glewGetErrorString(err));
}

// The old context is deleted before the new one is made, so when creation fails sdl_context is
// null and driver_gl_context reports false.
void _sdl2_create_context(SDL_Window *window) {
  if (sdl_context) {
    LOG("SDL_GL_DeleteContext\n");
    SDL_GL_DeleteContext(sdl_context);
    sdl_context = nullptr;
  }
  LOG("SDL_GL_CreateContext\n");
  sdl_context = SDL_GL_CreateContext(window);
  if (!sdl_context) {
    LOG("SDL_GL_CreateContext: %s\n", SDL_GetError());
    return;
  }
  // These are read after creation, so the log shows what SDL granted rather than what
  // _driver_gl_attributes asked for; an attribute SDL cannot report logs 0.
  static const struct {
    SDL_GLattr attr;
    const char *format;
  } sizes[] = {
      {SDL_GL_RED_SIZE, "GL_RED_SIZE:%d\n"},         {SDL_GL_GREEN_SIZE, "GL_GREEN_SIZE:%d\n"},
      {SDL_GL_BLUE_SIZE, "GL_BLUE_SIZE:%d\n"},       {SDL_GL_ALPHA_SIZE, "GL_ALPHA_SIZE:%d\n"},
      {SDL_GL_DEPTH_SIZE, "GL_DEPTH_SIZE:%d\n"},     {SDL_GL_BUFFER_SIZE, "GL_BUFFER_SIZE:%d\n"},
      {SDL_GL_DOUBLEBUFFER, "GL_DOUBLEBUFFER:%d\n"}, {SDL_GL_STENCIL_SIZE, "GL_STENCIL_SIZE:%d\n"},
  };
  for (const auto &s : sizes) {
    int value = 0;
    SDL_GL_GetAttribute(s.attr, &value);
    LOG(s.format, value);
  }
  LOG("SDL_GL_MakeCurrent\n");
  // The context must be current before GLEW loads its entry points.
  SDL_GL_MakeCurrent(window, sdl_context);
  _driver_glew_init();
}

static unsigned char *_driver_icon_load(const char *path, int *w, int *h) {
  size_t n = 0;
  unsigned char *bytes = driver_file_alloc(path, &n);
  if (!bytes) return nullptr;
  int channels = 0;
  // stbi takes an int length, so a file larger than 0x7FFFFFFF bytes gives no icon. Asking for 4
  // channels always yields RGBA at 4 bytes per pixel.
  unsigned char *pixels = n <= 0x7FFFFFFF ? stbi_load_from_memory(bytes, (int)n, w, h, &channels, 4) : nullptr;
  free(bytes);
  return pixels;
}

SDL_Surface *driver_window_icon(const char *path) {
  if (!path || !path[0]) return nullptr;
  int w = 0, h = 0;
  unsigned char *pixels = _driver_icon_load(path, &w, &h);
  if (!pixels) return nullptr;
  // The pitch is w * 4 for stbi's RGBA rows. This surface only borrows the pixels, so it is
  // converted into a surface that owns its own memory before the pixels are freed below.
  SDL_Surface *rgba = SDL_CreateRGBSurfaceFrom(pixels, w, h, 32, w * 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
  SDL_Surface *icon = rgba ? SDL_ConvertSurface(rgba, rgba->format, 0) : nullptr;
  SDL_FreeSurface(rgba);
  stbi_image_free(pixels);
  return icon;
}

// Open to the tests: _driver_video_resize for sizes given in window and drawable pixels.
void _driver_video_sizes(int w, int h, int dw, int dh) {
  // For example, a 1280 x 720 window with a 2560 x 1440 drawable gives an aspect of 1.78 and a
  // scale of 2.0. The viewport uses drawable pixels, and only when a context exists.
  LOG("window: %d x %d. drawable: %d x %d\n", w, h, dw, dh);
  if (sdl_context) glViewport(0, 0, dw, dh);
  if (!app_info) return;
  app_info->width = w;
  app_info->height = h;
  app_info->aspect = h ? (float)w / (float)h : 1.0f;
  app_info->scale = w ? (float)dw / (float)w : 1.0f;  // fractional on a 1.5x screen; no division by a 0 width
  app_info->resized = 0.0f;
}

// Does nothing without a window, so app_info keeps its last sizes.
void _driver_video_resize() {
  if (!sdl_window) return;
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(sdl_window, &w, &h);
  SDL_GL_GetDrawableSize(sdl_window, &dw, &dh);
  _driver_video_sizes(w, h, dw, dh);
}

// These attributes only affect windows and contexts created after this call, which is why
// _try_init_video calls it before SDL_CreateWindow. No depth or stencil buffer is asked for.
static void _driver_gl_attributes() {
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetSwapInterval(1);
  SDL_SetHint("SDL_RENDER_VSYNC", "1");
}

static SDL_Window *_driver_window_create(int w, int h, bool fullscreen) {
  // The size is given in window pixels; SDL_WINDOWPOS_UNDEFINED leaves the placement to the
  // system.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | (fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
  const char *title = app_info ? app_info->title : "";
  return SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
}

static void _driver_window_icon_set(SDL_Window *window) {
  SDL_Surface *icon = driver_window_icon(app_info ? app_info->icon : nullptr);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

// For example, width 0 on a 1920 x 1080 desktop targets 1536 x 864 in a window and 1920 x 1080 in
// fullscreen. The backup size is always 80% of the desktop and is always windowed.
SDL_Window *_try_init_video(int width, int height, int fullscreen) {
  LOG("_try_init_video(%d,%d,%d)\n", width, height, fullscreen);
  if (!desktop_known) {
    desktop_known = SDL_GetDesktopDisplayMode(0, &desktop_mode) == 0;
    if (!desktop_known) memset(&desktop_mode, 0, sizeof desktop_mode);
  }
  int tw = width, th = height;
  if (tw == 0 || th == 0) {
    tw = desktop_mode.w;
    th = desktop_mode.h;
    if (!fullscreen) {
      tw = tw * 80 / 100;
      th = th * 80 / 100;
    }
  }
  int bw = desktop_mode.w * 80 / 100, bh = desktop_mode.h * 80 / 100;
  int sw = 0, sh = 0;
  bool is_full = false;
  if (sdl_window) {
    SDL_GetWindowSize(sdl_window, &sw, &sh);
    is_full = (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN) != 0;
  }
  LOG("_try_init_video: desktop: %d x %d, backup: %d x %d, target: %d x %d, screen: %d x %d\n", desktop_mode.w,
      desktop_mode.h, bw, bh, tw, th, sw, sh);
  if (sdl_window) {
    // A window that already has the target size and fullscreen state is kept. Any difference
    // destroys it and makes a new one; fullscreen != 0 turns the int flag into a bool for the
    // comparison.
    if (sw == tw && sh == th && is_full == (fullscreen != 0)) {
      LOG("_try_init_video: no changes needed.\n");
      return sdl_window;
    }
    SDL_DestroyWindow(sdl_window);
    sdl_window = nullptr;
  }
  LOG("_try_init_video: initial init\n");
  SDL_InitSubSystem(SDL_INIT_VIDEO);
  _driver_gl_attributes();
  SDL_Window *window = _driver_window_create(tw, th, fullscreen != 0);
  if (!window) {
    LOG("failed to init at %d x %d .. trying %d x %d\n", tw, th, bw, bh);
    window = _driver_window_create(bw, bh, false);
    // When even the backup size fails, sdl_window stays null while any existing GL context is
    // kept.
    if (!window) return nullptr;
  }
  sdl_window = window;
  _driver_window_icon_set(window);
  // A context that already exists is moved to the new window, so GL objects made in it survive the
  // window being re-created.
  if (!sdl_context) {
    _sdl2_create_context(window);
  } else {
    SDL_GL_MakeCurrent(window, sdl_context);
  }
  int nw = 0, nh = 0;
  SDL_GetWindowSize(window, &nw, &nh);
  LOG("now: %d x %d - %d\n", nw, nh, (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) ? 1 : 0);
  return window;
}

void driver_video_init(int width, int height, int fullscreen) {
  LOG("init_video: %d %d %d %d %d %d %d\n", width, height, 640, 480, 320, 320, fullscreen);
  SDL_Window *window = _try_init_video(width, height, fullscreen);
  if (!window) return;
  // The window can never be made smaller than 320 x 320. The resize then brings app_info and the
  // viewport in line with the window that was actually made.
  SDL_SetWindowMinimumSize(window, 320, 320);
  _driver_video_resize();
}

// Open to the tests: the modifier bits (MOD_*) of SDL's left and right modifier state.
int driver_mod_bits(int mod) {
  // Each KMOD_* mask covers both the left and the right key. For example, left Ctrl with right
  // Shift gives MOD_CTRL | MOD_SHIFT = 3.
  int bits = 0;
  if (mod & KMOD_SHIFT) bits |= MOD_SHIFT;
  if (mod & KMOD_CTRL) bits |= MOD_CTRL;
  if (mod & KMOD_ALT) bits |= MOD_ALT;
  if (mod & KMOD_GUI) bits |= MOD_GUI;
  return bits;
}

int driver_mod_keys() { return driver_mod_bits(SDL_GetModState()); }

// SDL_GetTicks counts milliseconds in 32 bits, so the value wraps after about 49.7 days.
uint32_t driver_ticks() { return SDL_GetTicks(); }

int driver_key_map(int32_t k) {
  switch (k) {
    case SDLK_UP: return KEY_UP;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_LEFT: return KEY_LEFT;
    case SDLK_ESCAPE: return KEY_ESCAPE;
    case SDLK_BACKSPACE: return KEY_BACKSPACE;
    case SDLK_DELETE: return KEY_DELETE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KEY_ENTER;
    case SDLK_HOME: return KEY_HOME;
    case SDLK_END: return KEY_END;
    case SDLK_TAB: return KEY_TAB;
    case SDLK_SPACE: return KEY_SPACE;
    // SDLK_KP_0 does not sit just before SDLK_KP_1 among SDL's keycodes, so it is mapped on its
    // own instead of in the keypad range below.
    case SDLK_KP_0: return KEY_KP_0;
    case SDLK_PLUS: return KEY_PLUS;
    case SDLK_MINUS: return KEY_MINUS;
    case SDLK_BACKQUOTE: return KEY_BACKQUOTE;
  }
  // Each range relies on SDL's keycodes being contiguous. For example, SDLK_F5 gives KEY_F1 + 4 =
  // 18 = KEY_F5, and 'c' gives KEY_A + 2 = 40 = KEY_C.
  if (k >= SDLK_F1 && k <= SDLK_F12) return KEY_F1 + (k - SDLK_F1);
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return KEY_KP_1 + (k - SDLK_KP_1);
  if (k >= SDLK_a && k <= SDLK_z) return KEY_A + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return KEY_0 + (k - SDLK_0);
  return 0;
}

static void _driver_key(Event &e, int type, const SDL_KeyboardEvent &key) {
  e.type = type;
  e.sym = key.keysym.sym;
  e.key = driver_key_map(key.keysym.sym);
  // In key events, button carries the modifier bits instead of a mouse button.
  e.button = driver_mod_bits(key.keysym.mod);
}

static void _driver_joy_axis(Event &e, const SDL_JoyAxisEvent &j) {
  if (!joy_axes_ready) {
    memset(joy_axes, 0, sizeof joy_axes);
    joy_axes_ready = true;
  }
  // The table holds ids 0..255 and axes 0..7; anything else is ignored.
  if (j.axis >= 8 || j.which < 0 || j.which >= 256) return;
  e.type = EVT_JOYAXIS;
  e.which = j.which;
  // Axes are paired: 0 and 1 form pair 0 and 2 and 3 form pair 1. For example, axis 3 at 16384
  // gives button 1, raw_x from the stored axis 2 and raw_y 0.5; the full range runs from -1 to
  // just under 1.
  e.button = j.axis / 2;
  joy_axes[j.which][j.axis] = j.value;
  e.raw_x = joy_axes[j.which][j.axis & ~1] / 32768.0f;
  e.raw_y = joy_axes[j.which][j.axis | 1] / 32768.0f;
}

// An SDL event type not handled here leaves e.type at 0, yet driver_event_poll still returns 1 for
// it.
static void _driver_translate(Event &e, const SDL_Event &s) {
  switch (s.type) {
    case SDL_QUIT: e.type = EVT_QUIT; break;
    case SDL_WINDOWEVENT:
      LOG("_event_poll: SDL_WINDOWEVENT: e.window.event: %d\n", s.window.event);
      if (s.window.event == SDL_WINDOWEVENT_RESIZED) {
        e.type = EVT_RESIZE;
        e.w = (float)s.window.data1;
        e.h = (float)s.window.data2;
        // The application record is updated before the game sees EVT_RESIZE.
        _driver_video_resize();
      }
      break;
    case SDL_KEYDOWN: _driver_key(e, EVT_KEYDOWN, s.key); break;
    case SDL_KEYUP: _driver_key(e, EVT_KEYUP, s.key); break;
    case SDL_TEXTEDITING: break;  // composition in progress carries no key: type 0
    // The text input event itself keeps type 0; its bytes are handed out by later polls. strnlen
    // stops at the end of the array even when no terminator is found.
    case SDL_TEXTINPUT: typed.assign(s.text.text, strnlen(s.text.text, sizeof s.text.text)); break;
    case SDL_MOUSEMOTION:
      e.type = EVT_MOUSEMOVE;
      e.raw_x = (float)s.motion.x;
      e.raw_y = (float)s.motion.y;
      e.raw_dx = (float)s.motion.xrel;
      e.raw_dy = (float)s.motion.yrel;
      // For motion events this is SDL's mask of the buttons held, not a single button.
      e.button = (int32_t)s.motion.state;
      e.which = (int32_t)s.motion.which;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      e.type = s.type == SDL_MOUSEBUTTONDOWN ? EVT_MOUSEDOWN : EVT_MOUSEUP;
      e.raw_x = (float)s.button.x;
      e.raw_y = (float)s.button.y;
      e.button = s.button.button;
      e.which = (int32_t)s.button.which;
      break;
    case SDL_MOUSEWHEEL: {
      int mx = 0, my = 0;
      // The pointer position is read when the wheel event is translated, not taken from the event.
      SDL_GetMouseState(&mx, &my);
      e.type = EVT_WHEEL;
      e.raw_x = (float)mx;
      e.raw_y = (float)my;
      // The signs are flipped, so a positive SDL wheel y becomes a negative dy.
      e.raw_dx = (float)-s.wheel.x;
      e.raw_dy = (float)-s.wheel.y;
      break;
    }
    // An added event names a device index, while a removed event names an instance id; the two
    // helpers take them in that form.
    case SDL_JOYDEVICEADDED: _driver_joystick_open(s.jdevice.which); break;
    case SDL_JOYDEVICEREMOVED: _driver_joystick_close(s.jdevice.which); break;
    case SDL_JOYAXISMOTION: _driver_joy_axis(e, s.jaxis); break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      e.type = s.type == SDL_JOYBUTTONDOWN ? EVT_JOYDOWN : EVT_JOYUP;
      e.which = s.jbutton.which;
      e.button = s.jbutton.button;
      break;
  }
}

int driver_event_poll(Event &e) {
  e = Event();
  // Queued typed bytes are handed out before any new SDL event, one byte per call, with key 0. For
  // example, "é" (bytes 0xC3 0xA9) gives two KEYDOWN events with ch -61 and then -87.
  if (!typed.empty()) {
    e.type = EVT_KEYDOWN;
    e.ch = (int32_t)(signed char)typed[0];
    typed.erase(0, 1);
    return 1;
  }
  SDL_Event s;
  if (!SDL_PollEvent(&s)) return 0;
  _driver_translate(e, s);
  // The plain coordinates are copies of the raw ones; nothing is scaled here.
  e.x = e.raw_x;
  e.y = e.raw_y;
  e.dx = e.raw_dx;
  e.dy = e.raw_dy;
  return 1;
}

void driver_video_swap() {
  if (!sdl_window) return;
  SDL_GL_SwapWindow(sdl_window);
  // The title is applied after the swap, and only when app_info->title differs from the title last
  // set.
  if (app_info && last_title != app_info->title) {
    last_title = app_info->title;
    SDL_SetWindowTitle(sdl_window, last_title.c_str());
  }
}

static bool _driver_keyboard_usable() { return sdl_window && SDL_HasScreenKeyboardSupport(); }

void driver_keyboard_show() {
  if (!_driver_keyboard_usable()) return;
  LOG("- keyboard_show ...\n");
  if (gfx_state) {
    GfxRect f = gfx_state->focus;
    gfx_rect_to_screen(f.x, f.y, f.w, f.h);
    // A zero width means there is no focus rectangle, so SDL keeps whatever input rectangle it
    // had.
    if (f.w != 0) {
      LOG("- keyboard_show:focus (%d,%d,%d,%d)...\n", (int)f.x, (int)f.y, (int)f.w, (int)f.h);
      SDL_Rect r = {(int)f.x, (int)f.y, (int)f.w, (int)f.h};
      SDL_SetTextInputRect(&r);
    }
  }
  // Besides showing an on-screen keyboard, this turns on the SDL_TEXTINPUT events that fill typed.
  SDL_StartTextInput();
  LOG("- keyboard_show: OK\n");
}

void driver_keyboard_hide() {
  if (!_driver_keyboard_usable()) return;
  LOG("- keyboard_hide ...\n");
  SDL_StopTextInput();
  LOG("- keyboard_hide: OK\n");
}

bool driver_keyboard_active() { return _driver_keyboard_usable() && SDL_IsTextInputActive(); }

std::string driver_clipboard_get() {
  char *text = SDL_GetClipboardText();
  // A null result from SDL gives an empty string; SDL_free then receives the same pointer, null or
  // not.
  std::string out = text ? text : "";
  SDL_free(text);
  return out;
}

void driver_clipboard_set(const std::string &text) { SDL_SetClipboardText(text.c_str()); }

// The box shows on a thread of its own, so that the game can stop waiting for it: SDL waits for the
// box without end, through any signal. The game waits on this semaphore, which the closed box or an
// interrupt posts.
namespace {
// wake counts posts from both the box's thread and driver_alert_interrupt; closed tells them
// apart, and game is read by the forked child.
struct DriverAlert {
  sem_t wake;
  std::atomic<bool> closed{false};
  std::atomic<pid_t> game{0};  // the game's process while a box is up
  std::string text;
  DriverAlert() { sem_init(&wake, 0, 0); }
};
}  // namespace

// Never destroyed: a box's thread may outlive the exit that ends the game.
static DriverAlert &driver_alert_state = *new DriverAlert();

// SDL draws the box in a child process it forks. Tied to the thread that made it, the child is
// killed as soon as that thread ends: with the game, even when the game is killed outright.
static void _driver_alert_child() {
  // This runs in the child of every fork made after the first driver_alert, but it acts only while
  // a box is up, that is, while game is set.
  const pid_t game = driver_alert_state.game;
  if (!game) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != game) _exit(1);  // the game ended before the tie was made
}

static void *_driver_alert_show(void *) {
  DriverAlert &a = driver_alert_state;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, app_info ? app_info->title : "", a.text.c_str(), nullptr);
  // closed is set before the post, so the waiting thread sees true once it wakes.
  a.closed = true;
  sem_post(&a.wake);
  return nullptr;
}

// A post made while no box is up stays counted, and the next driver_alert consumes it at its first
// step and returns false without showing anything.
void driver_alert_interrupt() { sem_post(&driver_alert_state.wake); }

bool driver_alert(const char *text) {
  static pthread_once_t tie = PTHREAD_ONCE_INIT;
  // The fork handler is registered once per process, on the first alert.
  pthread_once(&tie, [] { pthread_atfork(nullptr, nullptr, _driver_alert_child); });
  DriverAlert &a = driver_alert_state;
  if (sem_trywait(&a.wake) == 0) return false;  // interrupted already
  a.text = text;
  a.closed = false;
  // game is set before the thread starts, so the child SDL forks for the box can find it.
  a.game = getpid();
  pthread_t shower;
  if (pthread_create(&shower, nullptr, _driver_alert_show, nullptr) != 0) {
    _driver_alert_show(nullptr);  // no thread to spare: the box holds the game until closed
    // This takes back the post the box's own close made, which leaves the semaphore at zero for
    // the next alert.
    sem_trywait(&a.wake);
    return true;
  }
  // A wait cut short by a signal is retried; only a post ends it.
  while (sem_wait(&a.wake) != 0 && errno == EINTR) {
  }  // a signal that interrupts it posts it too when it asks the game to end
  if (!a.closed) {
    // Detaching lets the thread's resources go when its box finally closes, as nobody will join
    // it.
    pthread_detach(shower);  // its box ends with the game, which is ending
    return false;
  }
  pthread_join(shower, nullptr);
  a.game = 0;
  return true;
}

// Audio goes first and the context is deleted before its window; the record is freed last, after
// the log is shut down.
void driver_deinit() {
  _driver_audio_deinit();
  if (sdl_context) SDL_GL_DeleteContext(sdl_context);
  sdl_context = nullptr;
  if (sdl_window) SDL_DestroyWindow(sdl_window);
  sdl_window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
  SDL_Quit();
  _driver_log_deinit();
  free(app_info);
  app_info = nullptr;
}
