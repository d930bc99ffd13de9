// A real browser: Firefox ESR runs on the test's display with a fresh profile
// and our unsigned test extension (tests/firefox-extension), in a temporary
// HOME where scripts/install has installed the launcher and registered it as
// the native-messaging host. The extension sends the hello and then a Stop for
// the test gateway, and reports each answer to a loopback listener of the
// test; the launcher's log shows what it did with the Stop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jansson.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/gateway/test_certs.h"
#include "tests/gateway/test_gateway.h"
#include "tests/test.h"

namespace {

const std::string kExtensionDir = TAVO_SOURCE_DIR "/tests/firefox-extension";
const std::string kInstallScript = TAVO_SOURCE_DIR "/scripts/install";
const char kVersion[] = "9.1.1812";

// The profile preferences. The first group lets the unsigned extension in the
// profile's extensions/ folder load without asking; the rest keep the browser
// from showing first-run pages and from calling out: telemetry, updates,
// remote settings, safe browsing, sponsored content, push, geolocation, DNS
// prefetch and DNS over HTTPS are switched off, and every connection that is
// still tried goes to a proxy on a closed loopback port. Loopback addresses
// bypass the proxy, so the extension reaches the test's listener.
const std::pair<const char*, const char*> kPreferences[] = {
    {"xpinstall.signatures.required", "false"},
    {"extensions.autoDisableScopes", "0"},
    {"extensions.enabledScopes", "15"},
    {"browser.shell.checkDefaultBrowser", "false"},
    {"browser.startup.page", "0"},
    {"browser.startup.homepage", "\"about:blank\""},
    {"browser.startup.homepage_override.mstone", "\"ignore\""},
    {"startup.homepage_welcome_url", "\"\""},
    {"startup.homepage_welcome_url.additional", "\"\""},
    {"browser.aboutwelcome.enabled", "false"},
    {"browser.newtabpage.enabled", "false"},
    {"browser.newtab.preload", "false"},
    {"datareporting.policy.dataSubmissionEnabled", "false"},
    {"datareporting.healthreport.uploadEnabled", "false"},
    {"datareporting.usage.uploadEnabled", "false"},
    {"toolkit.telemetry.enabled", "false"},
    {"toolkit.telemetry.unified", "false"},
    {"toolkit.telemetry.archive.enabled", "false"},
    {"toolkit.telemetry.server", "\"\""},
    {"app.update.auto", "false"},
    {"app.update.checkInstallTime", "false"},
    {"app.normandy.enabled", "false"},
    {"app.shield.optoutstudies.enabled", "false"},
    {"extensions.update.enabled", "false"},
    {"extensions.getAddons.cache.enabled", "false"},
    {"extensions.systemAddon.update.enabled", "false"},
    {"extensions.blocklist.enabled", "false"},
    {"services.settings.server", "\"http://127.0.0.1:9/\""},
    {"media.gmp-manager.url", "\"http://127.0.0.1:9/\""},
    {"browser.safebrowsing.malware.enabled", "false"},
    {"browser.safebrowsing.phishing.enabled", "false"},
    {"browser.safebrowsing.downloads.enabled", "false"},
    {"browser.safebrowsing.blockedURIs.enabled", "false"},
    {"browser.search.update", "false"},
    {"browser.region.update.enabled", "false"},
    {"browser.region.network.url", "\"\""},
    {"browser.newtabpage.activity-stream.feeds.section.topstories", "false"},
    {"browser.newtabpage.activity-stream.feeds.topsites", "false"},
    {"browser.newtabpage.activity-stream.feeds.telemetry", "false"},
    {"browser.newtabpage.activity-stream.telemetry", "false"},
    {"browser.newtabpage.activity-stream.showSponsored", "false"},
    {"browser.newtabpage.activity-stream.showSponsoredTopSites", "false"},
    {"browser.newtabpage.activity-stream.unifiedAds.tiles.enabled", "false"},
    {"browser.newtabpage.activity-stream.unifiedAds.spocs.enabled", "false"},
    {"browser.topsites.contile.enabled", "false"},
    {"dom.push.connection.enabled", "false"},
    {"geo.enabled", "false"},
    {"geo.provider.network.url", "\"\""},
    {"identity.fxaccounts.enabled", "false"},
    {"network.captive-portal-service.enabled", "false"},
    {"network.connectivity-service.enabled", "false"},
    {"network.dns.disablePrefetch", "true"},
    {"network.prefetch-next", "false"},
    {"network.http.speculative-parallel-limit", "0"},
    {"network.trr.mode", "5"},
    {"security.OCSP.enabled", "0"},
    {"accessibility.force_disabled", "1"},
    {"network.proxy.type", "1"},
    {"network.proxy.http", "\"127.0.0.1\""},
    {"network.proxy.http_port", "9"},
    {"network.proxy.ssl", "\"127.0.0.1\""},
    {"network.proxy.ssl_port", "9"},
    {"network.proxy.no_proxies_on", "\"\""},
};

// Records the body of each HTTP request on a loopback port by its path, and
// answers each with 204.
class ReportListener {
 public:
  ReportListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~ReportListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }

  int port() const { return port_; }

  // Waits up to `seconds` for a request to `path` and sets `body` to its body.
  bool Wait(const std::string& path, int seconds, std::string* body) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto arrived = [&] { return reports_.count(path) > 0; };
    if (!changed_.wait_for(lock, std::chrono::seconds(seconds), arrived)) return false;
    *body = reports_[path];
    return true;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      Handle(client);
      close(client);
    }
  }

  // Reads one request: headers, then as many body bytes as Content-Length
  // says, each read waiting at most 5 seconds.
  void Handle(int client) {
    std::string request;
    size_t headersEnd = std::string::npos;
    size_t wanted = 0;
    for (;;) {
      if (headersEnd == std::string::npos) {
        headersEnd = request.find("\r\n\r\n");
        if (headersEnd != std::string::npos) wanted = headersEnd + 4 + ContentLength(request);
      }
      if (headersEnd != std::string::npos && request.size() >= wanted) break;
      pollfd p = {client, POLLIN, 0};
      char chunk[4096];
      ssize_t n = poll(&p, 1, 5000) > 0 ? read(client, chunk, sizeof chunk) : -1;
      if (n <= 0) return;
      request.append(chunk, n);
    }
    static const char kAnswer[] = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    if (write(client, kAnswer, sizeof kAnswer - 1) < 0) return;
    size_t pathStart = request.find(' ') + 1;
    std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    std::lock_guard<std::mutex> lock(mutex_);
    reports_[path] = request.substr(headersEnd + 4, wanted - headersEnd - 4);
    changed_.notify_all();
  }

  static size_t ContentLength(std::string headers) {
    std::transform(headers.begin(), headers.end(), headers.begin(), ::tolower);
    size_t at = headers.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : strtoul(headers.c_str() + at + 17, nullptr, 10);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::string> reports_;
};

// Firefox in a process group of its own, so that the browser, its content
// processes and the native-messaging hosts it starts are stopped together by
// the group's id; the test adopts what is orphaned on the way, so that it
// can reap every one.
class Firefox {
 public:
  // Starts firefox-esr with `profile` and the environment `env`, writing its
  // output to `output`.
  Firefox(const std::string& profile, const std::vector<std::string>& env,
          const std::string& output) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = fork();
    // Both sides set the group, so that it exists whichever runs first.
    setpgid(pid_ > 0 ? pid_ : 0, 0);
    if (pid_ != 0) return;
    // Only async-signal-safe calls between fork and exec: the test has threads.
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
    close(out);
    execle("/usr/bin/firefox-esr", "firefox-esr", "-no-remote", "-profile", profile.c_str(),
           "about:blank", static_cast<char*>(nullptr), envp.data());
    _exit(127);
  }

  ~Firefox() { Stop(); }

  // Kills the whole group and reaps every process of it; the profile is
  // thrown away, so nothing needs a clean shutdown. True when none is left.
  bool Stop() {
    if (pid_ <= 0) return true;
    kill(-pid_, SIGKILL);
    while (waitpid(-pid_, nullptr, 0) > 0 || errno == EINTR) {
    }
    bool gone = kill(-pid_, 0) != 0 && errno == ESRCH;
    pid_ = -1;
    return gone;
  }

 private:
  pid_t pid_ = -1;
};

std::string ExtensionId() {
  json_t* manifest = json_load_file((kExtensionDir + "/manifest.json").c_str(), 0, nullptr);
  json_t* id = json_object_get(
      json_object_get(json_object_get(manifest, "browser_specific_settings"), "gecko"), "id");
  std::string text = json_is_string(id) ? json_string_value(id) : "";
  json_decref(manifest);
  return text;
}

void Replace(std::string* text, const std::string& from, const std::string& to) {
  size_t at = text->find(from);
  ASSERT_NE(std::string::npos, at) << from;
  text->replace(at, from.size(), to);
}

class FirefoxTest : public ::testing::Test {
 protected:
  FirefoxTest()
      : home_(scratch_.File("home")),
        profile_(scratch_.File("profile")),
        sanitizerLogs_(scratch_.File("sanitizer")) {
    for (const std::string& dir : {home_, profile_, profile_ + "/extensions", scratch_.File("tmp"),
                                   scratch_.File("extension"), sanitizerLogs_}) {
      mkdir(dir.c_str(), 0700);
    }
  }

  // Installs the built launcher into HOME with the version the gateway
  // announces, allowing only our extension.
  void Install(const std::string& extensionId) {
    RunResult installed =
        RunProgram({"env", "HOME=" + home_, kInstallScript, "--program", TAVOLINUX_PATH,
                    "--version", kVersion, "--firefox-id", extensionId});
    ASSERT_EQ(0, installed.status) << installed.out << installed.err;
  }

  // Packs the extension, its settings filled in, as
  // <profile>/extensions/<id>.xpi.
  void PackExtension(const std::string& extensionId, const std::string& request) {
    std::string dir = scratch_.File("extension");
    std::string config = ReadFile(kExtensionDir + "/config.js");
    Replace(&config, "@REPORT_PORT@", std::to_string(listener_.port()));
    Replace(&config, "@LAUNCH_REQUEST@", request);
    WriteFile(dir + "/config.js", config);
    for (const char* name : {"manifest.json", "background.js"}) {
      WriteFile(dir + "/" + name, ReadFile(kExtensionDir + "/" + name));
    }
    std::string xpi = profile_ + "/extensions/" + extensionId + ".xpi";
    RunResult zipped = RunProgram({"zip", "-q", "-j", xpi, dir + "/manifest.json",
                                   dir + "/config.js", dir + "/background.js"});
    ASSERT_EQ(0, zipped.status) << zipped.err;
  }

  void WritePreferences() {
    std::string prefs;
    for (const auto& [name, value] : kPreferences) {
      prefs += std::string("user_pref(\"") + name + "\", " + value + ");\n";
    }
    WriteFile(profile_ + "/user.js", prefs);
  }

  // The browser's environment: the temporary HOME and TMPDIR, the display,
  // no session bus, accessibility bus or crash reporter; release builds take
  // the remote-settings server of the preferences only with
  // MOZ_REMOTE_SETTINGS_DEVTOOLS. Sanitizer reports of the launcher (a
  // sanitizer build) go to files that the test reads.
  std::vector<std::string> Environment() {
    std::vector<std::string> env = {
        "HOME=" + home_,
        "TMPDIR=" + scratch_.File("tmp"),
        "PATH=/usr/bin:/bin",
        std::string("DISPLAY=") + getenv("DISPLAY"),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + scratch_.File("no-bus"),
        "NO_AT_BRIDGE=1",
        "MOZ_CRASHREPORTER_DISABLE=1",
        "MOZ_REMOTE_SETTINGS_DEVTOOLS=1",
    };
    if (const char* xauthority = getenv("XAUTHORITY")) {
      env.push_back(std::string("XAUTHORITY=") + xauthority);
    }
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* options = getenv(name);
      std::string given = options && *options ? std::string(options) + ":" : "";
      env.push_back(std::string(name) + "=" + given + "log_path=" + sanitizerLogs_ + "/report");
    }
    if (const char* lsan = getenv("LSAN_OPTIONS")) {
      env.push_back(std::string("LSAN_OPTIONS=") + lsan);
    }
    return env;
  }

  std::string SanitizerReports() {
    std::string reports;
    for (const auto& entry : std::filesystem::directory_iterator(sanitizerLogs_)) {
      reports += ReadFile(entry.path()) + "\n";
    }
    return reports;
  }

  ScratchDir scratch_;
  std::string home_;
  std::string profile_;
  std::string sanitizerLogs_;
  ReportListener listener_;
  tavotest::TestGateway gateway_;
};

TEST_F(FirefoxTest, ExtensionGetsTheHelloAnswerAndTheStopIsCarriedOut) {
  ASSERT_NE(nullptr, getenv("DISPLAY")) << "needs a display (scripts/test runs under xvfb-run)";
  std::string id = ExtensionId();
  ASSERT_FALSE(id.empty()) << "no browser_specific_settings.gecko.id in the manifest";
  std::string host = "127.0.0.1:" + std::to_string(gateway_.port());
  std::string md5 = tavotest::HexDigest(gateway_.certs().leafDer, "MD5");
  long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::string stop = EncodeRequest({
      {"AppId", "JAPX"},
      {"AppAction", "Stop"},
      {"Host", host},
      {"SrvCertMd5", md5},
      {"ServerTokens", "GWID=browser-test"},
      {"LaunchParamsURL", "/x/welcome.cgi"},
      {"UserAgent", "Mozilla/5.0 (X11; Linux x86_64) Firefox/153.0"},
      {"Locale", "en-US"},
      {"ServerVersion", kVersion},
      {"TimeStamp", std::to_string(now)},
  });
  ASSERT_NO_FATAL_FAILURE(Install(id));
  ASSERT_NO_FATAL_FAILURE(PackExtension(id, stop));
  WritePreferences();
  TavoLogTail log;

  Firefox firefox(profile_, Environment(), scratch_.File("firefox.out"));
  std::string hello;
  std::string stopAnswer;
  // A cold start under a loaded virtual display takes a while.
  bool helloCame = listener_.Wait("/hello", 120, &hello);
  bool stopCame = helloCame && listener_.Wait("/request", 60, &stopAnswer);
  EXPECT_TRUE(firefox.Stop()) << "processes of the browser are left";
  ASSERT_TRUE(helloCame) << "the extension reported nothing; the browser said:\n"
                         << ReadFile(scratch_.File("firefox.out"));

  EXPECT_EQ("{\"answer\":{\"message\":\"TAVO_HELLO_WEBPAGE\"}}", hello);
  // A launch request gets no answer frame: the host ends, and the browser
  // tells the extension so.
  ASSERT_TRUE(stopCame) << "the extension did not report the Stop";
  EXPECT_EQ(0u, stopAnswer.rfind("{\"error\":", 0)) << stopAnswer;

  // The launcher that handled the Stop is the one that connected to this
  // test's gateway.
  EXPECT_GE(gateway_.Handshakes(), 1);
  std::vector<int> writers = log.WritersOf(host);
  ASSERT_EQ(1u, writers.size()) << log.Text();
  std::vector<std::string> lines = log.LinesOf(writers[0]);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  EXPECT_GE(FindLine(lines, "MD5 verified"), 0) << text;
  // The installed version file was read: the browser started the program
  // of the manifest that scripts/install wrote, in its own directory.
  EXPECT_GE(FindLine(lines, std::string("Upgrade not needed. client version = ") + kVersion +
                                ", server version = " + kVersion),
            0)
      << text;
  EXPECT_EQ(-1, FindLine(lines, "App launch token expired")) << text;
  EXPECT_EQ(-1, FindLine(lines, "Failed to do the requested operation")) << text;
  EXPECT_EQ(-1, FindLine(lines, "Dialog run")) << text;
  EXPECT_EQ("", SanitizerReports());
}

}  // namespace
