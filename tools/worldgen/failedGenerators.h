// A generator that fails ends the run as a failing world script does: code 1,
// its first error with the generator's file and line on standard error, the
// folders the run made taken away. Its failure is a fatal error on whichever
// thread ran it, a worker or the main thread waiting for it: a compile that
// failed, or a run-time error of compiled code, which has no way back into
// the code. So that thread ends the run: it stops the task threads, as the
// game's fatal error does, and exits. Any other fatal error keeps its report
// and code 100.
#pragma once

// Installs the ending for the rest of the process.
void end_run_on_failed_generators();
