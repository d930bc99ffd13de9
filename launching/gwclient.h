// GWClient, the launcher's client of the gateway session. The launcher object
// derives from it, so the launcher is itself the gateway client. Its requests
// to the gateway come with the HTTP client of the transport.
#ifndef LAUNCHING_GWCLIENT_H_
#define LAUNCHING_GWCLIENT_H_

class GWClient {
 public:
  GWClient() = default;
  GWClient(const GWClient&) = delete;
  GWClient& operator=(const GWClient&) = delete;
  virtual ~GWClient() = default;
};

#endif  // LAUNCHING_GWCLIENT_H_
