#pragma once

namespace lumvar
{
/** Level, hysteresis and hold-off of the envelope trigger detector over one sub-block. */
struct TriggerInput
{
    float level = 0.0f;
    float hysteresisDb = 6.0f;
    float holdOffMs = 0.0f;
};

/** One sub-block of an audio block, as the scheduler hands it down to the modulation. Its transport, the
    position of its first sample among it, is what the scheduler has published in the TempoProvider before the
    call; the graph takes `start` as its side-chain offset. */
struct SubBlockContext
{
    int start = 0;               // first sample of the sub-block within its block
    int numSamples = 0;
    bool fullPass = true;        // the first sub-block of a block renews the busy-target list
    float followerLevel = 0.0f;  // envelope detector inputs measured over the sub-block
    TriggerInput trigger;
};
} // namespace lumvar
