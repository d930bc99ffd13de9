/*
 * Builds a handler that reads each listed local file once, up front, into a shared map keyed by
 * "GET <gateway path> ". Each request is answered by looking up that same prefix of its request
 * line, and a missing prefix gets a 404.
 */
#include "tests/gateway/served_files.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace tavotest {

TestGateway::Handler ServeFiles(const std::map<std::string, std::string>& files) {
  auto bodies = std::make_shared<std::map<std::string, std::string>>();
  for (const auto& [gatewayPath, localPath] : files) {
    ReadLocalFile(localPath, &(*bodies)["GET " + gatewayPath + " "]);
  }
  return [bodies](const std::string& request) {
    // The prefix runs up to and including the second space, so "GET /a.jar HTTP/1.0\r\n..." gives
    // "GET /a.jar ". With no second space, find yields npos, npos + 1 wraps to 0, and the empty
    // prefix finds nothing.
    std::string line = request.substr(0, request.find(' ', request.find(' ') + 1) + 1);
    auto found = bodies->find(line);
    return found == bodies->end() ? HttpReply(404, "Not Found") : HttpReply(200, found->second);
  };
}

bool ReadLocalFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  *bytes = read.str();
  return in.is_open() && !in.bad();
}

}  // namespace tavotest
