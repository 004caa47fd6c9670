#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/CurveLevelIcons.h"
#include "ui/icons/EqIcons.h"
#include "ui/icons/FilterIcon.h"
#include "ui/icons/UtilityIcons.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumvar;
using namespace lumvar::test;

TEST (IconRegistry, TypesOutsideTheTableGiveNoPicture)
{
    IconRig rig;
    for (int type : { 0, 88, -1, 1000 })
        EXPECT_EQ (rig.make (type), nullptr) << type;

    const auto filled = [] (const auto& table)
    {
        int n = 0;
        for (auto& f : table)
            n += f ? 1 : 0;
        return n;
    };
    const int before = filled (ui::iconFactories());
    bool called = false;
    EXPECT_TRUE (ui::registerIcon ((EffectType) 88, [&called] (int, auto&, auto&) -> std::unique_ptr<ui::AnimatedIcon>
                                   {
                                       called = true;
                                       return {};
                                   }));
    EXPECT_EQ (filled (ui::iconFactories()), before);
    EXPECT_FALSE (ui::iconFactories()[0]) << "the empty slot has no picture";
    EXPECT_EQ (rig.make (88), nullptr);
    EXPECT_FALSE (called);
}

TEST (IconRegistry, EachCoveredTypeMakesItsPicture)
{
    IconRig rig;
    const auto is = [] (auto* expected) { return [] (ui::AnimatedIcon* icon) { return dynamic_cast<decltype (expected)> (icon) != nullptr; }; };
    struct Case
    {
        int type;
        std::function<bool (ui::AnimatedIcon*)> check;
    };
    const Case cases[] = {
        { pid::comp, is ((ui::CompIcon*) nullptr) },       { pid::compress, is ((ui::CompressIcon*) nullptr) },
        { pid::gate, is ((ui::GateIcon*) nullptr) },       { pid::limiter, is ((ui::LimiterIcon*) nullptr) },
        { pid::loudness, is ((ui::LoudnessIcon*) nullptr) }, { pid::gain, is ((ui::GainIcon*) nullptr) },
        { pid::pan, is ((ui::PanIcon*) nullptr) },         { pid::utility, is ((ui::StereoIcon*) nullptr) },
        { pid::eq, is ((ui::EqIcon*) nullptr) },           { pid::toneeq, is ((ui::ToneEqIcon*) nullptr) },
    };
    for (const auto& c : cases)
    {
        auto icon = rig.make (c.type);
        ASSERT_NE (icon, nullptr) << c.type;
        EXPECT_TRUE (c.check (icon.get())) << c.type;
    }

    int band = 0;
    for (int type : { pid::lowshelf, pid::bell, pid::highshelf })
    {
        auto icon = rig.make (type);
        auto* single = dynamic_cast<ui::SingleBandIcon*> (icon.get());
        ASSERT_NE (single, nullptr) << type;
        EXPECT_EQ (single->mode, band++);
    }
    for (int type : { pid::filterclean, pid::filterladder, pid::filterdiode, pid::filtersk, pid::filter101 })
    {
        auto icon = rig.make (type);
        auto* filter = dynamic_cast<ui::FilterIcon*> (icon.get());
        ASSERT_NE (filter, nullptr) << type;
        EXPECT_EQ (filter->type, type);
    }
}

TEST (IconRegistry, PicturesOfASlotOutsideTheStripDrawTheirFallbacks)
{
    IconRig rig (9);
    for (int type = 1; type <= pid::numEffectTypes; ++type)
    {
        auto icon = rig.make (type);
        if (icon == nullptr)
            continue;
        IconRig::tick (*icon, 20);
        for (int h : { 28, 160 })
        {
            const auto image = IconRig::paint (*icon, (int) (1.55f * (float) h), h);
            EXPECT_GT (inkCount (image, image.getBounds(), 0.01f), 0) << type;
        }
        EXPECT_FALSE (icon->tick (1.0f / 60.0f)) << type << " settles with nothing to follow";
    }
}

TEST (IconRegistry, RegisteringReplacesATypesFactory)
{
    IconRig rig (3);
    struct Marker : ui::AnimatedIcon
    {
        bool tick (float) override { return false; }
        void paint (juce::Graphics&, juce::Rectangle<float>, juce::Colour) override {}
    };
    int slotSeen = -1;
    EXPECT_TRUE (ui::registerIcon (pid::gain, [&slotSeen] (int slot, auto&, auto&) -> std::unique_ptr<ui::AnimatedIcon>
                                   {
                                       slotSeen = slot;
                                       return std::make_unique<Marker>();
                                   }));
    auto icon = rig.make (pid::gain);
    EXPECT_NE (dynamic_cast<Marker*> (icon.get()), nullptr);
    EXPECT_EQ (slotSeen, 3) << "the slot is passed through";

    ui::registerIcon (pid::gain, ui::iconFactoryFor<ui::GainIcon>());
    EXPECT_NE (dynamic_cast<ui::GainIcon*> (rig.make (pid::gain).get()), nullptr);
}
