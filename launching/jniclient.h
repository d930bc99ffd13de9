// JNIClient, the host of the Java VM that runs an applet inside the launcher's
// own process. The launcher object derives from it as its second base.
#ifndef LAUNCHING_JNICLIENT_H_
#define LAUNCHING_JNICLIENT_H_

class JNIClient {
 public:
  JNIClient() = default;
  JNIClient(const JNIClient&) = delete;
  JNIClient& operator=(const JNIClient&) = delete;
  virtual ~JNIClient() = default;
};

#endif  // LAUNCHING_JNICLIENT_H_
