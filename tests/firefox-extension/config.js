// The test fills in the placeholders when it packs the extension: the port of
// its loopback listener and the Base64 launch request to send after the hello.
const REPORT_URL = "http://127.0.0.1:@REPORT_PORT@/";
const LAUNCH_REQUEST = "@LAUNCH_REQUEST@";
