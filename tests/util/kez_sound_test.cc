// The sound registry: names found in the data folder by extension, remembered misses within a bound,
// names that could lead out of the folders refused, separate sample and stream records, and the
// once-a-second report of changed files.
#include "kez_sound.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data_override.h"
#include "kez_driver-sdl2.h"
#include "kez_sound_internal.h"
#include "open_watch.h"
#include "test_folder.h"

namespace {

// The sound clock once a test passes fake_clock to _sound_clock_set; reload ages are measured
// against it.
int64_t fake_now;
int64_t fake_clock() { return fake_now; }

// A short 16-bit mono WAV file at 44100 Hz.
std::string beep_wav() {
  // Little-endian writers: u16 puts the low byte first, u32 the low half first.
  auto u16 = [](int v) { return std::string{(char)(v & 255), (char)((v >> 8) & 255)}; };
  auto u32 = [&u16](uint32_t v) { return u16((int)(v & 0xffff)) + u16((int)(v >> 16)); };
  std::string data(400, '\x10');
  // The RIFF size counts the 36 header bytes after it plus the data. The fmt chunk gives PCM 1,
  // one channel, 44100 Hz, 88200 bytes a second (44100 x 2), 2-byte frames of 16 bits, and then
  // 400 data bytes, which is 200 samples.
  return "RIFF" + u32(36 + (uint32_t)data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) + u32(88200) +
         u16(2) + u16(16) + "data" + u32((uint32_t)data.size()) + data;
}

// A data override folder of its own, a running (paused) mixer and a fresh registry for every test.
class SoundFiles : public DataOverrideTest {
 protected:
  // The mixer is paused as soon as it starts, so loads play nothing.
  void SetUp() override {
    override_open("sound");
    _driver_audio_init();
    ASSERT_NE(driver_mixer, nullptr);
    SDL_PauseAudio(1);
    sound_init();
  }
  // Clears any clock hook a test set, so that none carries into the next test.
  void TearDown() override {
    sound_deinit();
    _driver_audio_deinit();
    _sound_clock_set(nullptr);
    override_close();
  }
  // app_info is freed once for the suite, not after each test.
  static void TearDownTestSuite() {
    free(app_info);
    app_info = nullptr;
  }

  std::string file(const std::string &name, const std::string &bytes) {
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void file_time(const std::string &name, int64_t seconds) {
    struct utimbuf times = {(time_t)seconds, (time_t)seconds};
    ASSERT_EQ(utime((folder + "/" + name).c_str(), &times), 0);
  }
  // Each search resumes one byte past the last hit, so overlapping hits count too.
  static int count(const std::string &text, const std::string &line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) n++;
    return n;
  }
};

}  // namespace

// A second load of the missing name neither searches nor reports again.
TEST_F(SoundFiles, missing_sample_is_searched_for_and_reported_once) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(sound_sample_load("nothing"), 0);
  EXPECT_EQ(sound_sample_load("nothing"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(err, ":: trying load sample nothing\n"), 1);
  EXPECT_EQ(count(err, "unable to find sample nothing\n"), 1);
  EXPECT_EQ(sound_registry->samples.at("nothing").path[0], 0);
}

// Each kept miss costs exactly two lines: a trying line and an unable line. Past SOUND_MISSES_MAX,
// misses add neither records nor lines. The 100000-character name fits no path, so it gives no
// stream record and no line.
TEST_F(SoundFiles, names_never_found_cost_bounded_records_and_lines_and_found_ones_still_load) {
  testing::internal::CaptureStderr();
  for (size_t i = 0; i < 4 * SOUND_MISSES_MAX; i++) sound_sample_load(("nothing-" + std::to_string(i)).c_str());
  for (int i = 0; i < 3; i++) sound_stream_load(std::string(100000, 'x').c_str());  // no path holds it
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sound_registry->samples.size(), SOUND_MISSES_MAX);
  EXPECT_EQ(sound_registry->streams.size(), 0u);
  EXPECT_EQ(count(err, "\n"), 2 * (int)SOUND_MISSES_MAX);
  file("beep.wav", beep_wav());
  EXPECT_NE(sound_sample_load("beep"), 0);
}

// The names tried are a ../ path to a sibling folder, a link pointing outside, a ../ that would
// come back in, and a backslash form. OpenWatch checks that nothing outside was opened.
TEST_F(SoundFiles, a_name_that_could_lead_out_of_the_folders_is_refused_and_nothing_outside_is_opened) {
  const std::string outside = test_folder("sound-outside");
  file("beep.wav", beep_wav());
  std::ofstream(outside + "/secret.wav", std::ios::binary) << beep_wav();
  std::filesystem::create_symlink(outside + "/secret.wav", folder + "/link.wav");
  const std::string up = "../" + std::filesystem::path(outside).filename().string() + "/secret";
  OpenWatch watch(outside);
  for (const std::string &name : {up, std::string("link"), std::string("x/../beep"), std::string("..\\beep")}) {
    EXPECT_EQ(sound_lookup(name.c_str()), SOUND_OUTSIDE) << name;
    EXPECT_EQ(sound_sample_load(name.c_str()), 0) << name;
    EXPECT_EQ(sound_stream_load(name.c_str()), 0) << name;
  }
  EXPECT_TRUE(watch.untouched());
  EXPECT_EQ(sound_lookup("beep"), SOUND_FOUND);
  EXPECT_EQ(sound_lookup("none"), SOUND_MISSING);
  std::filesystem::remove_all(outside);
}

// Repeated loads return the same handles without logging again, and the stream record keeps the
// full path.
TEST_F(SoundFiles, sample_and_stream_of_one_name_have_their_own_records) {
  file("beep.wav", beep_wav());
  testing::internal::CaptureStderr();
  int sample = sound_sample_load("beep"), stream = sound_stream_load("beep");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(sample, 0);
  EXPECT_NE(stream, 0);
  EXPECT_NE(sample, stream);
  EXPECT_EQ(sound_sample_load("beep"), sample);
  EXPECT_EQ(sound_stream_load("beep"), stream);
  EXPECT_EQ(count(err, "doing load sample beep\n"), 1);
  EXPECT_EQ(count(err, "trying load stream beep\n"), 1);
  EXPECT_EQ(count(err, "doing load stream beep\n"), 1);
  EXPECT_EQ(sound_registry->streams.at("beep").path, folder + "/beep.wav");
}

// tone.wav is found as given, ahead of tone.wav.wav, and pad shows that ogg is tried before mp3.
// hum.caf is found but fails to load, yet its record keeps the path.
TEST_F(SoundFiles, find_tries_the_name_as_given_then_each_extension_in_order) {
  file("tone.wav", beep_wav());
  file("tone.wav.wav", beep_wav());
  file("pad.mp3", "not audio");
  file("pad.ogg", "not audio");
  file("hum.caf", "not audio");
  EXPECT_EQ(_sound_find("tone.wav"), folder + "/tone.wav");
  EXPECT_EQ(_sound_find("pad"), folder + "/pad.ogg");
  EXPECT_EQ(_sound_find("hum"), folder + "/hum.caf");
  EXPECT_EQ(_sound_find("none"), "");
  EXPECT_EQ(sound_sample_load("hum"), 0) << "found, but no loader takes it";
  EXPECT_EQ(sound_registry->samples.at("hum").path, folder + "/hum.caf");
}

// With mtime 2000, the reloads at 2000 and 2001 find it too new and 2002 reports it. mtime 2001 is
// not looked at in the second already checked, 2002, and is reported at 2003. So there are two
// lines, and file_time ends at 2001.
TEST_F(SoundFiles, reload_reports_a_settled_change_once_and_at_most_once_a_second) {
  file("beep.wav", beep_wav());
  file_time("beep.wav", 1000);
  ASSERT_NE(sound_sample_load("beep"), 0);
  _sound_clock_set(fake_clock);
  testing::internal::CaptureStderr();
  file_time("beep.wav", 2000);
  for (fake_now = 2000; fake_now <= 2002; fake_now++) sound_reload();  // reported once 2 s old
  file_time("beep.wav", 2001);
  fake_now = 2002;
  sound_reload();  // the same second: not looked at
  for (fake_now = 2003; fake_now <= 2005; fake_now++) sound_reload();
  std::string err = testing::internal::GetCapturedStderr();
  std::string line = "sample reload: " + folder + "/beep.wav\n";
  EXPECT_EQ(err, line + line);
  EXPECT_EQ(sound_registry->samples.at("beep").file_time, 2001);
}

// With the registry null, both loaders answer 0 and sound_reload returns without work.
TEST(SoundRegistry, without_a_registry_every_name_is_silent) {
  ASSERT_EQ(sound_registry, nullptr);
  EXPECT_EQ(sound_sample_load("sfx-hit"), 0);
  EXPECT_EQ(sound_stream_load("mus-menu"), 0);
  sound_reload();
}
