// The leak check of sanitizer builds, for processes that go on to host a Java
// VM: LeakSanitizer cannot scan such a process at exit (the VM's reserved,
// inaccessible memory faults its scan), so it checks while it still can.
#ifndef SUPPORT_LEAKCHECK_H_
#define SUPPORT_LEAKCHECK_H_

// Under LeakSanitizer: checks for leaks now, ending the process as the check
// at exit would when it finds one, and turns the check at exit off. Does
// nothing in other builds.
void RunLeakCheckNow();

#endif  // SUPPORT_LEAKCHECK_H_
