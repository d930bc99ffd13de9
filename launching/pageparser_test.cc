/*
 * Tests the page parser from the lowest level up: ReadPageValue reading a value forwards,
 * ReadPageName reading a name backwards from its "=", then parseAppletTags and readLaunchParams
 * run on a TestClient. After each parse the tests check the client's applet fields, its parameter
 * map and the log lines. Launch parameter pages are checked for the host, Url and Cookies entries
 * the client adds itself, and for the rewriting of Parameter1. The last test feeds marked session
 * values through both parsers and requires that the marker shows up nowhere in the captured log.
 */
#include "launching/pageparser.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "launching/test_client.h"
#include "support/str.h"
#include "tests/gateway/gateway_pages.h"
#include "tests/test.h"

namespace {

using Map = std::map<std::string, std::string>;

TEST(PageReaderTest, ValuesForwards) {
  // npos as the bound means no limit: the value then ends only at a quote, a blank, a ">" or the
  // end of the text.
  const size_t kNoBound = std::string::npos;
  struct {
    const char* text;
    size_t bound;
    const char* value;
    // The position ReadPageValue returns. In the first case the opening quote is at 0 and the ten
    // characters of Main.class fill 1 to 10, so the closing quote and the stop are at 11.
    size_t stop;
  } const kCases[] = {
      {"\"Main.class\" ARCHIVE", kNoBound, "Main.class", 11},  // at the closing quote
      {"  \"a b>c\" x", kNoBound, "a bc", 8},                  // blanks kept, ">" dropped
      {"1 HEIGHT=2", kNoBound, "1", 1},                        // unquoted: ends at a blank
      {"100>\n<PARAM", kNoBound, "100", 3},                    // ... or at ">"
      {">> x y", kNoBound, "x", 4},                            // ">" and blanks before skipped
      {"a\"b\"", kNoBound, "a", 1},                            // a quote ends a started value
      {"\"\"", kNoBound, "", 1},
      {"\"open to the end", kNoBound, "open to the end", 16},
      {"abcdef", 3, "abc", 3},                                 // the bound ends it
      {"\"a b c\"", 4, "a b", 4},
      {"", kNoBound, "", 0},
  };
  // Every case reads from position 0, so `stop` is also an index into `text`.
  for (const auto& c : kCases) {
    GWStr value;
    // In "  \"a b>c\" x" the two blanks are skipped, the quote is at 2, "a b>c" fills 3 to 7 and
    // the closing quote at 8 is the stop; the ">" is dropped from the value but still counted.
    EXPECT_EQ(c.stop, ReadPageValue(c.text, 0, c.bound, &value)) << c.text;
    EXPECT_STREQ(c.value, value.str()) << c.text;
  }
}

TEST(PageReaderTest, NamesBackwards) {
  struct {
    // The reader is handed the index of the last "=" and walks back from there to the name's
    // start.
    std::string text;  // the name's "=" is the last "="
    const char* name;
  } const kCases[] = {
      {"<applet code=", "code"},
      {"<APPLET WIDTH   =", "WIDTH"},          // blanks before the "=" skipped
      {"<applet=", "applet"},                  // never the tag's first character
      {"<=", ""},
      {"'<' + 'applet archive=", "archive"},
      {"<applet a=\"1\"x=", "a=\"1\"x"},       // up to the previous blank only
      {"<APPLET\nCODE=", "APPLET\nCODE"},      // only the space is a blank
  };
  for (const auto& c : kCases) {
    GWStr name;
    // rfind gives the last "=", so a text such as "<applet a=\"1\"x=" is read from its final "=",
    // and the name takes everything back to the previous space, quotes included.
    ReadPageName(c.text, c.text.rfind('='), 0, &name);
    EXPECT_STREQ(c.name, name.str()) << c.text;
  }
}

TEST(AppletPageTest, TagAttributesAndParameters) {
  // A page built by AppletPageHtml with lower-case, scripted markup; the expected map below has
  // lower-case attribute names, and the code base ",+/" mark is cut off before the session goes
  // in.
  tavotest::AppletPage scripted;
  scripted.scripted = true;
  scripted.upperCase = false;
  scripted.code = "com.example.Main.class";
  scripted.archive = "a.jar,b.jar";
  scripted.codebase = "/vexa-cached/app,+/";
  scripted.attributes = "width=\"640\"";
  scripted.params = {{"VelmoraJavaLauncher", "00ff"}};
  // `path` is the code base with a trailing "/"; `base` is the code base with
  // ",GWID=<gwid>,GWDID=<gwdid>+/" appended, or only "/" when the session is already there.
  struct {
    std::string page;
    const char* archive;
    const char* className;
    const char* path;
    const char* base;
    Map params;
  } const kCases[] = {
      {"<APPLET CODE=\"Main.class\" ARCHIVE=\"a.jar\" CODEBASE=\"/vexa-cached/x\" WIDTH=1>\n"
       "<PARAM NAME=\"p\" VALUE=\"v\"></APPLET>",
       "a.jar", "Main", "/vexa-cached/x/", "/vexa-cached/x,GWID=abc,GWDID=xyz+/",
       {{"CODE", "Main.class"}, {"ARCHIVE", "a.jar"}, {"CODEBASE", "/vexa-cached/x"},
        {"WIDTH", "1"}, {"p", "v"}}},
      {tavotest::AppletPageHtml(scripted), "a.jar,b.jar", "com.example.Main", "/vexa-cached/app/",
       "/vexa-cached/app,GWID=abc,GWDID=xyz+/",
       {{"code", "com.example.Main.class"}, {"archive", "a.jar,b.jar"},
        {"codebase", "/vexa-cached/app,+/"}, {"width", "640"}, {"VelmoraJavaLauncher", "00ff"}}},
      // A code base that carries the session already is only given its "/".
      {"<applet codebase=\"/c,GWID=1,GWDID=2+\" code=Main.CLASS>\n<param name=\"k\" value=\"w\">",
       "", "Main", "/c/", "/c,GWID=1,GWDID=2+/",
       {{"codebase", "/c,GWID=1,GWDID=2+"}, {"code", "Main.CLASS"}, {"k", "w"}}},
      // A relative code base without the ",+" mark: kept whole, session behind it.
      {"<applet codebase=vexa/x/>\n<param name=\"k\" value=\"w\">", "", "", "/vexa/x/",
       "vexa/x/,GWID=abc,GWDID=xyz+/", {{"codebase", "vexa/x/"}, {"k", "w"}}},
      // A cut at the very start empties the code base before the session goes in.
      {"<applet codebase=\",+/x\">\n<param name=\"k\" value=\"w\">", "", "", "/",
       ",GWID=abc,GWDID=xyz+/", {{"codebase", ",+/x"}, {"k", "w"}}},
      // Quoted values keep blanks and lose ">"; unquoted ones end at a blank or ">".
      {"<applet alt=\"a b > c\" width=100>\n<param name=\"title\" value=\"x >y\">",
       "", "", "", "", {{"alt", "a b  c"}, {"width", "100"}, {"title", "x y"}}},
      // Later values replace earlier ones, also a tag attribute named again as a parameter.
      {"<APPLET ARCHIVE=\"1.jar\" ARCHIVE=\"2.jar\">\n<PARAM NAME=\"ARCHIVE\" VALUE=\"p.jar\">"
       "<PARAM NAME=\"q\" VALUE=\"1\"><PARAM NAME=\"q\" VALUE=\"2\">",
       "2.jar", "", "", "", {{"ARCHIVE", "p.jar"}, {"q", "2"}}},
  };
  // Each case gets a new client with session "abc"/"xyz". In the first case the code base
  // "/vexa-cached/x" becomes the path with a "/" added and the base with ",GWID=abc,GWDID=xyz+/"
  // added, and "Main.class" loses its suffix to give the class name "Main".
  for (const auto& c : kCases) {
    TestClient client;
    client.SetSession("abc", "xyz");
    GWHash* out = nullptr;
    // A successful parse hands back the client's own parameter map, not a copy, as the next line
    // checks.
    ASSERT_EQ(0, client.parseAppletTags(c.page.c_str(), &out)) << c.page;
    EXPECT_EQ(client.ParamMap(), out);
    // The archive field takes the last ARCHIVE attribute of the tag ("2.jar" in the last case),
    // while the map entry of the same name ends up with the later PARAM value "p.jar".
    EXPECT_EQ(c.archive, client.Archive()) << c.page;
    EXPECT_EQ(c.className, client.ClassName()) << c.page;
    EXPECT_EQ(c.path, client.CodeBasePath()) << c.page;
    EXPECT_EQ(c.base, client.CodeBase()) << c.page;
    EXPECT_EQ(c.params, client.Params()) << c.page;
  }
}

// Each of these pages still parses with result 0; the cases differ only in the log line expected,
// whether an error, an info line or the closing debug line.
TEST(AppletPageTest, LogsOfAParse) {
  struct {
    const char* page;
    const char* logged;
  } const kCases[] = {
      {"<applet code=\"Main.Class\"><param name=\"a\" value=\"1\">",
       "gwclient.error Applet class name did not contain \".class\"."},
      {"<applet code=\"Main.class\"><param name=\"a\" value=\"1\">",
       "gwclient.info appletExtendedTagStartHeader1 \"'<' + 'applet\" not found"},
      {"<applet><param name=\"\" value=\"1\">",
       "gwclient.error addNewAppletParamValue tried to add an empty parameter."},
      {"<applet><param name=\"a\" value=\"1\"><param name=\"a\" value=\"2\">",
       "gwclient.info a param value  \"1\" is overwritten by \"2\" ."},
      {"<applet><param name=\"a\" value=\"1\">", "gwclient.debug End parsing of applet parameters"},
  };
  for (const auto& c : kCases) {
    TestClient client;
    LogCapture log;
    GWHash* out = nullptr;
    // A parameter with an empty name, or a class name that fails the suffix check, does not make
    // the parse fail.
    EXPECT_EQ(0, client.parseAppletTags(c.page, &out)) << c.page;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
  // Calling addNewAppletTag directly with an empty name logs an error and leaves the map empty.
  TestClient client;
  LogCapture log;
  client.addNewAppletTag("", "x");
  EXPECT_TRUE(log.Contains("gwclient.error addNewAppletTag tried to add an empty parameter."));
  EXPECT_TRUE(client.Params().empty());
}

// A page that stops partway through a parameter still returns 0. Pairs finished before the cut are
// kept, and the pair being read is dropped.
TEST(AppletPageTest, ParametersThatEndAbruptly) {
  struct {
    const char* page;
    Map params;
    const char* logged;
  } const kCases[] = {
      {"<applet><param name=\"a\" value=\"1\"><param name=\"b\">",
       {{"a", "1"}}, "Parsing of applet parameters ended abruptly without value."},
      {"<applet><param name=\"a\" value", {}, "ended abruptly without '='."},
      {"<applet><param name", {}, "End parsing of applet parameters"},  // no "=": just stops
  };
  // The third case has no "=" after "name" and ends with the normal closing debug line, not an
  // "abruptly" message.
  for (const auto& c : kCases) {
    TestClient client;
    LogCapture log;
    GWHash* out = nullptr;
    EXPECT_EQ(0, client.parseAppletTags(c.page, &out)) << c.page;
    EXPECT_EQ(c.params, client.Params()) << c.page;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
}

// A single client is used for every case here. Each page is refused with kGWClientNoAppletTag, and
// `out` stays null.
TEST(AppletPageTest, PagesThatCannotBeParsed) {
  TestClient client;
  struct {
    const char* page;
    const char* logged;
  } const kCases[] = {
      {"<html><body>Your session has expired</body></html>",
       "gwclient.error appletTagStartHeader \"<applet\" not found"},
      {"", "appletTagStartHeader \"<applet\" not found"},
      {nullptr, "appletTagStartHeader \"<applet\" not found"},
      {"<Applet code=\"Main.class\"><Param Name=\"a\" value=\"1\">", "appletTagStartHeader"},
      {"<param name=\"a\" value=\"1\"><APPLET CODE=\"Main.class\">",
       "gwclient.error appletParamString \"param name\" not found"},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    GWHash* out = nullptr;
    // The rejected pages include a null page, an empty page, the mixed-case "<Applet" and a page
    // where the PARAM comes before the APPLET tag.
    EXPECT_EQ(kGWClientNoAppletTag, client.parseAppletTags(c.page, &out)) << c.logged;
    EXPECT_EQ(nullptr, out);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
  LogCapture log;
  // A null output pointer is refused with kGWClientInvalid and a logged error, before any result
  // is handed back.
  EXPECT_EQ(kGWClientInvalid, client.parseAppletTags("<applet><param name=a value=b>", nullptr));
  EXPECT_TRUE(log.Contains("gwclient.error Invalid parameter"));
}

TEST(LaunchParamsPageTest, PairsOfThePage) {
  struct {
    std::string page;
    Map params;  // besides host, Url and Cookies unless named here
  } const kCases[] = {
      {tavotest::LaunchParamsHtml({{"AppName", "Notes"}, {"Path", "C:\\x y"}}),
       {{"AppName", "Notes"}, {"Path", "C:\\x y"}}},
      // Lower-case pairs count only beside an upper-case one; "value=" is read too.
      {"<PARAM NAME=\"a\" VALUE=\"1\"><param name=\"b\" value=\"2\">", {{"a", "1"}, {"b", "2"}}},
      {"<PARAM NAME=\"a\" VALUE=\"1\"><PARAM NAME=\"a\" VALUE=\"2\">", {{"a", "2"}}},
      {"<PARAM NAME=\"host\" VALUE=\"h\"><PARAM NAME=\"Cookies\" VALUE=\"c\">"
       "<PARAM NAME=\"Url\" VALUE=\"u\">",
       {{"host", "h"}, {"Cookies", "c"}, {"Url", "u"}}},
      {"<PARAM NAME=\"Locale\" VALUE=\"fr\"><PARAM NAME=\"locale\" VALUE=\"fr\">",
       {{"Locale", "de-DE"}, {"locale", "de-DE"}}},
      {"<PARAM NAME=\"Parameter1\" VALUE=\"a;startapp=C:\\\\p\\\\q.exe;b\">",
       {{"Parameter1", "a;startapp=C:\\p\\q.exe;b"}}},
      {"<PARAM NAME=\"parameter1\" VALUE=\"startapp=C:\\\\p;\">",
       {{"parameter1", "startapp=C:\\\\p;"}}},  // only "Parameter1" is trimmed
      {"<PARAM NAME=\"a\" VALUE=\"1\"><PARAM NAME=\"b\" VALUE=\"open", {{"a", "1"}}},
      {"<PARAM NAME=\"a\" VALUE=1>", {}},  // a value without quotes ends the pairs
  };
  // The locale is set to "de-DE", which is why the Locale and locale cases expect "de-DE" in place
  // of the page's "fr".
  for (const auto& c : kCases) {
    TestClient client;
    client.setCookies("GWID=abc; GWDID=xyz");
    client.setLocale("de-DE");
    ASSERT_EQ(0, client.readLaunchParams(c.page.c_str(), "gw.example:8443", "/x/p.cgi?id=1"))
        << c.page;
    Map expected = {{"host", "https://gw.example:8443"},
                    {"Url", "https://gw.example:8443/x/p.cgi?id=1"},
                    {"Cookies", "GWID=abc; GWDID=xyz"}};
    for (const auto& [name, value] : c.params) expected[name] = value;
    EXPECT_EQ(expected, client.Params()) << c.page;
  }
}

// A page with no upper-case PARAM pair, including an empty page, fails with kGWClientOpenFailed.
// The map then stays empty, without even the host, Url and Cookies defaults.
TEST(LaunchParamsPageTest, PageWithoutUpperCaseParametersIsRefused) {
  const std::string kPages[] = {
      tavotest::LaunchParamsHtml({{"a", "1"}}, false),
      "<html>Session expired</html>",
      "",
  };
  for (const std::string& page : kPages) {
    TestClient client;
    LogCapture log;
    EXPECT_EQ(kGWClientOpenFailed, client.readLaunchParams(page.c_str(), "h", "/p")) << page;
    EXPECT_TRUE(client.Params().empty()) << page;
    EXPECT_TRUE(log.Contains("gwclient.error No params received. resp = ")) << log.Text();
    EXPECT_TRUE(log.Contains("gwclient.debug Number of params received = 0")) << log.Text();
  }
}

// The C++ literal "\\\\" is two backslashes in the value. Trimming halves them in the startapp and
// startdir segments and drops the text between those two segments: in the first case the "y;"
// segment goes and "C:\\a\\b.exe" comes out with single backslashes.
TEST(LaunchParamsPageTest, Parameter1Trimming) {
  struct {
    const char* value;
    const char* trimmed;
  } const kCases[] = {
      {"x;startapp=C:\\\\a\\\\b.exe;y;startdir=C:\\\\d\\\\e;z",
       "x;startapp=C:\\a\\b.exe;startdir=C:\\d\\e;z"},
      {"startapp=C:\\\\\\\\srv\\\\a;rest", "startapp=C:\\\\srv\\a;rest"},
      {"h;startdir=D:\\\\w;t", "h;startdir=D:\\w;t"},
      {"plain=1;other=2", "plain=1;other=2"},
      // A segment without ";" is empty and the tail is the whole value.
      {"x;startapp=C:\\\\a", "x;x;startapp=C:\\\\a"},
  };
  // In the last case no ";" follows startapp, so the expected text repeats the leading "x;" and
  // keeps the doubled backslashes.
  for (const auto& c : kCases) {
    TestClient client;
    GWStr value(c.value);
    client.trimParameter1(&value);
    EXPECT_STREQ(c.trimmed, value.str()) << c.value;
  }
}

TEST(LaunchParamsPageTest, TrimmingLogsItsSteps) {
  TestClient client;
  LogCapture log;
  GWStr value("x;startapp=C:\\\\a;y;startdir=C:\\\\d;z");
  const std::string kLines[] = {
      "gwclient.info Total length = " + std::to_string(value.length()) +
          " .Parameter1 Actual .value = x;startapp=C:\\\\a;y;",
      "gwclient.info After trimming strstartApp = startapp=C:\\a;",
      "gwclient.info After trimming strstartDir = startdir=C:\\d;",
      "gwclient.info Trimmed Parameter1 = x;startapp=C:\\a;startdir=C:\\d;z ",
  };
  // Find searches from the previous match, so the four lines must appear in this order, not just
  // somewhere in the log.
  client.trimParameter1(&value);
  int at = 0;
  for (const std::string& line : kLines) {
    at = log.Find(line, at);
    EXPECT_GE(at, 0) << line << "\n" << log.Text();
  }
  // Clearing keeps the lines from the first value out of the checks on "nothing", which has
  // neither startapp nor startdir.
  log.Clear();
  GWStr plain("nothing");
  client.trimParameter1(&plain);
  for (const char* line : {"startapp not present", "startdir not present",
                           "Parameter1 does not contain startdir startapp"}) {
    EXPECT_TRUE(log.Contains(line)) << line;
  }
}

// Session values reach the parser's log lines only as "xxxx".
TEST(PageSecretsTest, SessionValuesNeverReachTheLog) {
  const std::string kMarker = "MaRkEr";
  TestClient client;
  client.SetSession(("id" + kMarker).c_str(), ("did" + kMarker).c_str());
  client.setCookies(("GWID=c" + kMarker + "; other=o" + kMarker).c_str());
  LogCapture log;
  GWHash* out = nullptr;
  std::string applet =
      "<applet codebase=\"/c,GWID=p" + kMarker + ",GWDID=q" + kMarker + "+/\">" +
      "<param name=\"quenaris-tavo-cookie\" value=\"a=1; b=r" + kMarker + "\">" +
      "<param name=\"quenaris-tavo-cookie\" value=\"s" + kMarker + "\">" +
      "<param name=\"codebase\" value=\"/d,GWID=t" + kMarker + "+/\">";
  EXPECT_EQ(0, client.parseAppletTags(applet.c_str(), &out));
  // In a code base the GWID and GWDID values are replaced by xxxx and the rest of the text is
  // kept.
  EXPECT_TRUE(log.Contains("codebase param value  \"/c,GWID=xxxx,GWDID=xxxx+/\" is overwritten "
                           "by \"/d,GWID=xxxx+/\" ."))
      << log.Text();
  // A cookie parameter value is logged as xxxx as a whole, even the "a=1" part that carries no
  // marker.
  EXPECT_TRUE(log.Contains("quenaris-tavo-cookie param value  \"xxxx\" is overwritten by "
                           "\"xxxx\" ."));
  std::string params = tavotest::LaunchParamsHtml(
      {{"Cookies", "x=u" + kMarker}, {"quenaris-gwid", "GWID=v" + kMarker},
       {"Parameter1", "GWID=w" + kMarker + ";startapp=x;"}});
  // The path argument carries a GWID value too, and the Cookies pair from the page is logged only
  // as xxxx.
  EXPECT_EQ(0, client.readLaunchParams(params.c_str(), "h", ("/p,GWID=y" + kMarker).c_str()));
  EXPECT_TRUE(log.Contains("name = Cookies value = xxxx ")) << log.Text();
  // A refused response is logged in full except for its GWID value, which is replaced up to the
  // ";".
  EXPECT_EQ(kGWClientOpenFailed,
            client.readLaunchParams(("<p>GWID=z" + kMarker + "; more</p>").c_str(), "h", "/p"));
  EXPECT_TRUE(log.Contains("No params received. resp = <p>GWID=xxxx; more</p>"));
  EXPECT_EQ(std::string::npos, log.Text().find(kMarker)) << log.Text();
}

}  // namespace
