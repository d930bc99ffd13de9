// Runs real dialogs under the test display and answers them from a timer on
// the dialog's own main loop.
#include "launcher/messagedialog.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dialog_answer.h"
#include "tests/test.h"

namespace {

// Each case runs a real dialog, lets DialogAnswer reply with `answer`, and checks the buttons
// shown, both texts and the logged lines; buttons 3 shows that any value other than 1 gives OK and
// Cancel.
TEST(MessageDialogTest, ButtonsAndLoggedAnswers) {
  gtk_init(nullptr, nullptr);
  struct {
    int buttons;
    int answer;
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
      {3, GTK_RESPONSE_NONE, true,
       {"Tavo::LinuxAppLaucher.info Dialog run = -1 (linuxapplauncher)"}},
  };
  // A new LogCapture per case keeps earlier cases' lines out of this case's comparison.
  for (const auto& c : kCases) {
    LogCapture log;
    // Set up before the call because RunMessageDialog blocks until the dialog has been answered.
    DialogAnswer answer(c.answer);
    RunMessageDialog("first line\nsecond line", c.buttons);
    ASSERT_TRUE(answer.shown());
    EXPECT_TRUE(answer.hasOk());
    EXPECT_EQ(c.cancelButton, answer.hasCancel()) << c.buttons;
    EXPECT_EQ("Error reading", answer.primary());
    EXPECT_EQ("first line\nsecond line", answer.secondary());
    // For GTK_RESPONSE_NONE only the numeric line appears, since OnResponse names just three
    // responses.
    EXPECT_EQ(c.logged, log.Lines());
  }
}

}  // namespace
