#pragma once

#include <functional>

namespace lumvar
{
/** Runs fn on JUCE's message thread and returns once it has run there, so that work a host starts on a thread
    of its own is serialised with the timers, asynchronous updates and editor of the message thread.

    It runs at once, on the calling thread, where waiting would deadlock or is not needed: on the message thread
    itself, on a thread that holds the message manager's lock (the message thread is blocked until it lets go),
    and where there is no message manager or its loop has quit. Otherwise the caller waits, so the message loop
    must be running. Never call it on the audio thread. */
void callOnMessageThread (const std::function<void()>& fn);
} // namespace lumvar
