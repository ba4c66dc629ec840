// The real executable and the files it cannot use: damaged or unreadable settings and ids, links it
// saves through, saves that fail, damaged images and sounds of its data folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_process.h"

static const int WAIT_MS = 30000;

namespace {

// A settings record: version 4, music volume 70, user name "bob", device id "dev-1".
std::string record() {
  std::string r(2848, '\0');
  r[0] = 4, r[4] = 70;
  r.replace(263 * 4, 3, "bob");
  r.replace(295 * 4, 5, "dev-1");
  return r;
}

// A windowed game on a user folder the player left so (folder: with its trailing slash), started in
// the workdir when one is given.
struct PlayerRun {
  GameProcess p;
  std::string appdata, folder;
  explicit PlayerRun(void (*fill)(const std::string &folder), const std::string &workdir = "") {
    appdata = test_folder("e2e-files"), folder = appdata + "/Vantor Brevane/";
    EXPECT_FALSE(appdata.empty());
    std::filesystem::create_directory(folder);
    fill(folder);
    p = game_start({}, {{"APPDATA", appdata}}, RLIM_INFINITY, false, workdir);
  }
  ~PlayerRun() { std::filesystem::remove_all(appdata); }
  // Quits the game once its home is up; its log.
  std::string end() {
    EXPECT_TRUE(wait_for_text(p.output, "stack:0:states_tabs", WAIT_MS)) << file_text(p.output);
    kill(p.pid, SIGTERM);
    EXPECT_EQ(game_wait(p, WAIT_MS), 0);
    return file_text(folder + "kezcode.log");
  }
};

}  // namespace

TEST(GameFiles, a_file_the_game_cannot_read_is_told_kept_and_never_copied_over_a_good_one) {
  const std::string identity = record().substr(263 * 4, 64 * 3);  // name, password, device
  PlayerRun unreadable([](const std::string &folder) {
    std::ofstream(folder + "settings-local.dat") << record();
    std::filesystem::create_directory(folder + "settings-cloud.dat");
    std::filesystem::create_directory(folder + "network-id.txt");
  });
  const std::string log = unreadable.end();
  EXPECT_NE(log.find("settings-cloud.dat cannot be read (Is a directory): it is kept as it is and not written this "
                     "run; the game uses the copy in settings-local.dat"),
            std::string::npos);
  EXPECT_NE(log.find("network-id.txt cannot be read (Is a directory): it is kept as it is"), std::string::npos) << log;
  const std::string local = file_text(unreadable.folder + "settings-local.dat");
  EXPECT_EQ(local[4], 70);
  EXPECT_EQ(local.substr(263 * 4, 64 * 3), identity) << "the local copy of the player's identity stood in";
}

// Random, zeroed and twice-damaged files of each kind: each is set aside under a free name, told on
// screen, and the other settings file's copy stands in, so a good file is never lost to defaults.
TEST(GameFiles, a_damaged_file_is_set_aside_once_told_and_the_other_copy_stands_in) {
  const std::string junk(2848, '\xa5'), zeros(2848, '\0'), identity = record().substr(263 * 4, 64 * 3);
  PlayerRun local_random([](const std::string &folder) {
    std::ofstream(folder + "settings-local.dat") << std::string(2848, '\xa5');
    std::ofstream(folder + "settings-local.dat.damaged") << "older";
    std::ofstream(folder + "settings-cloud.dat") << record();
    std::ofstream(folder + "network-id.txt") << "a:not-an-id";
    std::ofstream(folder + "network-id.txt.damaged") << "older";
  });
  PlayerRun cloud_zeroed([](const std::string &folder) {
    std::ofstream(folder + "settings-local.dat") << record();
    std::ofstream(folder + "settings-cloud.dat") << std::string(2848, '\0');
    std::ofstream(folder + "settings-cloud.dat.damaged") << "older";
    std::ofstream(folder + "network-id.txt") << std::string(15, '\0');
  });
  PlayerRun both([](const std::string &folder) {
    std::ofstream(folder + "settings-local.dat") << std::string(2848, '\0');
    std::ofstream(folder + "settings-cloud.dat") << std::string(2848, '\xa5');
  });
  for (PlayerRun *run : {&local_random, &cloud_zeroed, &both})
    EXPECT_TRUE(wait_for_text(run->p.output, "stack:0:menus_error", WAIT_MS)) << "the notice is on screen";
  std::string log = local_random.end();
  EXPECT_NE(log.find("settings-local.dat is damaged (its version word is -1515870811): it is set aside as "
                     "settings-local.dat.damaged-2; the game uses the copy in settings-cloud.dat."),
            std::string::npos)
      << log;
  EXPECT_EQ(file_text(local_random.folder + "settings-local.dat.damaged-2"), junk);
  EXPECT_EQ(file_text(local_random.folder + "settings-local.dat.damaged"), "older");
  EXPECT_EQ(file_text(local_random.folder + "network-id.txt.damaged-2"), "a:not-an-id");
  for (const char *name : {"settings-local.dat", "settings-cloud.dat"}) {
    const std::string saved = file_text(local_random.folder + name);
    EXPECT_EQ(saved[4], 70) << name << ": the cloud copy stood in for the machine's words";
    EXPECT_EQ(saved.substr(263 * 4, 64 * 3), identity) << name;
  }

  log = cloud_zeroed.end();
  EXPECT_NE(log.find("settings-cloud.dat is damaged (its version word is 0): it is set aside as "
                     "settings-cloud.dat.damaged-2; the game uses the copy in settings-local.dat."),
            std::string::npos);
  EXPECT_EQ(file_text(cloud_zeroed.folder + "settings-cloud.dat.damaged-2"), zeros);
  EXPECT_EQ(file_text(cloud_zeroed.folder + "network-id.txt.damaged"), std::string(15, '\0'));
  EXPECT_EQ(file_text(cloud_zeroed.folder + "settings-cloud.dat").substr(263 * 4, 64 * 3), identity)
      << "a zeroed cloud file made no new device id over the local copy";

  log = both.end();
  EXPECT_NE(log.find("settings-local.dat is damaged (its version word is 0): it is set aside as "
                     "settings-local.dat.damaged; the game uses the defaults."),
            std::string::npos);
  EXPECT_EQ(file_text(both.folder + "settings-cloud.dat.damaged"), junk);
  const std::string id = file_text(both.folder + "network-id.txt");
  both.p = game_start({}, {{"APPDATA", both.appdata}});
  log = both.end();
  EXPECT_EQ(log.find("set aside"), std::string::npos) << "the files the last run saved are whole";
  EXPECT_EQ(file_text(both.folder + "network-id.txt"), id) << "the id made once lasts";
}

TEST(GameFiles, a_user_folder_that_cannot_be_made_is_told_on_standard_error_and_the_game_runs_on) {
  const std::string dir = test_folder("e2e-no-folder"), base = dir + "/plain/sub";
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/plain") << "a file, not a folder";
  const std::string mod = dir + "/idle.lua";
  std::ofstream(mod) << "function _init() print('mod running') end";
  GameProcess p = game_start({"-headless", "-mod", mod}, {{"APPDATA", base}}, RLIM_INFINITY, true);
  ASSERT_TRUE(wait_for_text(p.output, "mod running", WAIT_MS)) << file_text(p.output);
  kill(p.pid, SIGTERM);
  EXPECT_EQ(game_wait(p, WAIT_MS), 0);
  EXPECT_EQ(file_text(p.errors), "vantor: cannot use the user folder " + base +
                                     "/Vantor Brevane (Not a directory): the log and the settings are not kept\n");
  std::filesystem::remove_all(dir);
}

// Settings files the player keeps elsewhere through links: saves go through them and the links stay;
// one into a folder that is gone (an unmounted disk, say) cannot be saved, which the first settings
// page left tells on screen, once, with where and why; later saves and the quit's stay quiet.
TEST(GameFiles, settings_are_saved_through_links_and_a_save_that_fails_is_told_once) {
  PlayerRun linked([](const std::string &folder) {
    std::filesystem::create_directory(folder + "../dots");
    std::ofstream(folder + "../dots/local") << record();
    std::filesystem::create_symlink("../dots/local", folder + "settings-local.dat");
    std::filesystem::create_symlink(folder + "../gone/cloud", folder + "settings-cloud.dat");
  });
  const std::string told = "Your settings cannot be saved in " + linked.folder + "../gone (No such file or directory)";
  ASSERT_TRUE(wait_for_text(linked.p.output, "stack:0:states_tabs", WAIT_MS)) << file_text(linked.p.output);
  ASSERT_TRUE(input_until(linked.p, "mousemove 1001 33 click 1", "stack:0:menus_login")) << "the settings tab";
  EXPECT_TRUE(input_until(linked.p, "mousemove 128 33 click 1", told)) << "leaving the first settings page saves";
  EXPECT_TRUE(wait_for_text(linked.p.output, "stack:0:menus_error", WAIT_MS)) << "the notice is on screen";
  linked.end();
  const std::string output = file_text(linked.p.output), saved = file_text(linked.appdata + "/dots/local");
  EXPECT_EQ(output.find(told, output.find(told) + 1), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::is_symlink(linked.folder + "settings-local.dat"));
  ASSERT_EQ(saved.size(), 2848u);
  EXPECT_EQ(saved[4], 70) << "the player's volume, saved where his link leads";
}

// A damaged image (the logo) and sound (the home screen's music) are told on screen, once each, and
// the game plays on without them.
TEST(GameFiles, a_damaged_image_or_sound_of_the_data_folder_is_told_once_and_the_game_plays_on) {
  const std::string install = install_with("logo.png", "\x89PNG\r\n cut short");
  std::filesystem::remove(install + "/data/mus-menu.ogg");
  std::ofstream(install + "/data/mus-menu.ogg") << "OggS and then noise";
  PlayerRun run([](const std::string &) {}, install);
  EXPECT_TRUE(wait_for_text(run.p.output, "stack:0:menus_error", WAIT_MS)) << "the notice is on screen";
  const std::string log = run.end();
  for (const char *told : {"/data/logo.png cannot be used: it is not an image the game can read (",
                           "/data/mus-menu.ogg cannot be used: it is not an Ogg Vorbis sound the game can read. "
                           "The game plays on without it; installing the game again repairs it."}) {
    const size_t at = log.find(told);
    EXPECT_NE(at, std::string::npos) << told << "\n" << log;
    EXPECT_EQ(log.find(told, at + 1), std::string::npos) << "told once: " << told;
  }
  std::filesystem::remove_all(install);
}
