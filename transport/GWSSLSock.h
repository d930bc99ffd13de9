// The TLS layer: turns a connected, non-blocking TCP socket into a TLS client
// connection to the gateway and checks the gateway's certificate. Every
// OpenSSL call of the transport lives behind this header.
//
// All operations return 0 on success or one of the result codes below, the
// OpenSSL error class of SSL_get_error (1, 5, 6 and up), or a system error.
#ifndef TRANSPORT_GWSSLSOCK_H_
#define TRANSPORT_GWSSLSOCK_H_

#include <poll.h>

#include <cstdint>
#include <ctime>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

enum {
  GWSSL_OK = 0,
  GWSSL_ERR_WOULD_BLOCK = 11,
  GWSSL_ERR_NO_MEMORY = 12,
  GWSSL_ERR_INVALID = 22,
  GWSSL_ERR_CLOSED = 104,
  GWSSL_ERR_TIMEOUT = 110,
  GWSSL_ERR_FAILED = 100001,
  GWSSL_ERR_ZTA_SET = 100002,
  GWSSL_ERR_CERT_REJECTED = 100005,
};

// One certificate of the chain the server sent, DER encoded.
struct GWSSLCertEntry {
  const unsigned char* der;
  uint32_t length;
};

struct GWSSLSession;

// External check of the server's chain: `certs` holds `count` entries, the
// server's own certificate first; the array and the DER bytes belong to the
// layer and are valid only during the call. Returns true to accept; may set
// `*err` (0 on entry) to say why it refused.
using GWSSLChainCallback = bool (*)(GWSSLSession* session, void* callbackData,
                                    GWSSLCertEntry* certs, int count, int32_t* err);

// Allocated zero-filled and owned by the HTTP client; one per client.
struct GWSSLSession {
  SSL_CTX* context;    // made by GWSSL_init, freed by GWSSL_session_release
  char certHash[128];  // lower-case hex: 64 chars SHA-256, else MD5; empty: none
  uint8_t ztaMode;     // limits the protocol to TLS 1.2
  GWSSLChainCallback chainCallback;
  void* callbackData;
  SSL* clientCredentials;  // carries a client certificate and key; not owned
};

// One per TCP connection; made by GWSSL_create, released by GWSSL_free.
struct GWSSL {
  SSL* tls;
  char hostName[128];  // SNI name, cut to 127 characters
  GWSSLSession* session;
};

// Initialises OpenSSL and seeds its generator from /dev/urandom. Runs once
// before main; calling it again is harmless.
void GWSSL_global_init();

// Session set-up, in this order: ZTA mode, client credentials, certificate
// hash, GWSSL_init, then the chain callback and its data. The setters return
// 22 for a null session (or null hash text) and 0 otherwise, except
// GWSSL_set_ZTA_mode, which returns 100002 (callers ignore it).
int GWSSL_set_ZTA_mode(GWSSLSession* session, int mode);
int GWSSL_set_client_credentials(GWSSLSession* session, SSL* credentials);
// Copies at most 127 characters.
int GWSSL_set_cert_hash(GWSSLSession* session, const char* hash);
int GWSSL_set_chain_callback(GWSSLSession* session, GWSSLChainCallback callback);
int GWSSL_set_callback_data(GWSSLSession* session, void* data);

// Creates the session's TLS context (TLS 1.2 to 1.3, or 1.2 in ZTA mode, the
// fixed TLS 1.2 cipher list). The FIPS flag only changes a log line. Returns
// 0, 12 (no context), 22 (null session) or 100001 (cipher list refused; no
// context is kept).
int GWSSL_init(GWSSLSession* session, int fips);

// Frees the context and forgets the client credentials; the record stays with
// its owner. Returns 0, or 22 for null.
int GWSSL_session_release(GWSSLSession* session);

// Creates a connection on the connected socket `fd` into `*out` (owned by the
// caller, released with GWSSL_free). Returns 0, 12 or 22; on failure `*out`
// is null.
int GWSSL_create(GWSSL** out, GWSSLSession* session, int fd);

// Sets the SNI name, runs the handshake (waiting only in poll, at most 60
// seconds) and checks the server certificate by the session's rule. Returns
// 0; 22 for null arguments or a refused SNI name; 110 when the budget ran
// out; a system error when poll failed; the OpenSSL error class when the
// handshake failed; 100005 when the certificate was rejected or missing;
// 100001 when it could not be read.
int GWSSL_connect(GWSSL* ssl, const char* hostName);

// Writes the whole buffer unless an error or a would-block stops it; `*written`
// counts what went out. Returns 0, 11 (would block), 104 (closed), 22 (null
// buffer or out-parameter) or the error class.
int GWSSL_write(GWSSL* ssl, const void* bytes, int length, int* written);

// Reads until the buffer is full or nothing more is available; `*read` counts
// what arrived. Returns 0 when something was read (or the buffer is full),
// 11 when nothing is available, 104 when the peer sent its close
// notification, 22 for null arguments, or the error class (also for a
// connection that ended without the close notification).
int GWSSL_read(GWSSL* ssl, void* buffer, int length, int* read);

// Sends the close notification and frees the connection; the socket stays
// open. Returns 0, or 22 for null.
int GWSSL_free(GWSSL* ssl);

// Test seams around the handshake's waits: the clock, in whole seconds, that
// paces its budget, and the poll it waits in. Null restores the budget clock
// (transport/budgets.h) and the system's poll. The product never changes
// them.
using GWSSLClock = time_t (*)();
void GWSSL_set_clock(GWSSLClock clock);
using GWSSLPoll = int (*)(struct pollfd* fds, unsigned long count, int timeoutMs);
void GWSSL_set_poll(GWSSLPoll pollFn);

#endif  // TRANSPORT_GWSSLSOCK_H_
