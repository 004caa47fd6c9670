/*
 * Checks that types without an entry in the icon table make a null picture, and that registering a
 * factory for such a type leaves the table as it was.
 */
#include "ui/icons/AnimatedIcon.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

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
    // Registration reports success although no further entry is filled, so the return value does
    // not tell whether a picture will appear.
    EXPECT_EQ (filled (ui::iconFactories()), before);
    EXPECT_FALSE (ui::iconFactories()[0]) << "the empty slot has no picture";
    EXPECT_EQ (rig.make (88), nullptr);
    EXPECT_FALSE (called);
}
