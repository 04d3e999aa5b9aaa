// The scroll bar of the view and the word list: repainted when its picture changes, and only then.
#include "articleview/ScrollBar.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <gtest/gtest.h>

#include <functional>
#include <random>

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

// Whatever is repainted of a bar, what the window shows is the bar drawn afresh: over many moves,
// stretches and ends of the thumb, the window's pixels of the bar equal a whole new rendering.
TEST(ScrollBar, WhatItShowsIsTheWholeBarDrawnAfresh) {
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        SCOPED_TRACE(orientation == Qt::Vertical ? "vertical" : "horizontal");
        QWidget window;
        window.resize(420, 420);
        TScrollBar bar(orientation, &window);
        bar.setGeometry(orientation == Qt::Vertical ? QRect(10, 10, 14, 400) : QRect(10, 10, 400, 14));
        bar.setRange(0, 1000);
        bar.setPageStep(30);
        window.show();
        std::mt19937 random(3);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        int differing = 0;
        for (int step = 0; step < 200; ++step) {
            switch (pick(5)) {
            case 0:
                bar.setRange(0, pick(3) == 0 ? pick(20) : pick(2'000'000));
                break;
            case 1:
                bar.setPageStep(1 + pick(300));
                break;
            case 2:
                bar.setValue(pick(2) ? bar.minimum() : bar.maximum());
                break;
            default:
                bar.setValue(bar.value() + pick(2001) - 1000);
                break;
            }
            QApplication::processEvents();
            const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(bar.geometry());
            const QImage afresh = bar.grab().toImage().convertToFormat(shown.format());
            differing += shown != afresh;
        }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
