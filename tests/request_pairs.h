// A launch request's key/value pairs, as tests write them, and the one way to
// hand them to a command line: each key, then its value, as the request
// splitter does.
#ifndef TESTS_REQUEST_PAIRS_H_
#define TESTS_REQUEST_PAIRS_H_

#include <string>
#include <utility>
#include <vector>

#include "launcher/tavocmd.h"

using Pairs = std::vector<std::pair<std::string, std::string>>;

inline void Fill(CmdLine* cmd, const Pairs& pairs) {
  for (const auto& [key, value] : pairs) {
    cmd->AddToken(key.c_str(), true);
    cmd->AddToken(value.c_str(), false);
  }
}

#endif  // TESTS_REQUEST_PAIRS_H_
