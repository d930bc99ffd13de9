/*
 * Polls every 50 ms on the GTK main loop for a visible message dialog, records whether it has OK
 * and Cancel buttons and both of its texts, then answers it with the stored response. The timer
 * removes itself after its one answer and zeroes timer_, so the destructor removes the timer only
 * when no dialog ever came.
 */
#include "tests/dialog_answer.h"

#include <gtk/gtk.h>

namespace {

GtkMessageDialog* FindDialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  // When several message dialogs are visible, the last one in the toplevel list is the one
  // answered.
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_MESSAGE_DIALOG(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

}  // namespace

DialogAnswer::DialogAnswer(int response) : response_(response) {
  timer_ = g_timeout_add(50, reinterpret_cast<GSourceFunc>(&DialogAnswer::OnTimer), this);
}

DialogAnswer::~DialogAnswer() {
  if (timer_) g_source_remove(timer_);
}

int DialogAnswer::OnTimer(void* data) {
  auto* self = static_cast<DialogAnswer*>(data);
  GtkMessageDialog* dialog = FindDialog();
  if (!dialog) return G_SOURCE_CONTINUE;
  self->shown_ = true;
  self->hasOk_ = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  self->hasCancel_ = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  gchar* primary = nullptr;
  gchar* secondary = nullptr;
  // Each text comes out of g_object_get as a copy, or null, and is freed right after it is copied.
  g_object_get(dialog, "text", &primary, "secondary-text", &secondary, nullptr);
  self->primary_ = primary ? primary : "";
  self->secondary_ = secondary ? secondary : "";
  g_free(primary);
  g_free(secondary);
  // Zeroed before answering, because returning G_SOURCE_REMOVE ends the timer and the destructor
  // must not remove it again.
  self->timer_ = 0;
  gtk_dialog_response(GTK_DIALOG(dialog), self->response_);
  return G_SOURCE_REMOVE;
}
