/*
 * Runs a TLS server on a loopback port. An acceptor thread starts one worker thread per
 * connection; each worker does the handshake, reads requests one by one and answers each with the
 * next queued reply, else the handler's, else a plain 200. The queue, handler, request log, last
 * client certificate, live sockets and closed count are all guarded by lock_, while the connection
 * and handshake counters are atomics. One byte written to a pipe by the destructor wakes every
 * wait, so all threads wind down before they are joined and the sockets closed.
 */
#include "tests/gateway/test_gateway.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace tavotest {
namespace {

// Other codes get a generic phrase: 407 gives "HTTP/1.1 407 Status".
const char* ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

// A reply without a Content-Length can only end at the close. So HttpReply(200, body, {}, "1.0",
// false) closes, and so does any HTTP/1.0 reply or one with a "Connection: close" header in any
// letter case.
bool Closes(const std::string& version, const Headers& headers, bool withLength) {
  if (version == "1.0" || !withLength) return true;
  for (const auto& header : headers) {
    if (strcasecmp(header.first.c_str(), "Connection") == 0 &&
        strcasecmp(header.second.c_str(), "close") == 0) {
      return true;
    }
  }
  return false;
}

// Client certificates are only recorded, never judged.
int AcceptAnyClient(int, X509_STORE_CTX*) { return 1; }

// Parses the first PEM certificate in the text, or returns null. The caller owns the result.
X509* ReadCert(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return cert;
}

EVP_PKEY* ReadKey(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return key;
}

// With kAny, OpenSSL's default version range stays as it is.
void SetTlsRange(SSL_CTX* ctx, TlsRange range) {
  if (range == TlsRange::kOnlyTls12) {
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
  } else if (range == TlsRange::kOnlyTls11) {
    // TLS 1.1 needs the lowest security level in OpenSSL 3.
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(ctx, TLS1_1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
  }
}

// The context takes its own references, so the parsed leaf, intermediate and key are freed either
// way. Any failed step frees the context and makes the constructor throw.
SSL_CTX* MakeServerContext(const CertChain& certs, const GatewayOptions& options) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  X509* leaf = ReadCert(certs.leafPem);
  X509* mid = ReadCert(certs.intermediatePem);
  EVP_PKEY* key = ReadKey(certs.leafKeyPem);
  bool ok = ctx && leaf && mid && key && SSL_CTX_use_certificate(ctx, leaf) == 1 &&
            SSL_CTX_add1_chain_cert(ctx, mid) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
  X509_free(leaf);
  X509_free(mid);
  EVP_PKEY_free(key);
  if (!ok) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("test gateway: cannot set up its TLS context");
  }
  SetTlsRange(ctx, options.tls);
  // SSL_VERIFY_PEER without the fail-if-none flag asks for a certificate, but the handshake also
  // goes ahead without one.
  if (options.askClientCert) SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, AcceptAnyClient);
  return ctx;
}

std::string DerOfPeer(SSL* ssl) {
  // This returns a counted reference, hence the X509_free below. No certificate gives an empty
  // string.
  X509* cert = SSL_get1_peer_certificate(ssl);
  if (!cert) return "";
  unsigned char* der = nullptr;
  int len = i2d_X509(cert, &der);
  std::string bytes(reinterpret_cast<char*>(der), len > 0 ? len : 0);
  OPENSSL_free(der);
  X509_free(cert);
  return bytes;
}

// The body length a request announces, or 0.
size_t AnnouncedLength(const std::string& head) {
  // Starting the pattern with "\r\n" matches only the start of a header line, never the request
  // line. "POST / HTTP/1.1\r\nContent-Length: 5" gives 5, since strtoul skips the space.
  const std::string name = "\r\ncontent-length:";
  for (size_t i = 0; i + name.size() <= head.size(); ++i) {
    if (strncasecmp(head.c_str() + i, name.c_str(), name.size()) == 0) {
      return strtoul(head.c_str() + i + name.size(), nullptr, 10);
    }
  }
  return 0;
}

}  // namespace

// HttpReply(200, "hi") gives the head "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n" with close
// false.
Reply HttpReply(int status, const std::string& body, const Headers& headers,
                const std::string& version, bool withLength) {
  Reply reply;
  reply.head = "HTTP/" + version + " " + std::to_string(status) + " " + ReasonOf(status) + "\r\n";
  for (const auto& header : headers) reply.head += header.first + ": " + header.second + "\r\n";
  if (withLength) reply.head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply.head += "\r\n";
  reply.body = body;
  reply.close = Closes(version, headers, withLength);
  return reply;
}

TestGateway::TestGateway(GatewayOptions options)
    : options_(options), certs_(&SharedCertChain(options.key)) {
  signal(SIGPIPE, SIG_IGN);  // Clients that leave must not end the test process.
  ctx_ = MakeServerContext(*certs_, options_);
  if (pipe(wake_) != 0) throw std::runtime_error("test gateway: pipe failed");
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  // The zeroed port asks the kernel for a free one, and getsockname reads back the port it chose.
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("test gateway: cannot bind a loopback port");
  }
  port_ = ntohs(addr.sin_port);
  // A bound socket that does not listen keeps the port and refuses connects.
  if (options_.fault == ConnectionFault::kRefuse) return;
  if (listen(listenFd_, 16) != 0) throw std::runtime_error("test gateway: listen failed");
  acceptor_ = std::thread(&TestGateway::AcceptLoop, this);
}

TestGateway::~TestGateway() {
  // Nothing ever reads this byte, so the pipe stays readable and every present or later wait
  // returns at once. Without it, the joins below would wait forever.
  if (write(wake_[1], "x", 1) < 0) abort();
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Shutdown rather than close: a thread blocked on the socket returns, while its descriptor
    // stays valid until Serve closes it.
    for (int fd : liveFds_) shutdown(fd, SHUT_RDWR);
  }
  // The acceptor is joined first so workers_ stops growing before it is iterated. With kRefuse no
  // acceptor was started.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& worker : workers_) worker.join();
  close(listenFd_);
  close(wake_[0]);
  close(wake_[1]);
  SSL_CTX_free(ctx_);
}

void TestGateway::Push(Reply reply) {
  std::lock_guard<std::mutex> hold(lock_);
  replies_.push_back(std::move(reply));
}

std::vector<std::string> TestGateway::Requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

std::string TestGateway::LastClientCert() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lastClientCert_;
}

void TestGateway::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> hold(lock_);
  handler_ = std::move(handler);
}

Reply TestGateway::NextReply(const std::string& request) {
  // Runs under lock_, so the handler does too. A queued reply always comes before the handler.
  if (replies_.empty()) return handler_ ? handler_(request) : HttpReply(200, "OK");
  Reply reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

// True when `fd` has something to read; false once the gateway stops.
bool TestGateway::WaitReadable(int fd) const {
  struct pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  int ready;
  while ((ready = poll(fds, 2, -1)) < 0 && errno == EINTR) {
  }
  // A stop wins even when fd is also readable. Hang-up and error events count as readable, so the
  // following read sees the end.
  return ready > 0 && !(fds[1].revents & POLLIN) && fds[0].revents != 0;
}

void TestGateway::AcceptLoop() {
  while (WaitReadable(listenFd_)) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before any handshake, so silent and failed handshakes are included too.
    ++connections_;
    {
      std::lock_guard<std::mutex> hold(lock_);
      liveFds_.insert(fd);
    }
    workers_.emplace_back(&TestGateway::Serve, this, fd);
  }
}

void TestGateway::Serve(int fd) {
  // kSilent never starts TLS: the client's hello is read and dropped until it leaves.
  if (options_.fault == ConnectionFault::kSilent) {
    WaitForClientToLeave(fd);
  } else if (WaitReadable(fd)) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      ++handshakes_;
      {
        std::lock_guard<std::mutex> hold(lock_);
        // Set at every handshake, so a later connection without a certificate empties it.
        lastClientCert_ = DerOfPeer(ssl);
      }
      std::string request;
      while (ReadRequest(ssl, fd, &request)) {
        Reply reply;
        {
          std::lock_guard<std::mutex> hold(lock_);
          requests_.push_back(request);
          // Logging the request and taking its reply in one locked step makes concurrent
          // connections consume the queue in the order their requests are logged.
          reply = NextReply(request);
        }
        SendReply(ssl, fd, reply);
        if (reply.close || reply.fault != ReplyFault::kNone) break;
      }
    }
    SSL_free(ssl);
  }
  std::lock_guard<std::mutex> hold(lock_);
  // The fd leaves liveFds_ before close, so the destructor never shuts down a number the system
  // may have already reused.
  liveFds_.erase(fd);
  close(fd);
  ++closed_;
  closedChanged_.notify_all();
}

bool TestGateway::WaitForClosed(int count) {
  std::unique_lock<std::mutex> hold(lock_);
  // Rechecks the count at each wakeup and gives up after 10 seconds.
  return closedChanged_.wait_for(hold, std::chrono::seconds(10),
                                 [&] { return closed_ >= count; });
}

// Reads one request: the head up to its empty line and the body its
// "Content-Length" announces. False when the client left or the gateway stops.
bool TestGateway::ReadRequest(SSL* ssl, int fd, std::string* request) {
  request->clear();
  size_t headEnd = std::string::npos;
  size_t want = 0;
  char chunk[4096];
  while (headEnd == std::string::npos || request->size() < want) {
    // Bytes already decrypted inside the TLS object do not show on the socket, so polling alone
    // could wait forever.
    if (SSL_pending(ssl) == 0 && !WaitReadable(fd)) return false;
    int got = SSL_read(ssl, chunk, sizeof(chunk));
    if (got <= 0) return false;
    request->append(chunk, got);
    if (headEnd != std::string::npos) continue;
    headEnd = request->find("\r\n\r\n");
    // The wanted size is the head, the 4-byte empty line and the announced body. A head ending at
    // 40 with "Content-Length: 5" wants 49 bytes.
    if (headEnd != std::string::npos)
      want = headEnd + 4 + AnnouncedLength(request->substr(0, headEnd));
  }
  return true;
}

void TestGateway::SendReply(SSL* ssl, int fd, const Reply& reply) {
  const std::string& head = reply.head;
  const std::string& body = reply.body;
  std::string bytes;
  switch (reply.fault) {
    case ReplyFault::kNone:
      bytes = head + body;
      break;
    case ReplyFault::kCloseInHeaders:
      // A 38-byte head sends its first 19 bytes.
      bytes = head.substr(0, head.size() / 2);
      break;
    case ReplyFault::kCloseInBody:
    case ReplyFault::kStallBody:
      bytes = head + body.substr(0, body.size() / 2);
      break;
    case ReplyFault::kNoAnswer:
      break;
    case ReplyFault::kTrickleHead:
      // The body follows only when the whole head got out.
      if (Trickle(ssl, head, reply.trickleMs)) bytes = body;
      break;
    case ReplyFault::kTrickleBody:
      if (SSL_write(ssl, head.data(), static_cast<int>(head.size())) > 0) {
        Trickle(ssl, body, reply.trickleMs);
      }
      break;
  }
  // Empty for kNoAnswer and for both trickles, whose bytes have already been written.
  if (!bytes.empty()) SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
  if (reply.fault == ReplyFault::kStallBody || reply.fault == ReplyFault::kNoAnswer) {
    WaitForClientToLeave(fd);
  }
  bool closing = reply.close || reply.fault != ReplyFault::kNone;
  // With closeNotify false, the close that Serve makes looks like a plain TCP end.
  if (closing && reply.closeNotify) SSL_shutdown(ssl);
}

// Sends `bytes` one at a time, `paceMs` apart. False when the client left or
// the gateway stops first.
bool TestGateway::Trickle(SSL* ssl, const std::string& bytes, int paceMs) const {
  for (char byte : bytes) {
    struct pollfd stop = {wake_[0], POLLIN, 0};
    // The poll timeout is the pace, and the wake pipe ends it early. A pace of 50 ms sends each
    // byte 50 ms after the one before.
    if (poll(&stop, 1, paceMs) != 0) return false;
    if (SSL_write(ssl, &byte, 1) != 1) return false;
  }
  return true;
}

// Reads and drops whatever the client sends until it closes or the gateway
// stops.
void TestGateway::WaitForClientToLeave(int fd) const {
  char scratch[4096];
  // Reads the raw socket, bypassing TLS, since the bytes are dropped anyway.
  while (WaitReadable(fd) && recv(fd, scratch, sizeof(scratch), 0) > 0) {
  }
}

}  // namespace tavotest
