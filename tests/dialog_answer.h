// Answers, from a timer on the GTK main loop of the test's own thread, the
// message dialog that the code under test shows next, and records what the
// dialog showed. GTK must be initialised.
#ifndef TESTS_DIALOG_ANSWER_H_
#define TESTS_DIALOG_ANSWER_H_

#include <string>

class DialogAnswer {
 public:
  // `response` is the GTK response id to answer with.
  explicit DialogAnswer(int response);
  // Stops waiting for a dialog that never came.
  ~DialogAnswer();
  DialogAnswer(const DialogAnswer&) = delete;
  DialogAnswer& operator=(const DialogAnswer&) = delete;

  bool shown() const { return shown_; }
  bool hasOk() const { return hasOk_; }
  bool hasCancel() const { return hasCancel_; }
  const std::string& primary() const { return primary_; }
  const std::string& secondary() const { return secondary_; }

 private:
  static int OnTimer(void* self);

  int response_;
  unsigned timer_ = 0;
  bool shown_ = false;
  bool hasOk_ = false;
  bool hasCancel_ = false;
  std::string primary_;
  std::string secondary_;
};

#endif  // TESTS_DIALOG_ANSWER_H_
