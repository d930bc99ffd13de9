// Sends the hello, then the launch request, to the native-messaging host
// "tavolinux", one host process each, and posts what came back to the test's
// listener at REPORT_URL + step name: {"answer": ...} or {"error": "..."}.
"use strict";

async function ask(message) {
  try {
    return {answer: await browser.runtime.sendNativeMessage("tavolinux", {message})};
  } catch (e) {
    return {error: String(e)};
  }
}

async function report(step, result) {
  await fetch(REPORT_URL + step, {method: "POST", body: JSON.stringify(result)});
}

(async () => {
  await report("hello", await ask("WEBPAGE_HELLO_TAVO"));
  await report("request", await ask(LAUNCH_REQUEST));
})();
