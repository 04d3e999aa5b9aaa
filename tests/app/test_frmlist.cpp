// The word list's grid as the window shows it at start.
#include "demodata.h"

using namespace apptest;

TEST_F(WindowTest, TheRowRestoredBeforeTheWindowHasItsSizeIsScrolledOnlyAsFarAsNeeded) {
    struct Case {
        int windowHeight; // 0: the design size
        int row;
    } cases[] = {{0, 1}, {0, 7}, {230, 0}, {230, 8}, {230, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.windowHeight << " row " << c.row);
        ResetSettings(folder);
        SystemOptions.InterfaceLang = 1;
        SystemOptions.WindowHeight = c.windowHeight;
        SystemOptions.CurrentItemIndex = c.row;
        App app(folder);
        TDrawGrid* grid = app.grid();
        ASSERT_EQ(grid->RowCount(), 10);
        EXPECT_EQ(grid->Row(), c.row);
        const int page = grid->VisibleRowCount();
        if (c.windowHeight) {
            ASSERT_LT(page, 8); // the small window shows only some rows
        }
        // The rows above stay in view unless the current row would fall below the page.
        EXPECT_EQ(grid->TopRow(), std::max(0, c.row - page + 1)) << "page " << page;
    }
}
