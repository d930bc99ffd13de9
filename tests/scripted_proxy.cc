/*
 * A scripted HTTP proxy on loopback, plus a client that tunnels through it. The constructor binds
 * a listener on a port the system picks and starts one thread in Run, which accepts connections
 * one after another and hands each to Serve. Serve reads request heads one at a time and takes the
 * next answer through NextAnswer; answers come from a single queue shared by all connections, in
 * order. Run's thread and the callers of requests() share requests_, answers_ and current_, always
 * under lock_. The destructor shuts both sockets down to wake the thread before it joins it.
 */
#include "tests/scripted_proxy.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tavotest {

namespace {

// Reads one byte at a time so that nothing past the blank line is taken; after a 200, bytes of the
// tunnel stay in the socket for Relay. Returns false if the peer closes or fails before the head
// is complete.
bool ReadHead(int fd, std::string* head) {
  head->clear();
  char c;
  while (head->find("\r\n\r\n") == std::string::npos) {
    if (recv(fd, &c, 1, 0) != 1) return false;
    *head += c;
  }
  return true;
}

// Copies bytes both ways between the client and the gateway until either
// side closes.
void Relay(int client, int port) {
  int gateway = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in addr = LoopbackAddress(port);
  if (connect(gateway, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(gateway);
    return;
  }
  struct pollfd fds[2] = {{client, POLLIN, 0}, {gateway, POLLIN, 0}};
  char buf[4096];
  // poll waits with no timeout; only a shutdown from the destructor or a close by either side ends
  // the loop.
  while (poll(fds, 2, -1) > 0) {
    // The client is checked first, and any event counts, hang-up included. For example, if only
    // the gateway has 100 bytes, fds[0].revents is 0, so from is 1 and those bytes go to the
    // client.
    int from = fds[0].revents ? 0 : 1;
    ssize_t got = recv(fds[from].fd, buf, sizeof(buf), 0);
    // recv returns 0 when the sender closes. MSG_NOSIGNAL makes a closed peer an error instead of
    // SIGPIPE. A short send also ends the relay.
    if (got <= 0 || send(fds[1 - from].fd, buf, got, MSG_NOSIGNAL) != got) break;
  }
  close(gateway);
}

}  // namespace

int BoundLoopbackSocket(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system choose a port, and getsockname reads the chosen one back into addr.
  struct sockaddr_in addr = LoopbackAddress(0);
  socklen_t len = sizeof(addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

ScriptedProxy::ScriptedProxy(std::vector<Answer> answers)
    : answers_(answers.begin(), answers.end()) {
  listener_ = BoundLoopbackSocket(&port_);
  // The listener starts before the thread does, so a client may connect before Run reaches accept.
  listen(listener_, 4);
  thread_ = std::thread(&ScriptedProxy::Run, this);
}

ScriptedProxy::~ScriptedProxy() {
  // Shutting down the listener makes the blocked accept fail, which ends Run's loop. Shutting down
  // the open connection wakes a recv in ReadHead or Relay. current_ is read under the lock because
  // Run changes it.
  shutdown(listener_, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (current_ >= 0) shutdown(current_, SHUT_RDWR);
  }
  thread_.join();
  // Closed only after join, so the thread never touches a closed descriptor.
  close(listener_);
}

std::vector<ScriptedProxy::Request> ScriptedProxy::requests() {
  std::lock_guard<std::mutex> hold(lock_);
  // Returns a copy taken under the lock, since Run's thread may still be appending.
  return requests_;
}

std::vector<std::string> ScriptedProxy::heads() {
  std::vector<std::string> heads;
  for (const Request& request : requests()) heads.push_back(request.head);
  return heads;
}

void ScriptedProxy::Run() {
  for (int fd; (fd = accept(listener_, nullptr, nullptr)) >= 0;) {
    // Counted before Serve reads it, so the first connection is number 1.
    ++connections_;
    {
      std::lock_guard<std::mutex> hold(lock_);
      current_ = fd;
    }
    Serve(fd);
    // current_ is reset under the lock before close. This keeps the destructor from shutting down
    // a descriptor number that could be reused.
    std::lock_guard<std::mutex> hold(lock_);
    current_ = -1;
    close(fd);
  }
}

// Records the request and takes the next answer; false when none is left.
bool ScriptedProxy::NextAnswer(int connection, const std::string& head, Answer* answer) {
  std::lock_guard<std::mutex> hold(lock_);
  // The head is recorded even when no answer is left, so requests() also shows the request that
  // ended the script.
  requests_.push_back({connection, head});
  if (answers_.empty()) return false;
  *answer = answers_.front();
  answers_.pop_front();
  return true;
}

void ScriptedProxy::Serve(int fd) {
  const int connection = connections_;
  for (std::string head; ReadHead(fd, &head);) {
    Answer answer;
    if (!NextAnswer(connection, head, &answer)) return;
    if (send(fd, answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL) < 0) return;
    if (answer.relayPort) Relay(fd, answer.relayPort);
    // Without close or relay, the loop reads the next head on the same connection. This way a 407
    // can be followed by a second CONNECT on that connection.
    if (answer.close || answer.relayPort) return;
  }
}

// Ends with the last header's CRLF, not with the blank line.
std::string ConnectHead(int port, const std::string& host) {
  return "CONNECT " + host + ":" + std::to_string(port) +
         " HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost: " + host + "\r\n";
}

ProxiedClient::ProxiedClient(const ScriptedProxy& proxy, int gatewayPort,
                             const ProxyCredentials& credentials, const char* serverName)
    : GatewayClient(gatewayPort), credentials_(credentials) {
  struct sockaddr_in proxyAddr = LoopbackAddress(proxy.port());
  memcpy(&info_.address, &proxyAddr, sizeof(proxyAddr));
  // An empty string gives nullptr. Otherwise the pointer goes into the copy in credentials_, which
  // lives as long as this client.
  auto textOrNull = [](std::string& text) { return text.empty() ? nullptr : &text[0]; };
  info_.user = textOrNull(credentials_.user);
  info_.password = textOrNull(credentials_.password);
  // domain is always a pointer, even when it is empty.
  info_.domain = &credentials_.domain[0];
  conn()->serverName = serverName;
  // m_proxy points at the member info_, so the connection uses this proxy for as long as the
  // client exists.
  conn()->m_proxy = &info_;
}

}  // namespace tavotest
