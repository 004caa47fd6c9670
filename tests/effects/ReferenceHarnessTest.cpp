// Every effect with a fast path against its plain reference form: the same parameters, the same input, the same
// blocks, over a table of settings, moving parameters, block sizes and sample rates, once per kernel build (a
// build the processor lacks is reported skipped).

#include "effects/character/PlateReference.h"
#include "effects/character/PummelReference.h"
#include "effects/character/TwinTapReference.h"
#include "effects/echo/EchoChamberReference.h"
#include "effects/echo/OctaverReference.h"
#include "effects/time/DubEchoReference.h"
#include "effects/time/VocoderReference.h"
#include "dsp/CompressorStageReference.h"
#include "effects/time/MultibandCompressorReference.h"
#include "effects/classic/SimpleCompressorReference.h"
#include "effects/character/SwirlReference.h"
#include "dsp/Kernels.h"
#include "support/EffectRig.h"
#include "effects/spectral/SpectralReference.h"
#include "effects/EffectFactory.h"
#include "effects/character/OverloadReference.h"
#include "effects/character/ThrobReference.h"
#include "effects/time/VinylReference.h"
#include "effects/core/LadderFilterReference.h"
#include "effects/time/LimiterReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace lumvar::test
{
namespace
{
struct Setting
{
    const char* name;
    float value;
};

/** A parameter move the render makes at the first block boundary at or after a time. */
struct Move
{
    double seconds;
    const char* name;
    float value;
};

struct Variant
{
    const char* label;
    std::vector<Setting> settings;
    std::vector<Move> moves;
    /** Below 0: the case's bound. */
    double bound = -1.0;
};

using ReferenceMaker = std::function<std::unique_ptr<Effect> (EffectRig&)>;

struct ReferenceCase
{
    const char* key;
    EffectType type;
    ReferenceMaker makeReference;
    /** 0: bit for bit. Otherwise the largest difference allowed, relative to the effect's output peak. */
    double bound;
    double seconds;   // rendered per variant
    std::vector<Variant> variants;
    /** The effect under test; empty: the factory's for the type. */
    ReferenceMaker makeEffect {};
};

template <typename Reference>
ReferenceMaker plain()
{
    return [] (EffectRig& rig) -> std::unique_ptr<Effect> { return std::make_unique<Reference> (rig.engine(), rig.prefix); };
}

template <typename Reference>
ReferenceMaker withTempo()
{
    return [] (EffectRig& rig) -> std::unique_ptr<Effect>
    { return std::make_unique<Reference> (rig.engine(), rig.prefix, rig.processor.tempo); };
}

/** The compressor stage in one of its band modes at a fixed amount (its own ramp carries it there from 0), as an
    effect the harness can drive; Stage is the stage or its reference. */
template <typename Stage>
class StageAsEffect : public Effect
{
public:
    StageAsEffect (int stageMode, float stageAmount, int latency) : mode (stageMode), amount (stageAmount), latencyIndex (latency) {}
    void prepare (double rate, int maxBlock) override { stage.prepare (rate, std::max (maxBlock, 8192)); }
    void reset() override { stage.reset(); }
    void process (juce::AudioBuffer<float>& buffer) override { stage.process (buffer, latencyIndex, mode, amount); }

private:
    Stage stage;
    int mode;
    float amount;
    int latencyIndex;
};

template <typename Stage>
ReferenceMaker stage (int mode, float amount, int latency)
{
    return [=] (EffectRig&) -> std::unique_ptr<Effect> { return std::make_unique<StageAsEffect<Stage>> (mode, amount, latency); };
}

/** Impulse, a decaying tone, a burst of noise, then room for the tail. */
juce::AudioBuffer<float> probe (double rate, double seconds, int channels)
{
    const int n = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> b (channels, n);
    b.clear();
    juce::Random random (0x5eed);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = b.getWritePointer (ch);
        x[0] = ch == 0 ? 0.9f : -0.6f;
        for (int i = n / 20; i < n / 4; ++i)
            x[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * ch) * i / rate)
                   * (float) std::exp (-3.0 * (i - n / 20) / rate);
        for (int i = n / 4; i < n / 4 + n / 10; ++i)
            x[i] = 0.7f * (random.nextFloat() * 2.0f - 1.0f);
    }
    return b;
}

struct Comparison
{
    double peak = 0.0, worst = 0.0;
    int worstAt = -1, worstChannel = 0;
    int firstDifference = -1;   // the first sample that differs, -1: none
    bool finite = true;
};

/** Renders effect and reference over the same blocks and moves; both read the one rig's targets. */
Comparison compare (const ReferenceCase& c, const Variant& variant, double rate, int blockSize, int channels)
{
    EffectRig rig (c.type, 0, rate, blockSize);
    for (const auto& s : variant.settings)
        EXPECT_TRUE (rig.set (s.name, s.value)) << s.name;
    auto effect = c.makeEffect ? c.makeEffect (rig) : rig.create (blockSize);
    if (c.makeEffect)
        effect->prepare (rate, blockSize);
    auto reference = c.makeReference (rig);
    reference->prepare (rate, blockSize);

    const auto input = probe (rate, c.seconds, channels);
    auto a = input, b = input;
    const int n = input.getNumSamples();
    size_t nextMove = 0;
    for (int start = 0; start < n; start += blockSize)
    {
        while (nextMove < variant.moves.size() && variant.moves[nextMove].seconds * rate <= start)
        {
            rig.modulate (variant.moves[nextMove].name, variant.moves[nextMove].value);
            ++nextMove;
        }
        const int len = std::min (blockSize, n - start);
        juce::AudioBuffer<float> va (a.getArrayOfWritePointers(), channels, start, len);
        juce::AudioBuffer<float> vb (b.getArrayOfWritePointers(), channels, start, len);
        effect->process (va);
        reference->process (vb);
    }

    Comparison r;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const double x = a.getSample (ch, i), y = b.getSample (ch, i);
            r.finite = r.finite && std::isfinite (x) && std::isfinite (y);
            r.peak = std::max (r.peak, std::abs (x));
            if (x != y && (r.firstDifference < 0 || i < r.firstDifference))
                r.firstDifference = i;
            if (std::abs (x - y) > r.worst)
                r.worst = std::abs (x - y), r.worstAt = i, r.worstChannel = ch;
        }
    return r;
}

/** Rates, each with the block sizes run at it; every size from 1 to 4096 meets several rates. */
struct RenderRun
{
    double rate;
    int blockSize;
    int channels;
};

const std::vector<RenderRun>& runs()
{
    static const std::vector<RenderRun> r {
        { 48000.0, 1, 2 },    { 48000.0, 4096, 2 }, { 48000.0, 64, 1 },  { 44100.0, 17, 2 },
        { 44100.0, 512, 2 },  { 96000.0, 4096, 2 }, { 96000.0, 255, 2 }, { 192000.0, 1, 2 },
        { 192000.0, 1000, 2 },
    };
    return r;
}

const std::vector<ReferenceCase>& cases()
{
    static const std::vector<ReferenceCase> table {
        { "echochamber", pid::echochamber, withTempo<EchoChamberReference>(), 0.0, 0.6,
          {
              { "single", { { "mode", 0 }, { "time", 120 }, { "feedback", 0.7f } }, {} },
              { "dual moving", { { "mode", 1 }, { "time", 90 }, { "time2", 140 }, { "fbMix", 0.4f }, { "feedback", 0.8f } },
                { { 0.1, "time", 60 }, { 0.2, "feedback", 0.3f }, { 0.3, "width", 0.2f }, { 0.35, "input", -6 } } },
              { "ping-pong wobble", { { "mode", 2 }, { "time", 70 }, { "time2", 50 }, { "offset", 10 }, { "wobDepth", 0.8f },
                                      { "wobRate", 0.5f }, { "wobFB", 1 }, { "wobOut", 1 } },
                { { 0.15, "wobDepth", 0.3f }, { 0.3, "diffAmount", 0.7f } } },
              { "rhythm", { { "mode", 3 }, { "time", 80 }, { "repeats", 6 }, { "rhythmLength", 250 }, { "feedback", 0.5f },
                            { "highCut", 0.6f }, { "panShape", 1 } },
                { { 0.2, "warp", 0.8f }, { 0.3, "groove", 0.8f } } },
              { "rhythm synced pattern", { { "mode", 3 }, { "sync", 1 }, { "lengthBeats", 0 }, { "division", 2 }, { "pattern", 1 },
                                           { "step2", -12 }, { "repeats", 4 }, { "feel", 0.7f } },
                {} },
              { "diffused driven", { { "mode", 0 }, { "time", 40 }, { "diffAmount", 0.8f }, { "diffLoop", 1 }, { "decaySat", 0.9f },
                                     { "outSat", 0.8f }, { "saturation", 0.5f }, { "satType", 3 }, { "lowCut", 0.5f } },
                { { 0.25, "satType", 9 }, { 0.4, "bandLowOrder", 4 } } },
          } },
        { "twintap", pid::twintap, withTempo<TwinTapReference>(), 0.0, 0.5,
          {
              { "parallel", { { "unitA", 0 }, { "unitB", 0 }, { "algorithm", 1 }, { "timeA", 0.55f }, { "timeB", 0.62f }, { "fbA", 0.6f }, { "fbB", 0.5f } }, {} },
              { "ping-pong warped", { { "unitA", 0 }, { "unitB", 0 }, { "algorithm", 5 }, { "timeA", 0.5f }, { "timeB", 0.58f }, { "fbB", 0.8f }, { "depth", 0.9f },
                                      { "vcoA", 0.7f }, { "vcoB", 0.5f }, { "rate", 0.6f }, { "shape", 0 }, { "phaseB", 1 } },
                { { 0.2, "shape", 2 }, { 0.3, "depth", 0.4f } } },
              { "classic linked 2x", { { "unitB", 0 }, { "algorithm", 0 }, { "link", 1 }, { "timeB", 0.56f }, { "fbB", 0.7f }, { "multiply", 1 },
                                       { "rolloff", 1 }, { "highCut", 0.4f }, { "lowCut", 0.3f } },
                { { 0.15, "highCut", 0.8f }, { 0.25, "timeB", 0.5f } } },
              { "reverb moving clock", { { "unitA", 0 }, { "unitB", 0 }, { "algorithm", 2 }, { "timeA", 0.4f }, { "timeB", 0.45f }, { "fbB", 0.6f }, { "inLevel", 0.7f },
                                         { "autoGain", 1 }, { "panA", 0.2f }, { "flipB", 1 } },
                { { 0.1, "multiply", 2 }, { 0.25, "multiply", 3 }, { 0.35, "freeze", 1 } } },
              { "series synced", { { "algorithm", 3 }, { "unitA", 1 }, { "beatsA", 0.1f }, { "unitB", 1 }, { "beatsB", 0.15f },
                                   { "fbA", 0.5f }, { "fbB", 0.5f }, { "adjust", 0.5f } },
                { { 0.2, "algorithm", 4 } } },
          } },
        { "plate", pid::plate, plain<PlateReference>(), 0.0, 0.5,
          {
              // The effect draws its slow modulation sine straight between points 32 samples apart, within 1e-7
              // of the sine the reference takes at every sample; through the modulated allpasses and the long
              // loop that stays below -50 dB of the output's peak at every rate.
              { "steel tube modulated", { { "plate", 1 }, { "electronics", 0 }, { "decay", 0.5f }, { "modulation", 0.5f }, { "drive", 6 } },
                { { 0.2, "decay", 0.7f }, { 0.3, "pan", 0.4f } }, 3.0e-3 },
              { "foil long modulated", { { "plate", 3 }, { "decay", 0.95f }, { "modulation", 1 }, { "lowCut", 0.4f }, { "lowSlope", 0 } },
                {}, 3.0e-3 },
              { "tin short echo solid", { { "plate", 0 }, { "modulation", 0 }, { "electronics", 1 }, { "decay", 0.15f }, { "preDelay", 0.1f },
                                          { "lowSlope", 2 }, { "highSlope", 1 }, { "highCut", 0.6f } },
                { { 0.15, "preDelay", 0.3f }, { 0.25, "width", 0.3f } } },
              { "classic gated clean", { { "plate", 4 }, { "modulation", 0 }, { "electronics", 2 }, { "decay", 0.35f }, { "gate", 0.5f },
                                         { "gateDepth", 0.6f }, { "eq", 1 }, { "eq1Gain", 6 }, { "eq2Gain", -4 }, { "pan", -0.5f } },
                { { 0.2, "plate", 2 }, { 0.3, "drive", 10 }, { 0.35, "decay", 0.8f } } },
              { "deep long still", { { "plate", 2 }, { "modulation", 0 }, { "decay", 0.9f }, { "highSlope", 2 }, { "lowSlope", 1 } }, {} },
          } },
        // The effect carries each voice's crossfade by rotation from the block's start, the reference takes its sine at
        // every sample: the two part by double rounding, which reaches the output's floats only now and then.
        { "octaver", pid::octaver, plain<OctaverReference>(), 1.0e-6, 0.4,
          {
              { "defaults", {}, {} },
              { "all voices moving", { { "sub", 0.5f }, { "sub2", 0.4f }, { "up", 0.6f }, { "voice", 0.5f }, { "interval", -5 } },
                { { 0.1, "tone", 1500 }, { 0.2, "interval", 4 }, { 0.3, "dry", 0.2f } } },
          } },
        // The effect takes a darkness's taps from designs it made at 81 steps, drawn straight between; the reference
        // designs each darkness exactly, so they agree to the floats on those steps and within -70 dB between.
        { "pummel", pid::pummel, plain<PummelReference>(), 0.0, 0.4,
          {
              { "defaults", {}, {} },
              { "crushed dark slow", { { "crush", 0.85f }, { "crunch", 0.6f }, { "darkness", 0.5f }, { "fast", 0 } },
                { { 0.1, "crush", 0.4f }, { 0.2, "crunch", 0.1f }, { 0.3, "fast", 1 } } },
              { "darkness between steps", { { "crush", 0.6f }, { "darkness", 0.25f } },
                { { 0.1, "darkness", 0.3333f }, { 0.25, "darkness", 0.71f } }, 3.0e-4 },
          } },
        // The effect's saturator is a Pade form of tanh and its ducker's logarithm and power the shared fast ones,
        // each within a few parts in 10^7 of the library's that the reference calls.
        { "dubecho", pid::dubecho, withTempo<DubEchoReference>(), 1.0e-5, 0.6,
          {
              { "still", { { "sync", 0 }, { "time", 90 }, { "wow", 0 }, { "drive", 0.2f }, { "feedback", 0.7f } }, {} },
              { "wow ping-pong", { { "sync", 0 }, { "time", 120 }, { "wow", 0.8f }, { "pingpong", 1 }, { "feedback", 0.9f } },
                { { 0.2, "time", 70 }, { 0.3, "drive", 0.8f }, { 0.4, "freeze", 1 } } },
              { "ducked synced", { { "division", 3 }, { "duck", 60 }, { "lowCut", 400 }, { "highCut", 2000 } },
                { { 0.25, "duck", 20 }, { 0.35, "wow", 0.5f } } },
          } },
        // The effect adds the bands' shares in four running sums, the reference in one: rounding apart.
        { "vocoder", pid::vocoder, plain<VocoderReference>(), 1.0e-5, 0.4,
          {
              { "defaults", {}, {} },
              { "chord, breath and open edges", { { "chord", 6 }, { "bands", 4 }, { "breath", 0.5f }, { "openEdges", 1 }, { "shape", 0.7f },
                                                  { "flatten", 0.5f }, { "formant", -0.4f } },
                { { 0.1, "pitch", 60 }, { 0.2, "shift", 5 }, { 0.3, "bands", 1 } } },
          } },
        // The stage's band gains take the shared fast logarithm and power, within 1e-5 dB of the library's the
        // reference calls. The stage is no effect of its own: it runs at a fixed amount in place of the rig's.
        { "compressorstage_multiband", pid::gain, stage<CompressorStageReference> (CompressorStage::multiband, 0.7f, 0), 1.0e-5, 0.4,
          { { "look-ahead", {}, {} } }, stage<CompressorStage> (CompressorStage::multiband, 0.7f, 0) },
        { "compressorstage_overkill", pid::gain, stage<CompressorStageReference> (CompressorStage::overkill, 0.4f, 1), 1.0e-5, 0.4,
          { { "low latency", {}, {} } }, stage<CompressorStage> (CompressorStage::overkill, 0.4f, 1) },
        // The band levels and gains take the shared fast logarithm and power, the reference the library's.
        { "multiband", pid::multiband, plain<MultibandCompressorReference>(), 1.0e-5, 0.4,
          {
              { "defaults", {}, {} },
              { "hard, fast and moving crossovers", { { "lowThreshold", -40 }, { "midRatio", 20 }, { "highThreshold", -50 },
                                                      { "highRatio", 8 }, { "attack", 0.1f }, { "release", 10 }, { "midGain", 9 } },
                { { 0.1, "lowFreq", 600 }, { 0.2, "highFreq", 900 }, { 0.3, "output", -6 } } },
          } },
        // Levels and gains on the shared fast logarithm and power, the reference on the library's.
        { "compress", pid::compress, plain<SimpleCompressorReference>(), 1.0e-5, 0.4,
          {
              { "defaults", {}, {} },
              { "heavy and fast, moving", { { "amount", 1 }, { "speed", 1 }, { "output", 4 } },
                { { 0.1, "amount", 0.2f }, { 0.2, "speed", 0 }, { 0.3, "output", -8 } } },
          } },
        // The spectral family shares its transform with the reference, and the phase maths of dsp/FastTrig.h, so
        // each type's analysis and its choices (peaks, landings, selections) agree to the bit. Bandpass stands for
        // the chain itself: its windows, turns and overlap-add; the smear for the phase vocoder.
        { "spectral_bandpass", pid::bandpass, plain<SpectralReferenceOf<pid::bandpass>>(), 0.0, 0.4,
          {
              { "narrow moving", { { "center", 600 }, { "width", 1.5f } }, { { 0.15, "center", 2000 }, { 0.3, "width", 6 } } },
              { "wide open", { { "center", 1000 }, { "width", 10 } }, {} },
          } },
        { "spectral_spcomp", pid::spcomp, plain<SpectralReferenceOf<pid::spcomp>>(), 0.0, 0.4,
          {
              { "defaults", {}, {} },
              { "hard and moving", { { "threshold", -45 }, { "ratio", 12 }, { "attack", 2 }, { "release", 40 }, { "makeup", 6 } },
                { { 0.12, "threshold", -20 }, { 0.25, "ratio", 2 }, { 0.3, "release", 600 } } },
          } },
        { "spectral_corrupt", pid::corrupt, plain<SpectralReferenceOf<pid::corrupt>>(), 0.0, 0.4,
          {
              { "loudest", { { "mode", 0 }, { "amount", 0.4f } }, { { 0.2, "amount", 0.9f } } },
              { "quietest", { { "mode", 1 }, { "amount", 0.7f } }, { { 0.25, "mode", 0 } } },
          } },
        { "spectral_spread", pid::spread, plain<SpectralReferenceOf<pid::spread>>(), 0.0, 0.4,
          {
              { "defaults", {}, {} },
              { "full, then light", { { "amount", 1 } }, { { 0.2, "amount", 0.1f } } },
          } },
        { "spectral_cascade", pid::cascade, plain<SpectralReferenceOf<pid::cascade>>(), 0.0, 0.4,
          {
              { "defaults", {}, {} },
              { "long feedback moving", { { "time", 0.25f }, { "feedback", 0.9f }, { "center", 400 }, { "width", 1 } },
                { { 0.15, "center", 3000 }, { 0.25, "width", 7 }, { 0.3, "time", 0.05f } } },
          } },
        { "spectral_scatter", pid::scatter, plain<SpectralReferenceOf<pid::scatter>>(), 0.0, 0.4,
          {
              { "defaults", {}, {} },
              { "fast, then frozen", { { "time", 0.2f }, { "feedback", 0.6f }, { "speed", 1 } }, { { 0.2, "speed", 0 } } },
          } },
        // The reference sums a frame's energy in one running sum, the effect in four: the level cap parts them by
        // rounding.
        { "spectral_spshift", pid::spshift, plain<SpectralReferenceOf<pid::spshift>>(), 1.0e-5, 0.4,
          {
              { "up a fifth", { { "scale", 1.5f } }, { { 0.2, "translate", -150 } } },
              { "down and across", { { "scale", 0.6f }, { "translate", 300 } }, { { 0.15, "scale", 1 }, { 0.3, "scale", 2.5f } } },
          } },
        { "spectral_mirror", pid::mirror, plain<SpectralReferenceOf<pid::mirror>>(), 1.0e-5, 0.4,
          { { "moving pivot", { { "pivot", 700 } }, { { 0.2, "pivot", 2500 } } } } },
        { "spectral_rotate", pid::rotate, plain<SpectralReferenceOf<pid::rotate>>(), 1.0e-5, 0.4,
          { { "up, then down", { { "rotate", 900 } }, { { 0.2, "rotate", -4000 } } } } },
        { "spectral_twist", pid::twist, plain<SpectralReferenceOf<pid::twist>>(), 1.0e-5, 0.4,
          {
              { "squared", { { "amount", 1 }, { "center", 500 } }, { { 0.2, "center", 1500 } } },
              { "flattened", { { "amount", -0.6f } }, { { 0.25, "amount", 0.3f } } },
          } },
        { "spectral_smear", pid::smear, plain<SpectralReferenceOf<pid::smear>>(), 0.0, 0.4,
          { { "short, then long", { { "time", 0.05f } }, { { 0.2, "time", 2 } } } } },
        { "spectral_spreverb", pid::spreverb, plain<SpectralReferenceOf<pid::spreverb>>(), 0.0, 0.4,
          {
              { "damped", { { "decay", 1 }, { "damping", 0.8f } }, { { 0.2, "decay", 5 } } },
              { "frozen", { { "decay", 2 } }, { { 0.2, "freeze", 1 } } },
          } },
        // Low-latency mode: a quarter of the transform, so regions, delays and windows all change scale.
        { "spectral_twist_lowlatency", pid::twist,
          [] (EffectRig& rig) -> std::unique_ptr<Effect>
          {
              auto r = std::make_unique<SpectralReferenceOf<pid::twist>> (rig.engine(), rig.prefix);
              r->setLowLatency (true);
              return r;
          },
          1.0e-5, 0.3, { { "squared", { { "amount", 0.8f }, { "center", 700 } }, { { 0.15, "amount", -0.5f } } } },
          [] (EffectRig& rig) -> std::unique_ptr<Effect>
          {
              auto e = createEffect (pid::twist, rig.prefix, rig.engine(), rig.processor.tempo, nullptr);
              e->setLowLatency (true);
              return e;
          } },
        { "spectral_cascade_lowlatency", pid::cascade,
          [] (EffectRig& rig) -> std::unique_ptr<Effect>
          {
              auto r = std::make_unique<SpectralReferenceOf<pid::cascade>> (rig.engine(), rig.prefix);
              r->setLowLatency (true);
              return r;
          },
          0.0, 0.3, { { "feedback", { { "time", 0.1f }, { "feedback", 0.8f } }, { { 0.15, "center", 250 } } } },
          [] (EffectRig& rig) -> std::unique_ptr<Effect>
          {
              auto e = createEffect (pid::cascade, rig.prefix, rig.engine(), rig.processor.tempo, nullptr);
              e->setLowLatency (true);
              return e;
          } },
        // The effect runs its all-pass chains in blocks of stages, each stage's output from the block's input and
        // the memories weighted by powers of the coefficient, where the reference goes stage by stage: apart by
        // rounding, which the resonance lifts to about 6e-6 of the peak at worst (-104 dB).
        { "swirl", pid::swirl, withTempo<SwirlReference>(), 2.0e-5, 0.4,
          {
              { "defaults", {}, {} },
              { "Super 12 two passes resonant", { { "style", 0 }, { "analog", 0 }, { "resonance", 0.7f }, { "rate", 0.7f } },
                { { 0.1, "frequency", 0.3f }, { 0.2, "resonance", 0.4f } } },
              { "PM 24 long chains", { { "style", 17 }, { "resonance", 0.5f }, { "shape", 6 } },
                { { 0.15, "depth", 1 }, { 0.3, "freqMod", -6 } } },
              { "Basement fat", { { "style", 67 }, { "analog", 2 }, { "input", 12 }, { "resonance", 0.6f } },
                { { 0.2, "analog", 7 }, { 0.3, "mix", 0.5f } } },
              { "Classic 2 digital moving style", { { "style", 47 }, { "analog", 0 }, { "lrOffset", 0.7f } },
                { { 0.1, "style", 54 }, { 0.2, "style", 18 }, { 0.3, "output", -6 } } },
              { "custom shape, offsets and reversals", { { "shape", 7 }, { "c3", 0.9f }, { "c20", 0.1f }, { "lrOffset", -0.5f },
                                                          { "lrReverse", 1 }, { "resMod", 20 }, { "resModRev", 1 },
                                                          { "resOfsMod", -3 }, { "resOfsRev", 1 }, { "analog", 4 } },
                { { 0.2, "resOfsMod", -8 }, { 0.3, "shape", 4 } } },
              { "step source crunch", { { "source", 1 }, { "stepThreshold", -30 }, { "stepGlide", 5 }, { "analog", 5 }, { "style", 31 } },
                { { 0.25, "stepThreshold", -12 } } },
              { "synced square", { { "sync", 1 }, { "division", 1 }, { "shape", 5 }, { "style", 59 }, { "analog", 8 } }, {} },
          } },
        // The effect takes its features through a fast asinh, its gate sums as rest gates plus the weights times the
        // state's distance from rest (and, in the wider builds, pre-scaled for base-2 exponentials with fused
        // multiply-adds), its read-out in partial sums: float rounding apart from the reference's plain sums, within 5e-6
        // of the peak here.
        { "overload", pid::overload, plain<OverloadReference>(), 2.0e-5, 0.25,
          {
              { "Germanium driven, steep and moving", { { "style", 2 }, { "drive", 0.7f }, { "tone", 0.3f }, { "highCut", 0.6f }, { "steep", 1 } },
                { { 0.06, "drive", 1 }, { 0.12, "tone", 0.8f }, { 0.18, "highCut", 0.3f } } },
              { "Console punished, auto and thump", { { "style", 1 }, { "drive", 0.5f }, { "punish", 1 }, { "auto", 1 }, { "lowCut", 0.4f } },
                { { 0.08, "thump", 1 }, { 0.15, "output", 0.6f }, { 0.2, "drive", 0.2f } } },
              { "lighter styles in turn", { { "style", 0 }, { "drive", 0.4f } },
                { { 0.07, "style", 3 }, { 0.14, "style", 4 }, { 0.2, "punish", 1 } } },
          } },
        { "throb", pid::throb, withTempo<ThrobReference>(), 0.0, 0.5,
          {
              { "digital sine free", { { "style", 0 }, { "sync", 0 }, { "rate", 137 }, { "rhythm", 2 }, { "depth", 1 } },
                { { 0.2, "depth", 0.4f }, { 0.3, "rhythm", 1 } } },
              { "dirt square swung accented wide", { { "style", 4 }, { "shape", 17 }, { "width", 1 }, { "accent", 6 }, { "groove", 0.2f },
                                                     { "feel", 0.1f }, { "sync", 0 }, { "rate", 200 }, { "rhythm", 1 } },
                { { 0.15, "accent", -6 }, { 0.25, "groove", -0.2f }, { 0.35, "shape", 4 }, { 0.4, "input", 8 } } },
              { "clean custom steps env dynamics", { { "style", 1 }, { "shape", 18 }, { "cstep", 1 }, { "cpoints", 1 }, { "rateMod", 3 },
                                                     { "depthMod", 0.5f }, { "threshold", -30 }, { "attack", 0.1f }, { "release", 0.3f },
                                                     { "c3", 0.1f }, { "c70", 0.2f } },
                { { 0.2, "cstep", 0 }, { 0.3, "depthMod", -0.6f }, { 0.35, "rateMod", -4 } } },
              { "fat driven gate dynamics", { { "style", 2 }, { "output", 6 }, { "input", 4 }, { "dynMode", 1 }, { "rateMod", -3 },
                                              { "depthMod", -0.7f }, { "attack", 0 }, { "release", 0.2f }, { "shape", 7 }, { "width", 0.3f } },
                { { 0.2, "style", 3 }, { 0.3, "output", -6 }, { 0.4, "input", -3 } } },
              { "styles in turn synced", { { "style", 5 }, { "shape", 1 }, { "rhythm", 0 }, { "feel", -0.3f }, { "depth", 0.6f } },
                { { 0.1, "style", 6 }, { 0.2, "style", 7 }, { 0.25, "shape", 13 }, { 0.3, "style", 8 }, { 0.4, "shape", 15 } } },
          } },
        { "vinyl", pid::vinyl, plain<VinylReference>(), 0.0, 0.5,
          {
              { "defaults", {}, {} },
              { "dense crackle, wow and wear moving", { { "crackle", 1 }, { "wow", 1 }, { "wear", 0.05f } },
                { { 0.1, "wear", 0.9f }, { 0.2, "wow", 0.2f }, { 0.3, "crackle", 0.7f }, { 0.35, "wear", 0 } } },
              { "quiet surface switched in", { { "crackle", 0 }, { "noise", 0 }, { "rumble", 0 }, { "wear", 0 } },
                { { 0.15, "crackle", 0.2f }, { 0.25, "noise", 1 }, { 0.3, "rumble", 1 }, { 0.4, "wow", 0 } } },
          } },
        // The effect runs each core's four stages in expanded form (powers of b0 times the stage input) and folds
        // the feedback's scaling into one product, where the reference goes stage by stage: apart by rounding,
        // about 2e-6 of the peak at worst, with the resonance near its top.
        { "filterladder", pid::filterladder, plain<LadderFilterReference>(), 1.0e-5, 0.4,
          {
              { "defaults", {}, {} },
              { "resonant 24 low-pass, cutoff and resonance moving", { { "slope", 1 }, { "cutoff", 500 }, { "resonance", 0.95f } },
                { { 0.1, "cutoff", 4000 }, { 0.2, "resonance", 0.3f }, { 0.3, "cutoff", 150 } } },
              { "band-pass then high-pass, steep, envelope", { { "mode", 2 }, { "slope", 3 }, { "cutoff", 1500 }, { "resonance", 0.7f },
                                                              { "envAmount", 0.8f }, { "envAttack", 2 } },
                { { 0.15, "mode", 1 }, { 0.25, "slope", 0 }, { 0.3, "envAmount", -1 } } },
          } },
        // Quiet stretches skip the window's minimum and the recurrences; a short release lets them come back soon.
        { "limiter", pid::limiter, plain<LimiterReference>(), 0.0, 0.4,
          {
              { "defaults", {}, {} },
              { "hot, fast release, moving", { { "input", 9 }, { "ceiling", -4 }, { "release", 1 } },
                { { 0.1, "input", 18 }, { 0.2, "release", 30 }, { 0.25, "ceiling", -12 }, { 0.3, "input", 0 }, { 0.32, "release", 1 } } },
              { "slow release never settles", { { "input", 6 }, { "release", 900 } }, { { 0.2, "ceiling", -1 } } },
          } },
        // The plate's output filters at every order of the high cut, with and without the EQ bands, switched while
        // the tail rings.
        { "plate_filters", pid::plate, plain<PlateReference>(), 0.0, 0.3,
          {
              { "first-order high cut and EQ", { { "modulation", 0 }, { "highSlope", 0 }, { "highCut", 0.5f }, { "eq", 1 },
                                                 { "eq1Gain", 5 }, { "eq2Gain", -7 } },
                { { 0.1, "highSlope", 2 }, { 0.2, "highSlope", 1 } } },
              { "fourth-order high cut, EQ in and out", { { "modulation", 0 }, { "plate", 1 }, { "highSlope", 2 }, { "highCut", 0.4f },
                                                          { "eq", 1 }, { "eq2Gain", 8 } },
                { { 0.08, "eq", 0 }, { 0.16, "highSlope", 0 }, { 0.24, "eq", 1 } } },
          } },
    };
    return table;
}

std::string number (double x)
{
    std::ostringstream s;
    s << std::setprecision (3) << x;
    return s.str();
}

/** The harness's verdict on one effect under one setting: an empty string when it holds. */
std::string verdict (const ReferenceCase& c, const Variant& variant, const RenderRun& run)
{
    const auto r = compare (c, variant, run.rate, run.blockSize, run.channels);
    const double bound = variant.bound >= 0.0 ? variant.bound : c.bound;
    if (! r.finite)
        return "non-finite output";
    if (r.peak <= 1.0e-3)   // the variant must make sound for agreement to mean something
        return "silent";
    if (bound == 0.0 && r.firstDifference >= 0)
        return "differs from sample " + std::to_string (r.firstDifference) + " on, by up to " + number (r.worst)
             + " at sample " + std::to_string (r.worstAt) + " of channel " + std::to_string (r.worstChannel);
    if (r.worst > bound * r.peak)
        return "differs by " + number (r.worst) + " at sample " + std::to_string (r.worstAt) + " of channel "
             + std::to_string (r.worstChannel) + ", more than " + number (bound) + " of the peak "
             + number (r.peak);
    return {};
}

std::string describe (const Variant& variant, const RenderRun& run)
{
    return std::string (variant.label) + " at " + std::to_string ((int) run.rate) + " Hz, blocks of "
         + std::to_string (run.blockSize) + ", " + std::to_string (run.channels) + " channels";
}

struct HarnessParam
{
    size_t effect;
    Kernel kernel;
};

void PrintTo (const HarnessParam& p, std::ostream* os) { *os << cases()[p.effect].key << " on " << kernelName (p.kernel); }

std::vector<HarnessParam> harnessParams()
{
    std::vector<HarnessParam> params;
    for (size_t e = 0; e < cases().size(); ++e)
        for (auto k : allKernels)
            params.push_back ({ e, k });
    return params;
}

class ReferenceHarness : public testing::TestWithParam<HarnessParam>
{
};

TEST_P (ReferenceHarness, EffectMatchesItsReference)
{
    const auto& c = cases()[GetParam().effect];
    const ScopedKernel forced (GetParam().kernel);
    if (! forced.supported())
        GTEST_SKIP() << "this processor or build has no " << kernelName (GetParam().kernel) << " kernels";
    for (const auto& variant : c.variants)
        for (const auto& run : runs())
            EXPECT_EQ (verdict (c, variant, run), "") << describe (variant, run);
}

INSTANTIATE_TEST_SUITE_P (Effects, ReferenceHarness, testing::ValuesIn (harnessParams()),
                          [] (const testing::TestParamInfo<HarnessParam>& info)
                          { return std::string (cases()[info.param.effect].key) + "_" + kernelName (info.param.kernel); });

// A kernel with a fault only in its wider builds: a one-pole low-pass whose 256-bit and 512-bit builds flip the sign
// of the feedback coefficient, which the harness must catch when the choice forces those builds, and only then.
class FaultyKernelEffect : public Effect
{
public:
    void prepare (double, int) override { reset(); }
    void reset() override { state[0] = state[1] = 0.0f; }
    void process (juce::AudioBuffer<float>& buffer) override
    {
        for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
        {
            float* x = buffer.getWritePointer (ch);
            float& s = state[ch];
            const int n = buffer.getNumSamples();
            runKernel ([&] (auto kernel)
                       {
                           const float pole = decltype (kernel)::value == Kernel::baseline ? 0.9f : -0.9f;
                           for (int i = 0; i < n; ++i)
                               x[i] = s = x[i] * 0.1f + pole * s;
                       });
        }
    }

private:
    float state[2] {};
};

class OnePoleReference : public Effect
{
public:
    void prepare (double, int) override { reset(); }
    void reset() override { state[0] = state[1] = 0.0f; }
    void process (juce::AudioBuffer<float>& buffer) override
    {
        for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, state[ch] = buffer.getSample (ch, i) * 0.1f + 0.9f * state[ch]);
    }

private:
    float state[2] {};
};

TEST (ReferenceHarnessCatches, AKernelBuildWithOneCoefficientFlipped)
{
    // The faulty effect stands in for the rig's effect through the case's maker; the rig still provides a slot.
    ReferenceCase faulty { "faulty", pid::gain, [] (EffectRig&) -> std::unique_ptr<Effect> { return std::make_unique<OnePoleReference>(); },
                           0.0, 0.1, { { "plain", {}, {} } } };
    faulty.makeEffect = [] (EffectRig&) -> std::unique_ptr<Effect> { return std::make_unique<FaultyKernelEffect>(); };
    const RenderRun run { 48000.0, 64, 2 };
    for (auto k : allKernels)
    {
        const ScopedKernel forced (k);
        if (! forced.supported())
            continue;
        SCOPED_TRACE (kernelName (k));
        const auto v = verdict (faulty, faulty.variants[0], run);
        if (k == Kernel::baseline)
            EXPECT_EQ (v, "");
        else
            EXPECT_NE (v.find ("differs"), std::string::npos) << v;
    }
}
} // namespace
} // namespace lumvar::test
