// Folders a test makes for itself, all inside the test process's own temporary folder (TMPDIR, which
// test_main makes and removes at the end): a test that fails half-way leaves nothing behind.
#pragma once

#include <cstdlib>
#include <string>

// A new empty folder named for the tag; empty when none can be made.
inline std::string test_folder(const std::string &tag) {
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantor-" + tag + "-XXXXXX";
  return mkdtemp(&pattern[0]) ? pattern : "";
}
