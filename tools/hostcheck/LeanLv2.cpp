/*
 * Hosts one LV2 plug-in through lilv and drives it block by block. Loading finds the plug-in,
 * checks its required features, sets the control values, instantiates, connects ports and
 * activates; a failed load returns no host and leaves a message for the caller. Each block
 * re-attaches the audio ports if the buffer moved, resets the atom sequences, runs the plug-in and
 * then carries out the work it queued. The plug-in holds raw pointers into the host object, so
 * that object must stay at one address and its port buffers must keep their size.
 */
#include "LeanHosts.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace lumvar::peerbench
{
namespace
{
/** Every plug-in description installed, read once. */
LilvWorld* world()
{
    // Built on the first call and freed at program exit, so plug-in descriptions taken from this
    // world stay usable for the whole run.
    static const std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> instance = []
    {
        std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> w (lilv_world_new(), &lilv_world_free);
        lilv_world_load_all (w.get());
        return w;
    }();
    return instance.get();
}

// Owns one lilv node for the length of a scope. Copying is deleted because two owners would free
// the same node twice.
struct Node
{
    explicit Node (const char* uri) : node (lilv_new_uri (world(), uri)) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};

// Gives each URI string a small integer and turns it back again. Both feature structs carry this
// object's address as their handle, so it must not be copied or moved once a plug-in has them.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        // Ids count up from 1 because 0 means "no URID" in LV2. In load the first two calls give
        // Float 1 and Int 2; mapping Float again finds the existing entry and returns 1.
        const auto [it, added] = ids.emplace (uri, (LV2_URID) (uris.size() + 1));
        // The pointer goes to the key inside the map's node, which std::map does not move as it
        // grows, so strings returned by unmap stay valid when more URIs arrive.
        if (added)
            uris.push_back (it->first.c_str());
        return it->second;
    }
    // Id n sits at index n - 1; 0 and ids not yet given out return null.
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1] : nullptr; }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<const char*> uris;
};

// Both the owner handed to the caller and the runner it drives. process uses the instance without
// a check, so load must have returned true first.
class Lv2Host final : public LeanLv2, public BlockRunner
{
public:
    Lv2Host (double rate, int maxBlock) : sampleRate ((float) rate), maxBlockSize (maxBlock), blockLength (maxBlock) {}

    ~Lv2Host() override
    {
        // Null when load stopped before or at instantiation. After instantiation load has no
        // failing step left, so a set instance is also an active one. It is freed here in the
        // body, while the buffers and features it points to still exist.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    // error doubles as the failure flag of the feature check, so it must be empty on entry. Meant
    // for one call per object: the port lists are appended to, not replaced.
    bool load (const juce::String& uri, const std::vector<std::pair<const char*, float>>& settings, juce::String& error)
    {
        Node uriNode (uri.toRawUTF8());
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world()), uriNode.node);
        if (plugin == nullptr)
        {
            error = "no LV2 plug-in " + uri + " (is its package installed?)";
            return false;
        }

        const LV2_URID floatType = urids.map (LV2_ATOM__Float), intType = urids.map (LV2_ATOM__Int);
        // The entries point at members, not locals, so the values live as long as the plug-in. The
        // zeroed last entry ends the array.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, urids.map ("http://lv2plug.in/ns/lv2core#sampleRate"), sizeof (float), floatType, &sampleRate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        featureList = { { LV2_URID__map, &urids.mapFeature },
                        { LV2_URID__unmap, &urids.unmapFeature },
                        { LV2_OPTIONS__options, options.data() },
                        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                        { LV2_WORKER__schedule, &schedule } };
        // The list is complete before the addresses of its elements are taken; adding to it later
        // could reallocate it and leave these pointers dangling.
        for (auto& f : featureList)
            features.push_back (&f);
        features.push_back (nullptr);

        if (auto* required = lilv_plugin_get_required_features (plugin))
        {
            // The loop does not stop at the first missing feature, so with several missing the
            // message names the last one.
            LILV_FOREACH (nodes, i, required)
            {
                const juce::String needed (lilv_node_as_uri (lilv_nodes_get (required, i)));
                bool have = false;
                for (auto& f : featureList)
                    have = have || needed == f.URI;
                if (! have)
                    error = uri + " needs the feature " + needed + ", which this host does not give";
            }
            lilv_nodes_free (required);
            if (error.isNotEmpty())
                return false;
        }

        const auto ports = lilv_plugin_get_num_ports (plugin);
        std::vector<float> minimum (ports), maximum (ports), defaults (ports);
        lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());
        controls.assign (ports, 0.0f);
        silence.assign ((size_t) maxBlockSize, 0.0f);

        Node audioClass (LV2_CORE__AudioPort), controlClass (LV2_CORE__ControlPort), inputClass (LV2_CORE__InputPort),
            cvClass (LV2_CORE__CVPort), atomClass (LV2_ATOM__AtomPort);
        std::vector<bool> settled (settings.size(), false);
        for (uint32_t p = 0; p < ports; ++p)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, p);
            const bool input = lilv_port_is_a (plugin, port, inputClass.node);
            // Indices are collected in port order, so the position in audioIn or audioOut is also
            // the buffer channel that connect picks.
            if (lilv_port_is_a (plugin, port, audioClass.node))
                (input ? audioIn : audioOut).push_back (p);
            else if (lilv_port_is_a (plugin, port, controlClass.node))
            {
                // lilv reports an absent range value as NaN. A port without a default starts at
                // its minimum, or at 0 if that is absent too.
                controls[p] = std::isnan (defaults[p]) ? (std::isnan (minimum[p]) ? 0.0f : minimum[p]) : defaults[p];
                if (input)
                {
                    auto* nameNode = lilv_port_get_name (plugin, port);
                    const juce::String name (nameNode != nullptr ? lilv_node_as_string (nameNode) : "");
                    lilv_node_free (nameNode);
                    // Settings are normalised over the port's range, as JUCE's LV2 parameters are.
                    for (size_t s = 0; s < settings.size(); ++s)
                        if (name == settings[s].first)
                        {
                            // With a range of -24 to 24, a setting of 0.75 gives -24 + 0.75 * 48 =
                            // 12.
                            controls[p] = minimum[p] + settings[s].second * (maximum[p] - minimum[p]);
                            settled[s] = true;
                        }
                }
            }
            else if (lilv_port_is_a (plugin, port, cvClass.node))
                cvPorts.push_back (p);
            else if (lilv_port_is_a (plugin, port, atomClass.node))
                (input ? atomIn : atomOut).push_back (p);
        }
        // A name that no control input bears fails the load, so a misspelt setting cannot leave
        // the plug-in running unnoticed at its default.
        for (size_t s = 0; s < settings.size(); ++s)
            if (! settled[s])
            {
                error = "the peer has no parameter " + juce::String (settings[s].first);
                return false;
            }

        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
        if (instance == nullptr)
        {
            error = "cannot instantiate " + uri;
            return false;
        }
        // Every port first gets its own float in controls, which is final for control ports. CV
        // and atom ports are re-pointed just below, audio ports in the first process call.
        for (uint32_t p = 0; p < ports; ++p)
            lilv_instance_connect_port (instance, p, &controls[p]);
        for (auto p : cvPorts)
            lilv_instance_connect_port (instance, p, silence.data());
        sequences.resize (atomIn.size() + atomOut.size());
        for (size_t i = 0; i < sequences.size(); ++i)
        {
            // 8192 bytes make 1024 64-bit words; that element type gives the buffer the 8-byte
            // alignment atoms need.
            sequences[i].assign ((size_t) sequenceSize / sizeof (std::uint64_t), 0);
            lilv_instance_connect_port (instance, i < atomIn.size() ? atomIn[i] : atomOut[i - atomIn.size()], sequences[i].data());
        }
        sequenceType = urids.map (LV2_ATOM__Sequence);
        chunkType = urids.map (LV2_ATOM__Chunk);
        // With 65536 bytes reserved, append does not allocate during a run until a queue outgrows
        // that, and clear keeps the capacity.
        requests.reserve (1 << 16);
        responses.reserve (1 << 16);
        worker = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));
        lilv_instance_activate (instance);
        return true;
    }

    BlockRunner& runner() override { return *this; }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // The ports stay connected while the caller's buffer stays where it is.
        auto* const* channels = buffer.getArrayOfWritePointers();
        // The first channel's pointer stands for the whole buffer: the other channels and the
        // channel count may change only together with it.
        if (channels[0] != connectedTo)
        {
            connectedTo = channels[0];
            connect (audioIn, buffer);
            connect (audioOut, buffer);
        }
        for (size_t i = 0; i < sequences.size(); ++i)
        {
            auto* atom = reinterpret_cast<LV2_Atom*> (sequences[i].data());
            if (i < atomIn.size())
            {
                // A size of 8 covers just the sequence body with no events after it, which is an
                // empty input.
                atom->size = sizeof (LV2_Atom_Sequence_Body);
                atom->type = sequenceType;
            }
            else
            {
                // For an output, the chunk announces the space available: 8192 less the 8-byte
                // atom header, so 8184 bytes. The plug-in overwrites size and type with what it
                // wrote, so both are restored before the next run.
                atom->size = (uint32_t) sequenceSize - sizeof (LV2_Atom);
                atom->type = chunkType;
            }
        }
        lilv_instance_run (instance, (uint32_t) buffer.getNumSamples());
        if (worker != nullptr)
            finishWork();
        // Incoming events are not passed to the plug-in; clearing keeps them from looking like its
        // output.
        midi.clear();
    }

    int numInputs() const override { return (int) audioIn.size(); }
    int numOutputs() const override { return (int) audioOut.size(); }

private:
    /** Work the plug-in asked for during the run is done at once, here, in the order asked, and its answers handed
        back before the next run; the plug-ins compared ask for it only when loading files or programs. */
    void finishWork()
    {
        // Entries lie back to back as a 4-byte size and that many bytes, so a 10-byte request
        // moves the position on by 14. Answers given during work go through respond into the other
        // queue.
        for (size_t at = 0; at < requests.size();)
        {
            const auto size = *reinterpret_cast<const uint32_t*> (requests.data() + at);
            if (worker->work != nullptr)
                worker->work (lilv_instance_get_handle (instance), &Lv2Host::respond, this, size, requests.data() + at + sizeof (uint32_t));
            at += sizeof (uint32_t) + size;
        }
        // Emptied before the answers go out, so work scheduled from within work_response lands in
        // a fresh queue and waits for the next block.
        requests.clear();
        for (size_t at = 0; at < responses.size();)
        {
            const auto size = *reinterpret_cast<const uint32_t*> (responses.data() + at);
            if (worker->work_response != nullptr)
                worker->work_response (lilv_instance_get_handle (instance), size, responses.data() + at + sizeof (uint32_t));
            at += sizeof (uint32_t) + size;
        }
        responses.clear();
        if (worker->end_run != nullptr)
            worker->end_run (lilv_instance_get_handle (instance));
    }

    // Copies the bytes, because the sender's data need only be valid during the call.
    static void append (std::vector<char>& queue, uint32_t size, const void* data)
    {
        const auto* bytes = static_cast<const char*> (data);
        const auto* sizeBytes = reinterpret_cast<const char*> (&size);
        queue.insert (queue.end(), sizeBytes, sizeBytes + sizeof (size));
        queue.insert (queue.end(), bytes, bytes + size);
    }

    // Only queues, since the plug-in may call it in the middle of a run; finishWork does the work
    // once the run has returned.
    static LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
    {
        append (static_cast<Lv2Host*> (h)->requests, size, data);
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        append (static_cast<Lv2Host*> (h)->responses, size, data);
        return LV2_WORKER_SUCCESS;
    }

    void connect (const std::vector<uint32_t>& audioPorts, juce::AudioBuffer<float>& buffer)
    {
        // Inputs and outputs both take channel i for port i, so the plug-in works in place. Ports
        // past the last channel get silence, which holds maxBlockSize samples, so no block may be
        // longer than that.
        for (size_t i = 0; i < audioPorts.size(); ++i)
            lilv_instance_connect_port (instance, audioPorts[i],
                                        (int) i < buffer.getNumChannels() ? buffer.getWritePointer ((int) i) : silence.data());
    }

    // A float because the sampleRate option hands out this address with the Float type.
    float sampleRate;
    int maxBlockSize;
    int32_t blockLength, minBlockLength = 1, sequenceSize = 8192;
    UridMap urids;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    std::vector<uint32_t> audioIn, audioOut, atomIn, atomOut, cvPorts;
    std::vector<float> controls, silence;
    std::vector<std::vector<std::uint64_t>> sequences;
    LV2_URID sequenceType = 0, chunkType = 0;
    // Null until the first block, which therefore connects the audio ports.
    const float* connectedTo = nullptr;
    LV2_Worker_Schedule schedule { this, &Lv2Host::scheduleWork };
    const LV2_Worker_Interface* worker = nullptr;
    std::vector<char> requests, responses;
};
} // namespace

std::unique_ptr<LeanLv2> LeanLv2::load (const juce::String& uri, double sampleRate, int maxBlockSize,
                                        const std::vector<std::pair<const char*, float>>& settings, juce::String& error)
{
    auto host = std::make_unique<Lv2Host> (sampleRate, maxBlockSize);
    if (! host->load (uri, settings, error))
        return {};
    return host;
}
} // namespace lumvar::peerbench
