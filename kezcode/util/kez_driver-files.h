// Files and folders: the data folder (with its override), the user folder and whole-file I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "./data" when the application folder name is set, else "../data".
const char *driver_data_dir();
// True when the data folder is there (a folder of that name).
bool driver_data_found();
// The override folder's file when it opens, else the data folder's path of name.
const char *driver_data_path(const char *name);
// The path of the regular readable file of that name in the override folder, else in the data folder;
// "" when neither holds one (or the name is empty). A name that could leave its folder ("." or "..",
// or one holding '/' or '\\') and a file of the name that lies outside both folders once links are
// followed (a link pointing out) are refused, with *outside set: nothing is opened for them.
std::string driver_data_find(const char *name, bool *outside);
// The per-user folder (created on each call); "." without an application folder name, and empty when
// none of APPDATA, XDG_DATA_HOME and HOME is set: a player's files never go where the game was started.
const char *driver_user_dir();
// The path of the user file of that name; empty when there is no user folder.
std::string driver_user_path(const char *name);
// Why the user folder cannot take the game's files (the errno of making it or of writing in it); 0
// when it can, and when there is none (no APPDATA, XDG_DATA_HOME or HOME).
int driver_user_dir_fault();

// True when the path is a regular file that opens for reading (driver_file_fault says nothing).
bool driver_file_readable(const char *path);
// What keeps the path from being read as a whole file: "" for a regular file that opens for reading,
// else DRIVER_FILE_MISSING, "a folder", "a FIFO", "a device", "a socket" or "unreadable (<why>)".
// Only a regular file is opened, without waiting, so a FIFO or a device can never hold the caller.
std::string driver_file_fault(const char *path);
constexpr const char *DRIVER_FILE_MISSING = "missing";
// Modification time in seconds since the epoch; 0 when the file cannot be examined.
int64_t driver_file_mtime(const char *path);
// For reloading a file as it is edited: its modification time when that is later than `seen` and at
// least DRIVER_FILE_SETTLE seconds before `now` (a file written just now may be half-written); else 0.
int64_t driver_file_settled_change(const char *path, int64_t seen, int64_t now);
constexpr int64_t DRIVER_FILE_SETTLE = 2;
// The whole file in a malloc'ed buffer the caller frees; null (length 0) when missing, empty or unreadable.
unsigned char *driver_file_alloc(const char *path, size_t *length);
// Reads up to max bytes of the file into buffer; 0 when it cannot be opened.
size_t driver_file_read(const char *path, void *buffer, size_t max);
// The whole file, empty when it cannot be read.
std::string driver_file_string(const char *path);
// Reads the file into *bytes, at most max bytes of it. 0 when read (an empty file gives no bytes),
// ENOENT when there is no file of that name, EISDIR for a folder, EINVAL for anything else that is no
// regular file (a FIFO or a device, which could block or never end: it is opened without waiting and
// never read), else the errno of why it could not be read; *bytes is then empty.
int driver_file_load(const char *path, std::string *bytes, size_t max = SIZE_MAX);
// The whole data file of that name.
std::string driver_data_string(const char *name);
// A data file the game found but cannot use (an image or a sound that does not decode), with why: the
// first time this run for that path it goes to driver_data_unusable_hook, or to the log without one.
// The caller plays on without the file. Main thread only.
void driver_data_unusable(const char *path, const std::string &why);
// Where the program tells the player of such a file; null tells the log alone.
extern void (*driver_data_unusable_hook)(const char *path, const char *why);
// Replaces the file of that name in the user folder whole, or, when that is a symbolic link, the file
// it leads to (made when there is none yet), in that file's folder: the link stays. False, with errno
// saying why, when it was not written (no user folder: ENOENT); a failure is also logged.
bool driver_user_write(const char *name, const void *bytes, size_t length);
// The file driver_user_write of that name replaces: the user file's path, or the file its links lead
// to; empty without a user folder.
std::string driver_user_save_path(const char *name);
// driver_file_load of the file of that name in the user folder.
int driver_user_load(const char *name, std::string *bytes, size_t max);
// Renames the user file of that name to the first free one of the name with DRIVER_ASIDE_SUFFIX, then
// with "-2", "-3" and so on after it, to keep a file the game cannot use out of the way of its saves
// without replacing a copy set aside before. 0 when done, with *aside the new name (in the same
// folder); else the errno, with *aside empty.
int driver_user_set_aside(const char *name, std::string *aside);
constexpr const char *DRIVER_ASIDE_SUFFIX = ".damaged";
// Removes the temporary files that saves cut short left in the user folder, and beside the targets of
// its links (only those: their names carry a mark of the game's own and, beside a target, its name),
// logging each; nothing without a user folder of the game's own.
void driver_user_sweep();
// The whole cloud file of that name, empty when it is missing or empty.
std::string driver_cloud_read_string(const char *name);

// Work on the game's own asset files (reading and decoding an image, a font or a sound) and the
// game's own drawing (a screen capture) is told to this hook when one is set: 1 as it begins, 0 as
// it ends. A caller that times its own work can leave it out (a mod's time limit does: the game's
// art is not the mod's work).
extern void (*driver_asset_hook)(int begin);
// Marks the asset work of its lifetime for driver_asset_hook.
struct DriverAssetWork {
  DriverAssetWork() {
    if (driver_asset_hook) driver_asset_hook(1);
  }
  ~DriverAssetWork() {
    if (driver_asset_hook) driver_asset_hook(0);
  }
  DriverAssetWork(const DriverAssetWork &) = delete;
  DriverAssetWork &operator=(const DriverAssetWork &) = delete;
};

// True on phones, and on tablets of at most 1024 x 1024 pixels.
bool driver_is_mobile();
// The GL version as major * 65536 + minor * 256 + patch; 0 without a GL context.
int driver_gl_version();
