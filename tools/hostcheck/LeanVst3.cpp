/*
 * Runs a VST3 plug-in by calling its audio processor with one ProcessData that is built in the
 * constructor and reused. The factory gets the processor interface from the JUCE instance, and the
 * runner holds that reference until it is destroyed. After a first block through JUCE, each call
 * points the bus channels at the caller's buffer, empties the output lists, processes and moves
 * the time on. The lists have fixed capacity and refuse further entries when full, so the
 * plug-in's writes never make them allocate.
 */
#include "LeanHosts.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <array>
#include <cstring>
#include <vector>

namespace lumvar::peerbench
{
namespace
{
using namespace Steinberg;

/** The host owns these objects for the plug-in's lifetime: reference counts are not needed. */
#define LUMVARA_HOST_OWNED_UNKNOWN                                                                               \
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; } \
    uint32 PLUGIN_API addRef() override { return 1; }                                                             \
    uint32 PLUGIN_API release() override { return 1; }

// The points of one parameter, kept in the order they were added; nothing sorts them by offset.
class ValueQueue final : public Vst::IParamValueQueue
{
public:
    LUMVARA_HOST_OWNED_UNKNOWN

    void reset (Vst::ParamID newId) noexcept { id = newId; count = 0; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kInvalidArgument;
        offset = points[(size_t) index].offset;
        value = points[(size_t) index].value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        // Sixteen points fit; a seventeenth is refused and index is left as it was.
        if (count == (int32) points.size())
            return kResultFalse;
        points[(size_t) count] = { offset, value };
        index = count++;
        return kResultOk;
    }

private:
    struct Point
    {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
    };
    Vst::ParamID id = 0;
    int32 count = 0;
    std::array<Point, 16> points {};
};

/** A change list with room for every parameter, allocated once. */
class ChangeList final : public Vst::IParameterChanges
{
public:
    LUMVARA_HOST_OWNED_UNKNOWN

    explicit ChangeList (size_t capacity) : queues (capacity) {}

    // Resets only the count. Old queues keep their contents until addParameterData hands them out
    // again and resets them.
    void clear() noexcept { used = 0; }
    int32 size() const noexcept { return used; }

    int32 PLUGIN_API getParameterCount() override { return used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
    }
    // A parameter has one queue per block: adding ids 7, 9 and 7 gives indices 0, 1 and 0. The
    // vector is never resized, so returned pointers stay valid; null means that every queue is
    // taken.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (int32 i = 0; i < used; ++i)
            if (queues[(size_t) i].getParameterId() == id)
            {
                index = i;
                return &queues[(size_t) i];
            }
        if (used == (int32) queues.size())
            return nullptr;
        queues[(size_t) used].reset (id);
        index = used++;
        return &queues[(size_t) index];
    }

private:
    std::vector<ValueQueue> queues;
    int32 used = 0;
};

class EventList final : public Vst::IEventList
{
public:
    LUMVARA_HOST_OWNED_UNKNOWN

    void clear() noexcept { count = 0; }

    int32 PLUGIN_API getEventCount() override { return count; }
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= count)
            return kInvalidArgument;
        e = events[(size_t) index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        // Holds 128 events per block; later ones are refused until the next clear.
        if (count == (int32) events.size())
            return kResultFalse;
        events[(size_t) count++] = e;
        return kResultOk;
    }

private:
    std::array<Vst::Event, 128> events {};
    int32 count = 0;
};

#undef LUMVARA_HOST_OWNED_UNKNOWN

// Refers to the JUCE instance without owning it, so the instance must outlive the runner. Sample
// rate and bus layout are read once, in the constructor, so the instance must be prepared before
// and keep its layout afterwards.
class LeanVst3 final : public BlockRunner
{
public:
    LeanVst3 (juce::AudioPluginInstance& prepared, Vst::IAudioProcessor* audio, Vst::IComponent& component)
        : instance (prepared), processor (audio),
          outputChanges ((size_t) juce::jmax (1, prepared.getParameters().size()))
    {
        for (const bool input : { true, false })
        {
            auto& buses = input ? inputBuses : outputBuses;
            const auto count = component.getBusCount (Vst::kAudio, input ? Vst::kInput : Vst::kOutput);
            int offset = 0;
            for (int32 i = 0; i < count; ++i)
            {
                // Starts as the arrangement without speakers, so a bus for which the call leaves
                // it untouched gets no channel pointers.
                Vst::SpeakerArrangement arrangement = 0;
                processor->getBusArrangement (input ? Vst::kInput : Vst::kOutput, i, arrangement);
                const auto* bus = prepared.getBus (input, (int) i);
                Bus b;
                b.active = bus != nullptr && bus->isEnabled();
                b.firstChannel = offset;
                b.pointers.assign ((size_t) Vst::SpeakerArr::getChannelCount (arrangement), nullptr);
                // Active buses are packed one after another in the buffer. A stereo bus followed
                // by an active mono bus start at channels 0 and 2; an inactive bus takes up no
                // channels, and its pointers stay null.
                if (b.active)
                    offset += (int) b.pointers.size();
                buses.push_back (std::move (b));
            }
            auto& vst = input ? inputs : outputs;
            vst.resize (buses.size());
            // A second pass, after the bus list has stopped growing, stores the address of each
            // pointer array. point later rewrites the entries in place and must not resize the
            // arrays.
            for (size_t i = 0; i < buses.size(); ++i)
            {
                vst[i].numChannels = (int32) buses[i].pointers.size();
                // An inactive bus has every channel flagged as silent, because there is no audio
                // behind its null pointers.
                vst[i].silenceFlags = buses[i].active ? 0 : ~uint64 { 0 };
                vst[i].channelBuffers32 = buses[i].pointers.data();
            }
        }

        // What JUCE's own hosting passes without a play head, with the time moving on as a host's does.
        context.sampleRate = prepared.getSampleRate();

        // From here on data holds addresses of this object's members, so the object must not be
        // moved; the factory keeps it behind a unique_ptr.
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numInputs = (int32) inputs.size();
        data.numOutputs = (int32) outputs.size();
        data.inputs = inputs.data();
        data.outputs = outputs.data();
        data.inputParameterChanges = &inputChanges;
        data.outputParameterChanges = &outputChanges;
        data.inputEvents = &inputEvents;
        data.outputEvents = &outputEvents;
        data.processContext = &context;
    }

    // Gives back the reference that queryInterface added in makeLeanVst3.
    ~LeanVst3() override { processor->release(); }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // This block returns before the sample position moves on. With blocks of 512, the second
        // block is the first direct one and starts at 0, the third at 512.
        if (first)
        {
            first = false;
            instance.processBlock (buffer, midi);
            return;
        }
        // Done for every block because the caller may pass a different buffer each time.
        point (inputBuses, buffer);
        point (outputBuses, buffer);
        data.numSamples = (int32) buffer.getNumSamples();
        // The lists still hold what the plug-in wrote in the previous block; without clearing they
        // would fill up and refuse new entries.
        outputChanges.clear();
        outputEvents.clear();
        processor->process (data);
        // Advanced after the call, so the plug-in sees the position of the block's first sample.
        context.projectTimeSamples += data.numSamples;
        // Incoming events are not copied to inputEvents, and those the plug-in wrote are not
        // copied back, so the caller gets an empty buffer.
        midi.clear();
    }

    int numInputs() const override { return instance.getTotalNumInputChannels(); }
    int numOutputs() const override { return instance.getTotalNumOutputChannels(); }

private:
    struct Bus
    {
        bool active = false;
        int firstChannel = 0;
        std::vector<float*> pointers;
    };

    /** Input and output share the buffer: the plug-in processes in place, as under JUCE's hosting. */
    static void point (std::vector<Bus>& buses, juce::AudioBuffer<float>& buffer) noexcept
    {
        float* const* channels = buffer.getArrayOfWritePointers();
        const int available = buffer.getNumChannels();
        for (auto& b : buses)
            if (b.active)
                for (size_t c = 0; c < b.pointers.size(); ++c)
                {
                    const int ch = b.firstChannel + (int) c;
                    // A bus of two channels starting at channel 2 of a three-channel buffer gets
                    // channel 2 and then null, rather than a read past the channel array.
                    b.pointers[c] = ch < available ? channels[ch] : nullptr;
                }
    }

    juce::AudioPluginInstance& instance;
    Vst::IAudioProcessor* processor;
    std::vector<Bus> inputBuses, outputBuses;
    std::vector<Vst::AudioBusBuffers> inputs, outputs;
    // Nothing here adds to this list, so direct blocks bring the plug-in no parameter changes;
    // values must be set on the instance before the first block.
    ChangeList inputChanges { 1 };
    ChangeList outputChanges;
    EventList inputEvents, outputEvents;
    Vst::ProcessContext context {};
    Vst::ProcessData data {};
    bool first = true;
};
} // namespace

std::unique_ptr<BlockRunner> makeLeanVst3 (juce::AudioPluginInstance& prepared, juce::String& error)
{
    // For a VST3 instance JUCE returns the component here. The cast does not check the format, so
    // the caller must pass a VST3 plug-in.
    auto* component = static_cast<Vst::IComponent*> (prepared.getPlatformSpecificData());
    Vst::IAudioProcessor* audio = nullptr;
    // The null test comes first because the query calls through the pointer. A successful query
    // adds a reference, which passes to the LeanVst3 built below.
    if (component == nullptr || component->queryInterface (Vst::IAudioProcessor_iid, (void**) &audio) != kResultOk
        || audio == nullptr)
    {
        error = "the VST3 instance has no audio processor";
        return {};
    }
    return std::make_unique<LeanVst3> (prepared, audio, *component);
}
} // namespace lumvar::peerbench
