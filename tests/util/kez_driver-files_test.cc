// Files and folders: the user folder's fallbacks, data paths, whole-file reads and device queries.
#include "kez_driver-files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "kez_driver-files_internal.h"
#include "kez_driver-sdl2.h"
#include "kez_driver-steam.h"
#include "test_folder.h"

namespace {

// Each test gets its own folder as APPDATA and a fresh app record named "App", so
// driver_user_dir() starts out as base + "/App". TearDown puts back the saved APPDATA and frees
// the record.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    base = test_folder("files");
    ASSERT_FALSE(base.empty());
    // getenv returns null for an unset variable, and building a std::string from null is
    // undefined, so an unset APPDATA is saved as an empty string.
    saved_appdata = getenv("APPDATA") ? getenv("APPDATA") : "";
    setenv("APPDATA", base.c_str(), 1);
    // TearDown releases app_info with free, so this record must be heap memory that the test owns.
    driver_app_create();
    snprintf(app_info->app_name, sizeof app_info->app_name, "App");
  }
  void TearDown() override {
    setenv("APPDATA", saved_appdata.c_str(), 1);
    free(app_info);
    app_info = nullptr;
  }
  // ASSERT_TRUE inside a void helper returns only from the helper. A failed open marks the test
  // failed, but the calling test keeps running.
  void write(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // The names in the folder, so a test can see that no temporary file stayed behind.
  static std::vector<std::string> names(const std::string &folder) {
    std::vector<std::string> out;
    // directory_iterator gives no set order. The tests compare against a single name, so order
    // never matters.
    for (const auto &entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path().filename());
    return out;
  }
  static unsigned mode(const std::string &path) {
    struct stat st;
    // Masking with 0777 keeps only the permission bits, so file-type bits cannot spoil a check
    // such as 0600. A failed stat gives 0, which no test expects as a mode.
    return stat(path.c_str(), &st) == 0 ? (unsigned)(st.st_mode & 0777) : 0u;
  }
  std::string base, saved_appdata;
};

}  // namespace

// Each unsetenv removes the source just checked, so the next one in line is used: APPDATA, then
// XDG_DATA_HOME, then HOME + "/.local/share", each with the app name added. The real HOME is put
// back at the end for the tests that follow.
TEST_F(Files, user_dir_falls_back_from_appdata_to_xdg_to_home) {
  EXPECT_EQ(std::string(driver_user_dir()), base + "/App");
  unsetenv("APPDATA");
  setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
  EXPECT_EQ(std::string(driver_user_dir()), base + "/xdg/App");
  unsetenv("XDG_DATA_HOME");
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", (base + "/home").c_str(), 1);
  EXPECT_EQ(std::string(driver_user_dir()), base + "/home/.local/share/App");
  struct stat st;
  // stat returns 0 only for an existing path, so this shows that asking for the user folder
  // creates the whole chain.
  EXPECT_EQ(stat((base + "/home/.local/share/App").c_str(), &st), 0) << "the folder and its parents are made";
  setenv("HOME", home.c_str(), 1);
}

// An empty app name sends user files to the working folder and data to its sibling "../data".
TEST_F(Files, user_dir_without_app_name_is_the_working_folder) {
  app_info->app_name[0] = 0;
  EXPECT_STREQ(driver_user_dir(), ".");
  EXPECT_STREQ(driver_data_dir(), "../data");
}

// Run from the build's test folder, a base made up from nothing would leave the files there.
TEST_F(Files, without_any_home_no_user_file_is_kept) {
  // HOME is saved before it is removed and restored before the exists checks. Those checks look in
  // the working folder, where stray files would land.
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("APPDATA");
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_STREQ(driver_user_dir(), "");
  EXPECT_EQ(driver_user_path("user.dat"), "");
  EXPECT_FALSE(driver_user_write("user.dat", "x", 1));
  setenv("HOME", home.c_str(), 1);
  EXPECT_FALSE(std::filesystem::exists("user.dat"));
  EXPECT_FALSE(std::filesystem::exists(".local"));
}

// Without an override, data comes from "./data". Once the override is set, it is used only for a
// file that exists there: missing.png still falls back.
TEST_F(Files, data_path_prefers_a_readable_override) {
  EXPECT_STREQ(driver_data_path("x.png"), "./data/x.png");
  snprintf(app_info->data_override, sizeof app_info->data_override, "%s", base.c_str());
  EXPECT_EQ(std::string(driver_data_path("missing.png")), "./data/missing.png");
  write(base + "/here.png", "x");
  EXPECT_EQ(std::string(driver_data_path("here.png")), base + "/here.png");
}

TEST_F(Files, whole_file_reads_give_empty_results_for_missing_files) {
  // n starts at 99 so the check sees the missing file reset it to 0.
  size_t n = 99;
  EXPECT_EQ(driver_file_alloc((base + "/none").c_str(), &n), nullptr);
  EXPECT_EQ(n, 0u);
  write(base + "/empty", "");
  EXPECT_EQ(driver_file_alloc((base + "/empty").c_str(), &n), nullptr);
  EXPECT_EQ(driver_file_string((base + "/none").c_str()), "");
  EXPECT_EQ(driver_file_mtime((base + "/none").c_str()), 0);
  // The NUL in the middle must survive, so the string's length comes from the file and not from
  // strlen.
  write(base + "/bin", std::string("a\0b", 3));
  EXPECT_EQ(driver_file_string((base + "/bin").c_str()), std::string("a\0b", 3));
  EXPECT_GT(driver_file_mtime((base + "/bin").c_str()), 0);
  char buf[2];
  // The file holds 3 bytes and the buffer 2; the read returns 2.
  EXPECT_EQ(driver_file_read((base + "/bin").c_str(), buf, 2), 2u);
}

// Without a platform service, cloud calls read and write plain files in the user folder, here base
// + "/App/mod.bin". The 5 bytes with a NUL inside keep their full size.
TEST_F(Files, cloud_files_live_in_the_user_folder_without_a_platform) {
  EXPECT_EQ(driver_cloud_size("mod.bin"), 0);
  EXPECT_EQ(driver_cloud_read_string("mod.bin"), "");
  EXPECT_TRUE(driver_cloud_write("mod.bin", "abc\0d", 5));
  EXPECT_TRUE(driver_cloud_exists("mod.bin"));
  EXPECT_EQ(driver_cloud_size("mod.bin"), 5);
  EXPECT_EQ(driver_cloud_read_string("mod.bin"), std::string("abc\0d", 5));
  struct stat st;
  EXPECT_EQ(stat((base + "/App/mod.bin").c_str(), &st), 0);
}

TEST_F(Files, a_replaced_file_is_whole_and_private_to_its_owner) {
  const std::string path = base + "/user.dat";
  write(path, "old");
  // The file starts at 0644, so the 0600 check shows that the replace sets the mode itself instead
  // of keeping the old one.
  chmod(path.c_str(), 0644);
  EXPECT_TRUE(driver_file_replace(path.c_str(), "new\0content", 11));
  EXPECT_EQ(driver_file_string(path.c_str()), std::string("new\0content", 11));
  EXPECT_EQ(mode(path), 0600u) << "the file may hold a password";
  EXPECT_TRUE(driver_file_replace(path.c_str(), "", 0));
  EXPECT_EQ(driver_file_string(path.c_str()), "");
  // After two replaces, the folder holds only user.dat: no temporary file is left.
  EXPECT_EQ(names(base), std::vector<std::string>{"user.dat"});
}

TEST_F(Files, a_write_that_fails_part_way_keeps_the_old_file) {
  const std::string path = base + "/user.dat", old(4000, 'o');
  write(path, old);
  const std::string fresh(8000, 'n');
  // The size limit lies below both the old 4000 and the new 8000 bytes, so the new content can
  // only be written part way.
  EXPECT_EQ(with_file_size_limit(1000, [&] { return driver_file_replace(path.c_str(), fresh.data(), fresh.size()); }),
            0)
      << "a full disk is reported as a failure";
  const std::string kept = driver_file_string(path.c_str());
  EXPECT_EQ(kept.size(), old.size());
  EXPECT_TRUE(kept == old) << "the old bytes stay as they were";
  EXPECT_EQ(names(base), std::vector<std::string>{"user.dat"}) << "the partial temporary file is removed";

  // A missing parent folder makes the replace fail; it is not created.
  EXPECT_FALSE(driver_file_replace((base + "/missing/user.dat").c_str(), "x", 1));
  // A folder under /proc cannot be created, so the user folder itself cannot be made.
  setenv("APPDATA", "/proc/none", 1);
  EXPECT_FALSE(driver_user_write("user.dat", "x", 1)) << "a user folder that cannot be made";
}

// A player's links (into a dotfiles folder, say) stay links, and what they lead to gets the bytes whole.
TEST_F(Files, a_save_through_a_symbolic_link_keeps_the_link_and_replaces_its_target) {
  // Calling driver_user_dir first creates base/App, which create_symlink below needs to exist.
  const std::string app = std::string(driver_user_dir()) + "/", dots = base + "/dots/";
  std::filesystem::create_directory(dots);
  write(dots + "local", "old");
  // The chain is local.dat → hop → dots/local. "hop" is relative, so it is read inside base/App.
  std::filesystem::create_symlink("hop", app + "local.dat");  // relative, read from the link's folder
  std::filesystem::create_symlink(dots + "local", app + "hop");
  // Read from base/App, "../dots/fresh" means base/dots/fresh, which does not exist yet.
  std::filesystem::create_symlink("../dots/fresh", app + "dangling.dat");
  // This link points at itself, so following it can never end.
  std::filesystem::create_symlink("loop.dat", app + "loop.dat");

  ASSERT_TRUE(driver_user_write("local.dat", "new", 3));
  ASSERT_TRUE(driver_user_write("dangling.dat", "made", 4)) << "a link to nothing yet makes its target";
  EXPECT_EQ(driver_file_string((dots + "local").c_str()), "new");
  EXPECT_EQ(driver_file_string((dots + "fresh").c_str()), "made");
  EXPECT_EQ(mode(dots + "local"), 0600u);
  for (const char *link : {"local.dat", "hop", "dangling.dat"}) EXPECT_TRUE(std::filesystem::is_symlink(app + link));
  // dots should hold only local and fresh.
  EXPECT_EQ(names(dots).size(), 2u) << "no temporary file is left beside the targets";

  // errno is cleared so the ELOOP check shows what this call set.
  errno = 0;
  EXPECT_FALSE(driver_user_write("loop.dat", "x", 1));
  EXPECT_EQ(errno, ELOOP) << "a failed save says why";
  EXPECT_TRUE(std::filesystem::is_symlink(app + "loop.dat")) << "a loop is never replaced by a plain file";
}

TEST_F(Files, the_start_up_sweep_removes_the_temporary_file_a_save_makes) {
  // mkstemp rewrites the trailing characters of its template in place, so temp then holds the real
  // name checked after the sweep.
  std::string temp = _driver_save_temp((std::string(driver_user_dir()) + "/settings-local.dat").c_str());
  close(mkstemp(&temp[0]));
  // Beside a link's target, in a folder of the player's: the leftover of that file's save alone.
  const std::string dots = base + "/dots/";
  std::filesystem::create_directory(dots);
  // The link's target need not exist. The sweep should still find the leftover beside dots/local
  // through settings-cloud.dat.
  std::filesystem::create_symlink(dots + "local", std::string(driver_user_dir()) + "/settings-cloud.dat");
  std::string beside = _driver_save_temp((dots + "local").c_str()), other = _driver_save_temp((dots + "other").c_str());
  close(mkstemp(&beside[0]));
  close(mkstemp(&other[0]));
  driver_user_sweep();
  EXPECT_FALSE(std::filesystem::exists(temp)) << temp;
  EXPECT_FALSE(std::filesystem::exists(beside)) << beside;
  EXPECT_TRUE(std::filesystem::exists(other)) << "no link leads to " << dots << "other";
}

// A damaged image or sound of the data folder is told once a run, whatever asks for it how often.
TEST(DataFiles, an_unusable_data_file_is_told_once_a_run) {
  // The hook is a lambda with no captures, so it can convert to a plain function pointer; a static
  // string is how it reaches told.
  static std::string told;
  driver_data_unusable_hook = [](const char *path, const char *why) { told += std::string(path) + ": " + why + "\n"; };
  for (const char *path : {"data/a.png", "data/b.ogg", "data/a.png"}) driver_data_unusable(path, "broken");
  // The hook is cleared before the check so later code cannot add to told.
  driver_data_unusable_hook = nullptr;
  EXPECT_EQ(told, "data/a.png: broken\ndata/b.ogg: broken\n");
}

// Versions pack as major * 65536 + minor * 256 + patch, and text after the third number is
// ignored. For "2.1.2 NVIDIA 1.2": 131072 + 256 + 2.
TEST(GlVersion, parses_up_to_three_numbers) {
  EXPECT_EQ(driver_gl_version_parse("1.4"), 65536 + 1024);
  EXPECT_EQ(driver_gl_version_parse("1.3"), 65536 + 768);
  EXPECT_EQ(driver_gl_version_parse("2.1.2 NVIDIA 1.2"), 2 * 65536 + 256 + 2);
  EXPECT_EQ(driver_gl_version_parse("4.4.0 build 7"), 4 * 65536 + 1024);
  EXPECT_EQ(driver_gl_version_parse("4.5 (Compatibility Profile) Mesa 22.3.6"), 4 * 65536 + 5 * 256);
  EXPECT_EQ(driver_gl_version_parse(""), 0);
  EXPECT_EQ(driver_gl_version_parse(nullptr), 0);
}

TEST(GlVersion, is_zero_without_a_context) { EXPECT_EQ(driver_gl_version(), 0); }

// This test has no fixture, so it creates and frees app_info itself. A tablet is mobile at 1024 x
// 768 but not at 2048 x 1536; at that size a phone still counts and a desktop does not.
TEST(Mobile, tablets_count_as_small_up_to_1024_pixels) {
  driver_app_create();
  snprintf(app_info->device, sizeof app_info->device, "tablet");
  app_info->width = 1024;
  app_info->height = 768;
  app_info->scale = 1;
  EXPECT_TRUE(driver_is_mobile());
  app_info->width = 2048;
  app_info->height = 1536;
  EXPECT_FALSE(driver_is_mobile());
  snprintf(app_info->device, sizeof app_info->device, "phone");
  EXPECT_TRUE(driver_is_mobile());
  snprintf(app_info->device, sizeof app_info->device, "desktop");
  EXPECT_FALSE(driver_is_mobile());
  free(app_info);
  app_info = nullptr;
}
