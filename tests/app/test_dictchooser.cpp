// The dictionary chooser on its own, over the fixture dictionaries (2 with an icon, 9 without):
// what an item draws, selected or not, and that the closed box shows the current item's
// drawing, never the descriptor caption the item stores. The window's chooser, filled by the
// window, is drawn in test_f_vocl.cpp.
#include "appfixture.h"

#include "app/dictchooser.h"

#include <QPainter>
#include <QPalette>

#include <cstdlib>
#include <functional>

using namespace apptest;

namespace {

class DictChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillStandardFolder(folder);
        v = std::make_unique<Vocabulary>(folder.dir());
        v->StartUp();
    }
    // Interface strings of the given ids only, in a language loaded now.
    void loadStrings(const QMap<int, QString>& strings) {
        folder.writeLanguage(QStringLiteral("english"), 1252, strings);
        ASSERT_TRUE(LoadLanguageFile(folder.path(QStringLiteral("english.int"))));
    }
    // A chooser of dictionaries 2 and 9, then an item of no dictionary.
    std::unique_ptr<TDictChooser> chooser() const {
        auto c = std::make_unique<TDictChooser>(*v);
        c->AddDictionary(2);
        c->AddDictionary(9);
        c->AddDictionary(0);
        c->resize(281, 26);
        return c;
    }

    ProgramFolder folder;
    std::unique_ptr<Vocabulary> v;
};

QImage drawItem(const TDictChooser& chooser, int index, bool selected) {
    QImage image(300, 18, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    chooser.DrawItem(painter, index, image.rect(), selected);
    return image;
}

// Pixels of columns [fromX, toX) that hold `ink`.
int count(const QImage& image, int fromX, int toX, const std::function<bool(QColor)>& ink) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < toX && x < image.width(); ++x)
            if (ink(image.pixelColor(x, y))) ++n;
    return n;
}

TEST_F(DictChooserTest, AnItemDrawsItsDictionarysIconAndInterfaceNameOnItsBackground) {
    loadStrings(EnglishStrings()); // 222 and 229 name dictionaries 2 and 9
    const auto box = chooser();
    const QPalette pal = box->palette();
    struct Case {
        const char* name;
        int index;
        bool selected;
        bool icon;
        bool text;
    } cases[] = {
        {"dictionary 2", 0, false, true, true},
        {"dictionary 2, selected", 0, true, true, true},
        {"dictionary 9 has no icon", 1, false, false, true},
        {"an item of no dictionary", 2, false, false, false},
        {"beyond the items", 3, false, false, false},
        {"no item", -1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = drawItem(*box, c.index, c.selected);
        const QColor background = c.selected ? pal.highlight().color() : pal.base().color();
        const QColor text = c.selected ? pal.highlightedText().color() : pal.text().color();
        // The whole item is filled: nothing of what lay under it shows.
        EXPECT_EQ(count(image, 0, 300, [](QColor p) { return p == QColor(Qt::magenta); }), 0);
        EXPECT_EQ(image.pixelColor(299, 0), background);
        const auto other = [&](QColor p) { return p != background; };
        EXPECT_EQ(count(image, 0, 20, other) > 0, c.icon);
        EXPECT_EQ(count(image, 20, 68, other), 0);
        // The name, from string 220 + the dictionary's number, in the text colour of the state.
        const auto near = [&](QColor p) {
            return std::abs(p.red() - text.red()) + std::abs(p.green() - text.green()) +
                       std::abs(p.blue() - text.blue()) <
                   60;
        };
        EXPECT_EQ(count(image, 68, 300, near) > 0, c.text);
        EXPECT_EQ(count(image, 68, 300, other) > 0, c.text);
    }
}

TEST_F(DictChooserTest, TheClosedBoxShowsTheCurrentItemsDrawingNeverTheCaption) {
    // Dictionary 9 has a caption but neither an icon nor a name in this language.
    v->Dictionaries[9].setCaption("Caption of dictionary nine");
    loadStrings({{222, QStringLiteral("Azerbaijani-English")}});
    const auto c = chooser();
    ASSERT_EQ(c->itemText(1), QStringLiteral("Caption of dictionary nine"));
    auto shot = [&](int index) {
        c->setCurrentIndex(index);
        return c->grab().toImage();
    };
    const QImage none = shot(-1);
    EXPECT_TRUE(shot(1) == none) << "dictionary 9 shows something: its caption?";
    EXPECT_FALSE(shot(0) == none) << "dictionary 2 shows nothing";
}

} // namespace
