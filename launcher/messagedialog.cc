/*
 * Shows an error text in a GTK message dialog and blocks until the user answers it.
 * RunMessageDialog builds the dialog under a hidden parent window and spins gtk_main; OnResponse
 * logs the answer and destroys the dialog; the dialog's destroy signal ends gtk_main, so the call
 * can return and free the parent.
 */
#include "launcher/messagedialog.h"

#include <gtk/gtk.h>

#include "support/gwlog.h"

namespace {

// The dialog's answer is logged as the launcher's.
constexpr char kModule[] = "Tavo::LinuxAppLaucher";
constexpr char kSource[] = "linuxapplauncher";

// Logs the raw response id first, then its name for OK, Cancel and a window close; any other id,
// such as GTK_RESPONSE_NONE (-1), gets only the numeric line.
void OnResponse(GtkDialog* dialog, gint response, gpointer) {
  GW_LOG_AS(kSource, GWLOG_INFO, kModule, "Dialog run = %d", response);
  if (response == GTK_RESPONSE_OK) {
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "Dialog run = GTK_RESPONSE_OK");
  } else if (response == GTK_RESPONSE_CANCEL) {
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "Dialog run = GTK_RESPONSE_CANCEL");
  } else if (response == GTK_RESPONSE_DELETE_EVENT) {
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "Dialog run = GTK_RESPONSE_DELETE_EVENT");
  }
  // Destroying the dialog fires the destroy handler that quits gtk_main in RunMessageDialog;
  // without it that call never returns.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void RunMessageDialog(const char* text, int buttons) {
  // A parent for the dialog only; it is never shown.
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Any value but GTK_BUTTONS_OK (1), for example 3 or 5, falls to OK and Cancel.
  GtkButtonsType set = buttons == GTK_BUTTONS_OK ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL;
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_INFO, set, "Error reading");
  // The text goes in as the argument of "%s", so a '%' in it is shown as it is rather than read as
  // a conversion.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text);
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(dialog);
  gtk_main();
  gtk_widget_destroy(parent);
}
