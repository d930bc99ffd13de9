// The GTK message dialog through which the launcher tells the user that
// something went wrong. GTK must have been initialised.
#ifndef LAUNCHER_MESSAGEDIALOG_H_
#define LAUNCHER_MESSAGEDIALOG_H_

// Shows `text` under the heading "Error reading" and returns once the user
// has closed the dialog; the answer is logged, not returned. `buttons` 1
// gives a single OK button, any other value OK and Cancel.
void RunMessageDialog(const char* text, int buttons);

#endif  // LAUNCHER_MESSAGEDIALOG_H_
