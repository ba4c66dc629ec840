// A test's watch on a folder (inotify): whether any file in it was opened, to show that a refused
// name never reached it.
#pragma once

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

class OpenWatch {
 public:
  explicit OpenWatch(const std::string &folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch &) = delete;
  OpenWatch &operator=(const OpenWatch &) = delete;

  // True when the watch works and nothing in the folder was opened or read since it began.
  bool untouched() const {
    char events[4096];
    return fd_ >= 0 && read(fd_, events, sizeof events) < 0 && errno == EAGAIN;
  }

 private:
  int fd_;
};
