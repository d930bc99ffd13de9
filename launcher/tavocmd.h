// CmdLine, the parameters of one launch request: the eleven known keys, the
// values that the request text carried for them, and the questions that later
// steps ask of them. One CmdLine exists per pass of the request loop.
#ifndef LAUNCHER_TAVOCMD_H_
#define LAUNCHER_TAVOCMD_H_

#include <cstdint>
#include <map>

#include "support/str.h"

// Key identifiers of the launch request.
enum CmdKey : int32_t {
  kKeyAppId = 1,
  kKeyAppAction = 2,
  kKeyLaunchParamsURL = 3,
  kKeyServerTokens = 4,
  kKeyHost = 5,
  kKeySrvCertMd5 = 6,
  kKeyUserAgent = 7,
  kKeyLocale = 8,
  kKeyServerVersion = 9,
  kKeyTimeStamp = 10,
  kKeyTAVOSwitchTrue = 11,
};

class CmdLine {
 public:
  CmdLine();
  virtual ~CmdLine() = default;
  CmdLine(const CmdLine&) = delete;
  CmdLine& operator=(const CmdLine&) = delete;

  // Stores one token of the request. A key token names the key whose value
  // comes next (an unknown name changes nothing); a value token is stored
  // under that key. Null tokens are refused with a log line.
  //
  // A `secret` token holds part of the session tokens' text, which the log
  // shows as "xxxx" and which is kept under no other key: as a key it names
  // none, and as a value of another key than ServerTokens it is dropped.
  virtual void AddToken(const char* token, bool isKey, bool secret = false);

  // Each getter returns true when the key is present and copies its value to
  // `out`; when absent, `out` is left as it was.
  virtual bool GetAppId(GWStr* out) const;
  virtual bool GetAppAction(GWStr* out) const;
  virtual bool GetLaunchParamsURL(GWStr* out) const;
  virtual bool GetServerTokens(GWStr* out) const;
  virtual bool GetHost(GWStr* out) const;
  virtual bool GetSrvCertMd5(GWStr* out) const;
  virtual bool GetUserAgent(GWStr* out) const;
  virtual bool GetServerVersion(GWStr* out) const;
  virtual bool GetLocale(GWStr* out) const;
  // `out` is set to 0, then to the first 10 digits of the trimmed time stamp.
  virtual bool GetTimeStampSeconds(uint64_t* out) const;
  // As the getters, but `out` is emptied first.
  virtual bool GetTimeStamp(GWStr* out) const;
  // "firefox", "ie" or "chrome" by the user agent; false when it is absent.
  virtual bool GetBrowserType(GWStr* out) const;

  // The action, ignoring letter case.
  virtual bool IsStart() const;
  virtual bool IsStop() const;
  virtual bool IsUninstall() const;
  virtual bool IsSetPVCookie() const;
  // The application is "pv", ignoring letter case.
  virtual bool IsPostureVerifier() const;

 private:
  // Makes the key named `name` the pending one, with an empty value; an
  // unknown name changes nothing.
  void SetPendingKey(const char* name);
  bool Get(CmdKey key, GWStr* out) const;
  bool ValueIs(CmdKey key, const char* text) const;

  std::map<int32_t, GWStr> keyNames_;
  std::map<int32_t, GWStr> values_;
  int32_t pendingKey_ = 0;
};

#endif  // LAUNCHER_TAVOCMD_H_
