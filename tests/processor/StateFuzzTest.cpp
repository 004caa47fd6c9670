#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** A small valid host blob: a few parameters, one route, one row and one curve, so mutations hit every reader. */
juce::MemoryBlock seedBlob()
{
    LumvarAudioProcessor p;
    auto full = p.captureState();
    juce::ValueTree small (full.getType());
    small.copyPropertiesFrom (full, nullptr);
    for (const auto* id : { "input_gain", "slot.0.type", "slot.0.mix", "slot.0.filterclean.cutoff", "lfo0.rate", "seq.scene" })
        for (const auto& child : full)
            if (child.getProperty ("id").toString() == id)
                small.appendChild (child.createCopy(), nullptr);
    juce::ValueTree modulation ("ModulationState");
    juce::ValueTree routes ("Routes");
    juce::ValueTree route ("Route");
    route.setProperty ("source", "LFO", nullptr);
    route.setProperty ("index", 0, nullptr);
    route.setProperty ("dest", "slot.0.filterclean.cutoff", nullptr);
    route.setProperty ("amount", 0.5, nullptr);
    routes.appendChild (route, nullptr);
    modulation.appendChild (routes, nullptr);
    small.appendChild (modulation, nullptr);
    auto xml = small.createXml();
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

int countNonFiniteTargets (LumvarAudioProcessor& p)
{
    int bad = 0;
    for (int i = 0; i < p.modulation.numTargets(); ++i)
    {
        auto& t = p.modulation.targetAt (i);
        bad += ! std::isfinite (t.value.load()) || ! std::isfinite (t.rawValue());
    }
    for (auto* param : p.getParameters())
        bad += ! std::isfinite (param->getValue());
    return bad;
}
} // namespace

// A seeded mutation loop over a valid blob: every input either is refused untouched or applies cleanly.
TEST (StateFuzz, MutatedBlobsNeverCrashOrLeaveNonFiniteValues)
{
    const auto seed = seedBlob();
    LumvarAudioProcessor p;
    juce::Random random (20261221);
    const char* const poison[] = { "nan", "inf", "-inf", "1e999", "-1e39", "", "\xff\xfe", "99999999999", "-0" };

    // The header and the root element's name: damage there breaks the blob, which must be refused untouched.
    std::vector<int> structural { 0, 1, 2, 3, 4, 5, 6, 7 };
    {
        const juce::String text (static_cast<const char*> (seed.getData()) + 8, seed.getSize() - 9);
        const int root = text.indexOf ("<LumvarState");
        for (int i = 1; i <= 11; ++i)
            structural.push_back (8 + root + i);
    }

    int applied = 0;
    constexpr int inputs = 100000;
    for (int n = 0; n < inputs; ++n)
    {
        juce::MemoryBlock blob (seed);
        auto* bytes = static_cast<char*> (blob.getData());
        const int size = (int) blob.getSize();
        const int kind = random.nextInt (100);
        if (kind < 99)
        {
            // Structural damage: most of it must be refused without touching the instance.
            for (int flips = 1 + random.nextInt (4); --flips >= 0;)
                bytes[structural[(size_t) random.nextInt ((int) structural.size())]] = (char) random.nextInt (256);
            if (random.nextBool())
                blob.setSize ((size_t) random.nextInt (size + 1));
        }
        else
        {
            // Value damage inside a well-formed document: it is accepted and must be applied safely.
            auto xml = juce::AudioProcessor::getXmlFromBinary (seed.getData(), (int) seed.getSize());
            auto* victim = xml->getChildElement (random.nextInt (xml->getNumChildElements()));
            if (victim->getNumAttributes() > 0)
                victim->setAttribute (victim->getAttributeName (random.nextInt (victim->getNumAttributes())),
                                      poison[random.nextInt ((int) std::size (poison))]);
            if (random.nextInt (4) == 0)
                xml->setAttribute ("stateVersion", 5 + random.nextInt (11));
            blob.reset();
            juce::AudioProcessor::copyXmlToBinary (*xml, blob);
            ++applied;
        }
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        if (kind >= 99)
            p.modulation.process (64, true);
        ASSERT_EQ (p.stateTree.state.getType().toString(), "LumvarState") << n;
    }
    EXPECT_GT (applied, 500);
    EXPECT_EQ (countNonFiniteTargets (p), 0);
}
