#include "ui/icons/AnimatedIcon.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

// Every picture in the table, in the first slot with default settings: two seconds of frames, then ink at the
// tile's size and the scope's.
TEST (EveryPicture, TicksTwoSecondsAndDrawsAtTileAndScopeSize)
{
    int covered = 0;
    for (int type = 1; type <= pid::numEffectTypes; ++type)
    {
        if (! ui::iconFactories()[(size_t) type])
            continue;
        ++covered;
        IconRig rig (0);
        auto icon = rig.make (type);
        ASSERT_NE (icon, nullptr) << effectKey (type);
        IconRig::tick (*icon, 120);
        for (const auto& [w, h] : { std::pair { 44, 28 }, std::pair { 300, 200 } })
            EXPECT_GT (inkCount (IconRig::paint (*icon, w, h), { 0, 0, w, h }, 0.05f), 0) << effectKey (type) << " at " << w;
    }
    std::printf ("%d of %d types have a picture\n", covered, pid::numEffectTypes);
    EXPECT_GE (covered, 50);
}
