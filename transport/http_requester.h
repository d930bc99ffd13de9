// GWHTTPRequester: one HTTP request on a GWHTTPConnection and the parsing of
// its answer (status line, header block, and a body delimited by
// "Content-Length" or by the end of the connection). Non-blocking like the
// connection; the timed forms wait only in poll.
#ifndef TRANSPORT_HTTP_REQUESTER_H_
#define TRANSPORT_HTTP_REQUESTER_H_

#include <cstdint>
#include <memory>

#include "support/list.h"
#include "support/mempool.h"
#include "support/str.h"

class GWBodySink;
class GWHTTPConnection;

// Failure classes of m_err.
enum {
  GWHTTP_REQ_ERR_SYSTEM = 1,      // memory or system call failure (code: errno)
  GWHTTP_REQ_ERR_CONNECTION = 2,  // connection failure or no answer in time
  GWHTTP_REQ_ERR_MISUSE = 3,      // wrong state, missing method or target
};

// Largest answer header block accepted; a larger one fails the request.
constexpr int kGWHTTPMaxHeaderBlock = 1 << 20;

struct GWHTTPError {
  int32_t errClass;
  int32_t code;
};

class GWHTTPRequester {
 public:
  GWHTTPError m_err = {0, 0};  // the last failure: class and code

  // Uses `pool` for its lists and texts, or a fresh 2,000-byte heap pool of
  // its own (released with the requester) when it is null.
  explicit GWHTTPRequester(GWUtilMemPool* pool = nullptr);
  GWHTTPRequester(const GWHTTPRequester&) = delete;
  GWHTTPRequester& operator=(const GWHTTPRequester&) = delete;
  ~GWHTTPRequester();

  // Each setter keeps a private copy; a null text is ignored.
  void set_method(const char* method);
  void set_uri(const char* uri);
  void set_version(const char* version);  // "1.0" while unset
  void set_agent_line(const char* line);  // raw line after the request line
  void set_host_line(const char* line);   // raw line after the agent line
  // Replaces the value of a request header of that name (any case) in place,
  // else appends the pair. Returns false when memory ran out.
  bool set_header(const char* name, const char* value);
  // The same rule on the cookie list, sent in one "Cookie" header.
  bool set_cookie(const char* name, const char* value);
  void set_tunnel() { m_tunnel = 1; }

  // The first response header of that name (any case), or null. Valid until
  // the next request or reset.
  const char* get_header(const char* name) const;
  // Copies at most `max` values of that response header, in arrival order,
  // into `values`; returns how many.
  int get_headers(const char* name, const char** values, int max) const;
  int status() const { return m_status; }
  // Body bytes that arrived together with the header block.
  int body_bytes_with_headers() const { return m_bodyWithHeaders; }
  int state() const { return m_state; }
  bool want_read() const { return m_wantRead; }
  bool want_write() const { return m_wantWrite; }

  // Builds the request (rebuilding the connection first unless this is a
  // tunnel request) and makes one attempt to send it with `body` (may be
  // null). GWHTTP_COMPLETE when sent; GWHTTP_IN_PROGRESS with want_read or
  // want_write telling what it waits for; GWHTTP_ERROR with m_err.
  int do_request(GWHTTPConnection* conn, const char* body);
  // One more attempt to send the rest; the same outcomes.
  int continue_sending(GWHTTPConnection* conn);
  // do_request and continue_sending with poll between them for at most
  // `timeout` seconds. GWHTTP_IN_PROGRESS when the time ran out.
  int request_with_timeout(GWHTTPConnection* conn, const char* body, int timeout);

  // Reads and parses the answer's header block, waiting at most `timeout`
  // budget seconds (transport/budgets.h) for the whole block (0: do not
  // wait). Sets the connection's usable flag. GWHTTP_IN_PROGRESS while the
  // block is incomplete (class 2: 11 when the time ran out, else the
  // connection's code); GWHTTP_ERROR with m_err when the read failed or the
  // answer is refused: a block above 1 MiB, a bad "Content-Length" or two
  // that differ, any "Transfer-Encoding" (the request is HTTP/1.0). A 2xx
  // to a tunnel request has no body: its "Content-Length" is ignored.
  int get_response_headers(GWHTTPConnection* conn, int timeout);

  // Hands the body to `sink` as it arrives: up to "Content-Length", or,
  // when there is none, until the peer's TLS close notification. At most
  // `timeout` budget seconds in all, checked after every read. Fails with
  // class 2 and 110 when the time runs out, with class 2 and the
  // connection's code when the connection ends first in any other way, with
  // class 1 and EFBIG when the body outgrows GWBudgetMaxBody, and with class
  // 1 and the sink's error when the sink refuses bytes. The sink may have
  // taken part of a failed body. A failed body leaves the connection
  // unusable.
  int reading_response_body(GWHTTPConnection* conn, GWBodySink* sink, int timeout);
  // The same into a string: empties `out` and collects the body in it.
  int reading_response_body(GWHTTPConnection* conn, GWStr* out, int timeout);

  // Body bytes still expected: the announced "Content-Length" less what was
  // taken; -1 when the answer announced none or its length is ignored.
  int32_t content_left() const { return contentLeft; }

  // Clears the response headers and cookies and readies the requester for
  // the next request; request headers stay.
  void reset();

  // Call before the requester is destroyed or replaced while `conn` lives.
  // An answer not read to its end (headers still coming, a body unread or
  // read in part) would be taken for the next request's answer, so the
  // connection is retired then (the next request reconnects); a body that
  // came whole with the headers is simply dropped.
  void drop_answer(GWHTTPConnection* conn);

 private:
  struct Header {
    char* name;
    char* value;
  };
  struct Buffer {
    char* data = nullptr;
    int len = 0;
    int cap = 0;
    int pos = 0;  // request: bytes sent; answer: how far the terminator search got
    ~Buffer();
    bool append(const char* bytes, int n);
    void consume(int n);
  };

  char* copy_text(const char* text);
  bool set_pair(GWList* list, const char* name, const char* value);
  const Header* find_header(const GWListNode* from, const char* name) const;
  int fail(int errClass, int code, int result);
  int fail_answer(GWHTTPConnection* conn, int code);
  bool serialise(const char* body);
  int send_step(GWHTTPConnection* conn);
  int read_some(GWHTTPConnection* conn, int* got);
  int read_body(GWHTTPConnection* conn, GWBodySink* sink, int* got);
  int find_header_end(int* termLen);
  void parse_status_line(const char* line, int len);
  void parse_header_line(const char* line, int len);
  void parse_header_block(int end);
  int finish_headers(GWHTTPConnection* conn, int end, int termLen);
  int take_content_length(GWHTTPConnection* conn);
  bool give_body(GWHTTPConnection* conn, GWBodySink* sink, const char* bytes, int n);
  bool take_buffered_body(GWHTTPConnection* conn, GWBodySink* sink);
  int body_too_large(GWHTTPConnection* conn);
  int body_complete(GWHTTPConnection* conn);
  int body_read_failed(GWHTTPConnection* conn);

  std::unique_ptr<GWUtilMemPool, void (*)(GWUtilMemPool*)> m_ownPool;
  GWUtilMemPool* m_pool;
  GWList m_requestHeaders;
  GWList m_responseHeaders;
  GWList m_cookies;
  char* m_method = nullptr;
  char* m_uri = nullptr;
  char* m_version = nullptr;
  char* m_agentLine = nullptr;
  char* m_hostLine = nullptr;
  int32_t m_status = 0;
  int m_isHttp11 = 0;
  int m_tunnel = 0;
  int32_t m_state = 0;
  Buffer m_request;
  Buffer m_answer;
  bool m_wantRead = false;
  bool m_wantWrite = false;
  int32_t contentLeft = -1;
  int32_t contentLength = 0;
  int64_t bodyReceived = 0;
  int32_t m_bodyWithHeaders = 0;
  int64_t m_bodyGiven = 0;  // body bytes handed to the sink
  std::unique_ptr<char[]> m_bodyChunk;  // where body reads land; made at the first
};

#endif  // TRANSPORT_HTTP_REQUESTER_H_
