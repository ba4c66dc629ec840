// Starting the real executable in a test: its own APPDATA, captured output, bounded waits.
#include "e2e_process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

// What the waits know of a game a test started: the folders it writes to, and how it ended once it
// has been collected.
struct GameRecord {
  pid_t pid;
  int pidfd;
  std::string appdata, user_folder, output;
  bool reaped;
  int status;
};
static std::vector<GameRecord> game_records;

static GameRecord *_game_record(pid_t pid) {
  for (GameRecord &r : game_records) {
    if (r.pid == pid && !r.reaped) return &r;
  }
  return nullptr;
}

static bool _game_headless(const std::vector<std::string> &args) {
  for (const std::string &a : args) {
    if (a == "-headless") return true;
  }
  return false;
}

// The system GL driver is unloaded at exit, after which the leak checker can name none of its
// allocations and cannot suppress them; windowed runs leave leak checking to the library tests,
// which keep the driver loaded.
static void _game_no_driver_leak_check() {
  const char *asan = getenv("ASAN_OPTIONS");
  std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
  setenv("ASAN_OPTIONS", options.c_str(), 1);
}

GameProcess game_start(const std::vector<std::string> &args,
                       const std::vector<std::pair<std::string, std::string>> &env, rlim_t file_limit,
                       bool errors_apart, const std::string &workdir) {
  GameProcess p;
  p.appdata = test_folder("e2e");
  p.output = p.appdata + "/output.txt";
  if (errors_apart) p.errors = p.appdata + "/errors.txt";
  std::string exe = std::string(VB_BINARY_DIR) + "/vantor";
  p.pid = fork();
  if (p.pid == 0) {
    // A test that ends before it waits on its game (a failed assertion) must not leave it running: it
    // would play on, writing its output and sound, under the tests that follow.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setenv("APPDATA", p.appdata.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("VANTOR_WEB_HOST");
    for (const auto &entry : env) setenv(entry.first.c_str(), entry.second.c_str(), 1);
    if (!_game_headless(args)) _game_no_driver_leak_check();
    if (chdir(workdir.empty() ? VB_BINARY_DIR : workdir.c_str()) != 0) _exit(127);
    int fd = open(p.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(errors_apart ? open(p.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : fd, 2);
    if (file_limit != RLIM_INFINITY) {
      signal(SIGXFSZ, SIG_DFL);  // whatever this test process does with it, the game starts from the default
      struct rlimit cap = {file_limit, file_limit};
      setrlimit(RLIMIT_FSIZE, &cap);
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(exe.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  p.pidfd = (int)syscall(SYS_pidfd_open, p.pid, 0);
  std::string user_folder = p.appdata;
  for (const auto &entry : env) {
    if (entry.first == "APPDATA") user_folder = entry.second;
  }
  game_records.push_back({p.pid, p.pidfd, p.appdata, user_folder, p.output, false, 0});
  return p;
}

// Collects the ended process; its exit status, or minus the signal that ended it.
static int _game_reap(GameProcess &p) {
  int status = 0;
  waitpid(p.pid, &status, 0);
  close(p.pidfd);
  const int ended = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  GameRecord *r = _game_record(p.pid);
  if (r) *r = {r->pid, r->pidfd, r->appdata, r->user_folder, r->output, true, ended};
  return ended;
}

// Whether the game has ended, without collecting it; then *status holds how (as game_wait tells).
static bool _game_record_ended(const GameRecord &r, int *status) {
  if (r.reaped) {
    *status = r.status;
    return true;
  }
  siginfo_t info = {};
  if (waitid(P_PID, r.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != r.pid) return false;
  *status = info.si_code == CLD_EXITED ? info.si_status : -info.si_status;
  return true;
}

// The game started last that writes the file: its output, or a file of the folders it writes to.
static const GameRecord *_game_writing(const std::string &path) {
  for (auto r = game_records.rbegin(); r != game_records.rend(); ++r) {
    for (const std::string &folder : {r->appdata, r->user_folder}) {
      if (path.compare(0, folder.size() + 1, folder + "/") == 0) return &*r;
    }
  }
  return nullptr;
}

bool wait_until(const std::string &path, const std::string &what, int timeout_ms, const std::function<bool()> &holds) {
  const GameRecord *writer = _game_writing(path);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const bool ended = writer && _game_record_ended(*writer, &status);  // before looking: its last words count
    if (holds()) return true;
    if (ended) {
      const std::string out = file_text(writer->output);
      fprintf(stderr, "the game writing %s ended with status %d before %s; the end of its output:\n%s\n",
              path.c_str(), status, what.c_str(), out.substr(out.size() > 2000 ? out.size() - 2000 : 0).c_str());
      return false;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    usleep(20000);  // re-check the file: the process writes it at its own pace
  }
}

GameProcess game_host(const std::vector<std::string> &args, const std::string &ready) {
  for (int attempt = 1;; attempt++) {
    std::vector<std::string> hosting = args;
    const int port = free_udp_port();
    hosting.insert(hosting.end(), {"-port", std::to_string(port)});
    GameProcess p = game_start(hosting);
    p.port = port;
    if (wait_for_text(p.output, ready, 60000) || attempt == 5 ||
        file_text(p.output).find("another program is using it") == std::string::npos)
      return p;
    game_wait(p, 0);
  }
}

int game_wait(GameProcess &p, int timeout_ms) {
  struct pollfd pfd = {p.pidfd, POLLIN, 0};
  if (poll(&pfd, 1, timeout_ms) <= 0) {
    kill(p.pid, SIGKILL);
    _game_reap(p);
    return -1000;
  }
  return _game_reap(p);
}

bool game_ended(GameProcess &p, int *status) {
  struct pollfd pfd = {p.pidfd, POLLIN, 0};
  if (poll(&pfd, 1, 0) <= 0) return false;
  *status = _game_reap(p);
  return true;
}

std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool wait_for_text(const std::string &path, const std::string &text, int timeout_ms) {
  return wait_until(path, "it wrote \"" + text + "\"", timeout_ms,
                    [&] { return file_text(path).find(text) != std::string::npos; });
}

bool wait_for_size(const std::string &path, size_t bytes, int timeout_ms) {
  return wait_until(path, "the file reached " + std::to_string(bytes) + " bytes", timeout_ms, [&] {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (size_t)st.st_size >= bytes;
  });
}

time_t log_time(const std::string &log, const std::string &text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return 0;
  const size_t start = log.rfind('\n', at) + 1;  // npos + 1 is 0: the first line
  struct tm t = {};
  if (sscanf(log.c_str() + start, "[%*d][%d-%d-%d %d:%d:%d]", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
             &t.tm_sec) != 6)
    return 0;
  t.tm_year -= 1900, t.tm_mon -= 1, t.tm_isdst = -1;
  return mktime(&t);
}

std::string game_log(const GameProcess &p) { return file_text(p.appdata + "/Vantor Brevane/kezcode.log"); }

int free_udp_port() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in sin = {};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sin;
  int port = 0;
  if (bind(fd, (sockaddr *)&sin, sizeof sin) == 0 && getsockname(fd, (sockaddr *)&sin, &len) == 0)
    port = ntohs(sin.sin_port);
  close(fd);
  return port;
}

std::string shell_output(const std::string &command) {
  std::string out;
  FILE *f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

std::string output_from(const GameProcess &p, size_t from) {
  const std::string out = file_text(p.output);
  return from < out.size() ? out.substr(from) : std::string();
}

// Whether the game's screen takes the pointer: the last transition it told of has ended (it starts
// with one, from its logo). During a transition a click or the wheel reaches no page.
static bool _screen_steady(const GameProcess &p) {
  const std::string out = file_text(p.output);
  const size_t last = out.rfind("transition:");
  return last != std::string::npos && out.compare(last, 15, "transition:end\n") == 0;
}

bool input_until(const GameProcess &p, const std::string &input, const std::string &effect) {
  const int wait_ms = 30000;
  if (!wait_until(p.output, "its screen transition ended", wait_ms, [&] { return _screen_steady(p); })) return false;
  const size_t from = file_text(p.output).size();
  shell_output("xdotool " + input + " 2>&1");
  return wait_until(p.output, "it wrote \"" + effect + "\"", wait_ms,
                    [&] { return output_from(p, from).find(effect) != std::string::npos; });
}

std::string install_with(const std::string &name, const char *text) {
  const std::string dir = test_folder("e2e-install"), data = dir + "/data/";
  EXPECT_FALSE(dir.empty());
  std::filesystem::create_directory(data);
  for (const auto &entry : std::filesystem::directory_iterator(std::string(VB_BINARY_DIR) + "/data"))
    if (entry.path().filename() != name)
      std::filesystem::create_symlink(entry.path(), data + entry.path().filename().c_str());
  if (text) std::ofstream(data + name) << text;
  return dir;
}

// What a test needs to tell why no window came: whether the game still runs, what it printed, what
// windows the display holds.
static void _x_report_no_window(const GameProcess &p, int timeout_s) {
  const GameRecord *r = _game_record(p.pid);
  int status = 0;
  const bool ended = !r || _game_record_ended(*r, &status);
  fprintf(stderr, "no visible game window after %d s; the game %s\n--- its output:\n%s\n--- its log:\n%s\n"
          "--- the display's named windows:\n%s\n", timeout_s,
          ended ? ("ended with status " + std::to_string(status)).c_str() : "is running",
          file_text(p.output).c_str(), game_log(p).c_str(),
          shell_output("echo DISPLAY=$DISPLAY; xdotool search --name '.' getwindowname %@ 2>&1").c_str());
}

unsigned long x_wait_window(const GameProcess &p, int timeout_s) {
  // The game's own: on a display that tests share, another game's window may still be there.
  const std::string cmd =
      "xdotool search --all --onlyvisible --pid " + std::to_string(p.pid) + " --name 'Vantor Brevane' 2>/dev/null";
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int status;
  do {
    const GameRecord *r = _game_record(p.pid);
    const bool ended = !r || _game_record_ended(*r, &status);  // a game that has ended opens no window
    std::istringstream ids(shell_output(cmd));
    unsigned long id;
    if (ids >> id) return id;
    if (ended) break;
    usleep(20000);  // look again: the window appears when the game gets to it
    clock_gettime(CLOCK_MONOTONIC, &now);
  } while (now.tv_sec - start.tv_sec < timeout_s);
  _x_report_no_window(p, timeout_s);
  return 0;
}

// A window that goes while it is being read is no error here (Xlib would end the process).
static int _x_ignore_error(Display *, XErrorEvent *) { return 0; }

bool x_window_titled(const std::string &title) {
  Display *d = XOpenDisplay(nullptr);
  if (!d) return false;
  XErrorHandler before = XSetErrorHandler(_x_ignore_error);
  const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; i++) {
      XTextProperty text;
      if (!XGetTextProperty(d, children[i], &text, name)) continue;
      found = title == std::string((const char *)text.value, text.nitems);
      XFree(text.value);
    }
    XFree(children);
  }
  XSync(d, False);  // its errors come in before the handler is put back
  XSetErrorHandler(before);
  XCloseDisplay(d);
  return found;
}

bool x_close_window(unsigned long window) {
  Display *d = XOpenDisplay(nullptr);
  if (!d) return false;
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &ev);
  XFlush(d);
  XCloseDisplay(d);
  return true;
}

double x_bright_share(int x, int y, int w, int h) {
  Display *d = XOpenDisplay(nullptr);
  if (!d) return -1;
  XErrorHandler before = XSetErrorHandler(_x_ignore_error);  // a rectangle off the screen reads nothing
  XImage *image = XGetImage(d, DefaultRootWindow(d), x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  XSetErrorHandler(before);
  long bright = 0;
  for (int j = 0; image && j < h; j++) {
    for (int i = 0; i < w; i++) {
      const unsigned long p = XGetPixel(image, i, j);  // 24-bit TrueColor: 0xRRGGBB
      bright += (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
    }
  }
  const bool read = image != nullptr;
  if (read) XDestroyImage(image);
  XCloseDisplay(d);
  return read ? (double)bright / ((double)w * h) : -1;
}

// A game a test leaves running (an assertion ended the test before it waited) is ended with its test:
// it would play on the display the next tests share, under their pointer and in their searches.
namespace {
class GamesEndWithTheirTest : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo &) override {
    for (GameRecord &r : game_records) {
      if (r.reaped) continue;
      kill(r.pid, SIGKILL);
      waitpid(r.pid, nullptr, 0);
      close(r.pidfd);
      r.reaped = true;
      fprintf(stderr, "the test left its game %d running: it was killed\n", (int)r.pid);
    }
    game_records.clear();
  }
};
const bool games_end_with_their_test = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new GamesEndWithTheirTest);
  return true;
}();

// The games start with the signals a shell gives them, whatever started the tests: nohup hands on an
// ignored SIGHUP, which the games would keep, so the tests that hang them up would wait in vain. A
// test that wants a game to inherit an ignored signal sets it around the start.
const bool games_start_with_default_signals = [] {
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) signal(sig, SIG_DFL);
  return true;
}();
}  // namespace
