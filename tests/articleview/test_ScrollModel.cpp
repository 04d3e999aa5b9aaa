/*
 * Checks TScrollModel's scroll arithmetic without any widget. SetScrollRanges takes the document
 * width, the step count, the client width and the client height, and the expected numbers show how
 * the model uses them. The vertical page is the client height divided by StepHeight, so 200 / 10 =
 * 20 steps. From these the model gives the largest position of each bar, whether each bar is
 * enabled, clamped positions and the target of each scroll request. Static helpers keep the step
 * height within MaxSteps steps of the layout.
 */
#include "articleview/ScrollModel.h"

#include <gtest/gtest.h>

namespace {
// A document of `steps` steps in a client area of `clientHeight` pixels, 10-pixel steps.
TScrollModel Vertical(int steps, int clientHeight, int stepHeight = 10) {
    TScrollModel m;
    m.StepHeight = stepHeight;
    m.SetScrollRanges(300, steps, 300, clientHeight);
    return m;
}
} // namespace

// The expected maximum is steps minus page plus one, floored at 0. For example, 100 steps with a
// 20-step page give 81, and 20 steps give 1, which is still enabled. Five steps would give -14, so
// the maximum is 0 and the bar is disabled. A view smaller than one step counts as a one-step
// page, so 7 pixels give 50, just as 10 pixels do.
TEST(ScrollModel, LargestPositionIsRangeMinusPagePlusOne) {
    const struct {
        const char* name;
        int steps, clientHeight, stepHeight, maxTop;
        bool enabled;
    } cases[] = {
        {"taller document", 100, 200, 10, 100 - 20 + 1, true},
        {"document as tall as the view still scrolls one step", 20, 200, 10, 1, true},
        {"shorter document", 5, 200, 10, 0, false},
        {"empty document", 0, 200, 10, 0, false},
        {"view shorter than one step: every position is accepted", 50, 7, 10, 50, true},
        {"view of exactly one step", 50, 10, 10, 50, true},
        {"one-pixel steps", 1000, 300, 1, 1000 - 300 + 1, true},
    };
    for (const auto& c : cases) {
        const TScrollModel m = Vertical(c.steps, c.clientHeight, c.stepHeight);
        EXPECT_EQ(m.GetMaxTopStep(), c.maxTop) << c.name;
        EXPECT_EQ(m.VScrollEnabled(), c.enabled) << c.name;
    }
}

// The request is 64-bit, so ±2^40 saturates to 0 or 81 and does not wrap.
TEST(ScrollModel, PositionsAreClampedToWhatTheBarAccepts) {
    const TScrollModel m = Vertical(100, 200); // largest position 81
    const struct {
        long long asked;
        int got;
    } cases[] = {{-5, 0}, {0, 0}, {40, 40}, {81, 81}, {82, 81}, {1LL << 40, 81}, {-(1LL << 40), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(m.ClampTopStep(c.asked), c.got) << c.asked;
}

// The vertical targets move from TopStep 30 by 1 per line and 10 per page. The horizontal targets
// move from ScrollLeft 40 by 10 and 100. Targets are not clamped: a page up gives -60, and the
// bottom gives 100 steps and DocWidth 900, not the largest positions. Clamping is left to the
// Clamp functions.
TEST(ScrollModel, ScrollRequestsAskForTheseTargets) {
    TScrollModel m = Vertical(100, 200);
    m.TopStep = 30;
    m.ScrollLeft = 40;
    m.DocWidth = 900;
    const struct {
        int code, thumb;
        long long vertical, horizontal;
    } cases[] = {
        {TScrollModel::SB_LINEUP, 0, 29, 30},      {TScrollModel::SB_LINEDOWN, 0, 31, 50},
        {TScrollModel::SB_PAGEUP, 0, 20, -60},     {TScrollModel::SB_PAGEDOWN, 0, 40, 140},
        {TScrollModel::SB_THUMBPOSITION, 7, 7, 7}, {TScrollModel::SB_THUMBTRACK, 9, 9, 9},
        {TScrollModel::SB_TOP, 0, 0, 0},           {TScrollModel::SB_BOTTOM, 0, 100, 900},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m.VScrollTarget(c.code, c.thumb), c.vertical) << c.code;
        EXPECT_EQ(m.HScrollTarget(c.code, c.thumb), c.horizontal) << c.code;
    }
    // A code that none of the cases use gives no target.
    EXPECT_FALSE(m.VScrollTarget(8, 0).has_value());
    m.Tracking = false; // dragging the thumb moves nothing until it is released
    EXPECT_FALSE(m.VScrollTarget(TScrollModel::SB_THUMBTRACK, 9).has_value());
    EXPECT_FALSE(m.HScrollTarget(TScrollModel::SB_THUMBTRACK, 9).has_value());
    // The release position still counts when tracking is off.
    EXPECT_EQ(m.VScrollTarget(TScrollModel::SB_THUMBPOSITION, 9), 9);
}

// The horizontal range is the document width minus the client width. A width of 300 in 300 gives 0
// and a disabled bar; 500 in 300 gives 200 and an enabled bar, and 1000 clamps to 200.
TEST(ScrollModel, HorizontalBarIsDisabledWhenTheDocumentFits) {
    TScrollModel m;
    m.SetScrollRanges(300, 0, 300, 100);
    EXPECT_FALSE(m.HScrollEnabled());
    EXPECT_EQ(m.GetMaxScrollLeft(), 0);
    m.SetScrollRanges(500, 0, 300, 100);
    EXPECT_TRUE(m.HScrollEnabled());
    EXPECT_EQ(m.GetMaxScrollLeft(), 200);
    EXPECT_EQ(m.ClampScrollLeft(1000), 200);
}

// The step stays when height / step is at most MaxSteps; otherwise it becomes height / MaxSteps,
// in whole division. For example, 400001 / 10 = 40000 is too many, so the step becomes 400001 /
// 30000 = 13, which leaves 30769 steps.
TEST(ScrollModel, StepGrowsToKeepTheRangeNear30000Steps) {
    const struct {
        int step, height, grown;
    } cases[] = {
        {10, 300000, 10},      // exactly 30000 steps
        {10, 300010, 10},      // 30001 steps: still 30000 by whole division
        {10, 300011 + 10, 10}, // 30002 steps
        {10, 400001, 13},      // the remainder is dropped
        {1, 30001, 1},         // 30001 div 1 > 30000: grows to 30001 div 30000
        {1, 60000, 2},         {10, 0, 10},
    };
    for (const auto& c : cases) {
        const int grown = TScrollModel::GrownStepHeight(c.step, c.height);
        if (c.height / c.step > TScrollModel::MaxSteps)
            EXPECT_EQ(grown, c.height / TScrollModel::MaxSteps);
        else
            EXPECT_EQ(grown, c.step);
    }
    // The range after growing can end slightly above 30000 steps.
    const int step = TScrollModel::GrownStepHeight(10, 400001);
    EXPECT_EQ(step, 13);
    EXPECT_EQ(400001 / step, 30769);
}

// A step is accepted only when it is positive and layoutHeight / step stays within MaxSteps. So
// 150000 / 5 = 30000 passes, 150005 / 5 = 30001 fails, and a height of 0 passes.
TEST(ScrollModel, SetStepHeightAcceptsOnlyStepsWithinTheLimit) {
    const struct {
        int step, layoutHeight;
        bool accepted;
    } cases[] = {{1, 30000, true},  {1, 30001, false},  {0, 10, false}, {-3, 10, false},
                 {5, 150000, true}, {5, 150005, false}, {20, 0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(TScrollModel::StepHeightAccepted(c.step, c.layoutHeight), c.accepted)
            << c.step << " " << c.layoutHeight;
}
