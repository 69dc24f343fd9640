#pragma once

namespace velmofax::bench {

// For start-up measurements: watches the program's windows and, when the first one is exposed
// on screen, prints "exposed_ns=<CLOCK_REALTIME in ns>" on standard output. Then, after
// idle_seconds of idling (0: at once), it prints "peak_rss_kb=<VmHWM of this process>
// helpers_peak_rss_kb=<sum over its child processes> helpers=<count>" and ends the process on the
// spot: nothing is closed, asked or written. Install it after the application object exists.
void InstallFirstExposeProbe(int idle_seconds);

// Takes "--idle N" out of the arguments; 0 when absent.
int TakeIdleSeconds(int& argc, char** argv);

}  // namespace velmofax::bench
