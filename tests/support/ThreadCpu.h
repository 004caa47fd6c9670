#pragma once

#include "support/MessagePump.h"

#include <ctime>

namespace lumvar::test
{
/** CPU time this thread has used, in seconds. */
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Runs the message loop for a time, sleeping until something arrives rather than polling, so that the CPU time
    it takes is what the messages cost. */
inline void pumpBlocking (int milliseconds)
{
    struct Alarm : juce::Timer
    {
        bool rang = false;
        void timerCallback() override
        {
            rang = true;
            stopTimer();
        }
    } alarm;
    alarm.startTimer (milliseconds);
    while (! alarm.rang)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** The message thread's CPU per second of wall time over a blocking pump of the given length. */
inline double messageThreadLoad (int milliseconds)
{
    const double cpu0 = threadCpuSeconds();
    pumpBlocking (milliseconds);
    return (threadCpuSeconds() - cpu0) * 1000.0 / milliseconds;
}
} // namespace lumvar::test
