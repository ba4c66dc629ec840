// The log: line forms, the queue before the file opens, and the file's framing.
#include "kez_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "kez_driver-files.h"
#include "kez_driver-sdl2.h"
#include "kez_log_internal.h"
#include "test_folder.h"

namespace {

std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string capture_log(const int *port, const char *file, const char *message) {
  log_set_instance(port);
  testing::internal::CaptureStdout();
  log_printf(file, 12, "f", "%s", message);
  std::string out = testing::internal::GetCapturedStdout();
  log_set_instance(nullptr);
  return out;
}

class LogFile : public testing::Test {
 protected:
  // APPDATA points the user folder at a fresh folder, and the log lives under it in a folder named
  // by app_name. Clearing app_name keeps the file closed until a test names the app.
  void SetUp() override {
    base = test_folder("log");
    ASSERT_FALSE(base.empty());
    setenv("APPDATA", base.c_str(), 1);
    driver_app_create();
    app_info->app_name[0] = 0;
    _driver_log_deinit();  // a log file another test left open would take this test's lines
  }
  void TearDown() override {
    _driver_log_deinit();
    free(app_info);
    app_info = nullptr;
    std::filesystem::remove_all(base);
  }
  std::string path() { return base + "/Test App/kezcode.log"; }
  std::string base;
};

}  // namespace

// The module is the file name without its folders and extension. One trailing newline in the
// message is not doubled, and an empty message still ends its line.
TEST(LogLine, port_zero_gives_short_form_with_module_name_and_newline) {
  int port = 0;
  EXPECT_EQ(capture_log(&port, "src/game", "hello"), "[game:f:12] hello\n");
  EXPECT_EQ(capture_log(&port, "src/game.cc", "hello\n"), "[game:f:12] hello\n");
  EXPECT_EQ(capture_log(&port, "/w/src/game_settings.cc", ""), "[game_settings:f:12] \n");
  EXPECT_EQ(capture_log(&port, "a.b/c", "x"), "[c:f:12] x\n") << "a dot in a folder name is not an extension";
}

TEST(LogLine, port_gives_long_form_with_instance_and_time) {
  int port = 27015;
  std::string line = capture_log(&port, "src/game", "hello");
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[27015\]\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]\[game:f:12\] hello\n)")))
      << line;
}

TEST(LogLine, no_game_gives_instance_minus_one) {
  std::string line = capture_log(nullptr, "x.cc", "m");
  EXPECT_EQ(line.rfind("[-1][", 0), 0u) << line;
}

TEST(LogLine, driver_lines_keep_the_short_form_whatever_the_port) {
  int port = 27015;
  log_set_instance(&port);
  testing::internal::CaptureStdout();
  driver_log_printf("kezcode/util/kez_driver-sdl2.cc", 7, "g", "x=%d", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[kez_driver-sdl2:g:7] x=3\n");
  log_set_instance(nullptr);
}

// Valid two-, three- and four-byte UTF-8 stays as it is, while control bytes, DEL among them,
// become \x escapes.
TEST(LogLine, outside_bytes_stay_only_when_they_are_printable_utf8) {
  EXPECT_EQ(log_escape("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x80", 64), "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x80");
  EXPECT_EQ(log_escape("a\001b\177", 64), "a\\x01b\\x7f");
  // A stray continuation, a cut sequence, a surrogate, an overlong form and a code past U+10FFFF.
  EXPECT_EQ(log_escape("\x80 \xc3( \xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80", 64),
            "\\x80 \\xc3( \\xed\\xa0\\x80 \\xc0\\xaf \\xf4\\x90\\x80\\x80");
  // With a limit of 3, the first byte of the two-byte character is escaped and the note gives the
  // whole length of 4 bytes.
  EXPECT_EQ(log_escape("ab\xc3\xa9", 3), "ab\\xc3 ... (4 bytes)") << "a character cut by the limit";
}

// Lines logged while app_name is empty wait in the queue. Init writes its marker first and then
// the queued lines in order. The closing marker is 22 bytes: a newline, the 20 characters of
// [_driver_log_deinit] and a newline.
TEST_F(LogFile, lines_before_the_file_opens_reach_it_in_order) {
  int port = 0;
  log_set_instance(&port);
  testing::internal::CaptureStdout();
  LOG_PRINTF("first");
  LOG_PRINTF("second");
  const int pending = _driver_log_pending();
  snprintf(app_info->app_name, sizeof app_info->app_name, "Test App");
  _driver_log_init();
  LOG_PRINTF("third");
  testing::internal::GetCapturedStdout();
  log_set_instance(nullptr);
  EXPECT_GE(pending, 2);
  _driver_log_deinit();
  std::string text = read_all(path());
  EXPECT_EQ(text.rfind("[_driver_log_init]\n", 0), 0u);
  size_t a = text.find("] first"), b = text.find("] second"), c = text.find("] third");
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(text.substr(text.size() - 22), "\n[_driver_log_deinit]\n");
  EXPECT_EQ(_driver_log_pending(), 0);
}

// The folder under /proc cannot be made, so the file never opens and the queue stops growing at
// 4096.
TEST_F(LogFile, unwritable_user_folder_caps_the_queue) {
  setenv("APPDATA", "/proc/no-such-folder", 1);
  snprintf(app_info->app_name, sizeof app_info->app_name, "Test App");
  for (int i = 0; i < 10000; i++) _driver_log_write("line %d\n", i);
  EXPECT_LE(_driver_log_pending(), 4096);
  EXPECT_GT(_driver_log_pending(), 0);
}

// app_name is already set when old run is written, yet the file init opens does not hold it.
TEST_F(LogFile, each_run_starts_a_new_file) {
  snprintf(app_info->app_name, sizeof app_info->app_name, "Test App");
  _driver_log_write("old run\n");
  _driver_log_init();
  _driver_log_write("new run\n");
  _driver_log_deinit();
  std::string text = read_all(path());
  EXPECT_EQ(text.find("old run"), std::string::npos);
  EXPECT_NE(text.find("new run"), std::string::npos);
}

// Each line is 51 bytes, so 1000 lines fill 4096 bytes many times. The .1 file is overwritten at
// each move. The 200 bytes of slack cover the markers and the line that crosses the bound. The
// last number in .1 plus one is the first in the new file, so no line is lost.
TEST_F(LogFile, at_its_bound_the_file_is_moved_aside_over_the_older_one_and_keeps_the_newest_lines) {
  snprintf(app_info->app_name, sizeof app_info->app_name, "Test App");
  _driver_log_set_max(4096);
  _driver_log_init();
  for (int i = 0; i < 1000; i++) _driver_log_write("line %04d %s\n", i, std::string(40, 'x').c_str());
  _driver_log_deinit();
  // The bound is restored so that later tests write under the usual limit.
  _driver_log_set_max(64u << 20);
  const std::string text = read_all(path()), older = read_all(path() + ".1");
  EXPECT_LE(text.size(), 4096u + 200);
  EXPECT_LE(older.size(), 4096u + 200);
  EXPECT_NE(text.find("line 0999"), std::string::npos) << "the newest line";
  EXPECT_EQ(text.rfind("[_driver_log_init]\n[kez_log] the lines before these are in kezcode.log.1\n", 0), 0u) << text;
  EXPECT_NE(older.find("[kez_log] the log file is full: it goes on in a new file\n"), std::string::npos) << older;
  // The older file holds the lines just before the newest file's first.
  const size_t first = text.find("line "), last = older.rfind("line ");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(std::stoi(older.substr(last + 5, 4)) + 1, std::stoi(text.substr(first + 5, 4)));
  EXPECT_EQ(text.substr(text.size() - 22), "\n[_driver_log_deinit]\n");
}
