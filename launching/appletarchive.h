// The applet jars that the archive attribute of an applet page names, and the
// rule that keeps the local paths made from the page below the applet
// directory.
#ifndef LAUNCHING_APPLETARCHIVE_H_
#define LAUNCHING_APPLETARCHIVE_H_

#include <string>
#include <string_view>
#include <vector>

// The archive list split at every ",", the pieces as they stand (not
// trimmed): an empty list is one empty piece, "a,,b" has an empty middle one.
std::vector<std::string> SplitArchiveList(std::string_view archive);

// True when `path`, a part of a local path taken from the gateway's page,
// has no ".." component and no byte below 0x20: appended to a directory path
// that ends in "/", it names that directory or a place below it.
bool StaysInAppletDirectory(std::string_view path);

#endif  // LAUNCHING_APPLETARCHIVE_H_
