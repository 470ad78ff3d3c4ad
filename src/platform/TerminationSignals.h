#pragma once
// SIGTERM, SIGINT and SIGHUP (a shutdown, a log-out, a terminal closing) turn
// into an ordinary quit on the main loop, so a running session ends and is
// recorded instead of the process vanishing. Call once, after the application
// object exists.
#include <functional>

namespace TerminationSignals {
// `onSignal` runs on the main thread for each signal received.
bool install(std::function<void()> onSignal);
}
