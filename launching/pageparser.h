// Readers of the gateway's parameter pages. The applet page carries an APPLET
// tag, written as HTML or by a script ("'<' + 'applet …"), whose attributes
// are name=value pairs, followed by PARAM tags; the launch-parameter page
// carries <PARAM NAME="…" VALUE="…"> pairs. The two readers below take one
// value or one name out of such text; the GWClient operations that parse
// whole pages with them (parseAppletTags, readLaunchParams, trimParameter1
// and the add… operations) are defined in pageparser.cc.
#ifndef LAUNCHING_PAGEPARSER_H_
#define LAUNCHING_PAGEPARSER_H_

#include <cstddef>
#include <string_view>

class GWStr;

// Reads a value from `from` up to `bound` or the end of `text`. Blanks (the
// space only) in front of the value are skipped; a double quote in front
// makes it quoted, and the next double quote ends it; an unquoted value ends
// at a blank or ">". A ">" is dropped wherever it stands, also inside
// quotes. Sets `out` and returns the position where reading stopped: the
// ending character, the bound or the end of the text.
size_t ReadPageValue(std::string_view text, size_t from, size_t bound, GWStr* out);

// Reads the name in front of the "=" at `equals` (> `floor`): blanks directly
// before the "=" are skipped, then non-blank characters are taken backwards
// up to the next blank, never reaching position `floor` (the first character
// of the tag). Sets `out` to them in reading order; empty when there are none.
void ReadPageName(std::string_view text, size_t equals, size_t floor, GWStr* out);

#endif  // LAUNCHING_PAGEPARSER_H_
