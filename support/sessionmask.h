// Keeps the gateway's session values out of the log: texts that embed the
// "GWID" or "GWDID" cookie (a cookie header, a code base, a URL) are written
// with "xxxx" in place of each value.
#ifndef SUPPORT_SESSIONMASK_H_
#define SUPPORT_SESSIONMASK_H_

#include "support/str.h"

// "xxxx", what a log line shows in place of a secret.
extern const char kMaskedValue[];

// `text` (null counts as empty) with the value behind every "GWID=" and
// "GWDID=" (ignoring case) replaced by "xxxx", for a log line's "%s". A value
// ends at ",", ";", "&", a double quote, white space, "+/" (the end of a code
// base's session part) or the end of the text.
GWStr MaskSessionValues(const char* text);

#endif  // SUPPORT_SESSIONMASK_H_
