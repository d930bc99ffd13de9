// JNIClient, the host of the Java VM that runs an applet inside the launcher's
// own process: it creates the VM from a library that the launcher loads at run
// time, finds the Java launcher's entry method and calls it with the session
// values, the applet jars to verify and the applet parameters. The launcher
// object derives from it as its second base. Every JNI call of the launcher is
// made here, on the thread that created the VM.
#ifndef LAUNCHING_JNICLIENT_H_
#define LAUNCHING_JNICLIENT_H_

#include <jni.h>

#include <cstdint>

class GWHash;
class GWStr;

// The library's JNI_CreateJavaVM.
typedef jint (*CreateJavaVMFunc)(JavaVM** vm, void** env, void* args);

class JNIClient {
 public:
  JNIClient() = default;
  JNIClient(const JNIClient&) = delete;
  JNIClient& operator=(const JNIClient&) = delete;
  // Tears the VM down as TearDownJavaVM does.
  virtual ~JNIClient();

  // Loads the Java VM library and sets `createJavaVM`: 0 on success, 1 when
  // no usable Java runtime was found or loaded, 2 on another failure.
  virtual int LoadJVMCreateFunc() = 0;

  // Loads the library, then creates the VM with the one option
  // `classPathOption` ("-Djava.class.path=...") and looks up the Java
  // launcher and HashMap (LoadJVMEnvironmentObjects). On a load failure sets
  // `*noRuntime` (result 1) or `*otherFailure` (result 2) and returns false;
  // otherwise clears both. Before the VM exists, descriptor 1 is pointed at
  // standard error: standard output carries the browser's frames alone, and
  // the VM and the applet must never write there.
  bool CreateJVMInstance(const char* classPathOption, bool* noRuntime, bool* otherFailure);
  // Finds the launcher class and its entry method, and makes the HashMap of
  // the applet parameters. False, after logging the Java exception, when one
  // of them is missing.
  bool LoadJVMEnvironmentObjects();

  // Makes the array of `count` applet jar paths; the count of paths added is
  // kept. False when the array cannot be made.
  bool InitializeAppletPaths(int count);
  // Stores `path` at the next free place; false when the array is full.
  bool AddDownloadedAppletPath(const char* path);

  // Copies every entry of `params` (name to text) into the HashMap. True.
  bool FillParamsHashMap(GWHash* params);
  // Calls the Java launcher with `params` and the session values: gwid,
  // gwdid, the applet class name, the jar paths, the HashMap, the install
  // and working directories and the working directory's parent. Returns the
  // launcher's result: 1 success, a negative value failure; 0 when it threw.
  int InvokeVelmoraAppletLauncher(GWHash* params, const char* gwid, const char* gwdid,
                                  const char* className, const char* installDir,
                                  const char* workingDir, const char* parentDir);

  // Sets `*text` to the text of the pending Java exception and clears it.
  // With none pending `*text` stays as it was.
  void GetExceptionText(GWStr* text);

 protected:
  // Deletes the references, destroys the VM (which waits until the VM's
  // other non-daemon threads, the applet's windows, have ended) and forgets
  // it. Nothing happens without a VM, or a second time. The launcher calls it
  // before it closes the VM library.
  void TearDownJavaVM();

  CreateJavaVMFunc createJavaVM = nullptr;
  jclass launcherClass = nullptr;
  jclass hashMapClass = nullptr;
  jmethodID invokeMethod = nullptr;
  jmethodID hashMapInit = nullptr;
  jmethodID hashMapPut = nullptr;
  jmethodID hashMapClear = nullptr;
  jmethodID m_jniMethodToString = nullptr;
  jobject hashMap = nullptr;
  jobjectArray appletPaths = nullptr;
  int32_t appletPathCount = 0;
  JNIEnv* env = nullptr;
  JavaVM* vm = nullptr;

 private:
  jstring NewString(const char* text);
};

#endif  // LAUNCHING_JNICLIENT_H_
