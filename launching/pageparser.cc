#include "launching/pageparser.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "launching/gwclient.h"
#include "launching/parammap.h"
#include "support/gwlog.h"
#include "support/sessionmask.h"

namespace {

constexpr char kModule[] = "gwclient";
constexpr char kSource[] = "gwclient";
constexpr size_t kNone = std::string_view::npos;

// A marker of the applet page, matched exactly in either of two forms.
struct Marker {
  const char* lower;
  const char* upper;
};
constexpr Marker kScriptedTag = {"'<' + 'applet", "'<' + 'APPLET"};
constexpr Marker kTag = {"<applet", "<APPLET"};
constexpr Marker kParam = {"param name", "PARAM NAME"};
constexpr Marker kValue = {"value", "VALUE"};

// The earlier hit of the marker's two forms at or after `from`, or kNone.
size_t FindMarker(std::string_view text, const Marker& marker, size_t from) {
  return std::min(text.find(marker.lower, from), text.find(marker.upper, from));
}

// What a log line shows of a parameter's value. Values of parameters named
// after cookies, session ids or tokens are secrets as a whole; in any other
// value the session cookie values are masked.
GWStr LoggedValue(const char* name, const char* value) {
  for (const char* secret : {"cookie", "gwid", "gwdid", "token"}) {
    if (strcasestr(name, secret)) return GWStr(kMaskedValue);
  }
  return MaskSessionValues(value);
}

// The tag's attributes, from the tag start up to the first parameter marker.
void ReadAppletAttributes(GWClient* client, std::string_view text, size_t tag, size_t end) {
  GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "Starting parsing of applet tags");
  for (size_t at = text.find('=', tag); at != kNone && at < end; at = text.find('=', at)) {
    GWStr name;
    GWStr value;
    ReadPageName(text, at, tag, &name);
    at = ReadPageValue(text, at + 1, end, &value);
    client->addNewAppletTag(name.str(), value.str());
  }
  GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "End parsing of applet tags");
}

// The PARAM tags: each name is read behind the first "=" after a parameter
// marker, its value behind the first "=" after the next value marker.
void ReadAppletParams(GWClient* client, std::string_view text, size_t tag) {
  GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "Starting parsing of applet parameters");
  for (size_t from = tag;;) {
    size_t marker = FindMarker(text, kParam, from);
    size_t nameEquals = marker == kNone ? kNone : text.find('=', marker);
    if (nameEquals == kNone) break;
    GWStr name;
    ReadPageValue(text, nameEquals + 1, kNone, &name);
    size_t valueMarker = FindMarker(text, kValue, nameEquals);
    if (valueMarker == kNone) {
      GW_LOG_AS(kSource, GWLOG_ERROR, kModule,
                "Parsing of applet parameters ended abruptly without value.");
      break;
    }
    size_t valueEquals = text.find('=', valueMarker);
    if (valueEquals == kNone) {
      GW_LOG_AS(kSource, GWLOG_ERROR, kModule,
                "Parsing of applet parameters ended abruptly without '='.");
      break;
    }
    GWStr value;
    ReadPageValue(text, valueEquals + 1, kNone, &value);
    client->addNewAppletParamValue(name.str(), value.str());
    from = valueEquals;
  }
  GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "End parsing of applet parameters");
}

// Cuts `text` before the first `marker`.
void CutAt(GWStr* text, const char* marker) {
  int at = text->find(marker, 0);
  if (at >= 0) text->set(text->str(), at);
}

bool EndsWithSlash(const GWStr& text) { return text.charAt(text.length() - 1) == '/'; }

// The applet's code base in its two forms: `path`, a path that begins and
// ends with "/", and `base`, where the session cookies stand in the place the
// page marks with ",+" (or behind the whole code base when it has none).
void TakeCodeBase(const char* value, const GWStr& gwid, const GWStr& gwdid, GWStr* base,
                  GWStr* path) {
  path->set(value);
  CutAt(path, ",+");
  CutAt(path, ",GWID=");
  if (!EndsWithSlash(*path)) path->appendChar('/');
  if (path->charAt(0) != '/') path->replace(0, 0, "/");
  base->set(value);
  CutAt(base, ",+");
  if (base->find(",GWID=", 0) < 0) {
    for (const char* part : {",GWID=", gwid.str(), ",GWDID=", gwdid.str(), "+/"}) {
      base->append(part);
    }
  }
  if (!EndsWithSlash(*base)) base->appendChar('/');
}

// Rewrites every `from` in `text` to `to` (of the same length); returns how
// many there were.
int RewriteAll(GWStr* text, const char* from, const char* to) {
  int n = 0;
  int length = static_cast<int>(strlen(from));
  for (int at = text->find(from, 0); at >= 0; at = text->find(from, at + length)) {
    text->replace(at, length, to);
    ++n;
  }
  return n;
}

// The next <param name="…" … VALUE="…" pair of a launch-parameter page at or
// after `*from`; moves `*from` to the value's closing quote. False when no
// complete pair follows.
bool NextLaunchParam(const GWStr& page, int* from, GWStr* name, GWStr* value) {
  constexpr char kName[] = "<param name=\"";
  constexpr char kValueStart[] = "VALUE=\"";
  int at = page.find(kName, *from);
  if (at < 0) return false;
  int nameStart = at + static_cast<int>(strlen(kName));
  int nameEnd = page.findChar('"', nameStart);
  at = nameEnd < 0 ? -1 : page.find(kValueStart, nameEnd);
  if (at < 0) return false;
  int valueStart = at + static_cast<int>(strlen(kValueStart));
  int valueEnd = page.findChar('"', valueStart);
  if (valueEnd < 0) return false;
  page.substr(nameStart, nameEnd - nameStart, name);
  page.substr(valueStart, valueEnd - valueStart, value);
  *from = valueEnd;
  return true;
}

// Takes the segment of a Parameter1 value that starts at `start` and runs to
// the next ";" included, with doubled backslashes made single; empty without
// a ";". `*tail` becomes the position behind that ";", or -1.
void TakeSegment(const GWStr& value, int start, GWStr* segment, int* tail) {
  int end = value.findChar(';', start);
  *tail = end < 0 ? -1 : end + 1;
  segment->clear();
  if (end < 0) return;
  value.substr(start, end + 1 - start, segment);
  for (int at = segment->find("\\\\", 0); at >= 0; at = segment->find("\\\\", at + 1)) {
    segment->replace(at, 2, "\\");
  }
}

}  // namespace

size_t ReadPageValue(std::string_view text, size_t from, size_t bound, GWStr* out) {
  out->clear();
  bool started = false;
  bool quoted = false;
  size_t end = std::min(bound, text.size());
  size_t at = from;
  for (; at < end; ++at) {
    char c = text[at];
    if (c == ' ' || c == '>') {
      if (started && !quoted) return at;
      if (c == ' ' && started) out->appendChar(c);  // Inside quotes.
    } else if (c == '"') {
      if (started) return at;
      started = quoted = true;
    } else {
      started = true;
      out->appendChar(c);
    }
  }
  return at;
}

void ReadPageName(std::string_view text, size_t equals, size_t floor, GWStr* out) {
  size_t end = equals;
  while (end > floor + 1 && text[end - 1] == ' ') --end;
  size_t start = end;
  while (start > floor + 1 && text[start - 1] != ' ') --start;
  out->set(text.data() + start, static_cast<int>(end - start));
}

int GWClient::parseAppletTags(const char* pageText, GWHash** out) {
  if (!out) {
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "Invalid parameter");
    return kGWClientInvalid;
  }
  std::string_view text(pageText ? pageText : "");
  size_t tag = FindMarker(text, kScriptedTag, 0);
  if (tag == kNone) {
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "appletExtendedTagStartHeader1 \"%s\" not found",
              kScriptedTag.lower);
    tag = FindMarker(text, kTag, 0);
  }
  if (tag == kNone) {
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "appletTagStartHeader \"%s\" not found", kTag.lower);
    return kGWClientNoAppletTag;
  }
  size_t firstParam = FindMarker(text, kParam, tag);
  if (firstParam == kNone) {
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "appletParamString \"%s\" not found", kParam.lower);
    return kGWClientNoAppletTag;
  }
  ReadAppletAttributes(this, text, tag, firstParam);
  ReadAppletParams(this, text, tag);
  *out = &params;
  return kGWClientOk;
}

void GWClient::setAppletClassName(const char* name) {
  std::string_view text(name ? name : "");
  std::string_view ending = text.substr(text.size() < 6 ? 0 : text.size() - 6);
  if (ending == ".class" || ending == ".CLASS") {
    text.remove_suffix(6);
  } else {
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "Applet class name did not contain \".class\".");
  }
  appletClassName.set(text.data(), static_cast<int>(text.size()));
}

void GWClient::addNewAppletParamValue(const char* name, const char* value) {
  if (!name || !*name) {
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule,
              "addNewAppletParamValue tried to add an empty parameter.");
    return;
  }
  const char* old = FindParamValue(&params, name);
  if (old) {
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "%s param value  \"%s\" is overwritten by \"%s\" .",
              name, LoggedValue(name, old).str(), LoggedValue(name, value).str());
  }
  PutParamValue(&params, name, value);
}

void GWClient::addNewAppletTag(const char* name, const char* value) {
  if (!name || !*name) {
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "addNewAppletTag tried to add an empty parameter.");
    return;
  }
  if (!value) value = "";
  if (strcasecmp(name, "archive") == 0) {
    archive.set(value);
  } else if (strcasecmp(name, "code") == 0) {
    setAppletClassName(value);
  } else if (strcasecmp(name, "codebase") == 0) {
    TakeCodeBase(value, gwidValue, gwdidValue, &codeBase, &codeBasePath);
  }
  addNewAppletParamValue(name, value);
}

int GWClient::readLaunchParams(const char* text, const char* host, const char* target) {
  page.set(text);
  int count = RewriteAll(&page, "PARAM NAME=", "param name=");
  GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "Number of params received = %d", count);
  if (count == 0) {
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "No params received. resp = %s",
              MaskSessionValues(page.str()).str());
    return kGWClientOpenFailed;
  }
  RewriteAll(&page, "value=", "VALUE=");
  GWStr gateway("https://");
  gateway.append(host);
  PutParamValue(&params, "host", gateway.str());
  gateway.append(target);
  PutParamValue(&params, "Url", gateway.str());
  PutParamValue(&params, "Cookies", cookies.str());
  GWStr name;
  GWStr value;
  for (int from = 0; NextLaunchParam(page, &from, &name, &value);) storeLaunchParam(name, &value);
  return kGWClientOk;
}

void GWClient::storeLaunchParam(const GWStr& name, GWStr* value) {
  if (strcmp(name.str(), "Parameter1") == 0 &&
      (value->find("startapp", 0) >= 0 || value->find("startdir", 0) >= 0)) {
    trimParameter1(value);
  }
  if (strcasecmp(name.str(), "locale") == 0) {
    value->set(locale.str());
    GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "New name=%s value=%s", name.str(), value->str());
  }
  PutParamValue(&params, name.str(), value->str());
  GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "name = %s value = %s ", name.str(),
            LoggedValue(name.str(), value->str()).str());
}

void GWClient::trimParameter1(GWStr* value) {
  GW_LOG_AS(kSource, GWLOG_INFO, kModule, "Total length = %d .Parameter1 Actual .value = %s",
            value->length(), MaskSessionValues(value->str()).str());
  int app = value->find("startapp", 0);
  int dir = value->find("startdir", 0);
  GWStr head;
  GWStr appSegment;
  GWStr dirSegment;
  int tail = -1;
  if (app >= 0) {
    value->substr(0, app, &head);
    TakeSegment(*value, app, &appSegment, &tail);
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "After trimming strstartApp = %s",
              MaskSessionValues(appSegment.str()).str());
  } else {
    GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "startapp not present");
  }
  if (dir >= 0) {
    if (app < 0) value->substr(0, dir, &head);
    TakeSegment(*value, dir, &dirSegment, &tail);
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "After trimming strstartDir = %s",
              MaskSessionValues(dirSegment.str()).str());
  } else {
    GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "startdir not present");
  }
  if (app < 0 && dir < 0) {
    GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "Parameter1 does not contain startdir startapp");
    return;
  }
  GWStr rest;
  value->substr(tail < 0 ? 0 : tail, value->length(), &rest);
  value->set(head.str(), head.length());
  value->append(appSegment.str(), appSegment.length());
  value->append(dirSegment.str(), dirSegment.length());
  value->append(rest.str(), rest.length());
  GW_LOG_AS(kSource, GWLOG_INFO, kModule, "Trimmed Parameter1 = %s ",
            MaskSessionValues(value->str()).str());
}
