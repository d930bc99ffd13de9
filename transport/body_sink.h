// GWBodySink: where an answer body goes as it arrives, so that a body of any
// size passes through the transport in pieces of one read instead of being
// held whole. GWStrSink collects it in a string; file_sink.h writes it to a
// file.
#ifndef TRANSPORT_BODY_SINK_H_
#define TRANSPORT_BODY_SINK_H_

class GWStr;

class GWBodySink {
 public:
  virtual ~GWBodySink() = default;
  // Takes the next `n` bytes of the body (n > 0), valid only during the
  // call. Returns 0, or an errno value that stops the body: the request then
  // fails with class 1 and that value.
  virtual int write(const char* bytes, int n) = 0;
};

// Appends the body to a string that the caller owns and empties first.
class GWStrSink : public GWBodySink {
 public:
  explicit GWStrSink(GWStr* out) : m_out(out) {}
  int write(const char* bytes, int n) override;

 private:
  GWStr* m_out;
};

#endif  // TRANSPORT_BODY_SINK_H_
