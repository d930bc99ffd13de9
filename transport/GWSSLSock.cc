/*
 * TLS client layer over OpenSSL, built around a shared session and per-connection objects.
 * GWSSL_init builds one client context on a session, with the protocol range, cipher list and a
 * library check that lets every certificate through. GWSSL_create makes a per-connection SSL on a
 * socket from that context. GWSSL_connect sets the server name, adds any client credentials and
 * runs the handshake with poll within a 60-second budget, then judges the server by the chain
 * callback or else by the thumbprint. The session setters and GWSSL_init must come before create
 * and connect, and GWSSL_read and GWSSL_write loop until the full length or a failure. The clock
 * and poll functions are process-wide hooks shared by every handshake.
 */
#include "transport/GWSSLSock.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "support/gwlog.h"
#include "transport/budgets.h"

namespace {

constexpr const char* kModule = "gwssl";
// One budget for the whole handshake, counted from its start, not a fresh 60 seconds for each
// wait.
constexpr int kHandshakeSeconds = 60;
// Only TLS 1.2 and older suites are governed by this list; OpenSSL sets TLS 1.3 suites separately.
// If the library rejects the list, GWSSL_init fails.
constexpr const char* kCipherList =
    "HIGH:MEDIUM:!aNULL:!MD5:!DES:!eNULL:!SRP:!PSK:!CAMELLIA:!SEED:!IDEA:!RC2:!SSLv2:!FZA:"
    "!aGOST:!kGHOST:!GOST94:!GOST89MAC";

time_t BudgetSeconds() { return static_cast<time_t>(GWBudgetNow()); }

int SystemPoll(struct pollfd* fds, unsigned long count, int timeoutMs) {
  return poll(fds, count, timeoutMs);
}

// Process-wide hooks read by WaitForHandshake, so replacing them changes the timing of every
// connection's handshake.
GWSSLClock g_clock = BudgetSeconds;
GWSSLPoll g_poll = SystemPoll;

// Runs before main so that every later TLS call finds the library ready.
[[maybe_unused]] const bool kGlobalInitDone = (GWSSL_global_init(), true);

// Releases the reference that SSL_get1_peer_certificate returns, on each return path of
// CheckThumbprint.
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// A failed open or a short read is only logged; GWSSL_global_init goes on without this extra seed.
void SeedFromUrandom() {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    GW_LOG(GWLOG_ERROR, "ipsec", "Open /dev/urandom failed");
    return;
  }
  unsigned char seed[1024];
  ssize_t got = read(fd, seed, sizeof(seed));
  close(fd);
  if (got != static_cast<ssize_t>(sizeof(seed))) {
    GW_LOG(GWLOG_ERROR, "ipsec", "Read /dev/urandom failed");
    return;
  }
  RAND_seed(seed, sizeof(seed));
}

// Trust in the server comes from the check after the handshake, so the
// library's own verification accepts every certificate.
int AcceptEveryCertificate(int, X509_STORE_CTX* store) {
  X509* cert = X509_STORE_CTX_get_current_cert(store);
  if (cert) X509_get_subject_name(cert);
  return 1;
}

// ZTA mode caps connections at TLS 1.2, otherwise at TLS 1.3. It is read both in GWSSL_init and in
// GWSSL_create, so each new connection follows the ztaMode current at that time.
int MaxTlsProtoVersion(const GWSSLSession* session, const char** text) {
  int version = TLS1_3_VERSION;
  *text = "TLS 1.3";
  if (session->ztaMode) {
    version = TLS1_2_VERSION;
    *text = "TLS 1.2 (ZTA mode - Linux)";
  }
  GW_LOG(GWLOG_INFO, kModule, "%s(): Returning with the max TLS proto version as '%s'",
         "getMaxTlsProtoVersion", *text);
  return version;
}

// Moves the queued library errors into the log, one line each, in the
// handshake's wording or in that of reads and writes.
void LogQueuedErrors(bool handshake) {
  char text[256];
  // Each ERR_get_error call takes the oldest queued error, and the loop runs until it returns 0,
  // so the queue is empty afterwards.
  for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
    ERR_error_string_n(code, text, sizeof(text));
    if (handshake) {
      GW_LOG(GWLOG_ERROR, kModule, "Error with SSL_connect %s", text);
    } else {
      GW_LOG(GWLOG_ERROR, kModule, "ERR_get_error = %d: %s", static_cast<int>(code), text);
    }
  }
}

// Waits in poll for what the handshake wants. Returns 0 when the socket is
// ready, else the result code that ends the handshake.
int WaitForHandshake(int fd, short events, time_t start) {
  // Example: with the handshake started at 0 and now at 20, poll waits up to the remaining 40
  // seconds. Once 59 or more have passed, the timeout is returned without polling.
  time_t elapsed = g_clock() - start;
  if (elapsed > kHandshakeSeconds - 1) return GWSSL_ERR_TIMEOUT;
  struct pollfd pfd = {fd, events, 0};
  int ready = g_poll(&pfd, 1, GWBudgetMs(kHandshakeSeconds - elapsed));
  if (ready <= 0) {
    // The result is either GWSSL_ERR_TIMEOUT or a raw errno, so callers see errno values mixed
    // with the GWSSL codes.
    int err = ready == 0 ? GWSSL_ERR_TIMEOUT : errno;
    GW_LOG(GWLOG_ERROR, kModule, "select failed. Error %d", err);
    return err;
  }
  if (pfd.revents & events) return 0;
  // Only an error or hang-up: the handshake cannot go on.
  int err = 0;
  socklen_t len = sizeof(err);
  // When the socket reports no pending error, the hang-up becomes GWSSL_ERR_CLOSED, so the result
  // is never 0, which would mean ready.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err == 0) err = GWSSL_ERR_CLOSED;
  GW_LOG(GWLOG_ERROR, kModule, "select failed. Error %d", err);
  return err;
}

int RunHandshake(GWSSL* ssl) {
  int fd = SSL_get_fd(ssl->tls);
  time_t start = g_clock();
  for (;;) {
    // Clearing first makes SSL_get_error and the logged queue describe this SSL_connect call
    // alone.
    ERR_clear_error();
    int rc = SSL_connect(ssl->tls);
    if (rc > 0) return 0;
    int cls = SSL_get_error(ssl->tls, rc);
    if (cls != SSL_ERROR_WANT_READ && cls != SSL_ERROR_WANT_WRITE) {
      GW_LOG(GWLOG_ERROR, kModule, "SSL_connect failed. Error %d", cls);
      LogQueuedErrors(true);
      // The SSL_ERROR_* class itself is the result, so GWSSL_connect can return library classes as
      // well as GWSSL codes.
      return cls;
    }
    // WANT_READ waits for input and WANT_WRITE for output; the loop then retries SSL_connect.
    int waited = WaitForHandshake(fd, cls == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, start);
    if (waited != 0) return waited;
  }
}

// Encodes in two passes: the first, with no buffer, gives the length, and the second writes
// through a copy of the pointer because i2d advances it. An encoding failure gives an empty
// vector.
std::vector<unsigned char> DerOf(X509* cert) {
  std::vector<unsigned char> der;
  int len = i2d_X509(cert, nullptr);
  if (len <= 0) return der;
  der.resize(len);
  unsigned char* out = der.data();
  i2d_X509(cert, &out);
  return der;
}

int CheckChain(GWSSL* ssl) {
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl->tls);
  int count = chain ? sk_X509_num(chain) : 0;
  if (count <= 0) return GWSSL_ERR_CERT_REJECTED;
  // ders owns the bytes for as long as the callback runs, and each entry points into one of them;
  // a certificate that fails to encode gives an entry of length 0.
  std::vector<std::vector<unsigned char>> ders;
  std::vector<GWSSLCertEntry> entries;
  for (int i = 0; i < count; ++i) ders.push_back(DerOf(sk_X509_value(chain, i)));
  for (const auto& der : ders) {
    entries.push_back({der.data(), static_cast<uint32_t>(der.size())});
  }
  GWSSLSession* session = ssl->session;
  int32_t err = 0;
  // The callback gets the whole peer chain in the library's order and may fill err, which is only
  // logged.
  if (session->chainCallback(session, session->callbackData, entries.data(), count, &err)) {
    GW_LOG(GWLOG_PARA, kModule, "External certificate chain function allowed cert");
    return 0;
  }
  GW_LOG(GWLOG_PARA, kModule, "External certificate chain function denied cert %d", err);
  return GWSSL_ERR_CERT_REJECTED;
}

// Lower-case hexadecimal of the digest of `der`, or empty when the digest
// cannot be computed.
std::string HexDigest(const EVP_MD* md, const std::vector<unsigned char>& der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A null md, as from a failed SHA-256 lookup, or a failed digest gives an empty string, which
  // cannot equal a configured thumbprint.
  if (!md || !EVP_Digest(der.data(), der.size(), digest, &len, md, nullptr)) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

int CheckThumbprint(GWSSL* ssl) {
  X509Ptr cert(SSL_get1_peer_certificate(ssl->tls));
  if (!cert) return GWSSL_ERR_CERT_REJECTED;
  std::vector<unsigned char> der = DerOf(cert.get());
  if (der.empty()) {
    GW_LOG(GWLOG_ERROR, kModule, "PEM_read_bio failed.");
    return GWSSL_ERR_FAILED;
  }
  const char* expected = ssl->session->certHash;
  int len = static_cast<int>(strlen(expected));
  const EVP_MD* md = nullptr;
  // A 64-character hash is taken as SHA-256, and any other non-empty length as MD5; for example,
  // 32 hex digits compare against the MD5 digest. The comparison is exact, so the stored hash must
  // be lower-case hex without colons.
  if (len == 64) {
    md = EVP_get_digestbyname("SHA256");
    if (!md) GW_LOG(GWLOG_PARA, kModule, "EVP_get_digestbyname returned NULL for SHA256");
  } else {
    GW_LOG(GWLOG_ERROR, kModule, "Cert hash is not SHA256. len=%d", len);
    // An empty certHash accepts the server without comparing anything.
    if (len == 0) return 0;  // No thumbprint configured.
    md = EVP_md5();
  }
  std::string actual = HexDigest(md, der);
  return md && actual == expected ? 0 : GWSSL_ERR_CERT_REJECTED;
}

int CheckServer(GWSSL* ssl) {
  // When a chain callback is set, certHash is never consulted.
  return ssl->session->chainCallback ? CheckChain(ssl) : CheckThumbprint(ssl);
}

void InstallClientCredentials(GWSSL* ssl) {
  // The SSL object serves only as a carrier of a certificate and a key; a missing cert or key
  // leaves the connection without client credentials.
  SSL* creds = ssl->session->clientCredentials;
  if (!creds) return;
  X509* cert = SSL_get_certificate(creds);
  EVP_PKEY* key = SSL_get_privatekey(creds);
  if (!cert || !key) return;
  // The context serves later connections; this one was made from the context
  // before the credentials were there, so it gets them too.
  SSL_CTX_use_certificate(ssl->session->context, cert);
  SSL_CTX_use_PrivateKey(ssl->session->context, key);
  SSL_use_certificate(ssl->tls, cert);
  SSL_use_PrivateKey(ssl->tls, key);
}

void SetModes(SSL_CTX* ctx, SSL* tls) {
  // Partial writes let SSL_write return after part of the data. A moving buffer lets GWSSL_write
  // retry at a shifted pointer after a WANT result.
  const long modes = SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER;
  if (ctx) SSL_CTX_set_mode(ctx, modes);
  if (tls) SSL_set_mode(tls, modes);
}

int WriteFailure(GWSSL* ssl, int rc) {
  int cls = SSL_get_error(ssl->tls, rc);
  switch (cls) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
    case SSL_ERROR_WANT_X509_LOOKUP:
      // The caller may retry with the remaining bytes; *written already counts what was sent.
      return GWSSL_ERR_WOULD_BLOCK;
    case SSL_ERROR_SSL:
      GW_LOG(GWLOG_ERROR, kModule, "SSL_write failed with SSL_ERROR_SSL");
      LogQueuedErrors(false);
      return cls;
    case SSL_ERROR_SYSCALL:
      GW_LOG(GWLOG_ERROR, kModule,
             "SSL_write failed with error SSL_ERROR_SYSCALL(5),System error code:%d", errno);
      LogQueuedErrors(false);
      return cls;
    default:
      GW_LOG(GWLOG_ERROR, kModule, "SSL_write failed with error %d", cls);
      return cls;
  }
}

// `got` tells whether bytes were read already; they are then the result, and
// a failure after them is left to the next call, which meets it again (a
// peer that sends its last answer and closes must not lose that answer).
int ReadFailure(GWSSL* ssl, int rc, bool got) {
  // Example: asking for 100 bytes, reading 30 and then failing gives 0 with *read at 30, and the
  // next call meets the failure with nothing read.
  if (got) return 0;
  int cls = SSL_get_error(ssl->tls, rc);
  int sysErr = errno;
  // A system call interrupted by a signal (EINTR) is treated like a want, not as a failure.
  bool wouldBlock = cls == SSL_ERROR_WANT_READ || cls == SSL_ERROR_WANT_WRITE ||
                    cls == SSL_ERROR_WANT_X509_LOOKUP ||
                    (cls == SSL_ERROR_SYSCALL && sysErr == EINTR);
  if (wouldBlock) return GWSSL_ERR_WOULD_BLOCK;
  if (cls == SSL_ERROR_ZERO_RETURN) {
    GW_LOG(GWLOG_ERROR, kModule, "SSL_read failed, connection is closed!");
    return GWSSL_ERR_CLOSED;
  }
  if (cls == SSL_ERROR_SYSCALL) {
    GW_LOG(GWLOG_ERROR, kModule,
           "SSL_read failed with error SSL_ERROR_SYSCALL(5),System error code:%d", sysErr);
  }
  GW_LOG(GWLOG_ERROR, kModule, "SSL_read failed with error %d", cls);
  if (cls == SSL_ERROR_SSL || cls == SSL_ERROR_SYSCALL) LogQueuedErrors(false);
  return cls;
}

}  // namespace

void GWSSL_global_init() {
  OPENSSL_init_ssl(0, nullptr);
  // Loading the error strings is what gives ERR_error_string_n readable text in the log.
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  SeedFromUrandom();
}

int GWSSL_set_ZTA_mode(GWSSLSession* session, int mode) {
  if (!session) return GWSSL_ERR_INVALID;
  session->ztaMode = static_cast<uint8_t>(mode);
  GW_LOG(GWLOG_WARN, kModule, "GWSSL_set_ZTA_mode() - %d", mode);
  // Success is reported as GWSSL_ERR_ZTA_SET, not 0; the mode is kept as a uint8_t.
  return GWSSL_ERR_ZTA_SET;
}

int GWSSL_set_client_credentials(GWSSLSession* session, SSL* credentials) {
  if (!session) return GWSSL_ERR_INVALID;
  // Only the pointer is kept; GWSSL_session_release clears it without freeing it.
  session->clientCredentials = credentials;
  return 0;
}

int GWSSL_set_cert_hash(GWSSLSession* session, const char* hash) {
  if (!session || !hash) return GWSSL_ERR_INVALID;
  // A hash longer than the field is cut to fit, and the cut text is what CheckThumbprint compares.
  snprintf(session->certHash, sizeof(session->certHash), "%s", hash);
  return 0;
}

int GWSSL_set_chain_callback(GWSSLSession* session, GWSSLChainCallback callback) {
  if (!session) return GWSSL_ERR_INVALID;
  session->chainCallback = callback;
  return 0;
}

int GWSSL_set_callback_data(GWSSLSession* session, void* data) {
  if (!session) return GWSSL_ERR_INVALID;
  session->callbackData = data;
  return 0;
}

int GWSSL_init(GWSSLSession* session, int fips) {
  if (!session) {
    GW_LOG(GWLOG_ERROR, kModule, "GWSSL_init() session is null");
    return GWSSL_ERR_INVALID;
  }
  GW_LOG(GWLOG_PARA, kModule, "Initializing SSL. Fips mode: %d, UseOpenSSL:%d", fips, 0);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    GW_LOG(GWLOG_ERROR, kModule, "SSL_CTX creation failed with error '%s'", text);
    return GWSSL_ERR_NO_MEMORY;
  }
  // Here fips only changes this log line.
  GW_LOG(GWLOG_INFO, kModule, "Working in %s mode",
         fips && !session->ztaMode ? "Fips" : "Non-Fips");
  // A failure to set either protocol bound is only logged, and initialisation continues.
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION)) {
    GW_LOG(GWLOG_DEBUG, kModule, "%s(): 'SSL_CTX': Min protocol version set to TLS 1.2",
           "ssl_init");
  } else {
    GW_LOG(GWLOG_WARN, kModule, "%s(): 'SSL_CTX': Failed to set min protocol version to TLS 1.2",
           "ssl_init");
  }
  const char* text = nullptr;
  if (SSL_CTX_set_max_proto_version(ctx, MaxTlsProtoVersion(session, &text))) {
    GW_LOG(GWLOG_INFO, kModule, "%s(): 'SSL_CTX': Max protocol version set to '%s'", "ssl_init",
           text);
  } else {
    GW_LOG(GWLOG_WARN, kModule, "%s(): 'SSL_CTX': Failed to set max protocol version to '%s'",
           "ssl_init", text);
  }
  if (!SSL_CTX_set_cipher_list(ctx, kCipherList)) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to set cipher list");
    SSL_CTX_free(ctx);
    return GWSSL_ERR_FAILED;
  }
  // Peer verification stays on, but the callback returns 1, so the handshake never fails on the
  // certificate.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, AcceptEveryCertificate);
  SetModes(ctx, nullptr);
  // A system configuration may ask to take an end without close notification
  // for an orderly one; a body without length would then pass whole when cut.
  SSL_CTX_clear_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  session->context = ctx;
  return 0;
}

int GWSSL_session_release(GWSSLSession* session) {
  if (!session) return GWSSL_ERR_INVALID;
  SSL_CTX_free(session->context);
  session->context = nullptr;
  session->clientCredentials = nullptr;
  return 0;
}

int GWSSL_create(GWSSL** out, GWSSLSession* session, int fd) {
  if (!out) return GWSSL_ERR_INVALID;
  *out = nullptr;
  if (!session) {
    GW_LOG(GWLOG_ERROR, kModule, "GWSSL_create() session is null");
    return GWSSL_ERR_INVALID;
  }
  // calloc zero-fills, so hostName starts empty.
  auto* ssl = static_cast<GWSSL*>(calloc(1, sizeof(GWSSL)));
  if (!ssl) return GWSSL_ERR_NO_MEMORY;
  ssl->session = session;
  ssl->tls = session->context ? SSL_new(session->context) : nullptr;
  if (!ssl->tls) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to create SSL");
    free(ssl);
    return GWSSL_ERR_NO_MEMORY;
  }
  const char* text = nullptr;
  // Set again per connection so that a ztaMode changed after GWSSL_init still applies.
  if (SSL_set_max_proto_version(ssl->tls, MaxTlsProtoVersion(session, &text))) {
    GW_LOG(GWLOG_INFO, kModule, "%s(): 'SSL': Max protocol version set to '%s'", "ssl_create",
           text);
  } else {
    GW_LOG(GWLOG_WARN, kModule, "%s(): 'SSL': Failed to set max protocol version to '%s'",
           "ssl_create", text);
  }
  SSL_set_fd(ssl->tls, fd);
  SetModes(nullptr, ssl->tls);
  *out = ssl;
  return 0;
}

int GWSSL_connect(GWSSL* ssl, const char* hostName) {
  if (!ssl || !ssl->session || !ssl->tls) return GWSSL_ERR_INVALID;
  // A server name is required: a null hostName, or one the library refuses, fails before any
  // handshake.
  if (!hostName || !SSL_set_tlsext_host_name(ssl->tls, hostName)) {
    GW_LOG(GWLOG_ERROR, "GWSSL_connect", "SSL_set_tlsext_host_name() failed with error - %d", 0);
    return GWSSL_ERR_INVALID;
  }
  snprintf(ssl->hostName, sizeof(ssl->hostName), "%s", hostName);
  InstallClientCredentials(ssl);
  int rc = RunHandshake(ssl);
  if (rc != 0) return rc;
  GW_LOG(GWLOG_INFO, kModule,
         "Secure connection established using cipher '%s' and TLS version '%s' (socket: %d, SSL "
         "object: %p)",
         SSL_get_cipher_name(ssl->tls), SSL_get_version(ssl->tls), SSL_get_fd(ssl->tls),
         static_cast<void*>(ssl->tls));
  // The handshake has completed even if CheckServer rejects the server; the caller still owns ssl
  // and must pass it to GWSSL_free.
  return CheckServer(ssl);
}

int GWSSL_write(GWSSL* ssl, const void* bytes, int length, int* written) {
  if (!ssl || !ssl->tls || !bytes || !written) return GWSSL_ERR_INVALID;
  *written = 0;
  // Example: with length 100, a write of 60 and then one of 40 ends the loop with *written at 100
  // and a result of 0.
  while (*written < length) {
    ERR_clear_error();
    int rc = SSL_write(ssl->tls, static_cast<const char*>(bytes) + *written, length - *written);
    if (rc > 0) {
      *written += rc;
      continue;
    }
    // A 0 from SSL_write ends the loop as a closed connection; a negative value is classified by
    // WriteFailure.
    return rc == 0 ? GWSSL_ERR_CLOSED : WriteFailure(ssl, rc);
  }
  return 0;
}

int GWSSL_read(GWSSL* ssl, void* buffer, int length, int* read) {
  if (!ssl || !ssl->tls || !buffer || !read) return GWSSL_ERR_INVALID;
  *read = 0;
  while (*read < length) {
    ERR_clear_error();
    int rc = SSL_read(ssl->tls, static_cast<char*>(buffer) + *read, length - *read);
    if (rc > 0) {
      *read += rc;
      continue;
    }
    // Only the close notification is an orderly end; an end without it
    // goes through ReadFailure like any other failure.
    bool closed = rc == 0 && SSL_get_error(ssl->tls, rc) == SSL_ERROR_ZERO_RETURN;
    // Example: 30 bytes read and then the close notification gives 0 with *read at 30, and the
    // next call returns GWSSL_ERR_CLOSED.
    if (closed) return *read > 0 ? 0 : GWSSL_ERR_CLOSED;
    return ReadFailure(ssl, rc, *read > 0);
  }
  return 0;
}

int GWSSL_free(GWSSL* ssl) {
  if (!ssl) return GWSSL_ERR_INVALID;
  if (ssl->tls) {
    // A close notification only makes sense on an established connection;
    // on any other it would just leave errors in the queue.
    if (SSL_is_init_finished(ssl->tls)) SSL_shutdown(ssl->tls);
    ERR_clear_error();
    SSL_free(ssl->tls);
  }
  free(ssl);
  return 0;
}

// A null clock or poll restores the default, so a hook can be removed without naming the built-in
// function.
void GWSSL_set_clock(GWSSLClock clock) { g_clock = clock ? clock : BudgetSeconds; }

void GWSSL_set_poll(GWSSLPoll pollFn) { g_poll = pollFn ? pollFn : SystemPoll; }
