#include "transport/http_requester.h"

#include <errno.h>
#include <poll.h>
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "support/gwlog.h"
#include "transport/GWSSLSock.h"
#include "transport/body_sink.h"
#include "transport/budgets.h"
#include "transport/http_connection.h"

namespace {

constexpr const char* kModule = "http";
constexpr int kReadChunk = 8192;
// A body is read up to four TLS records (16 KiB each) at a time: fewer
// hand-overs to the sink, and a sink that writes a file makes fewer calls.
constexpr int kBodyChunk = 65536;
// read_body's result when the bytes were not taken (m_err says why).
constexpr int kBodyRefused = -1;

void ReleasePool(GWUtilMemPool* pool) {
  if (!pool) return;
  pool->poolRelease();
  delete pool;
}

GWUtilMemPool* NewPool() {
  auto* pool = new GWUtilMemPool;
  pool->poolInit();
  return pool;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A "Content-Length" is accepted only as a plain decimal number from 0 to
// 2,147,483,647; anything else would let the answer steer the client.
bool ParseContentLength(const char* text, int32_t* value) {
  if (!*text) return false;
  int64_t n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
    if (n > INT32_MAX) return false;
  }
  *value = static_cast<int32_t>(n);
  return true;
}

// Milliseconds left of a budget of `timeout` seconds that began at `start`.
int RemainingMs(int64_t start, int timeout) { return GWBudgetMs(start + timeout - GWBudgetNow()); }

}  // namespace

GWHTTPRequester::Buffer::~Buffer() { free(data); }

bool GWHTTPRequester::Buffer::append(const char* bytes, int n) {
  if (n <= 0) return true;
  int64_t needed = int64_t{len} + n;
  if (needed > cap) {
    int64_t grown = needed * 2 < 1024 ? 1024 : needed * 2;
    if (grown > INT_MAX) return false;
    char* bigger = static_cast<char*>(realloc(data, grown));
    if (!bigger) return false;
    data = bigger;
    cap = static_cast<int>(grown);
  }
  memcpy(data + len, bytes, n);
  len += n;
  return true;
}

// Shifts the unconsumed rest down so the buffer holds only what is unread.
void GWHTTPRequester::Buffer::consume(int n) {
  memmove(data, data + n, len - n);
  len -= n;
  pos = 0;
}

GWHTTPRequester::GWHTTPRequester(GWUtilMemPool* pool)
    : m_ownPool(pool ? nullptr : NewPool(), ReleasePool),
      m_pool(pool ? pool : m_ownPool.get()),
      m_requestHeaders(m_pool),
      m_responseHeaders(m_pool),
      m_cookies(m_pool) {}

GWHTTPRequester::~GWHTTPRequester() = default;

char* GWHTTPRequester::copy_text(const char* text) {
  int n = static_cast<int>(strlen(text)) + 1;
  return static_cast<char*>(m_pool->allocateCopy(n, text, n));
}

void GWHTTPRequester::set_method(const char* method) {
  if (method) m_method = copy_text(method);
}
void GWHTTPRequester::set_uri(const char* uri) {
  if (uri) m_uri = copy_text(uri);
}
void GWHTTPRequester::set_version(const char* version) {
  if (version) m_version = copy_text(version);
}
void GWHTTPRequester::set_agent_line(const char* line) {
  if (line) m_agentLine = copy_text(line);
}
void GWHTTPRequester::set_host_line(const char* line) {
  if (line) m_hostLine = copy_text(line);
}

bool GWHTTPRequester::set_pair(GWList* list, const char* name, const char* value) {
  if (!name || !value) return true;
  char* valueCopy = copy_text(value);
  if (!valueCopy) return false;
  for (GWListNode* node = list->head(); node; node = GWList::next(node)) {
    auto* header = static_cast<Header*>(GWList::data(node));
    if (strcasecmp(header->name, name) == 0) {
      header->value = valueCopy;
      return true;
    }
  }
  auto* header = static_cast<Header*>(m_pool->allocate(sizeof(Header)));
  if (!header) return false;
  header->name = copy_text(name);
  header->value = valueCopy;
  return header->name && list->pushBack(header);
}

bool GWHTTPRequester::set_header(const char* name, const char* value) {
  return set_pair(&m_requestHeaders, name, value);
}

bool GWHTTPRequester::set_cookie(const char* name, const char* value) {
  return set_pair(&m_cookies, name, value);
}

const GWHTTPRequester::Header* GWHTTPRequester::find_header(const GWListNode* from,
                                                            const char* name) const {
  for (const GWListNode* node = from; node; node = GWList::next(node)) {
    auto* header = static_cast<const Header*>(GWList::data(node));
    if (strcasecmp(header->name, name) == 0) return header;
  }
  return nullptr;
}

const char* GWHTTPRequester::get_header(const char* name) const {
  const Header* header = name ? find_header(m_responseHeaders.head(), name) : nullptr;
  return header ? header->value : nullptr;
}

int GWHTTPRequester::get_headers(const char* name, const char** values, int max) const {
  int count = 0;
  for (const GWListNode* node = m_responseHeaders.head(); node && count < max;
       node = GWList::next(node)) {
    auto* header = static_cast<const Header*>(GWList::data(node));
    if (strcasecmp(header->name, name) == 0) values[count++] = header->value;
  }
  return count;
}

int GWHTTPRequester::fail(int errClass, int code, int result) {
  m_err = {errClass, code};
  return result;
}

bool GWHTTPRequester::serialise(const char* body) {
  GWStr text;
  text.format("%s %s HTTP/%s\r\n", m_method, m_uri, m_version ? m_version : "1.0");
  for (const char* line : {m_agentLine, m_hostLine}) {
    if (!line) continue;
    text.append(line);
    text.append("\r\n");
  }
  for (GWListNode* node = m_requestHeaders.head(); node; node = GWList::next(node)) {
    auto* header = static_cast<Header*>(GWList::data(node));
    text.append(header->name);
    text.append(": ");
    text.append(header->value);
    text.append("\r\n");
  }
  for (GWListNode* node = m_cookies.head(); node; node = GWList::next(node)) {
    auto* cookie = static_cast<Header*>(GWList::data(node));
    text.append(node == m_cookies.head() ? "Cookie: " : "; ");
    text.append(cookie->name);
    text.append("=");
    text.append(cookie->value);
  }
  if (m_cookies.count() > 0) text.append("\r\n");
  text.append("\r\n");
  text.append(body);
  m_request.len = 0;
  m_request.pos = 0;
  return m_request.append(text.str(), text.length());
}

// The answer broke off or cannot be trusted: what is left of it on the
// connection must not be read as the answer to the next request.
int GWHTTPRequester::fail_answer(GWHTTPConnection* conn, int code) {
  m_state = 0;
  conn->set_usable(0);
  return fail(GWHTTP_REQ_ERR_CONNECTION, code, GWHTTP_ERROR);
}

int GWHTTPRequester::send_step(GWHTTPConnection* conn) {
  int rc = conn->timed_send(m_request.data, m_request.len, &m_request.pos);
  if (rc == GWHTTP_COMPLETE) {
    m_state = 2;
    return rc;
  }
  if (rc == GWHTTP_IN_PROGRESS) {
    m_wantWrite = true;
    m_state = 1;
    return rc;
  }
  GW_LOG(GWLOG_ERROR, kModule, "failed to send HTTP request to (%s) error %d/%d",
         conn->serverName.c_str(), rc, conn->m_sys_err);
  return fail(GWHTTP_REQ_ERR_CONNECTION, conn->m_sys_err, GWHTTP_ERROR);
}

int GWHTTPRequester::do_request(GWHTTPConnection* conn, const char* body) {
  m_request.len = 0;
  m_answer.len = m_answer.pos = 0;
  m_responseHeaders.clear();
  m_wantRead = m_wantWrite = false;
  if (!m_tunnel) {
    int rc = conn->do_connect();
    if (rc == GWHTTP_IN_PROGRESS) {
      m_wantRead = conn->wouldBlock;
      m_wantWrite = conn->wantWrite;
      return fail(GWHTTP_REQ_ERR_CONNECTION, conn->m_sys_err, rc);
    }
    if (rc != GWHTTP_COMPLETE) {
      GW_LOG(GWLOG_ERROR, kModule, "failed to connect to (%s) error %d/%d",
             conn->serverName.c_str(), rc, conn->m_sys_err);
      return fail(GWHTTP_REQ_ERR_CONNECTION, conn->m_sys_err, rc);
    }
  }
  if (!m_method || !m_uri) return fail(GWHTTP_REQ_ERR_MISUSE, 0, GWHTTP_ERROR);
  if (!serialise(body)) return fail(GWHTTP_REQ_ERR_SYSTEM, ENOMEM, GWHTTP_ERROR);
  return send_step(conn);
}

int GWHTTPRequester::continue_sending(GWHTTPConnection* conn) {
  m_wantRead = m_wantWrite = false;
  return send_step(conn);
}

int GWHTTPRequester::request_with_timeout(GWHTTPConnection* conn, const char* body, int timeout) {
  int64_t start = GWBudgetNow();
  for (bool ready = true;;) {
    int rc = GWHTTP_IN_PROGRESS;
    if (ready) {
      if (m_state == 0) {
        rc = do_request(conn, body);
      } else if (m_state == 1) {
        rc = continue_sending(conn);
      } else {
        return fail(GWHTTP_REQ_ERR_MISUSE, 0, GWHTTP_ERROR);
      }
    }
    int leftMs = RemainingMs(start, timeout);
    if (rc != GWHTTP_IN_PROGRESS || leftMs == 0) return rc;
    short events = (m_wantRead ? POLLIN : 0) | (m_wantWrite ? POLLOUT : 0);
    short revents = 0;
    int polled = conn->poll_socket(events, leftMs, &revents);
    if (polled < 0 && errno != EINTR && errno != EAGAIN) {
      return fail(GWHTTP_REQ_ERR_SYSTEM, errno, GWHTTP_ERROR);
    }
    ready = polled > 0;
  }
}

// Reads one attempt of up to 8,192 bytes into the answer buffer; `*got`
// says how many arrived. Returns the connection's step result, or
// GWHTTP_ERROR (class 1) when the buffer cannot grow.
int GWHTTPRequester::read_some(GWHTTPConnection* conn, int* got) {
  char chunk[kReadChunk];
  *got = 0;
  int rc = conn->timed_recv(chunk, sizeof(chunk), got);
  if (!m_answer.append(chunk, *got)) return fail(GWHTTP_REQ_ERR_SYSTEM, ENOMEM, GWHTTP_ERROR);
  return rc;
}

// Looks for "\n\n" or "\r\n\r\n" from where the last search stopped. Returns
// where the block ends (before the terminator) and sets `*termLen`, or -1.
// A terminator at the very start of the buffer does not count.
int GWHTTPRequester::find_header_end(int* termLen) {
  const char* d = m_answer.data;
  int i = m_answer.pos;
  for (; i + 1 < m_answer.len; ++i) {
    if (d[i] != '\n') continue;
    if (d[i + 1] == '\n' && i > 0) {
      *termLen = 2;
      return i;
    }
    if (i > 1 && d[i - 1] == '\r' && i + 2 < m_answer.len && d[i + 1] == '\r' && d[i + 2] == '\n') {
      *termLen = 4;
      return i - 1;
    }
  }
  // The last bytes may be the start of a terminator that is still coming.
  m_answer.pos = i > 2 ? i - 2 : 0;
  return -1;
}

void GWHTTPRequester::parse_status_line(const char* line, int len) {
  m_isHttp11 = len >= 8 && memcmp(line, "HTTP/1.1", 8) == 0;
  const char* end = line + len;
  const char* space = static_cast<const char*>(memchr(line, ' ', len));
  if (!space) return;
  const char* start = space;
  while (start < end && IsBlank(*start)) ++start;
  const char* stop = static_cast<const char*>(memchr(start, ' ', end - start));
  if (!stop) stop = static_cast<const char*>(memchr(start, '\r', end - start));
  if (!stop) {
    GW_LOG(GWLOG_DEBUG, kModule, "start_pos %d end_pos %d", static_cast<int>(start - line), len);
    GW_LOG(GWLOG_DEBUG, kModule, "Couldn't find carriage return");
    return;
  }
  if (stop - start > 9) return;
  char code[10] = {};
  memcpy(code, start, stop - start);
  m_status = static_cast<int32_t>(strtol(code, nullptr, 10));
}

void GWHTTPRequester::parse_header_line(const char* line, int len) {
  const char* end = line + len;
  while (line < end && IsBlank(*line)) ++line;
  const char* colon = static_cast<const char*>(memchr(line, ':', end - line));
  const char* nameEnd = colon ? colon : end;
  while (nameEnd > line && IsBlank(nameEnd[-1])) --nameEnd;
  const char* value = colon ? colon + 1 : end;
  while (value < end && IsBlank(*value)) ++value;
  const char* valueEnd = end;
  while (valueEnd > value && IsBlank(valueEnd[-1])) --valueEnd;
  auto* header = static_cast<Header*>(m_pool->allocate(sizeof(Header)));
  if (!header) return;
  header->name = static_cast<char*>(m_pool->allocate(static_cast<int>(nameEnd - line) + 1));
  header->value = static_cast<char*>(m_pool->allocate(static_cast<int>(valueEnd - value) + 1));
  if (!header->name || !header->value) return;
  memcpy(header->name, line, nameEnd - line);
  header->name[nameEnd - line] = 0;
  memcpy(header->value, value, valueEnd - value);
  header->value[valueEnd - value] = 0;
  m_responseHeaders.pushBack(header);
}

void GWHTTPRequester::parse_header_block(int end) {
  const char* block = m_answer.data;
  const char* eol = static_cast<const char*>(memchr(block, '\n', end));
  if (!eol) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to find end of line. Req is %.*s \n and len is %d", end,
           block, end);
  }
  int statusLen = eol ? static_cast<int>(eol - block) : end;
  parse_status_line(block, statusLen);
  for (int pos = statusLen + 1; pos < end;) {
    const char* next = static_cast<const char*>(memchr(block + pos, '\n', end - pos));
    int lineEnd = next ? static_cast<int>(next - block) : end;
    int len = lineEnd - pos;
    if (len > 0 && block[pos + len - 1] == '\r') --len;
    parse_header_line(block + pos, len);
    pos = lineEnd + 1;
  }
}

int GWHTTPRequester::finish_headers(GWHTTPConnection* conn, int end, int termLen) {
  m_status = 0;
  parse_header_block(end);
  m_answer.consume(end + termLen);
  bodyReceived = m_bodyWithHeaders = m_answer.len;
  m_state = 3;
  const char* connection = get_header("Connection");
  bool closing = connection && strcasecmp(connection, "close") == 0;
  conn->set_usable(m_tunnel || (m_isHttp11 && !closing));
  contentLeft = -1;
  // After a proxy's 2xx to CONNECT the bytes belong to the tunnel, whatever
  // length the proxy announced.
  if (m_tunnel && m_status >= 200 && m_status < 300) return GWHTTP_COMPLETE;
  const char* coding = get_header("Transfer-Encoding");
  if (coding && !m_tunnel) {
    // The request is HTTP/1.0: the gateway must not send a coding we cannot undo.
    GW_LOG(GWLOG_ERROR, kModule, "unsupported Transfer-Encoding '%s'", coding);
    return fail_answer(conn, EBADMSG);
  }
  return take_content_length(conn);
}

// Takes the answer's "Content-Length". Two values that differ leave the end
// of the body in doubt (the ground of request smuggling): the answer is
// refused, as is a value that is not a plain decimal number.
int GWHTTPRequester::take_content_length(GWHTTPConnection* conn) {
  int32_t length = -1;
  for (const GWListNode* node = m_responseHeaders.head(); node; node = GWList::next(node)) {
    auto* header = static_cast<const Header*>(GWList::data(node));
    if (strcasecmp(header->name, "Content-Length") != 0) continue;
    int32_t value = 0;
    if (!ParseContentLength(header->value, &value)) {
      GW_LOG(GWLOG_ERROR, kModule, "invalid Content-Length '%s'", header->value);
      return fail_answer(conn, EBADMSG);
    }
    if (length >= 0 && value != length) {
      GW_LOG(GWLOG_ERROR, kModule, "conflicting Content-Length %d and %d", length, value);
      return fail_answer(conn, EBADMSG);
    }
    length = value;
  }
  if (length < 0) return GWHTTP_COMPLETE;
  contentLeft = contentLength = length;
  GW_LOG(GWLOG_PARA, kModule, "content_len = %d", contentLength);
  return GWHTTP_COMPLETE;
}

int GWHTTPRequester::get_response_headers(GWHTTPConnection* conn, int timeout) {
  if (m_state != 2) {
    GW_LOG(GWLOG_ERROR, "state_reading_response_headers", "Invalid state m_state:%d", m_state);
    return GWHTTP_ERROR;
  }
  m_wantRead = false;
  // The budget is for the whole block: a peer that sends a byte at a time
  // must not restart it. After a read that brought bytes the next read goes
  // ahead without poll: TLS may hold decrypted bytes that poll on the socket
  // cannot see.
  int64_t start = GWBudgetNow();
  for (int got = 0;;) {
    if (timeout > 0 && got == 0) {
      int leftMs = RemainingMs(start, timeout);
      short revents = 0;
      int polled = leftMs > 0 ? conn->poll_socket(POLLIN, leftMs, &revents) : 0;
      if (polled == 0) {
        m_wantRead = true;
        return fail(GWHTTP_REQ_ERR_CONNECTION, 11, GWHTTP_IN_PROGRESS);
      }
      if (polled < 0) return fail(GWHTTP_REQ_ERR_CONNECTION, errno, GWHTTP_ERROR);
    }
    int rc = read_some(conn, &got);
    if (rc == GWHTTP_ERROR && m_err.errClass == GWHTTP_REQ_ERR_SYSTEM) return rc;
    int termLen = 0;
    int end = find_header_end(&termLen);
    if ((end >= 0 ? end : m_answer.len) > kGWHTTPMaxHeaderBlock) {
      GW_LOG(GWLOG_ERROR, kModule, "header block exceeds %d bytes", kGWHTTPMaxHeaderBlock);
      return fail_answer(conn, EMSGSIZE);
    }
    if (end >= 0) return finish_headers(conn, end, termLen);
    if (rc == GWHTTP_ERROR) return fail_answer(conn, conn->m_sys_err);
    if (rc == GWHTTP_IN_PROGRESS && timeout <= 0) {
      m_wantRead = true;
      return fail(GWHTTP_REQ_ERR_CONNECTION, conn->m_sys_err, rc);
    }
  }
}

// A body must fit in a string: a bigger one fails the request before the
// string would have to give up.
int GWHTTPRequester::body_too_large(GWHTTPConnection* conn) {
  GW_LOG(GWLOG_ERROR, "GWHttp", "body exceeds %lld bytes",
         static_cast<long long>(GWBudgetMaxBody()));
  fail_answer(conn, EFBIG);
  return fail(GWHTTP_REQ_ERR_SYSTEM, EFBIG, GWHTTP_ERROR);
}

// Hands `n` body bytes to the sink. False, with m_err set and the rest of
// the answer left unread, when they would make the body too large or the
// sink refuses them.
bool GWHTTPRequester::give_body(GWHTTPConnection* conn, GWBodySink* sink, const char* bytes,
                                int n) {
  if (n == 0) return true;
  if (m_bodyGiven + n > GWBudgetMaxBody()) {
    body_too_large(conn);
    return false;
  }
  int err = sink->write(bytes, n);
  if (err != 0) {
    fail_answer(conn, err);
    fail(GWHTTP_REQ_ERR_SYSTEM, err, GWHTTP_ERROR);
    return false;
  }
  m_bodyGiven += n;
  if (contentLeft >= 0) contentLeft -= n;
  return true;
}

// Reads one attempt and hands it straight to the sink, at most what
// "Content-Length" still allows, so that the body does not pass through the
// answer buffer. `*got` says how many arrived. Returns the connection's step
// result, or kBodyRefused.
int GWHTTPRequester::read_body(GWHTTPConnection* conn, GWBodySink* sink, int* got) {
  if (!m_bodyChunk) m_bodyChunk.reset(new char[kBodyChunk]);
  const int want = contentLeft >= 0 && contentLeft < kBodyChunk ? contentLeft : kBodyChunk;
  *got = 0;
  int rc = conn->timed_recv(m_bodyChunk.get(), want, got);
  return give_body(conn, sink, m_bodyChunk.get(), *got) ? rc : kBodyRefused;
}

// Hands the body bytes that came with the header block to the sink, at most
// what "Content-Length" still allows.
bool GWHTTPRequester::take_buffered_body(GWHTTPConnection* conn, GWBodySink* sink) {
  GW_LOG(GWLOG_DEBUG, "GWHttp", "state_reading_response_body - copying %d buffered bytes",
         m_answer.len);
  int n = m_answer.len;
  if (contentLeft >= 0 && n > contentLeft) n = contentLeft;
  if (!give_body(conn, sink, m_answer.data, n)) return false;
  m_answer.consume(n);
  return true;
}

// The body is whole. Bytes beyond its length are no answer to anything: the
// connection cannot carry another request.
int GWHTTPRequester::body_complete(GWHTTPConnection* conn) {
  if (m_answer.len > 0) conn->set_usable(0);
  m_state = 0;
  return GWHTTP_COMPLETE;
}

// A read failed. Without a length only the peer's close notification ends
// the body; any other end may have cut it short.
int GWHTTPRequester::body_read_failed(GWHTTPConnection* conn) {
  if (contentLeft < 0 && conn->m_sys_err == GWSSL_ERR_CLOSED) return body_complete(conn);
  if (contentLeft < 0) {
    GW_LOG(GWLOG_ERROR, "GWHttp", "body without length ended without close notification");
  }
  GW_LOG(GWLOG_ERROR, "GWHttp", "%s: Error=%d", "state_reading_response_body", 2);
  return fail_answer(conn, conn->m_sys_err);
}

int GWHTTPRequester::reading_response_body(GWHTTPConnection* conn, GWBodySink* sink,
                                           int timeout) {
  if (m_state != 3) {
    GW_LOG(GWLOG_ERROR, "GWHttp", "%s: Unexpected m_state=%d", "state_reading_response_body",
           m_state);
    return GWHTTP_ERROR;
  }
  m_bodyGiven = 0;
  if (contentLeft > GWBudgetMaxBody()) return body_too_large(conn);
  // The budget is for the whole body and is checked after every read, so
  // that neither a trickle nor a steady stream can outlast it.
  int64_t start = GWBudgetNow();
  for (bool ready = true;;) {
    if (!take_buffered_body(conn, sink)) return GWHTTP_ERROR;
    if (contentLeft == 0) return body_complete(conn);
    if (ready) {
      int got = 0;
      int rc = read_body(conn, sink, &got);
      bodyReceived += got;
      GW_LOG(GWLOG_DEBUG, "GWHttp", "state_reading_response_body - recv'd %d bytes data", got);
      if (rc == kBodyRefused) return GWHTTP_ERROR;
      if (rc == GWHTTP_ERROR) return body_read_failed(conn);
      if (contentLeft == 0) return body_complete(conn);
      ready = got > 0;
    }
    int leftMs = RemainingMs(start, timeout);
    if (leftMs == 0) {
      // Out of time, with or without a length: the body cannot pass for whole.
      GW_LOG(GWLOG_ERROR, "GWHttp", "%s: Error=%d", "state_reading_response_body", 2);
      return fail_answer(conn, 110);
    }
    if (ready) continue;
    short revents = 0;
    int polled = conn->poll_socket(POLLIN, leftMs, &revents);
    if (polled < 0 && errno != EINTR) return fail(GWHTTP_REQ_ERR_SYSTEM, errno, GWHTTP_ERROR);
    ready = polled > 0;
  }
}

int GWHTTPRequester::reading_response_body(GWHTTPConnection* conn, GWStr* out, int timeout) {
  out->clear();
  GWStrSink sink(out);
  return reading_response_body(conn, &sink, timeout);
}

void GWHTTPRequester::drop_answer(GWHTTPConnection* conn) {
  bool wholeAtHand = m_state == 3 && contentLeft == m_answer.len;
  if (m_state != 0 && !wholeAtHand) {
    GW_LOG(GWLOG_PARA, kModule, "answer left unread in state %d: retiring the connection", m_state);
    conn->set_usable(0);
  }
  m_answer.len = m_answer.pos = 0;
  m_state = 0;
}

void GWHTTPRequester::reset() {
  m_answer.len = m_answer.pos = 0;  // Leftovers of the last answer.
  m_responseHeaders.clear();
  m_cookies.clear();
  m_state = 0;
}
