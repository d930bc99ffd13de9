/*
 * Appends each body piece to the caller's string and always returns 0.
 */
#include "transport/body_sink.h"

#include "support/str.h"

int GWStrSink::write(const char* bytes, int n) {
  m_out->append(bytes, n);
  return 0;
}
