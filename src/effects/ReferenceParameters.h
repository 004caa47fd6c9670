#pragma once

#include "dsp/DspMath.h"
#include "modulation/ModulationEngine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace lumvar
{
/**
    The modulated values a plain reference form reads, found by their identifiers, so that a reference reads the
    same targets as its effect without sharing the effect's row table. Built once; reads neither allocate nor lock.
*/
class ReferenceParameters
{
public:
    ReferenceParameters (ModulationEngine& engine, const juce::String& prefix, std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
        {
            auto* target = engine.findTarget (prefix + id);
            entries.push_back ({ id, target != nullptr ? &target->value : nullptr });
        }
        std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return std::strcmp (a.id, b.id) < 0; });
    }

    /** The live value of a listed identifier in its own units; 0 for one the engine has no target for. */
    float operator() (const char* id) const noexcept
    {
        const auto e = std::lower_bound (entries.begin(), entries.end(), id,
                                         [] (const Entry& a, const char* b) { return std::strcmp (a.id, b) < 0; });
        if (e != entries.end() && std::strcmp (e->id, id) == 0)
            return loadOr (e->value, 0.0f);
        jassertfalse;   // every identifier a reference reads is listed at construction
        return 0.0f;
    }

    /** A switch: on above one half. */
    bool on (const char* id) const noexcept { return (*this) (id) > 0.5f; }

private:
    struct Entry
    {
        const char* id;
        const std::atomic<float>* value;
    };
    std::vector<Entry> entries;
};
} // namespace lumvar
