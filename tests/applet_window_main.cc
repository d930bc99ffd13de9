// Finds an applet's window on the display (DISPLAY), saves what it shows as a
// PNG file and closes it as a window manager's close button does, for the
// demo:
//
//   applet_window_tool find PATTERN SECONDS   prints the id of the first visible window whose
//                                             title matches PATTERN (xdotool), waiting that long
//   applet_window_tool png ID FILE            saves the window's picture once it is painted
//   applet_window_tool close ID               sends it the WM_DELETE_WINDOW message
//
// Exits with 0 when done, 1 when not, 2 on a usage error.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/applet_window.h"

namespace {

// True when the picture holds more than one colour: the window is painted.
bool Painted(GdkPixbuf* picture) {
  const guchar* pixels = gdk_pixbuf_read_pixels(picture);
  int channels = gdk_pixbuf_get_n_channels(picture);
  int stride = gdk_pixbuf_get_rowstride(picture);
  for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(picture); ++x) {
      if (memcmp(pixels, pixels + y * stride + x * channels, channels) != 0) return true;
    }
  }
  return false;
}

// Takes the window's picture, up to five seconds until it is painted, and
// saves it (painted or not) as PNG.
bool SavePicture(const std::string& id, const char* file) {
  gdk_init(nullptr, nullptr);
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  GdkWindow* window =
      gdk_x11_window_foreign_new_for_display(display, strtoul(id.c_str(), nullptr, 10));
  if (!window) return false;
  GdkPixbuf* picture = nullptr;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    if (picture) g_object_unref(picture);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    picture = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                         gdk_window_get_height(window));
  } while (picture && !Painted(picture) && std::chrono::steady_clock::now() < deadline);
  g_object_unref(window);
  if (!picture) return false;
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save(picture, file, "png", &error, nullptr);
  if (error) {
    fprintf(stderr, "cannot save %s: %s\n", file, error->message);
    g_error_free(error);
  }
  g_object_unref(picture);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "find" && argc == 4) {
    std::string id = WaitForWindow(argv[2], atoi(argv[3]));
    if (id.empty()) return 1;
    printf("%s\n", id.c_str());
    return 0;
  }
  if (command == "png" && argc == 4) return SavePicture(argv[2], argv[3]) ? 0 : 1;
  if (command == "close" && argc == 3) return CloseWindow(argv[2]) ? 0 : 1;
  fprintf(stderr, "usage: %s find PATTERN SECONDS | png ID FILE | close ID\n", argv[0]);
  return 2;
}
