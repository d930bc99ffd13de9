// GWFileSink: writes a downloaded body to a file so that a failed or short
// download never leaves a file that passes for the download. A file is
// written under a temporary name beside its own and takes its name only when
// the body is whole; anything else removes the temporary file. Outputs that
// are not files of ours (a pipe, a terminal, /dev/stdout, standard output)
// are written as the body arrives.
#ifndef TRANSPORT_FILE_SINK_H_
#define TRANSPORT_FILE_SINK_H_

#include <cstdint>
#include <string>

#include "transport/body_sink.h"

class GWFileSink : public GWBodySink {
 public:
  GWFileSink() = default;
  // Removes the temporary file unless the body was committed, and closes
  // what `open` opened.
  ~GWFileSink() override;
  GWFileSink(const GWFileSink&) = delete;
  GWFileSink& operator=(const GWFileSink&) = delete;

  // Prepares to write the body to `path`. When nothing or a regular file is
  // there, the body goes to a new file "<path>.part-XXXXXXXX" (made with
  // mode 0666 less the umask) that replaces `path` at commit; whatever else
  // is there (a symbolic link, a pipe, a device) is opened and written
  // directly. Returns 0 or the errno of the failure.
  int open(const char* path);
  // Writes the body to `fd`, which stays the caller's.
  void attach(int fd);

  // Writes all `n` bytes. Returns 0 or the errno of the failure, which
  // error() keeps.
  int write(const char* bytes, int n) override;
  // The body is whole: closes what `open` opened and gives the temporary
  // file its name. Returns 0 or the errno of the failure (the temporary file
  // is then removed).
  int commit();

  // The errno of the first failed write or commit, or 0.
  int error() const { return m_error; }
  // Bytes written so far.
  int64_t written() const { return m_written; }

 private:
  int fail(int err);

  int m_fd = -1;
  bool m_ownsFd = false;
  std::string m_path;       // the name the body takes at commit
  std::string m_temporary;  // empty when writing directly
  int m_error = 0;
  int64_t m_written = 0;
};

#endif  // TRANSPORT_FILE_SINK_H_
