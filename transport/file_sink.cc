/*
 * Writes a body either to a fresh temporary file beside the target or directly to an existing
 * non-regular output, keeping the first failure so later calls report it. open picks the route
 * with lstat, write loops until every byte is out, and commit closes and renames. The destructor
 * removes any temporary file that commit did not rename.
 */
#include "transport/file_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace {

constexpr int kNameAttempts = 100;

// Creates a new file named `path` with a random suffix. O_EXCL takes no name
// that exists already, so a link planted there is never followed.
int CreateTemporary(const std::string& path, std::string* name) {
  std::random_device entropy;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char suffix[16];
    snprintf(suffix, sizeof suffix, ".part-%08x", static_cast<unsigned>(entropy()));
    *name = path + suffix;
    int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name collision is tried again; success or any other error, such as a missing
    // directory, returns at once with errno set.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

GWFileSink::~GWFileSink() {
  if (m_ownsFd) close(m_fd);
  // commit clears m_temporary after renaming, so a name still here means the body was never
  // committed.
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
}

int GWFileSink::fail(int err) {
  // Keeps only the first failure, so error() reports the cause rather than a later consequence.
  if (m_error == 0) m_error = err;
  return err;
}

int GWFileSink::open(const char* path) {
  m_path = path;
  struct stat st;
  // lstat does not follow a symbolic link, so a link counts as non-regular and is written through
  // to its target.
  const bool exists = lstat(path, &st) == 0;
  if (!exists && errno != ENOENT) return fail(errno);
  if (!exists || S_ISREG(st.st_mode)) {
    m_fd = CreateTemporary(m_path, &m_temporary);
  } else {
    m_fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (m_fd < 0) {
    const int err = errno;
    // CreateTemporary leaves its last tried name behind even when it fails; clearing it keeps the
    // destructor from unlinking a file this sink never made.
    m_temporary.clear();
    return fail(err);
  }
  m_ownsFd = true;
  return 0;
}

void GWFileSink::attach(int fd) { m_fd = fd; }

int GWFileSink::write(const char* bytes, int n) {
  if (m_error != 0) return m_error;
  while (n > 0) {
    const ssize_t done = ::write(m_fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it becomes EIO.
    if (done <= 0) return fail(done < 0 ? errno : EIO);
    bytes += done;
    n -= static_cast<int>(done);
    m_written += done;
  }
  return 0;
}

int GWFileSink::commit() {
  if (m_error != 0) return m_error;
  if (m_ownsFd) {
    m_ownsFd = false;  // close releases the descriptor even when it fails
    if (close(m_fd) != 0) return fail(errno);
  }
  if (m_temporary.empty()) return 0;
  // rename replaces the file at m_path in one step, so readers see either the old file or the
  // whole new one.
  if (rename(m_temporary.c_str(), m_path.c_str()) != 0) return fail(errno);
  m_temporary.clear();
  return 0;
}
