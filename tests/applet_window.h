// Finds an applet's window on the display by its title, and closes it as a
// window manager's close button does, for tests that run an applet.
#ifndef TESTS_APPLET_WINDOW_H_
#define TESTS_APPLET_WINDOW_H_

#include <string>

// Waits up to `seconds` for a visible window whose title matches `name` (an
// xdotool search pattern) and returns its id, or "" when none came.
std::string WaitForWindow(const std::string& name, int seconds);

// Asks the window `id` to close (the WM_DELETE_WINDOW message); false when
// the display cannot be opened.
bool CloseWindow(const std::string& id);

#endif  // TESTS_APPLET_WINDOW_H_
