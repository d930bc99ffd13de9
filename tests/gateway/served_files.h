// A handler of the test gateway that serves files as a gateway serves its
// downloads: the packages of the self-upgrade, jars and the like.
#ifndef TESTS_GATEWAY_SERVED_FILES_H_
#define TESTS_GATEWAY_SERVED_FILES_H_

#include <map>
#include <string>

#include "tests/gateway/test_gateway.h"

namespace tavotest {

// Answers a GET of each gateway path in `files` with 200 and the bytes of its
// local file, read now; every other request with 404.
TestGateway::Handler ServeFiles(const std::map<std::string, std::string>& files);

// Reads the whole local file at `path` into `bytes`; false when it cannot be
// read, with `bytes` holding what was read.
bool ReadLocalFile(const std::string& path, std::string* bytes);

}  // namespace tavotest

#endif  // TESTS_GATEWAY_SERVED_FILES_H_
