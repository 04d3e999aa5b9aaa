// The scroll bar of the view and the word list: repainted when its picture changes, and only then.
#include "articleview/ScrollBar.h"

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

TEST(ScrollBar, RepaintsOnlyWhenItsPictureChanges) {
    TScrollBar bar(Qt::Vertical);
    bar.resize(14, 400);
    bar.setRange(0, 1'000'000);
    bar.setPageStep(30);
    bar.setValue(500'000);
    PaintCount count;
    bar.installEventFilter(&count);
    bar.show();
    // Shown and polished: the first paints are over when a round of events paints nothing.
    for (int round = 0, before = -1; round < 10 && count.paints != before; ++round) {
        before = count.paints;
        QApplication::processEvents();
    }
    struct Step {
        const char* name;
        std::function<void()> change;
        bool repaints;
    } const steps[] = {
        {"a value on the same pixels", [&] { bar.setValue(500'050); }, false},
        {"a range that leaves the thumb where it is", [&] { bar.setRange(0, 1'000'100); }, false},
        {"a page that leaves the thumb as it is", [&] { bar.setPageStep(31); }, false},
        {"a value far away", [&] { bar.setValue(900'000); }, true},
        {"the last value", [&] { bar.setValue(bar.maximum()); }, true},
        {"the value before it, on the same pixels", [&] { bar.setValue(bar.maximum() - 1); }, true},
        {"a range where the thumb fills the bar", [&] { bar.setRange(0, 10); }, true},
        {"an empty range", [&] { bar.setRange(0, 0); }, true},
        {"disabled", [&] { bar.setEnabled(false); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        count.paints = 0;
        s.change();
        QApplication::processEvents();
        EXPECT_EQ(count.paints > 0, s.repaints);
    }
}

} // namespace
