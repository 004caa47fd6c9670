/*
 * Holds the list of modulation routes and edits it by replacement: an edit takes a private copy of
 * the latest core, changes it and publishes it whole, so the audio thread reads either the old
 * list or the new one, not a half-made edit. An index is a position in the list. Calls with an
 * index out of range change nothing or return a default route.
 */
#include "modulation/ModMatrix.h"

#include <cmath>

namespace lumvar
{
ModMatrix::ModMatrix() { cores.publish (std::make_shared<Core>()); }

int ModMatrix::numRoutes() const noexcept
{
    return current() != nullptr ? (int) current()->routes.size() : 0;
}

ModMatrix::Route ModMatrix::getRoute (int index) const
{
    if (index < 0 || index >= numRoutes())
        return {};
    return current()->routes[(size_t) index];
}

int ModMatrix::findRoute (int sourceKind, int sourceIndex, const juce::String& dest) const
{
    for (int i = 0; i < numRoutes(); ++i)
    {
        const auto& r = current()->routes[(size_t) i];
        if (r.sourceKind == sourceKind && r.sourceIndex == sourceIndex && r.dest == dest)
            return i;
    }
    return -1;
}

int ModMatrix::addRoute (const Route& route)
{
    // At 64 routes a further one is refused with -1 and nothing is published.
    if (numRoutes() >= maxRoutes)
        return -1;
    auto core = copyCore();
    core->routes.push_back (route);
    const auto index = (int) core->routes.size() - 1;
    publish (std::move (core));
    return index;
}

void ModMatrix::setRoute (int index, const Route& route)
{
    if (index < 0 || index >= numRoutes())
        return;
    auto core = copyCore();
    core->routes[(size_t) index] = route;
    publish (std::move (core));
}

void ModMatrix::setAmount (int index, float amount)
{
    if (index < 0 || index >= numRoutes())
        return;
    auto core = copyCore();
    // The finite test comes before the clamp, so 1.7 is stored as 1 but infinity as 0.
    core->routes[(size_t) index].amount = std::isfinite (amount) ? juce::jlimit (-1.0f, 1.0f, amount) : 0.0f;
    publish (std::move (core));
}

void ModMatrix::removeRoute (int index)
{
    if (index < 0 || index >= numRoutes())
        return;
    auto core = copyCore();
    // Later routes move down: after removing index 1 of four, old indices 2 and 3 are 1 and 2.
    core->routes.erase (core->routes.begin() + index);
    publish (std::move (core));
}

void ModMatrix::clear()
{
    publish (std::make_shared<Core>());
}

// Copying a Core reserves room for maxRoutes first, so adding a route to the copy does not
// reallocate.
std::shared_ptr<ModMatrix::Core> ModMatrix::copyCore() const
{
    return current() != nullptr ? std::make_shared<Core> (*current()) : std::make_shared<Core>();
}

void ModMatrix::publish (std::shared_ptr<Core> core)
{
    // A non-finite amount would poison every target it reaches; it counts as no modulation. The core is
    // not visible to the audio thread yet, so it may still be touched here.
    if (core != nullptr)
        for (auto& r : core->routes)
            if (! std::isfinite (r.amount))
                r.amount = 0.0f;

    cores.publish (std::move (core));
}
} // namespace lumvar
