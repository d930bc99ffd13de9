// Runs the installer's tools (unzip, dpkg, rpm2cpio, cpio, mkdir, cp, mv,
// sed) as argument vectors, never through a shell: blanks, quotes or ";" in
// a path are part of that one argument and nothing else.
#ifndef TRUST_COMMAND_H_
#define TRUST_COMMAND_H_

#include <string>
#include <vector>

// A program (looked up in PATH) and its arguments.
using Command = std::vector<std::string>;

// The command as a shell would read it, for log lines: words joined by
// blanks, a word holding anything but letters, digits and "-_./=:@%+,"
// in single quotes.
std::string CommandText(const Command& command);
// The texts of `commands` joined by `separator` (" && " or " | ").
std::string CommandText(const std::vector<Command>& commands, const char* separator);

// Runs `command` with standard input and output on /dev/null (standard output
// is the browser's channel) and standard error shared, and waits for it.
// True when it exited with status 0; otherwise false with one log line.
bool RunCommand(const Command& command);

// Runs `producer` with its standard output piped into `consumer`, as
// "producer | consumer", and waits for both. When `output` is not null it
// receives what `consumer` writes to standard output; otherwise that goes to
// /dev/null. True when both exited with status 0; otherwise false, logged.
bool RunPipe(const Command& producer, const Command& consumer, std::string* output = nullptr);

#endif  // TRUST_COMMAND_H_
