#include "support/GuiRig.h"
#include "ui/standins/Meter.h"

using namespace lumvar;
using namespace lumvar::test;

TEST (Meter, FillCoversMinusSixtyToPlusSixDecibels)
{
    struct Case
    {
        float level, fraction;
    };
    for (const auto& c : { Case { 1.0f, 60.0f / 66.0f }, Case { 0.001f, 0.0f }, Case { 0.01f, 20.0f / 66.0f },
                           Case { 2.0f, 1.0f }, Case { 0.5e-7f, 0.0f }, Case { 0.0f, 0.0f } })
        EXPECT_NEAR (ui::Meter::fillFraction (c.level), c.fraction, 1.0e-4f) << c.level;
}

TEST (Meter, HoldsPeaksAndFallsWhileShownOnly)
{
    LUMVARA_REQUIRE_DISPLAY();
    float level = 0.5f;
    ui::Meter meter (level);
    DesktopHost host (meter, 12, 100);
    ASSERT_TRUE (pumpUntil ([&] { return meter.getShownLevel() == 0.5f; }, 500));
    level = 0.0f;
    ASSERT_TRUE (pumpUntil ([&] { return meter.getShownLevel() < 0.5f * 0.82f * 0.82f; }, 500));
    EXPECT_GT (meter.getShownLevel(), 0.0f);

    meter.setVisible (false);
    pumpMessages (60);
    const float held = meter.getShownLevel();
    pumpMessages (200);
    EXPECT_EQ (meter.getShownLevel(), held) << "its timer stops while hidden";
}
