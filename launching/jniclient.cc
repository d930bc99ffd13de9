/*
 * Runs a Java VM inside this process and calls the Java launcher's static entry method.
 * CreateJVMInstance gets the create function from the subclass's LoadJVMCreateFunc, sends standard
 * output to standard error, creates the VM and then caches the launcher class, its entry method,
 * the HashMap methods and one HashMap instance. InitializeAppletPaths and then
 * AddDownloadedAppletPath fill a String array. InvokeVelmoraAppletLauncher copies the parameters
 * into the cached HashMap and passes both to Java. TearDownJavaVM, also run by the destructor,
 * drops the held references and destroys the VM; the other methods rely on CreateJVMInstance
 * having succeeded first.
 */
#include "launching/jniclient.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>

#include "support/gwlog.h"
#include "support/hash.h"
#include "support/leakcheck.h"
#include "support/sessionmask.h"
#include "support/str.h"

namespace {

constexpr char kModule[] = "Tavo::JNIClient";

// What the Java launcher jar provides; its class states the same names.
constexpr char kLauncherClass[] = "VelmoraJavaLauncher/VelmoraJavaLauncher";
constexpr char kInvokeMethod[] = "invokeVelmoraApplet";
// The descriptor reads as an int, three Strings, a String array, a HashMap and three more Strings,
// returning an int; the argument order in InvokeVelmoraAppletLauncher must follow it.
constexpr char kInvokeSignature[] =
    "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;"
    "Ljava/util/HashMap;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I";

constexpr char kHashMapClass[] = "java/util/HashMap";
constexpr char kObjectClass[] = "java/lang/Object";
constexpr char kStringClass[] = "java/lang/String";
// Initial capacity for the HashMap(int) constructor, not a limit on the number of entries.
constexpr int kHashMapCapacity = 50;
constexpr jint kLauncherMode = 0;

// Standard output carries the browser's frames and nothing else: whatever the
// VM or the applet prints goes to standard error instead.
bool KeepStandardOutputForFrames() {
  // Flushing before dup2 sends any frame bytes still buffered to the real standard output, not to
  // standard error.
  fflush(stdout);
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to point standard output at standard error, errno = %d",
           errno);
    return false;
  }
  return true;
}

}  // namespace

JNIClient::~JNIClient() { TearDownJavaVM(); }

bool JNIClient::CreateJVMInstance(const char* classPathOption, bool* noRuntime,
                                  bool* otherFailure) {
  GW_LOG(GWLOG_DEBUG, kModule, "Creating JVM instance  %s", "CreateJVMInstance");
  // A nonzero result other than 1 or 2 fails without setting either flag; both flags are cleared
  // only once loading has succeeded.
  int loaded = LoadJVMCreateFunc();
  if (loaded != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "LoadJVMCreateFunc failed to initialize JVM function");
    if (loaded == 1) *noRuntime = true;
    if (loaded == 2) *otherFailure = true;
    return false;
  }
  *noRuntime = false;
  *otherFailure = false;
  JavaVMOption option;
  option.optionString = const_cast<char*>(classPathOption);
  option.extraInfo = nullptr;
  JavaVMInitArgs args;
  args.version = JNI_VERSION_1_4;
  args.nOptions = 1;
  args.options = &option;
  // With JNI_FALSE, an option the VM does not recognize makes creation fail instead of being
  // skipped.
  args.ignoreUnrecognized = JNI_FALSE;
  GW_LOG(GWLOG_DEBUG, kModule, "Invoking CreateJavaVM with ClassPath %s",
         MaskSessionValues(classPathOption).str());
  if (!KeepStandardOutputForFrames()) return false;
  RunLeakCheckNow();  // A process with a VM in it cannot be checked at exit.
  jint result = createJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
  if (result != JNI_OK) {
    // Clearing both pointers makes TearDownJavaVM return at once for a VM that was never created.
    vm = nullptr;
    env = nullptr;
    GW_LOG(GWLOG_ERROR, kModule, "Invocation of CreateJavaVM failed with error code %d", result);
    return false;
  }
  GW_LOG(GWLOG_DEBUG, kModule, "Invocation of CreateJavaVM succeeded");
  return LoadJVMEnvironmentObjects();
}

bool JNIClient::LoadJVMEnvironmentObjects() {
  GW_LOG(GWLOG_DEBUG, kModule, "Entered function %s ", "LoadJVMEnvironmentObjects");
  jclass objectClass = env->FindClass(kObjectClass);
  if (objectClass) {
    m_jniMethodToString = env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;");
    env->DeleteLocalRef(objectClass);
  }
  GWStr exception;
  launcherClass = env->FindClass(kLauncherClass);
  if (!launcherClass) {
    GetExceptionText(&exception);
    GW_LOG(GWLOG_ERROR, kModule, "Loading of Velmora Java Launcher class failed. %s ",
           MaskSessionValues(exception.str()).str());
    return false;
  }
  invokeMethod = env->GetStaticMethodID(launcherClass, kInvokeMethod, kInvokeSignature);
  if (!invokeMethod) {
    GetExceptionText(&exception);
    GW_LOG(GWLOG_ERROR, kModule,
           "Loading of Velmora Java Launcher invokeVelmoraApplet method failed. %s  ",
           MaskSessionValues(exception.str()).str());
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule,
         "Loading of Velmora Java Launcher invokeVelmoraApplet method succeeded.");
  hashMapClass = env->FindClass(kHashMapClass);
  if (!hashMapClass) {
    GetExceptionText(&exception);
    GW_LOG(GWLOG_ERROR, kModule, "Loading of java HashMap failed with error code %s ",
           MaskSessionValues(exception.str()).str());
    return false;
  }
  // All three lookups run before one combined check. The map is built only when the constructor
  // was found.
  hashMapInit = env->GetMethodID(hashMapClass, "<init>", "(I)V");
  hashMapPut = env->GetMethodID(hashMapClass, "put",
                                "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");
  hashMapClear = env->GetMethodID(hashMapClass, "clear", "()V");
  if (hashMapInit) hashMap = env->NewObject(hashMapClass, hashMapInit, kHashMapCapacity);
  if (!hashMapInit || !hashMapPut || !hashMapClear || !hashMap || !m_jniMethodToString) {
    GetExceptionText(&exception);
    GW_LOG(GWLOG_ERROR, kModule, "Loading of JVM objects failed. %s ",
           MaskSessionValues(exception.str()).str());
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule, "Loading of JVM objects succeeded.");
  return true;
}

void JNIClient::GetExceptionText(GWStr* text) {
  if (!m_jniMethodToString) {
    GW_LOG(GWLOG_ERROR, kModule, "m_jniMethodToString is nil");
    text->clear();
    return;
  }
  // Without a pending exception, `text` keeps its earlier contents, so callers pass a fresh GWStr.
  jthrowable thrown = env->ExceptionOccurred();
  if (!thrown) return;
  // No JNI call but a few may be made while an exception is pending.
  env->ExceptionClear();
  // The pending exception was cleared just before this call; a second clear drops any exception
  // raised by toString itself.
  jstring described = static_cast<jstring>(env->CallObjectMethod(thrown, m_jniMethodToString));
  env->ExceptionClear();  // toString itself failed: the text stays empty
  if (described) {
    // The modified UTF-8 bytes are copied into `text` before they are released.
    const char* chars = env->GetStringUTFChars(described, nullptr);
    if (chars) {
      GW_LOG(GWLOG_ERROR, kModule, "jException occured with error %s",
             MaskSessionValues(chars).str());
      text->set(chars);
      env->ReleaseStringUTFChars(described, chars);
    }
    env->DeleteLocalRef(described);
  }
  env->DeleteLocalRef(thrown);
}

bool JNIClient::InitializeAppletPaths(int count) {
  // With no VM, appletPaths stays null and the method returns false without touching JNI.
  jclass stringClass = env ? env->FindClass(kStringClass) : nullptr;
  if (stringClass) {
    appletPaths = env->NewObjectArray(count, stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
  }
  if (!appletPaths) {
    GWStr exception;
    if (env) GetExceptionText(&exception);
    GW_LOG(GWLOG_ERROR, kModule, "InitializeAppletPaths method failed.  ");
    return false;
  }
  return true;
}

bool JNIClient::AddDownloadedAppletPath(const char* path) {
  // The capacity is the length of the Java array. With a count of 3, paths fill slots 0, 1 and 2,
  // and the fourth call fails while appletPathCount is 3.
  if (!appletPaths || appletPathCount >= env->GetArrayLength(appletPaths)) {
    GW_LOG(GWLOG_ERROR, kModule,
           "AddDownloadedAppletPath cannot add applet path to array as its full, size= %d.",
           appletPathCount);
    return false;
  }
  // A null path is stored as an empty Java string.
  jstring text = NewString(path);
  env->SetObjectArrayElement(appletPaths, appletPathCount, text);
  env->DeleteLocalRef(text);  // The array holds it now.
  ++appletPathCount;
  return true;
}

bool JNIClient::FillParamsHashMap(GWHash* params) {
  // Each put returns a local reference to the value it replaced, which is freed at once; a
  // repeated name overwrites the earlier value. hashMapClear is not called here, so entries from
  // an earlier call remain unless they are replaced.
  for (GWHashNode* node = params->first(); node; node = params->next(node)) {
    jstring name = NewString(GWHash::key(node));
    jstring value = NewString(static_cast<const char*>(GWHash::value(node)));
    jobject previous = env->CallObjectMethod(hashMap, hashMapPut, name, value);
    env->DeleteLocalRef(previous);
    env->DeleteLocalRef(value);
    env->DeleteLocalRef(name);
  }
  return true;
}

int JNIClient::InvokeVelmoraAppletLauncher(GWHash* params, const char* gwid, const char* gwdid,
                                           const char* className, const char* installDir,
                                           const char* workingDir, const char* parentDir) {
  GW_LOG(GWLOG_DEBUG, kModule, "Entered function %s ", "InvokeVelmoraAppletLauncher");
  // Indices 0 to 2 go before the path array and 3 to 5 after the HashMap, as the descriptor
  // requires.
  jstring texts[] = {NewString(gwid),       NewString(gwdid),      NewString(className),
                     NewString(installDir), NewString(workingDir), NewString(parentDir)};
  FillParamsHashMap(params);
  jint result =
      env->CallStaticIntMethod(launcherClass, invokeMethod, kLauncherMode, texts[0], texts[1],
                               texts[2], appletPaths, hashMap, texts[3], texts[4], texts[5]);
  // Only 1 counts as success. Any other value logs the pending exception's text, which is empty
  // when nothing was thrown.
  if (result == 1) {
    GW_LOG(GWLOG_INFO, kModule,
           "Invocation of  Velmora Java Launcher invokeVelmoraApplet method succeeded.");
  } else {
    GWStr exception;
    GetExceptionText(&exception);
    GW_LOG(GWLOG_ERROR, kModule,
           "Invocation of  Velmora Java Launcher invokeVelmoraApplet method failed with code %s",
           MaskSessionValues(exception.str()).str());
  }
  // Frees the six strings after the call, whichever way it ended.
  for (jstring text : texts) env->DeleteLocalRef(text);
  GW_LOG(GWLOG_DEBUG, kModule, "Leaving function %s ", "InvokeVelmoraAppletLauncher");
  return result;
}

void JNIClient::TearDownJavaVM() {
  GW_LOG(GWLOG_DEBUG, kModule, "JNIClient destructor %s", "~JNIClient");
  // With no env, nothing was created or the VM has already been torn down, so repeated calls,
  // including the destructor's, do nothing.
  if (!env) return;
  // Each element of the applet path array gave up its local reference when
  // it was stored.
  jobject held[] = {hashMapClass, hashMap, launcherClass, appletPaths};
  for (jobject reference : held) {
    if (reference) env->DeleteLocalRef(reference);
  }
  hashMapClass = nullptr;
  hashMap = nullptr;
  launcherClass = nullptr;
  appletPaths = nullptr;
  GW_LOG(GWLOG_INFO, kModule, "JNIClient about to destroy Java VM instance.");
  // DestroyJavaVM is called only after the references are released; vm and env are cleared after
  // it so a later call stops at the env check.
  if (vm) vm->DestroyJavaVM();
  GW_LOG(GWLOG_INFO, kModule, "JNIClient exiting post DestroyJavaVM.");
  vm = nullptr;
  env = nullptr;
}

// A null `text` becomes an empty Java string rather than being passed to NewStringUTF.
jstring JNIClient::NewString(const char* text) { return env->NewStringUTF(text ? text : ""); }
