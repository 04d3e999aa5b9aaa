// The rules that place the toolbars of a control bar: a restored place, a drop, and the settling
// of the visible toolbars. The window's drags through the grips are in test_f_vocl_access.cpp.
#include "app/controlbar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each case gives a stored place, a bar width and the place expected back. For a 900-wide bar, x
// stays between 11, where the grip ends, and 874, and y stays between 0 and 66, the third row's
// top. A 20-wide bar still puts x at 11.
TEST(ClampToolbarPlace, ARestoredPlaceLiesInsideTheBarWithItsGrip) {
    struct Case {
        const char* name;
        QPoint place;
        int barWidth;
        QPoint clamped;
    } cases[] = {
        {"the design place stays", {11, 34}, 900, {11, 34}},
        {"over the grip and above the bar", {0, -5}, 900, {11, 0}},
        {"beyond the right end and below the third row", {5000, 500}, 900, {874, 66}},
        {"a bar narrower than a button: at the grip", {100, 10}, 20, {11, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampToolbarPlace(c.place.x(), c.place.y(), c.barWidth), c.clamped) << c.name;
}

TEST(DropToolbar, AToolbarLandsInsideTheBarAndNeverCoversTheOther) {
    // t1 and t2 are the two toolbars at their design places. t1 sits at (11, 2) and is 310 wide;
    // t2 sits one row lower at (11, 34) and is 346 wide. Both are 26 high, so rows lie 32 apart.
    const QRect t1(11, 2, 310, 26), t2(11, 34, 346, 26);
    struct Case {
        const char* name;
        std::vector<QRect> bars;
        size_t moved;
        QPoint drop;
        std::vector<QPoint> places;
    } cases[] = {
        {"beside the other in the first row", {t1, t2}, 1, {341, 2}, {{11, 2}, {341, 2}}},
        {"onto the other: the row below it", {t1, t2}, 1, {200, 10}, {{11, 2}, {200, 34}}},
        {"far below: one row below the others", {t1, t2}, 1, {11, 300}, {{11, 2}, {11, 34}}},
        {"the first below the second: they change rows", {t1, t2}, 0, {11, 90}, {{11, 34}, {11, 2}}},
        {"left of the bar and above it", {t1, t2}, 1, {-50, -10}, {{11, 2}, {11, 34}}},
        {"beyond the right end", {t1, t2}, 0, {5000, 2}, {{874, 2}, {11, 34}}},
        {"alone: always the first row", {t1}, 0, {100, 50}, {{100, 2}}},
    };
    // The dropped toolbar is bars[moved], and the result holds every toolbar's new top-left in the
    // order of bars. In the first case, t2 dropped at (341, 2) fits beside t1, whose right end is
    // at 321, so it keeps that place.
    for (const Case& c : cases)
        EXPECT_EQ(DropToolbar(c.bars, c.moved, c.drop, 900), c.places) << c.name;
}

TEST(SettleToolbars, ToolbarsNeverCoverEachOtherAndLeaveNoEmptyRow) {
    const QRect t1(11, 2, 310, 26), t2(11, 34, 346, 26);
    // An index past every case's list of bars, so no toolbar yields.
    const size_t none = 9;
    struct Case {
        const char* name;
        std::vector<QRect> bars;
        size_t yielding;
        std::vector<QPoint> places;
    } cases[] = {
        {"the design rows stay", {t1, t2}, none, {{11, 2}, {11, 34}}},
        {"the second alone: the first row", {t2}, none, {{11, 2}}},
        {"side by side in one row", {t1, t2.translated(330, -32)}, none, {{11, 2}, {341, 2}}},
        {"a longer second covers the first beside it: the first goes below",
         {t1.translated(360, 0), t2.translated(0, -32).adjusted(0, 0, 26, 0)},
         none,
         {{371, 34}, {11, 2}}},
        {"one shown onto the other's place yields to it",
         {t1, t2.translated(0, -32)},
         0,
         {{11, 34}, {11, 2}}},
        {"the other way round", {t1, t2.translated(0, -32)}, 1, {{11, 2}, {11, 34}}},
        {"an empty strip above and an empty row between close up",
         {t1.translated(0, 20), t2.translated(0, 60)},
         none,
         {{11, 2}, {11, 34}}},
        {"a side-by-side offset in one row is kept",
         {t1, t2.translated(330, -24)},
         none,
         {{11, 2}, {341, 10}}},
        {"none", {}, none, {}},
    };
    // In the fourth case, t1 is moved to x 371, and t2 is widened to 372 at (11, 2), so it reaches
    // to x 383, over t1. So t1 goes to the second row at y 34 and t2 keeps the first.
    for (const Case& c : cases)
        EXPECT_EQ(SettleToolbars(c.bars, c.yielding), c.places) << c.name;
}

} // namespace
