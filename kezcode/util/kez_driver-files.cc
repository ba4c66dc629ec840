// Files and folders: the data folder (with its override), the user folder and whole-file I/O.
#include "kez_driver-files.h"
#include "kez_driver-files_internal.h"

#include <GL/gl.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "kez_driver-sdl2.h"

void (*driver_asset_hook)(int begin);
#include "kez_driver-steam.h"
#include "kez_log.h"

static std::string data_dir_buf, data_path_buf, user_dir_buf;

const char *driver_data_dir() {
  data_dir_buf = (app_info && app_info->app_name[0]) ? "./data" : "../data";
  return data_dir_buf.c_str();
}

// What a file of that mode is, for a reader that wants a regular one; "" for a regular file.
static const char *_driver_file_kind(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// Opens the file for reading without waiting (a FIFO put in its place would otherwise wait for a
// writer); -1 with errno EISDIR for a folder, EINVAL for anything else that is no regular file.
static int _driver_file_open_regular(const char *path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  const int cause = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (!cause) return fd;
  close(fd);
  errno = cause;
  return -1;
}

static std::string _driver_file_unreadable(int cause) { return std::string("unreadable (") + strerror(cause) + ")"; }

std::string driver_file_fault(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? DRIVER_FILE_MISSING : _driver_file_unreadable(errno);
  if (!S_ISREG(st.st_mode)) return _driver_file_kind(st.st_mode);  // not opened: it could block or never end
  const int fd = _driver_file_open_regular(path);
  if (fd < 0 && (errno == EISDIR || errno == EINVAL)) return "no regular file";  // swapped since the stat
  if (fd < 0) return _driver_file_unreadable(errno);
  close(fd);
  return "";
}

bool driver_file_readable(const char *path) { return driver_file_fault(path).empty(); }

const char *driver_data_path(const char *name) {
  if (app_info && app_info->data_override[0]) {
    std::string over = std::string(app_info->data_override) + "/" + name;
    if (driver_file_readable(over.c_str())) {
      data_path_buf = over;
      return data_path_buf.c_str();
    }
  }
  data_path_buf = std::string(driver_data_dir()) + "/" + name;
  return data_path_buf.c_str();
}

// The real path of path (links followed), "" when it has none: missing, a link to nothing, too long.
static std::string _driver_real_path(const std::string &path) {
  char *real = realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  std::string out = real;
  free(real);
  return out;
}

// True when the real path lies inside one of the folders' real paths.
static bool _driver_path_inside(const std::string &real, const std::vector<std::string> &folders) {
  for (std::string folder : folders) {
    if (folder.empty()) continue;
    if (folder.back() != '/') folder += '/';  // "/data" must not take in "/database"
    if (real.compare(0, folder.size(), folder) == 0) return true;
  }
  return false;
}

std::string driver_data_find(const char *name, bool *outside) {
  *outside = !strcmp(name, ".") || !strcmp(name, "..") || strchr(name, '/') || strchr(name, '\\');
  if (*outside || !name[0]) return std::string();
  std::vector<std::string> folders;
  if (app_info && app_info->data_override[0]) folders.push_back(app_info->data_override);
  folders.push_back(driver_data_dir());
  std::vector<std::string> reals;
  for (const std::string &folder : folders) reals.push_back(_driver_real_path(folder));
  for (const std::string &folder : folders) {
    const std::string path = folder + "/" + name, real = _driver_real_path(path);
    if (real.empty()) continue;
    // Looked at, never opened: a link may point at a device or at somebody's private file.
    if (!_driver_path_inside(real, reals)) {
      *outside = true;
      return std::string();
    }
    if (driver_file_readable(path.c_str())) return path;
  }
  return std::string();
}

// The base of the user folder: APPDATA, else the XDG data home, else ~/.local/share; empty without
// any of them, as a base made up from nothing would scatter the player's files wherever the game
// happened to be started.
static std::string _driver_user_base() {
  const char *appdata = getenv("APPDATA");
  if (appdata && appdata[0]) return appdata;
  const char *xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0]) return xdg;
  const char *home = getenv("HOME");
  return home && home[0] ? std::string(home) + "/.local/share" : std::string();
}

// mkdir -p: the fallback bases may not exist yet on a fresh account.
static void _driver_mkdirs(const std::string &path) {
  for (size_t i = 1; i <= path.size(); i++) {
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }
}

const char *driver_user_dir() {
  if (!app_info || !app_info->app_name[0]) {
    user_dir_buf = ".";
    return user_dir_buf.c_str();
  }
  const std::string base = _driver_user_base();
  if (base.empty()) {
    user_dir_buf.clear();
    return user_dir_buf.c_str();
  }
  user_dir_buf = base + "/" + app_info->app_name;
  _driver_mkdirs(user_dir_buf);
  return user_dir_buf.c_str();
}

int driver_user_dir_fault() {
  const std::string dir = driver_user_dir();
  if (dir.empty()) return 0;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

std::string driver_user_path(const char *name) {
  const std::string dir = driver_user_dir();
  return dir.empty() ? dir : dir + "/" + name;
}

int64_t driver_file_mtime(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  return (int64_t)st.st_mtime;
}

int64_t driver_file_settled_change(const char *path, int64_t seen, int64_t now) {
  const int64_t mtime = path[0] ? driver_file_mtime(path) : 0;
  return mtime > seen && now - mtime >= DRIVER_FILE_SETTLE ? mtime : 0;
}

static long _driver_file_size(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return (long)st.st_size;
}

unsigned char *driver_file_alloc(const char *path, size_t *length) {
  *length = 0;
  long size = _driver_file_size(path);
  if (size <= 0) return nullptr;
  FILE *f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "file not found: %s\n", path);
    return nullptr;
  }
  unsigned char *buf = (unsigned char *)malloc((size_t)size);
  size_t got = buf ? fread(buf, 1, (size_t)size, f) : 0;
  fclose(f);
  if (got == 0) {
    free(buf);
    return nullptr;
  }
  *length = got;
  return buf;
}

size_t driver_file_read(const char *path, void *buffer, size_t max) {
  FILE *f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "file not found: %s\n", path);
    return 0;
  }
  size_t got = fread(buffer, 1, max, f);
  fclose(f);
  return got;
}

std::string driver_file_string(const char *path) {
  size_t n = 0;
  unsigned char *buf = driver_file_alloc(path, &n);
  if (!buf) return std::string();
  std::string out((const char *)buf, n);
  free(buf);
  return out;
}

std::string driver_data_string(const char *name) { return driver_file_string(driver_data_path(name)); }

void (*driver_data_unusable_hook)(const char *path, const char *why);

void driver_data_unusable(const char *path, const std::string &why) {
  static std::set<std::string> told;  // a file asked for every frame is still told once
  if (!told.insert(path).second) return;
  if (driver_data_unusable_hook) {
    driver_data_unusable_hook(path, why.c_str());
  } else {
    DRIVER_LOG_PRINTF("cannot use %s: %s", path, why.c_str());
  }
}

// Appends what is left of the open file to *bytes, up to max in all; 0, or the errno of a failed read.
static int _driver_read_rest(int fd, std::string *bytes, size_t max) {
  char chunk[65536];
  while (bytes->size() < max) {
    const ssize_t n = read(fd, chunk, std::min(sizeof chunk, max - bytes->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    bytes->append(chunk, (size_t)n);
  }
  return 0;
}

int driver_file_load(const char *path, std::string *bytes, size_t max) {
  bytes->clear();
  const int fd = _driver_file_open_regular(path);  // a pipe of that name must not hang the game
  if (fd < 0) return errno;
  const int cause = _driver_read_rest(fd, bytes, max);
  close(fd);
  if (cause) bytes->clear();
  return cause;
}

bool driver_data_found() {
  struct stat st;
  return stat(driver_data_dir(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes all of the bytes, going on after short writes and interrupted calls.
static bool _driver_write_all(int fd, const void *bytes, size_t length) {
  const char *p = (const char *)bytes;
  while (length > 0) {
    ssize_t n = write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= (size_t)n;
  }
  return true;
}

// The folder a file's path names it in.
static std::string _driver_folder_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is only durable once the folder's own entry list reaches the disk.
static void _driver_sync_folder(const std::string &path) {
  int fd = open(_driver_folder_of(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A save's temporary file carries this mark, which no file of the player's has: the start-up sweep
// removes what has it and nothing else.
static const char SAVE_MARK[] = ".vantor-save-";
static const size_t SAVE_MARK_LEN = sizeof SAVE_MARK - 1;
static const size_t SAVE_UNIQUE_LEN = 6;  // the XXXXXX mkstemp fills

// Open to the tests: the mkstemp pattern of the temporary file a save
// of path writes first, beside it and hidden: ".<name>.vantor-save-XXXXXX".
std::string _driver_save_temp(const char *path) {
  const char *slash = strrchr(path, '/');
  const std::string folder = slash ? std::string(path, (size_t)(slash - path) + 1) : "";
  return folder + "." + (slash ? slash + 1 : path) + SAVE_MARK + std::string(SAVE_UNIQUE_LEN, 'X');
}

// The most symbolic links a save follows, as many as the system follows when it opens a path: a file
// the game could read through links is the file it writes.
static const int LINKS_MAX = 40;

// The file the path leads to through symbolic links, which a save replaces in their stead: the path
// itself when it is no link, or cannot be examined (the save's own steps then say why). A link may
// lead to nothing yet; a relative one is read from its own folder. 0, or ELOOP past LINKS_MAX links
// (a loop) and ENAMETOOLONG, with *end the path.
static int _driver_link_end(const std::string &path, std::string *end) {
  *end = path;
  for (int links = 0;; links++) {
    char target[PATH_MAX];
    const ssize_t n = readlink(end->c_str(), target, sizeof target);
    if (n < 0) return 0;
    const int cause = links == LINKS_MAX ? ELOOP : (size_t)n == sizeof target ? ENAMETOOLONG : 0;
    if (cause) {
      *end = path;
      return cause;
    }
    const size_t slash = end->rfind('/');
    const std::string to(target, (size_t)n);
    *end = to[0] == '/' || slash == std::string::npos ? to : end->substr(0, slash + 1) + to;
  }
}

// Open to the tests. Replaces the file with the bytes: they go to a new owner-only (0600) file
// beside it, which is then renamed over the old one, so a crash or a full disk mid-write leaves the
// old file whole. A path that is a symbolic link stays one: what it leads to is replaced, in its own
// folder. False, with errno saying why, the old file untouched and no temporary file left, when any
// step fails.
bool driver_file_replace(const char *path, const void *bytes, size_t length) {
  std::string target;
  if (int cause = _driver_link_end(path, &target)) {
    errno = cause;
    return false;
  }
  std::string temp = _driver_save_temp(target.c_str());
  int fd = mkstemp(&temp[0]);  // owner-only (0600), whatever the umask
  if (fd < 0) return false;
  bool ok = _driver_write_all(fd, bytes, length) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    int cause = errno;  // kept for the caller's message
    unlink(temp.c_str());
    errno = cause;
    return false;
  }
  _driver_sync_folder(target);
  return true;
}

std::string driver_user_save_path(const char *name) {
  const std::string path = driver_user_path(name);
  std::string end;
  _driver_link_end(path, &end);
  return end;
}

bool driver_user_write(const char *name, const void *bytes, size_t length) {
  const std::string path = driver_user_path(name);
  if (path.empty()) {
    DRIVER_LOG_PRINTF("cannot write %s: no user folder", name);
    errno = ENOENT;
    return false;
  }
  if (driver_file_replace(path.c_str(), bytes, length)) return true;
  const int cause = errno;  // the caller's to tell, past the log's own calls
  DRIVER_LOG_PRINTF("cannot write %s: %s", path.c_str(), strerror(cause));
  errno = cause;
  return false;
}

int driver_user_load(const char *name, std::string *bytes, size_t max) {
  return driver_file_load(driver_user_path(name).c_str(), bytes, max);
}

// The most copies of one file set aside: far past any a player makes, short of a search without end.
static const int ASIDE_MAX = 100000;

int driver_user_set_aside(const char *name, std::string *aside) {
  const std::string path = driver_user_path(name);
  // Never over an earlier copy, which is the player's too: the first free name of NAME.damaged,
  // NAME.damaged-2, NAME.damaged-3 and so on, so that each new damage is moved out of the way.
  for (int n = 1; n <= ASIDE_MAX; n++) {
    *aside = std::string(name) + DRIVER_ASIDE_SUFFIX + (n > 1 ? "-" + std::to_string(n) : "");
    const std::string target = driver_user_path(aside->c_str());
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EEXIST) break;
  }
  const int cause = errno;
  aside->clear();
  return cause;
}

// A temporary file of a save that never reached its rename: the mark at its place in the name (a
// user file's name before it, the unique letters after; that of `only` when it is given), and a
// regular file of this user's.
static bool _driver_save_leftover(const std::string &folder, const char *name, const std::string &only) {
  const size_t len = strlen(name);
  if (name[0] != '.' || len < 2 + SAVE_MARK_LEN + SAVE_UNIQUE_LEN) return false;
  const bool of_only =
      len == 1 + only.size() + SAVE_MARK_LEN + SAVE_UNIQUE_LEN && strncmp(name + 1, only.c_str(), only.size()) == 0;
  if (!only.empty() && !of_only) return false;
  const char *unique = name + len - SAVE_UNIQUE_LEN;
  if (strncmp(unique - SAVE_MARK_LEN, SAVE_MARK, SAVE_MARK_LEN) != 0) return false;
  for (const char *c = unique; *c; c++)
    if (!isalnum((unsigned char)*c)) return false;
  struct stat st;
  return lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid();
}

// Removes the leftovers of saves in the folder: of any file, or of the file `only` alone (in a folder
// of the player's that a link leads into). The folder's symbolic links go to *links when it is given.
static void _driver_sweep_folder(const std::string &folder, const std::string &only, std::vector<std::string> *links) {
  DIR *dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> leftovers;
  struct stat st;
  while (struct dirent *entry = readdir(dir)) {
    const std::string path = folder + "/" + entry->d_name;
    if (_driver_save_leftover(folder, entry->d_name, only)) leftovers.push_back(path);
    if (links && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) links->push_back(path);
  }
  closedir(dir);
  for (const std::string &path : leftovers)
    if (unlink(path.c_str()) == 0) DRIVER_LOG_PRINTF("removed %s, left by an interrupted save", path.c_str());
}

void driver_user_sweep() {
  if (!app_info || !app_info->app_name[0]) return;  // without a folder of our own, "." is the player's
  const std::string folder = driver_user_dir();
  std::vector<std::string> links;
  _driver_sweep_folder(folder, "", &links);
  // A save through a link writes its temporary file beside the link's target.
  for (const std::string &link : links) {
    std::string end;
    if (_driver_link_end(link, &end) != 0) continue;
    const std::string there = _driver_folder_of(end);
    if (there != folder) _driver_sweep_folder(there, end.substr(end.rfind('/') + 1), nullptr);
  }
}

std::string driver_cloud_read_string(const char *name) {
  if (!driver_cloud_exists(name)) return std::string();
  int size = driver_cloud_size(name);
  if (size <= 0) return std::string();
  std::string out((size_t)size, '\0');
  int got = driver_cloud_read(name, &out[0], size);
  out.resize(got > 0 ? (size_t)got : 0);
  return out;
}

bool driver_is_mobile() {
  if (!app_info) return false;
  if (strcmp(app_info->device, "phone") == 0) return true;
  if (strcmp(app_info->device, "tablet") != 0) return false;
  return app_info->width * app_info->scale <= 1024 && app_info->height * app_info->scale <= 1024;
}

// Open to the tests: the GL version number of driver_gl_version for a version text.
int driver_gl_version_parse(const char *text) {
  if (!text) return 0;
  int parts[3] = {0, 0, 0};
  int index = 0;
  for (const char *p = text; *p && index < 3; p++) {
    if (*p == '.') {
      index++;
    } else if (*p >= '0' && *p <= '9') {
      if (parts[index] < 100000) parts[index] = parts[index] * 10 + (*p - '0');
    } else {
      break;
    }
  }
  return parts[0] * 65536 + parts[1] * 256 + parts[2];
}

int driver_gl_version() {
  if (!driver_gl_context()) return 0;
  return driver_gl_version_parse((const char *)glGetString(GL_VERSION));
}
