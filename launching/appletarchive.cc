/*
 * Splits an applet's archive list into jar names and checks page-supplied paths against climbing
 * out of the applet directory.
 */
#include "launching/appletarchive.h"

std::vector<std::string> SplitArchiveList(std::string_view archive) {
  std::vector<std::string> pieces;
  for (size_t comma = archive.find(','); comma != std::string_view::npos;
       comma = archive.find(',')) {
    pieces.emplace_back(archive.substr(0, comma));
    // Each pass drops one piece and its comma; the text after the last comma becomes the final
    // piece below.
    archive.remove_prefix(comma + 1);
  }
  pieces.emplace_back(archive);
  return pieces;
}

bool StaysInAppletDirectory(std::string_view path) {
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20) return false;  // no place in a file name
  }
  for (;;) {
    size_t slash = path.find('/');
    if (path.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}
