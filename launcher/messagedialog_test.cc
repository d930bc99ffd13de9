// Runs real dialogs under the test display and answers them from a timer on
// the dialog's own main loop.
#include "launcher/messagedialog.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test.h"

namespace {

// What the timer found in the dialog, and the answer it gave.
struct Probe {
  int answer = 0;
  bool found = false;
  bool hasOk = false;
  bool hasCancel = false;
  std::string primary;
  std::string secondary;
};

GtkMessageDialog* FindDialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_MESSAGE_DIALOG(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

gboolean AnswerDialog(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  GtkMessageDialog* dialog = FindDialog();
  if (!dialog) return G_SOURCE_CONTINUE;
  probe->found = true;
  probe->hasOk = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  probe->hasCancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  gchar* primary = nullptr;
  gchar* secondary = nullptr;
  g_object_get(dialog, "text", &primary, "secondary-text", &secondary, nullptr);
  probe->primary = primary ? primary : "";
  probe->secondary = secondary ? secondary : "";
  g_free(primary);
  g_free(secondary);
  gtk_dialog_response(GTK_DIALOG(dialog), probe->answer);
  return G_SOURCE_REMOVE;
}

TEST(MessageDialogTest, ButtonsAndLoggedAnswers) {
  gtk_init(nullptr, nullptr);
  struct {
    int buttons;
    int answer = 0;
    bool cancelButton;
    std::vector<std::string> logged;
  } const kCases[] = {
      {1, GTK_RESPONSE_OK, false,
       {"Tavo::LinuxAppLaucher.info Dialog run = -5 (linuxapplauncher)",
        "Tavo::LinuxAppLaucher.info Dialog run = GTK_RESPONSE_OK (linuxapplauncher)"}},
      {5, GTK_RESPONSE_CANCEL, true,
       {"Tavo::LinuxAppLaucher.info Dialog run = -6 (linuxapplauncher)",
        "Tavo::LinuxAppLaucher.info Dialog run = GTK_RESPONSE_CANCEL (linuxapplauncher)"}},
      {5, GTK_RESPONSE_DELETE_EVENT, true,
       {"Tavo::LinuxAppLaucher.info Dialog run = -4 (linuxapplauncher)",
        "Tavo::LinuxAppLaucher.info Dialog run = GTK_RESPONSE_DELETE_EVENT (linuxapplauncher)"}},
      {3, GTK_RESPONSE_NONE, true, {"Tavo::LinuxAppLaucher.info Dialog run = -1 (linuxapplauncher)"}},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    Probe probe;
    probe.answer = c.answer;
    g_timeout_add(50, AnswerDialog, &probe);
    RunMessageDialog("first line\nsecond line", c.buttons);
    ASSERT_TRUE(probe.found);
    EXPECT_TRUE(probe.hasOk);
    EXPECT_EQ(c.cancelButton, probe.hasCancel) << c.buttons;
    EXPECT_EQ("Error reading", probe.primary);
    EXPECT_EQ("first line\nsecond line", probe.secondary);
    EXPECT_EQ(c.logged, log.Lines());
  }
}

}  // namespace
