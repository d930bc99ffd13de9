/*
 * Finds an applet's window by polling xdotool every 100 ms until the deadline, keeping only the
 * first id it prints. Closes a window by sending it a WM_DELETE_WINDOW client message over a
 * display connection opened for that one call.
 */
#include "tests/applet_window.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/test.h"

std::string WaitForWindow(const std::string& name, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string id = ShellOutput("xdotool search --onlyvisible --name '" + name + "' 2>/dev/null");
    id = id.substr(0, id.find('\n'));
    if (!id.empty()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

bool CloseWindow(const std::string& id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  // The id is parsed as decimal, the form in which xdotool prints it.
  Window window = strtoul(id.c_str(), nullptr, 10);
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  // The event waits in Xlib's output queue until the connection is closed.
  XCloseDisplay(display);  // Flushes the message out.
  return true;
}
