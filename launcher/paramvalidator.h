// The validators of a launch request: one class per action, each holding the
// list of parameters that its action needs. Every check tests presence, a
// length range and a character set, and logs one line when it fails.
#ifndef LAUNCHER_PARAMVALIDATOR_H_
#define LAUNCHER_PARAMVALIDATOR_H_

#include <cstdint>
#include <vector>

class CmdLine;
class GWStr;

class ParamValidator {
 public:
  // `cmdLine` is not owned and must outlive the validator.
  explicit ParamValidator(const CmdLine* cmdLine) : cmdLine_(cmdLine) {}
  virtual ~ParamValidator() = default;

  // The base checks nothing and returns true; the action validators run
  // their check list and stop at the first failing check.
  virtual bool Validate();

  virtual bool ValidateAppId();
  virtual bool ValidateAppAction();
  // Also requires the address to name one of the gateway's parameter pages.
  virtual bool ValidateLaunchParamsURL();
  virtual bool ValidateHost();
  virtual bool ValidateSrvCertMd5();
  virtual bool ValidateServerTokens();
  virtual bool ValidateUserAgent();
  virtual bool ValidateLocale();
  virtual bool ValidateServerVersion();
  virtual bool ValidateTimestamp();

 protected:
  // Runs the check of each key id in `checks_`, in order.
  bool RunChecks();

  std::vector<int32_t> checks_;

 private:
  struct Rule;
  bool Check(const Rule& rule);
  bool CheckOf(int32_t key);

  const CmdLine* cmdLine_;
};

class StartParamValidator : public ParamValidator {
 public:
  explicit StartParamValidator(const CmdLine* cmdLine);
  bool Validate() override { return RunChecks(); }
};

class StopParamValidator : public ParamValidator {
 public:
  explicit StopParamValidator(const CmdLine* cmdLine);
  bool Validate() override { return RunChecks(); }
};

class UnInstallParamValidator : public ParamValidator {
 public:
  explicit UnInstallParamValidator(const CmdLine* cmdLine);
  bool Validate() override { return RunChecks(); }
};

class SetCookieParamValidator : public ParamValidator {
 public:
  explicit SetCookieParamValidator(const CmdLine* cmdLine);
  bool Validate() override { return RunChecks(); }
};

// The validator of `action` ("Start", "Stop", "Uninstall" or "SetPVCookie",
// letter case counting), owned by the caller; null for any other action.
ParamValidator* CreateValidator(const CmdLine* cmdLine, const GWStr& action);

#endif  // LAUNCHER_PARAMVALIDATOR_H_
