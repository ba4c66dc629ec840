// The settings record: merging the two files, defaults and forced values, saving, identity.
#include "game_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "game.h"
#include "game_fixture.h"
#include "game_internal.h"
#include "kez_driver-files.h"
#include "kez_social.h"

namespace {

// Each test starts from a fresh temporary user folder, and write() puts raw bytes there, so a test
// can hand the loader any record, a cut file or noise.
class Settings : public GameTest {
 protected:
  void SetUp() override { game_open("settings"); }
  void TearDown() override { game_close(); }
  void write(const char *name, const void *bytes, size_t n) {
    // Called first so that the user folder exists before fopen writes into it.
    driver_user_dir();
    FILE *f = fopen((folder + name).c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes, 1, n, f);
    fclose(f);
  }
  // The record as both files, then loaded.
  void load_from_both(const GameSettings &record) {
    write("settings-local.dat", &record, sizeof record);
    write("settings-cloud.dat", &record, sizeof record);
    game_settings_load(&s());
  }
  std::string read(const char *name) { return driver_file_string((folder + name).c_str()); }
  // The file's permission bits, or 0 when stat fails, so a missing file reads as mode 0.
  unsigned mode(const char *name) {
    struct stat st;
    return stat((folder + name).c_str(), &st) == 0 ? (unsigned)(st.st_mode & 0777) : 0u;
  }
  // Both files as saved now, to compare with what a failed save leaves.
  std::string both() { return read("settings-local.dat") + read("settings-cloud.dat"); }
  // The game's own record, which load fills and save writes.
  GameSettings &s() { return g->settings; }
};

void expect_defaults(const GameSettings &s) {
  EXPECT_EQ(s.version, 4);
  EXPECT_EQ(s.music_volume, 50);
  EXPECT_EQ(s.sound_volume, 50);
  EXPECT_EQ(s.vres, -1);
  EXPECT_EQ(s.vfull, 1);
  EXPECT_EQ(s.vsize, 480);
  // The sixteen ui words are read through &s.ui_box as consecutive int32_t values, so this relies
  // on the fields lying in that order.
  const int32_t ui[16] = {1, 1, -1, -1, 50, 1, -1, 1, -1, -1, 1, -1, 1, -1, -1, -1};
  for (int i = 0; i < 16; i++) EXPECT_EQ((&s.ui_box)[i], ui[i]) << "ui word " << 392 + i;
  EXPECT_STREQ(s.display_name, "Anonymous");
  EXPECT_NE(s.device_id[0], 0);
}

}  // namespace

// login_id is "a:" and the device id, and the token is the MD5 hex of the login id, a bar, and the
// MD5 hex of a fixed word.
TEST_F(Settings, first_start_gives_the_defaults) {
  game_settings_load(&s());
  expect_defaults(s());
  EXPECT_EQ(std::string(s().login_id), std::string("a:") + s().device_id);
  std::string login = s().login_id;
  EXPECT_EQ(std::string(s().token), md5_hex(login + "|" + md5_hex(std::string("velum"))));
}

// Each file holds the whole 2848-byte record; zeroing the record in memory before the reload shows
// that the values, the device id among them, come back from disk.
TEST_F(Settings, save_writes_both_files_whole_and_load_reads_them_back) {
  game_settings_load(&s());
  s().ui_colorblind = 1;
  s().music_volume = 70;
  game_settings_save(&s());
  EXPECT_EQ(read("settings-local.dat").size(), 2848u);
  EXPECT_EQ(read("settings-cloud.dat").size(), 2848u);
  std::string device = s().device_id;
  memset(&s(), 0, sizeof(GameSettings));
  game_settings_load(&s());
  EXPECT_EQ(s().ui_colorblind, 1);
  EXPECT_EQ(s().music_volume, 70);
  EXPECT_EQ(std::string(s().device_id), device) << "the device id is made once and kept";
}

// The volumes come from the local file (80, not 10), ui_percent from the cloud file (30, not 90),
// and ui_scroll is forced to 1 whatever the files hold.
TEST_F(Settings, machine_words_come_from_the_local_file_and_the_rest_from_the_cloud) {
  GameSettings cloud, local;
  memset(&cloud, 0, sizeof cloud);
  memset(&local, 0, sizeof local);
  cloud.version = local.version = 4;
  cloud.music_volume = cloud.sound_volume = 10;
  local.music_volume = local.sound_volume = 80;
  cloud.ui_percent = 30;
  local.ui_percent = 90;
  cloud.ui_scroll = -1;
  write("settings-cloud.dat", &cloud, sizeof cloud);
  write("settings-local.dat", &local, sizeof local);
  game_settings_load(&s());
  EXPECT_EQ(s().music_volume, 80);
  EXPECT_EQ(s().ui_percent, 30);
  EXPECT_EQ(s().ui_scroll, 1) << "forced";
}

// With only a cloud file, its volume of 10 is not taken: volumes are local words and fall back to
// the default 50.
TEST_F(Settings, missing_local_file_gives_half_volumes) {
  GameSettings cloud;
  memset(&cloud, 0, sizeof cloud);
  cloud.music_volume = 10;
  write("settings-cloud.dat", &cloud, sizeof cloud);
  game_settings_load(&s());
  EXPECT_EQ(s().music_volume, 50);
}

// A 12-byte file is shorter than the record, so the defaults load and its bytes are kept as
// settings-local.dat.damaged; the noise is seeded so every run reads the same bytes, and version
// still comes out 4.
TEST_F(Settings, short_and_random_files_are_set_aside_and_never_taken) {
  int32_t words[3] = {4, 20, 30};
  write("settings-local.dat", words, sizeof words);
  game_settings_load(&s());
  EXPECT_EQ(s().music_volume, 50) << "a cut file is no record: its words are not taken";
  EXPECT_EQ(s().vsize, 480);
  EXPECT_EQ(read("settings-local.dat.damaged").size(), sizeof words);

  std::mt19937 rng(7);
  std::string noise(5000, 0);
  for (char &c : noise) c = (char)rng();
  write("settings-local.dat", noise.data(), noise.size());
  write("settings-cloud.dat", noise.data(), 1000);
  game_settings_load(&s());
  EXPECT_EQ(s().version, 4);
  for (const char *text : {s().user_name, s().password, s().device_id, s().login_id, s().display_name, s().token,
                           s().server_uid, s().server_name}) {
    EXPECT_LT(strlen(text), 64u) << "every text field ends inside its field";
  }
}

// Both files are left with mode 0600 after a save.
TEST_F(Settings, saved_files_are_private_to_the_user) {
  game_settings_load(&s());
  game_settings_copy_text(s().password, sizeof s().password, "secret");
  EXPECT_TRUE(game_settings_save(&s()));
  EXPECT_EQ(mode("settings-local.dat"), 0600u) << "the record holds the password";
  EXPECT_EQ(mode("settings-cloud.dat"), 0600u);
}

// Pointing APPDATA at /proc/none makes the save write nothing, so it returns false, while the
// earlier files under the old folder stay byte for byte.
TEST_F(Settings, unwritable_folder_is_skipped) {
  game_settings_load(&s());
  s().music_volume = 20;
  ASSERT_TRUE(game_settings_save(&s()));
  const std::string saved = both();
  s().music_volume = 90;
  setenv("APPDATA", "/proc/none", 1);
  EXPECT_FALSE(game_settings_save(&s())) << "a save that wrote nothing is not a success";
  EXPECT_TRUE(both() == saved) << "the files in the usable folder are untouched";
}

// The 1000-byte limit is below the 2848-byte record, so the write fails partway; the save returns
// 0, both files keep the earlier save, and the folder holds only the two .dat files.
TEST_F(Settings, a_save_cut_short_by_a_full_disk_keeps_the_old_files) {
  game_settings_load(&s());
  s().music_volume = 20;
  ASSERT_TRUE(game_settings_save(&s()));
  const std::string saved = both();
  s().music_volume = 90;
  EXPECT_EQ(with_file_size_limit(1000, [&] { return game_settings_save(&s()); }), 0);
  EXPECT_TRUE(both() == saved) << "neither file is left half written";
  size_t entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(folder)) entries += e.path().extension() == ".dat";
  EXPECT_EQ(entries, 2u) << "no temporary file is left beside them";
  game_settings_load(&s());
  EXPECT_EQ(s().music_volume, 20);
}

// A player whose saves fail (a full disk) learns it on screen once a run, with the folder and why.
TEST_F(Settings, a_save_that_fails_is_told_once_with_its_folder_and_why) {
  // Empties the notice queue first, so only the notices of the saves below count.
  game_settings_load(&s());
  _game_notices_take();
  // Two failed saves in a row must leave exactly one notice, naming the folder without its
  // trailing slash and the reason.
  auto told_once = [&] {
    game_settings_save(&s());
    game_settings_save(&s());
    const std::string folder_why = folder.substr(0, folder.size() - 1) + " (File too large)";
    const std::vector<std::string> texts = _game_notices_take();
    return texts.size() == 1 && texts[0].find("cannot be saved in " + folder_why) != std::string::npos;
  };
  EXPECT_EQ(with_file_size_limit(1000, told_once), 1);
}

// Out-of-range words are clamped: volumes to 0..100, vsize 1<<30 to the largest listed 960, an
// unlisted vres to -1, vfull -7 to 1, ui words of -1000 to -1 and 1000 to 1, ui_percent 5000 to
// 100; then vsize 500 goes to the nearest listed 480 and ui_percent 2 rises to 5.
TEST_F(Settings, a_damaged_file_loads_every_word_in_its_range) {
  GameSettings bad;
  memset(&bad, 0, sizeof bad);
  bad.version = 4;
  bad.music_volume = 100000;
  bad.sound_volume = -5;
  bad.vres = 30000 << 16 | 20000;
  bad.vfull = -7;
  bad.vsize = 1 << 30;
  bad.logged_in = 9;
  // Sets every word from ui_box through ui_unnamed[1], relying on them being consecutive int32_t
  // fields.
  for (int32_t *w = &bad.ui_box; w <= &bad.ui_unnamed[1]; w++) *w = -1000;
  bad.ui_lefty = 1000;
  bad.ui_percent = 5000;
  load_from_both(bad);
  EXPECT_EQ(s().music_volume, 100);
  EXPECT_EQ(s().sound_volume, 0);
  EXPECT_EQ(s().vres, -1) << "an unlisted window size falls back to automatic";
  EXPECT_EQ(s().vfull, 1) << "anything but -1 meant fullscreen, and still does";
  EXPECT_EQ(s().vsize, 960);
  EXPECT_EQ(s().ui_box, -1);
  EXPECT_EQ(s().ui_lefty, 1);
  EXPECT_EQ(s().ui_colorblind, -1);
  EXPECT_EQ(s().ui_percent, 100);
  bad.vsize = 500;
  bad.vres = -3;
  bad.ui_percent = 2;
  load_from_both(bad);
  EXPECT_EQ(s().vsize, 480) << "the nearest listed size";
  EXPECT_EQ(s().vres, -1);
  EXPECT_EQ(s().ui_percent, 5);
}

// Every listed vsize paired with each GAME_SETTINGS_VRES entry must load unchanged; ASSERT stops
// at the first pair that does not.
TEST_F(Settings, valid_words_load_exactly_as_stored) {
  GameSettings good;
  memset(&good, 0, sizeof good);
  good.version = 4;
  good.music_volume = 100;
  good.sound_volume = 0;
  good.vfull = -1;
  good.ui_percent = 35;
  good.ui_double_select = -1;
  good.ui_lefty = 1;
  for (int32_t size : {320, 480, 640, 960}) {
    for (int32_t vres : GAME_SETTINGS_VRES) {
      good.vsize = size;
      good.vres = vres;
      load_from_both(good);
      ASSERT_EQ(s().vres, vres);
      ASSERT_EQ(s().vsize, size);
    }
  }
  EXPECT_EQ(s().music_volume, 100);
  EXPECT_EQ(s().sound_volume, 0);
  EXPECT_EQ(s().vfull, -1);
  EXPECT_EQ(s().ui_percent, 35);
  EXPECT_EQ(s().ui_double_select, -1);
  EXPECT_EQ(s().ui_lefty, 1);
}

// A headless load leaves the record as constructed, version 0, and a headless save writes no file,
// so the read gives an empty string.
TEST_F(Settings, headless_loads_and_saves_nothing) {
  g->headless = 1;
  game_settings_load(&s());
  EXPECT_EQ(s().version, 0);
  game_settings_save(&s());
  EXPECT_EQ(read("settings-local.dat"), "");
}

// Known MD5 digests in lowercase hex, the form md5_hex returns and the token is built from.
TEST(Md5Hex, known_digests) {
  EXPECT_EQ(md5_hex(std::string("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex(std::string("abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5_hex(std::string("message digest")), "f96b697d7cb7938d525a2f31aaf161d0");
}

// Stdout is captured to keep the function's output off the console; the result is "none" or the
// 17-character colon form, never all zeros.
TEST(MacAddress, is_a_real_adapter_or_none) {
  testing::internal::CaptureStdout();
  std::string mac = get_mac_address();
  testing::internal::GetCapturedStdout();
  EXPECT_NE(mac, "00:00:00:00:00:00");
  EXPECT_TRUE(mac == "none" || mac.size() == 17) << mac;
}

// A settings file the game cannot read may hold all the player has: a save after it leaves it as it
// was. Such files: a FIFO, which no read takes, and a file the game's user may not read (mode 0, for
// any user but the superuser, who reads every file).
TEST_F(Settings, a_file_the_game_cannot_read_is_left_as_it_was_by_a_save) {
  // The cloud file is a FIFO, which no read takes; the save must leave it a FIFO rather than put a
  // regular file in its place.
  driver_user_dir();
  const std::string fifo = folder + "settings-cloud.dat", locked = folder + "settings-local.dat";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  GameSettings record = {};
  record.version = 4;
  record.music_volume = 70;
  write("settings-local.dat", &record, sizeof record);
  // The superuser reads a file of mode 0 anyway, so as root only the FIFO half is checked.
  const bool superuser = geteuid() == 0;
  if (!superuser) {
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  }
  game_settings_load(&s());
  s().music_volume = 20;
  game_settings_save(&s());
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "a save put a file in its place";
  if (superuser) return;
  // The mode is restored so the test can read the file back and see the 70 it held before the
  // save, not the 20 set after.
  ASSERT_EQ(chmod(locked.c_str(), 0600), 0);
  GameSettings kept = {};
  ASSERT_EQ(read("settings-local.dat").size(), sizeof kept);
  memcpy(&kept, read("settings-local.dat").data(), sizeof kept);
  EXPECT_EQ(kept.music_volume, 70);
}
