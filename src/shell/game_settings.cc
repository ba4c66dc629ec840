// The user's settings and identity: one fixed record stored whole in two files.
#include "game_settings.h"

#include <net/if.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game.h"
#include "kez_driver-files.h"
#include "kez_driver-steam.h"
#include "kez_log.h"
#include "kez_md5.h"
#include "kez_netif.h"
#include "kez_social.h"

static const char SETTINGS_CLOUD[] = "settings-cloud.dat";
static const char SETTINGS_LOCAL[] = "settings-local.dat";
static const int LOCAL_WORDS = 262;  // words 0..261 belong to this machine

const int32_t GAME_SETTINGS_VRES[GAME_SETTINGS_VRES_COUNT] = {
    480 << 16 | 320, 640 << 16 | 480,  640 << 16 | 640,  640 << 16 | 960,
    800 << 16 | 600, 1024 << 16 | 768, 1280 << 16 | 720, 1920 << 16 | 1080};

void game_settings_copy_text(char *field, size_t size, const char *text) {
  if (size == 0) return;
  snprintf(field, size, "%s", text ? text : "");
}

std::string game_settings_text(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// One of the two files, and whether this run must leave it as it found it.
struct SettingsFile {
  const char *name;
  int (*load)(const char *name, std::string *bytes, size_t max);
  int (*set_aside)(const char *name, std::string *aside);
  bool (*write)(const char *name, const void *bytes, size_t length);
  std::string (*save_path)(const char *name);
  bool kept;  // found unusable and still in place: a save would write over what the player has
};

static SettingsFile settings_local = {SETTINGS_LOCAL,    driver_user_load,      driver_user_set_aside,
                                      driver_user_write, driver_user_save_path, false};
static SettingsFile settings_cloud = {SETTINGS_CLOUD,     driver_cloud_load,      driver_cloud_set_aside,
                                      driver_cloud_write, driver_cloud_save_path, false};
// A failed save is told once a run: the player learns that what he changes will not last, where and why.
static bool settings_save_told;

// What a file gave at load: nothing (missing or empty), a record, or nothing usable, and why not.
enum SettingsRead { SETTINGS_NONE, SETTINGS_RECORD, SETTINGS_UNUSABLE };
struct SettingsResult {
  SettingsRead read;
  std::string fault;  // why it is damaged; "" for a file that cannot be read
  int cause;          // why it stays in place (an errno), 0 when it was set aside
  std::string aside;  // the name it was set aside under
};

static const int32_t SETTINGS_VERSION_MAX = 4;  // every save writes 4; earlier ones wrote less

// Why bytes read from a settings file are not a record the game saved; "" when they are one. Every
// save writes a version, so a version 0 (a file of zero bytes, say) was never saved by the game.
// Words out of their range are no fault: the load pulls them in, as it always did for hand-edited
// files.
static std::string _settings_fault(const std::string &bytes) {
  const std::string whole = std::to_string(sizeof(GameSettings));
  if (bytes.size() > sizeof(GameSettings)) return "it is longer than " + whole + " bytes";
  if (bytes.size() < sizeof(GameSettings)) return "it is " + std::to_string(bytes.size()) + " bytes long, not " + whole;
  GameSettings s;
  memcpy(&s, bytes.data(), sizeof s);
  if (s.version < 1 || s.version > SETTINGS_VERSION_MAX) return "its version word is " + std::to_string(s.version);
  const char *fields[] = {s.user_name,    s.password, s.device_id,  s.login_id,
                          s.display_name, s.token,    s.server_uid, s.server_name};
  for (const char *f : fields)
    if (!memchr(f, 0, 64)) return "a text field has no end";
  return "";
}

// Reads one settings file into *out, all zero unless it gives a record. A damaged file is moved
// aside, so that the next save starts a sound one and the player keeps its bytes; one that cannot
// be read or moved stays in place and is not written this run.
static SettingsResult _settings_read(SettingsFile *f, GameSettings *out) {
  memset(out, 0, sizeof *out);
  f->kept = false;
  std::string bytes;
  const int cause = f->load(f->name, &bytes, sizeof *out + 1);  // a byte more tells a longer file
  if (cause == ENOENT || (cause == 0 && bytes.empty())) return {SETTINGS_NONE, "", 0, ""};
  if (cause) {
    f->kept = true;  // unread, so nothing of it may be lost to a save
    return {SETTINGS_UNUSABLE, "", cause, ""};
  }
  const std::string fault = _settings_fault(bytes);
  if (fault.empty()) {
    memcpy(out, bytes.data(), sizeof *out);
    return {SETTINGS_RECORD, "", 0, ""};
  }
  SettingsResult r = {SETTINGS_UNUSABLE, fault, 0, ""};
  r.cause = f->set_aside(f->name, &r.aside);
  f->kept = r.cause != 0;
  return r;
}

// Tells the log and the player what became of a file the game could not take, and what stands in.
static void _settings_tell(const SettingsFile *f, const SettingsResult &r, const std::string &instead) {
  if (r.read != SETTINGS_UNUSABLE) return;
  const char *kept = "kept as it is and not written this run";
  std::string told;
  if (r.fault.empty()) {
    told = std::string("cannot be read (") + strerror(r.cause) + "): it is " + kept;
  } else if (r.cause) {
    told = "is damaged (" + r.fault + ") and cannot be set aside (" + strerror(r.cause) + "): it is " + kept;
  } else {
    told = "is damaged (" + r.fault + "): it is set aside as " + r.aside;
  }
  game_notice(std::string(f->name) + " " + told + "; the game uses " + instead + ".");
}

// Every save writes the whole record to both files, so either file's copy is the best stand-in for
// the other when that one is unusable: the identity and the options in it live on. The defaults
// stand in only when neither gives a record.
static void _settings_read_both(GameSettings *cloud, GameSettings *local) {
  const SettingsResult l = _settings_read(&settings_local, local), c = _settings_read(&settings_cloud, cloud);
  const std::string local_copy = std::string("the copy in ") + SETTINGS_LOCAL;
  const std::string cloud_copy = std::string("the copy in ") + SETTINGS_CLOUD;
  _settings_tell(&settings_local, l, c.read == SETTINGS_RECORD ? cloud_copy : "the defaults");
  _settings_tell(&settings_cloud, c, l.read == SETTINGS_RECORD ? local_copy : "the defaults");
  if (l.read == SETTINGS_UNUSABLE && c.read == SETTINGS_RECORD) *local = *cloud;
  if (c.read == SETTINGS_UNUSABLE && l.read == SETTINGS_RECORD) *cloud = *local;
}

static void _settings_default(int32_t *word, int32_t value) {
  if (*word == 0) *word = value;
}

static void _settings_defaults(GameSettings *s) {
  if (s->vres == 0) s->vres = -1;
  _settings_default(&s->vfull, 1);
  _settings_default(&s->vsize, 480);
  static const int32_t ui_defaults[16] = {1, 1, -1, -1, 50, 1, -1, 1, -1, -1, 1, -1, -1, -1, -1, -1};
  for (int i = 0; i < 16; i++) _settings_default(&s->ui_box + i, ui_defaults[i]);
  s->version = 4;
  s->ui_nonplayer_select = -1;
  s->ui_scroll = 1;
  s->ui_wheel_invert = -1;
  s->ui_num_chat = -1;
  s->ui_multitouch = 1;
}

static bool _settings_vres_listed(int32_t vres) {
  return std::find(std::begin(GAME_SETTINGS_VRES), std::end(GAME_SETTINGS_VRES), vres) != std::end(GAME_SETTINGS_VRES);
}

// The listed UI size nearest to the stored one (the smaller on a tie).
static int32_t _settings_vsize_nearest(int32_t vsize) {
  static const int32_t SIZES[] = {320, 480, 640, 960};
  int32_t best = SIZES[0];
  for (int32_t size : SIZES) {
    if (llabs((long long)vsize - size) < llabs((long long)vsize - best)) best = size;
  }
  return best;
}

// A damaged or hand-made file may hold any word: each is pulled into the range its readers expect,
// so a volume never becomes a gain above 1 and no window of an unlisted size is tried. Values that
// are already valid stay exactly as stored.
static void _settings_clamp_words(GameSettings *s) {
  s->music_volume = std::clamp<int32_t>(s->music_volume, 0, 100);
  s->sound_volume = std::clamp<int32_t>(s->sound_volume, 0, 100);
  if (s->vres != -1 && !_settings_vres_listed(s->vres)) s->vres = -1;
  if (s->vfull != -1) s->vfull = 1;  // only -1 means windowed
  s->vsize = _settings_vsize_nearest(s->vsize);
  s->logged_in = s->logged_in != 0;
  for (int32_t *w = &s->ui_box; w <= &s->ui_unnamed[1]; w++) {
    if (w != &s->ui_percent) *w = std::clamp<int32_t>(*w, -1, 1);  // the option words are tri-states
  }
  s->ui_percent = std::clamp<int32_t>(s->ui_percent, 5, 100);  // what an order may send
}

void game_settings_load(GameSettings *s) {
  if (game && game->headless) return;
  settings_save_told = false;
  GameSettings cloud, local;
  _settings_read_both(&cloud, &local);
  *s = cloud;
  memcpy(s, &local, LOCAL_WORDS * 4);
  s->version = cloud.version;
  if (local.version == 0) s->music_volume = s->sound_volume = 50;
  _settings_defaults(s);
  _settings_clamp_words(s);
  if (game) game_identity_update(game);
}

// Writes one file unless the load kept it; a failure is told (once) with the folder the file was to be
// written in, which a link may put outside the user folder. A game without a user folder said so at
// start-up and keeps nothing.
static bool _settings_write(const SettingsFile *f, const GameSettings *s) {
  if (f->kept) return false;
  if (f->write(f->name, s, sizeof *s)) return true;
  const int cause = errno;
  const std::string path = f->save_path(f->name);
  if (settings_save_told || path.empty()) return false;
  settings_save_told = true;
  const std::string folder = path.substr(0, path.rfind('/'));
  game_notice("Your settings cannot be saved in " + folder + " (" + strerror(cause) +
                  "): what you change lasts only until the game ends.",
              false);
  return false;
}

bool game_settings_save(GameSettings *s) {
  if (game && game->headless) return true;
  bool cloud = _settings_write(&settings_cloud, s);
  bool local = _settings_write(&settings_local, s);
  return cloud && local;
}

void md5_hex(const void *data, size_t length, char out[33]) {
  Md5Ctx ctx = MD5_CTX_INITIAL;
  md5_update(&ctx, data, length);
  uint8_t digest[16];
  md5_final(&ctx, digest);
  for (int i = 0; i < 16; i++) snprintf(out + 2 * i, 3, "%02x", digest[i]);
}

std::string md5_hex(const std::string &text) {
  char out[33];
  md5_hex(text.data(), text.size(), out);
  return out;
}

// The first adapter that is up, is not loopback and has a hardware address: Linux lists the
// loopback first, whose all-zero address would give every machine the same device id.
static bool _settings_mac_usable(const NetIfRecord *r) {
  bool has_mac = false;
  for (uint8_t b : r->hwaddr) has_mac = has_mac || b != 0;
  return (r->flags & IFF_UP) && !(r->flags & IFF_LOOPBACK) && has_mac;
}

std::string get_mac_address() {
  NetIfRecord **list = netif_list();
  std::string mac = "none";
  for (NetIfRecord **r = list; r && *r; r++) {
    if (!_settings_mac_usable(*r)) continue;
    LOG_PRINTF("%s: %s (%s)", (*r)->name, (*r)->address_text, (*r)->hwaddr_text);
    mac = (*r)->hwaddr_text;
    break;
  }
  netif_list_free(list);
  return mac;
}

static void _identity_set(GameSettings *s, const std::string &name, const std::string &login,
                          const std::string &token) {
  game_settings_copy_text(s->display_name, sizeof s->display_name, name.c_str());
  game_settings_copy_text(s->login_id, sizeof s->login_id, login.c_str());
  game_settings_copy_text(s->token, sizeof s->token, token.c_str());
}

void game_identity_update(Game *g) {
  GameSettings *s = &g->settings;
  if (!s->device_id[0]) {
    std::string id = get_mac_address() + "-" + std::to_string((long)time(nullptr));
    game_settings_copy_text(s->device_id, sizeof s->device_id, id.c_str());
  }
  _identity_set(s, "", "", "");
  if (s->user_name[0]) {
    std::string user = s->user_name;
    _identity_set(s, user, "g:" + user, md5_hex(user + "|" + md5_hex(std::string(s->password))));
  } else if (social_logged_in() && !social_uuid().empty()) {
    std::string uuid = social_uuid(), name = social_name();
    _identity_set(s, name, uuid, md5_hex(name + "|" + uuid));
  } else {
    std::string login = std::string("a:") + s->device_id;
    _identity_set(s, "Anonymous", login, md5_hex(login + "|" + md5_hex(std::string("velum"))));
  }
}
