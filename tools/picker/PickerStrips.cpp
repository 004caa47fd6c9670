/*
 * Renders looping picture strips by running the real audio processor on a synthetic beat, one
 * block per frame, and painting the icon after each block. A key leads to an effect type and
 * filter variant, then to a processor with that effect in slot 0, then to a tall image with the
 * frames stacked downwards. The play head's sample counter drives both the transport and the test
 * signal, so the two stay in step. Pixels hold data rather than colour: red is coverage, green is
 * the lighter part, blue stays 0. Strips are saved as one PNG per key, and a full run also saves a
 * sheet of still frames.
 */
#include "PickerStrips.h"

#include "core/EffectTypes.h"
#include "core/ParameterIds.h"
#include "processor/LumvarAudioProcessor.h"
#include "ui/icons/AnimatedIcon.h"
#include "ui/picker/EffectGlyphs.h"
#include "ui/picker/PickerLoops.h"

#include <array>
#include <cmath>
#include <vector>

namespace lumvar::strips
{
namespace
{
// The tiles' response variants 0, 1, 2 (low-, band-, high-pass) as values of a filter's "mode".
constexpr std::array<int, 3> filterModeOfVariant { 0, 2, 1 };

/** A transport at 120 bpm in 4/4 that has been playing since beat 0 of the first frame. */
struct SteadyPlayHead final : juce::AudioPlayHead
{
    // The only state: renderStrip advances it after each block, and the whole position is derived
    // from it, so no rounding error builds up.
    juce::int64 samples = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempo);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / sampleRate);
        // Quarter notes since the start: at 120 bpm one second gives 2.0.
        const double ppq = (double) samples * tempo / (60.0 * sampleRate);
        info.setPpqPosition (ppq);
        // Bars are four quarter notes long, so a position of 5.5 has its bar start at 4.0.
        info.setPpqPositionOfLastBarStart (4.0 * std::floor (ppq / 4.0));
        return info;
    }
};

/** One beat of the test signal, repeated: a struck two-note chord over a little noise, decaying from each beat
    to a held floor, so levels, onsets and spectra all move with the beat and every loop length joins up. */
class BeatSignal
{
public:
    BeatSignal()
    {
        // The cycle holds a whole number of samples, since fill wraps by index.
        constexpr int beat = (int) (60.0 * sampleRate / tempo);
        for (auto& channel : cycle)
            channel.resize ((size_t) beat);
        std::uint32_t state = 0x2545f491u;   // fixed: the same noise on every run
        for (int i = 0; i < beat; ++i)
        {
            const double t = (double) i / sampleRate;
            // The envelope falls from 1.0 at the strike to about 0.44 after 0.09 s, and has nearly
            // reached the 0.12 floor when the beat ends.
            const double env = 0.12 + 0.88 * std::exp (-t / 0.09);
            // Unsigned arithmetic wraps at 32 bits by definition, which gives the same sequence on
            // every platform.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits map to -1 up to just below 1; the fast decay keeps the noise to
            // the attack.
            const double noise = ((double) (state >> 8) / 8388608.0 - 1.0) * std::exp (-t / 0.02);
            // 220, 330 and 440 Hz all fit a beat of 0.5 s a whole number of times.
            const double left = 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                              + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t);
            // The upper note differs from the left channel's, so stereo displays have a difference
            // to show.
            const double right = 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                               + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t);
            // The peak cannot pass 0.45 + 0.2 + 0.25 = 0.9, so the signal stays below full scale.
            cycle[0][(size_t) i] = (float) (env * left + 0.25 * noise);
            cycle[1][(size_t) i] = (float) (env * right + 0.25 * noise);
        }
    }
    // Start may be any non-negative position, since the index wraps at the beat; a negative one
    // would index outside the cycle. Channels after the second are filled with silence.
    void fill (juce::AudioBuffer<float>& block, juce::int64 start) const
    {
        const auto beat = (juce::int64) cycle[0].size();
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (ch, i, ch < 2 ? cycle[(size_t) ch][(size_t) ((start + i) % beat)] : 0.0f);
    }

private:
    // Left and right, equally long: fill takes the length of the first for both.
    std::array<std::vector<float>, 2> cycle;
};

/** The control that the host sweeps, once round per loop, for pictures that show settings rather than sound:
    without it their loops would stand still. Empty for every other type. */
juce::String sweptControl (int type)
{
    // The names are suffixes: renderStrip puts the slot and effect prefix in front before it looks
    // the parameter up.
    switch (type)
    {
        case pid::filterclean: case pid::filterladder: case pid::filterdiode: case pid::filtersk: case pid::filter101:
            return "cutoff";
        case pid::eq: return "band1.gain";
        case pid::lowshelf: case pid::bell: case pid::highshelf: return "gain";
        case pid::pan: return "pan";
        case pid::toneeq: return "tone";
        case pid::corrupt: return "amount";
        case pid::cascade: return "center";
        case pid::spshift: return "scale";
        case pid::mirror: return "pivot";
        case pid::rotate: return "rotate";
        case pid::twist: return "amount";
        case pid::bandpass: return "center";
        case pid::spread: return "amount";
        case pid::spcomp: return "threshold";
        case pid::spreverb: return "decay";
        case pid::smear: return "time";
        case pid::stretch: return "stretch";
        case pid::twinfilter: return "freq1";
        case pid::notch: return "freq";
        case pid::dualfilter: return "freq";
        case pid::formant: return "vowel";
        case pid::comb: return "frequency";
        case pid::crush: return "bits";
        case pid::sat: case pid::distortion: case pid::overload: return "drive";
        case pid::wavefolder: return "fold";
        case pid::midicc: return "value";
        default: return {};
    }
}

// Takes the value in the parameter's own units and normalises it for the host call. The state tree
// is searched first, then the effect tree, so callers need not know which one holds an id.
void setValue (LumvarAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.stateTree.getParameter (id);
    if (param == nullptr)
        param = p.effectTree.getParameter (id);
    // An id found in neither tree is skipped silently.
    if (param != nullptr)
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** The picture painted in opaque black: alpha is the coverage, and the lighter part, 40 % of the way to white,
    leaves a grey whose premultiplied level is the white that the picker lays over the tinted mask. */
void paintFrame (ui::AnimatedIcon& icon, juce::Image& strip, int frame)
{
    // Starts fully transparent, so that alpha ends up as the coverage of what the icon draws.
    juce::Image picture (juce::Image::ARGB, frameWidth, frameHeight, true, juce::SoftwareImageType());
    {
        // The inner scope ends the graphics context before the pixels are read back.
        juce::Graphics g (picture);
        icon.paint (g, juce::Rectangle<float> (0.0f, 0.0f, (float) frameWidth, (float) frameHeight),
                    juce::Colours::black);
    }
    const juce::Image::BitmapData in (picture, juce::Image::BitmapData::readOnly);
    // Maps only this frame's rows; the strip must be at least (frame + 1) * frameHeight high.
    juce::Image::BitmapData out (strip, 0, frame * frameHeight, frameWidth, frameHeight, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
        {
            const auto* src = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (x, y));
            auto* dst = reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (x, y));
            const auto alpha = src->getAlpha();
            // Premultiplied green never needs to exceed alpha, and the clamp holds that for the
            // reader. A fully covered lighter pixel, 40 % grey, gives red 255 and green 102; at
            // half coverage it gives about 128 and 51.
            dst->setARGB (255, alpha, juce::jmin (alpha, src->getGreen()), 0);
        }
}
} // namespace

// Loop length by picture key. At 120 bpm the lengths of 2, 3 and 4 s are 4, 6 and 8 whole beats,
// so the signal is at the same point of its cycle when the loop restarts.
int stripFrames (const juce::String& key)
{
    static const juce::StringArray two { "autopan", "chorus", "delay", "doubler", "dubecho", "duck", "echochamber",
                                         "ensemble", "flanger", "gate", "granular", "lofi", "multiband", "noise",
                                         "phaser", "plate", "reflect", "reverb", "reverse", "scatter", "shimmer",
                                         "splinter", "spring", "tape", "throb", "tremolo", "twintap", "valve",
                                         "vinyl", "wobble" };
    static const juce::StringArray four { "clipper", "comp", "compress", "crush", "formant", "limiter", "loudness",
                                          "magnetic", "midicc", "octaver", "pitch", "pummel", "resonator", "rotary",
                                          "shuffle", "slow", "spreverb", "stutter", "transient", "varispeed",
                                          "vocoder" };
    if (two.contains (key))
        return 2 * framesPerSecond;
    if (four.contains (key))
        return 4 * framesPerSecond;
    return 3 * framesPerSecond;
}

// Inverts pictureName by trying each type with variants -1 to 2; the first match wins. Variant -1
// means that the type has no variant, and type 0, which the search never tries, means that the key
// is unknown or not in stillNames.
std::pair<int, int> typeOfKey (const juce::String& key)
{
    for (int type = 1; type <= pid::numEffectTypes; ++type)
        for (int variant = -1; variant <= 2; ++variant)
            if (ui::PickerLoops::pictureName (type, variant) == key && ui::PickerLoops::stillNames().contains (key))
                return { type, variant };
    return { 0, -1 };
}

juce::Image renderStrip (const juce::String& key)
{
    const auto [type, variant] = typeOfKey (key);
    // Tested before the costly processor is built; the invalid image tells the callers that there
    // is no strip.
    if (type == 0 || ! ui::iconFactories()[(size_t) type])
        return {};

    LumvarAudioProcessor p;
    p.setRateAndBufferSizeDetails (sampleRate, samplesPerFrame);
    p.prepareToPlay (sampleRate, samplesPerFrame);
    SteadyPlayHead head;
    p.setPlayHead (&head);

    // Variants count low, band, high while the parameter counts differently: variant 1 becomes
    // mode 2.
    if (variant >= 0)
        setValue (p, effectParamPrefix (0, (EffectType) type) + "mode", (float) filterModeOfVariant[(size_t) variant]);
    setValue (p, slotPrefix (0) + "type", (float) type);
    setValue (p, slotPrefix (0) + "enabled", 1.0f);
    // Called after mode, type and enable are set, so that it works from the finished slot.
    p.rebuild();

    auto icon = ui::makeIcon (type, 0, p.effectTree, p.modulation);
    if (icon == nullptr)
        return {};
    // A constant seed, like that of the noise, keeps repeated runs comparable.
    icon->setSeed (1);

    const int frames = stripFrames (key);
    auto* swept = sweptControl (type).isEmpty() ? nullptr
                                                : p.effectTree.getParameter (effectParamPrefix (0, (EffectType) type) + sweptControl (type));
    // The default is normalised. Clamping it to 0.3..0.7 leaves room for the swing of 0.25, so the
    // sweep stays within 0.05..0.95 and is never flattened at an end: a default of 1.0 sweeps
    // 0.45..0.95.
    const float sweepCentre = swept != nullptr ? juce::jlimit (0.3f, 0.7f, swept->getDefaultValue()) : 0.0f;
    juce::Image strip (juce::Image::RGB, frameWidth, frameHeight * frames, true, juce::SoftwareImageType());
    const BeatSignal signal;
    // At least two channels for the stereo signal, and enough for the wider of the processor's
    // inputs and outputs, which share the buffer.
    const int channels = juce::jmax (2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, samplesPerFrame);
    juce::MidiBuffer midi;

    // Two rounds of the loop: the first is only run, so that tails, envelopes and the icon's own
    // motion settle, and the second is painted. Painting from the first round would show the start
    // from silence and a jump at the join.
    for (int frame = 0; frame < 2 * frames; ++frame)
    {
        // The phase depends on frame / frames, so both rounds sweep alike and the painted one
        // starts at the centre.
        if (swept != nullptr)
            swept->setValueNotifyingHost (sweepCentre + 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi
                                                                                  * (double) frame / (double) frames));
        signal.fill (block, head.samples);
        // The processor may write to this buffer too, so events from one block must not enter the
        // next.
        midi.clear();
        p.processBlock (block, midi);
        head.samples += samplesPerFrame;
        // Ticked after the block, and in both rounds, so the icon follows the sound just
        // processed.
        icon->tick (1.0f / (float) framesPerSecond);
        if (frame >= frames)
            paintFrame (*icon, strip, frame - frames);
    }
    // The head is declared after the processor and so is destroyed first; detaching it avoids a
    // dangling pointer.
    p.setPlayHead (nullptr);
    p.releaseResources();
    return strip;
}

// Gives one frame in the strips' pixel format: the top frame of a valid strip, otherwise the
// pictogram.
juce::Image stillFrame (const juce::String& key, const juce::Image& strip)
{
    juce::Image still (juce::Image::RGB, frameWidth, frameHeight, true, juce::SoftwareImageType());
    if (strip.isValid())
    {
        juce::Graphics g (still);
        g.drawImageAt (strip.getClippedImage ({ 0, 0, frameWidth, frameHeight }), 0, 0);
        return still;
    }
    // The pictogram as the picker draws it on a tile without a picture: in a picture rectangle 24/28 of the frame.
    juce::Image glyph (juce::Image::ARGB, frameWidth, frameHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g (glyph);
        // A frame 56 high gives a box 48 high and 96 wide, centred, with 4 above and below.
        const float h = (float) frameHeight * 24.0f / 28.0f;
        const juce::Rectangle<float> box ((float) frameWidth * 0.5f - h, ((float) frameHeight - h) * 0.5f, 2.0f * h, h);
        const auto [type, variant] = typeOfKey (key);
        if (variant < 0)
            ui::drawEffectGlyph (g, type, box, juce::Colours::black);
        else
            ui::drawFilterGlyph (g, type, variant, box, juce::Colours::black);
    }
    const juce::Image::BitmapData in (glyph, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (still, juce::Image::BitmapData::writeOnly);
    // The pictogram has coverage only, so green stays 0.
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
            reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (x, y))
                ->setARGB (255, reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (x, y))->getAlpha(), 0, 0);
    return still;
}

juce::MemoryBlock pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// An empty onlyKeys means all keys. Returns the number of strips rendered, not counting
// pictograms.
int writeStrips (const juce::File& folder, const juce::StringArray& onlyKeys,
                 const std::function<void (const juce::String&)>& log)
{
    folder.createDirectory();
    const auto& keys = ui::PickerLoops::stillNames();
    // One row per key in the order of stillNames, so a key's index gives its row.
    juce::Image stills (juce::Image::RGB, frameWidth, frameHeight * keys.size(), true, juce::SoftwareImageType());
    int written = 0;
    juce::StringArray missing;
    for (int i = 0; i < keys.size(); ++i)
    {
        const auto& key = keys[i];
        const bool wanted = onlyKeys.isEmpty() || onlyKeys.contains (key);
        const auto file = folder.getChildFile (key + ".png");
        const auto strip = wanted ? renderStrip (key) : juce::Image();
        if (strip.isValid())
        {
            const auto bytes = pngBytes (strip);
            file.replaceWithData (bytes.getData(), bytes.getSize());
            ++written;
            log (key + ": " + juce::String (strip.getHeight() / frameHeight) + " frames");
        }
        else if (wanted)
        {
            // Removes a strip left by an earlier run, so that the folder has none for a key
            // without a picture. Keys that were not asked for keep their files.
            file.deleteFile();
            missing.add (key);
        }
        juce::Graphics g (stills);
        g.drawImageAt (stillFrame (key, strip), 0, i * frameHeight);
    }
    // In a partial run the keys left out have only pictograms on the sheet, so writing it would
    // replace their real stills.
    if (onlyKeys.isEmpty())
    {
        const auto bytes = pngBytes (stills);
        folder.getChildFile ("stills.png").replaceWithData (bytes.getData(), bytes.getSize());
    }
    if (! missing.isEmpty())
        log ("no picture yet, so no strip (the picker draws the pictogram): " + missing.joinIntoString (" "));
    return written;
}
} // namespace lumvar::strips
