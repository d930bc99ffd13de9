// gwfetch: fetches one HTTPS URL from a gateway with the launcher's HTTP
// client, optionally through a web proxy, and streams the body to standard
// output or a file. For administrators testing a gateway connection, and for
// the transport benchmark. Run `gwfetch --help` for the usage.
#include <getopt.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/gwlog.h"
#include "transport/file_sink.h"
#include "transport/gwinet.h"
#include "trust/digest.h"

namespace {

const char kUsageText[] =
    "usage: gwfetch [options] https://HOST[:PORT][/PATH]\n"
    "\n"
    "Fetches one HTTPS URL and writes the body to standard output.\n"
    "\n"
    "  -t, --thumbprint HEX  expected thumbprint of the gateway's certificate:\n"
    "                        MD5 (32 hex digits) or SHA-256 (64), colons allowed.\n"
    "                        Without it gwfetch prints the certificate's\n"
    "                        thumbprints and fetches nothing.\n"
    "  -x, --proxy HOST:PORT tunnel through this web proxy ([IPv6]:PORT)\n"
    "  -U, --proxy-user USER proxy user, DOMAIN\\USER for an NTLM domain; the\n"
    "                        password comes from GWFETCH_PROXY_PASSWORD, else\n"
    "                        it is read from the terminal\n"
    "  -o, --output FILE     write the body to FILE; a failed fetch leaves none\n"
    "  -v, --verbose         write the transport's log lines to standard error\n"
    "  -h, --help            show this text\n"
    "\n"
    "Exit status: 0 done; 1 bad usage, URL or thumbprint; 2 no connection;\n"
    "3 certificate does not match the thumbprint; 4 proxy credentials missing\n"
    "or refused; 5 request failed or status other than 200; 6 output not\n"
    "written.\n";

enum ExitStatus {
  kDone = 0,
  kUsage = 1,
  kNoConnection = 2,
  kCertificateRefused = 3,
  kProxyCredentials = 4,
  kRequestFailed = 5,
  kOutputFailed = 6,
};

const char kPasswordVariable[] = "GWFETCH_PROXY_PASSWORD";
constexpr int kConnectTimeout = 30;

struct Endpoint {
  std::string host;
  int port = 0;
};

struct Options {
  std::string url;
  std::string thumbprint;  // lower-case hex, empty: print the thumbprints
  std::string proxy;
  std::string proxyUser;
  std::string output;
  bool verbose = false;
};

// What the certificate check saw and decided.
struct CertCheck {
  std::string expected;
  std::string md5;
  std::string sha256;
};

int Fail(int status, const std::string& message) {
  fprintf(stderr, "gwfetch: %s\n", message.c_str());
  return status;
}

// "HOST:PORT" or "[IPv6]:PORT"; false when the port is missing or not 1 to
// 65535.
bool ParseHostPort(const std::string& text, Endpoint* out) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port = text.substr(colon + 1);
  if (host.empty() || port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  out->host = host;
  out->port = atoi(port.c_str());
  return out->port >= 1 && out->port <= 65535;
}

// "https://" (any case), an authority with an optional port (443 without),
// and an optional path ("/" without).
bool ParseUrl(const std::string& url, Endpoint* gateway, std::string* path) {
  const char kScheme[] = "https://";
  if (strncasecmp(url.c_str(), kScheme, strlen(kScheme)) != 0) return false;
  const std::string rest = url.substr(strlen(kScheme));
  const size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  *path = slash == std::string::npos ? "/" : rest.substr(slash);
  const bool hasPort = authority.find(':', authority.rfind(']') + 1) != std::string::npos;
  return ParseHostPort(hasPort ? authority : authority + ":443", gateway);
}

// Lower-cases `text` and drops colons; false unless 32 or 64 hex digits
// remain.
bool NormaliseThumbprint(const std::string& text, std::string* out) {
  out->clear();
  for (char c : text) {
    if (c == ':') continue;
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
    *out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  return out->size() == 32 || out->size() == 64;
}

// Parses the command line. Returns -1 to go on, or the exit status.
int ParseOptions(int argc, char** argv, Options* options) {
  static const struct option kLong[] = {{"thumbprint", required_argument, nullptr, 't'},
                                        {"proxy", required_argument, nullptr, 'x'},
                                        {"proxy-user", required_argument, nullptr, 'U'},
                                        {"output", required_argument, nullptr, 'o'},
                                        {"verbose", no_argument, nullptr, 'v'},
                                        {"help", no_argument, nullptr, 'h'},
                                        {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "t:x:U:o:vh", kLong, nullptr)) != -1;) {
    switch (c) {
      case 't':
        if (!NormaliseThumbprint(optarg, &options->thumbprint)) {
          return Fail(kUsage, std::string("not an MD5 or SHA-256 thumbprint: ") + optarg);
        }
        break;
      case 'x':
        options->proxy = optarg;
        break;
      case 'U':
        options->proxyUser = optarg;
        break;
      case 'o':
        options->output = optarg;
        break;
      case 'v':
        options->verbose = true;
        break;
      case 'h':
        fputs(kUsageText, stdout);
        return kDone;
      default:
        fputs(kUsageText, stderr);
        return kUsage;
    }
  }
  if (optind + 1 != argc) {
    fputs(kUsageText, stderr);
    return kUsage;
  }
  if (!options->proxyUser.empty() && options->proxy.empty()) {
    return Fail(kUsage, "a proxy user needs a proxy (-x HOST:PORT)");
  }
  options->url = argv[optind];
  return -1;
}

// Reads a line from the terminal with echo off; false without a terminal.
bool ReadPasswordFromTerminal(const std::string& user, std::string* password) {
  FILE* tty = fopen("/dev/tty", "r+");
  if (!tty) return false;
  fprintf(tty, "Proxy password for %s: ", user.c_str());
  fflush(tty);
  struct termios saved;
  const bool isTerminal = tcgetattr(fileno(tty), &saved) == 0;
  struct termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (isTerminal) tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
  char line[512];
  const bool read = fgets(line, sizeof(line), tty) != nullptr;
  if (isTerminal) tcsetattr(fileno(tty), TCSAFLUSH, &saved);
  fputc('\n', tty);
  fclose(tty);
  if (!read) return false;
  line[strcspn(line, "\r\n")] = 0;
  password->assign(line);
  memset(line, 0, sizeof(line));
  return true;
}

// Points `inet` at the proxy. Returns -1 to go on, or the exit status.
int SetUpProxy(const Options& options, GWInet* inet) {
  if (options.proxy.empty()) return -1;
  Endpoint proxy;
  if (!ParseHostPort(options.proxy, &proxy)) {
    return Fail(kUsage, "not a proxy HOST:PORT: " + options.proxy);
  }
  std::string password;
  if (const char* fromEnvironment = getenv(kPasswordVariable)) {
    password = fromEnvironment;
  } else if (!options.proxyUser.empty() &&
             !ReadPasswordFromTerminal(options.proxyUser, &password)) {
    return Fail(kUsage, std::string("no proxy password: set ") + kPasswordVariable +
                            " or run on a terminal");
  }
  const char* user = options.proxyUser.empty() ? nullptr : options.proxyUser.c_str();
  const int rc = inet->setProxy(proxy.host.c_str(), proxy.port, user,
                                password.empty() ? nullptr : password.c_str());
  if (rc != GWINET_OK) return Fail(kNoConnection, "cannot resolve the proxy " + proxy.host);
  return -1;
}

std::string HexDigestOf(Digest::Algorithm algorithm, const GWSSLCertEntry& cert) {
  Digest digest;
  digest.Start(algorithm);
  digest.Update(cert.der, cert.length);
  return LowerHex(digest.Finish());
}

// Records the thumbprints of the gateway's certificate and accepts it only
// when the expected thumbprint is one of them.
bool CheckCertificate(void* data, GWSSLCertEntry* certs, int count, int32_t*) {
  auto* check = static_cast<CertCheck*>(data);
  if (count < 1) return false;
  check->md5 = HexDigestOf(Digest::kMd5, certs[0]);
  check->sha256 = HexDigestOf(Digest::kSha256, certs[0]);
  return !check->expected.empty() &&
         (check->expected == check->md5 || check->expected == check->sha256);
}

void PrintThumbprints(const CertCheck& check, FILE* to) {
  fprintf(to, "md5 %s\nsha256 %s\n", check.md5.c_str(), check.sha256.c_str());
}

// Explains why the connection did not come up and returns the exit status.
int ConnectFailure(int rc, const CertCheck& check, const Endpoint& gateway) {
  const bool v6 = gateway.host.find(':') != std::string::npos;
  const std::string where =
      (v6 ? "[" + gateway.host + "]" : gateway.host) + ":" + std::to_string(gateway.port);
  if (rc == GWINET_ERR_PROXY_AUTH) {
    return Fail(kProxyCredentials, "the proxy wants credentials that are missing or refused");
  }
  if (check.md5.empty()) return Fail(kNoConnection, "cannot connect to " + where);
  if (check.expected.empty()) {
    PrintThumbprints(check, stdout);  // No thumbprint given: show it, fetch nothing.
    return kDone;
  }
  fprintf(stderr, "gwfetch: the certificate of %s does not match the thumbprint; it has\n",
          where.c_str());
  PrintThumbprints(check, stderr);
  return kCertificateRefused;
}

// Points `out` at standard output, or at the file `path`: a file takes its
// name only when the body is whole, so a failed fetch leaves none; a pipe
// or a device is written as the body arrives. Returns -1 to go on, or the
// exit status.
int OpenOutput(const std::string& path, GWFileSink* out) {
  if (path.empty()) {
    out->attach(STDOUT_FILENO);
    return -1;
  }
  if (out->open(path.c_str()) != 0) {
    return Fail(kOutputFailed, "cannot open " + path + ": " + strerror(out->error()));
  }
  return -1;
}

// Sends the GET and streams the body of a 200 answer to the output.
int Fetch(GWInet* inet, const std::string& path, const std::string& output) {
  GWFileSink out;
  int rc = OpenOutput(output, &out);
  if (rc >= 0) return rc;
  int status = 0;
  if (inet->httpSendRequest("GET", path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr) !=
          GWINET_OK ||
      inet->httpGetResponseCode(&status) != GWINET_OK) {
    return Fail(kRequestFailed, "the request for " + path + " failed");
  }
  if (status != 200) {
    return Fail(kRequestFailed, "the gateway answered with status " + std::to_string(status));
  }
  const bool received = inet->httpRecvResponse(&out) == GWINET_OK;
  if (received) out.commit();
  if (out.error() != 0) {
    return Fail(kOutputFailed, "cannot write " + (output.empty() ? "the body" : output) + ": " +
                                   strerror(out.error()));
  }
  if (!received) return Fail(kRequestFailed, "the body of " + path + " could not be read");
  return kDone;
}

void InstallStderrLogger(const char* program) {
  GWLog* log = GWLogCreate("tavo", "gwfetch", program);
  if (!log) return;
  GWLogSetLevel(log, GWLOG_PARA);
  GWLogSetDefault(log);
}

int Run(const Options& options, const char* program) {
  Endpoint gateway;
  std::string path;
  if (!ParseUrl(options.url, &gateway, &path)) {
    return Fail(kUsage, "not an https://HOST[:PORT][/PATH] URL: " + options.url);
  }
  if (options.verbose) InstallStderrLogger(program);
  GWInet inet("Mozilla/4.0 (gwfetch)", false);
  int rc = SetUpProxy(options, &inet);
  if (rc >= 0) return rc;
  CertCheck check;
  check.expected = options.thumbprint;
  inet.setCertChainCallback(CheckCertificate, &check);
  rc = inet.open(gateway.host.c_str(), gateway.port, kGWInetSchemeHttps, nullptr, 0, 0,
                 kConnectTimeout, nullptr);
  if (rc != GWINET_OK) return ConnectFailure(rc, check, gateway);
  return Fetch(&inet, path, options.output);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int rc = ParseOptions(argc, argv, &options);
  return rc >= 0 ? rc : Run(options, argv[0]);
}
