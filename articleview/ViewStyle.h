#pragma once
// The look shared by the views that point to one style component: numbered text styles,
// the background, selection, highlight and hover colours, and the jump cursor.
#include "articleview/ViewColors.h"

#include <QCursor>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// Font style bits of a text style.
enum TFontStyleBits : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;

inline constexpr std::uint8_t DEFAULT_CHARSET = 1;

// One text style.
class TFontInfo {
public:
    TFontInfo() = default;
    // Copies name, size, colour, font style and character set.
    void Assign(const TFontInfo& source);

    std::uint8_t CharSet = DEFAULT_CHARSET;
    QString FontName = QStringLiteral("Arial");
    int Size = 10; // points
    TColor Color = clWindowText;
    TFontStyles Style = 0;
};

// The numbered text styles; the index of an item is its style number.
class TFontInfos {
public:
    TFontInfos() = default;
    TFontInfos(const TFontInfos& other) { Assign(other); }
    TFontInfos& operator=(const TFontInfos& other) {
        if (this != &other) Assign(other);
        return *this;
    }
    // Empties the collection and appends a copy of every item of `source`.
    void Assign(const TFontInfos& source);
    // A new item with the creation values.
    TFontInfo* Add();
    // The style with that number; throws std::out_of_range outside 0 ... Count() - 1.
    TFontInfo* GetItem(int index) const;
    // The style with that number, or nullptr: for code that must not throw.
    TFontInfo* Find(int index) const;
    int Count() const { return int(Items.size()); }

private:
    std::vector<std::unique_ptr<TFontInfo>> Items; // stable addresses while the list grows
};

// The cursor number of the jump cursor that every style component registers.
inline constexpr std::int16_t crJumpCursor = 101;

// The screen cursor registered under a number; the arrow for numbers never registered.
QCursor ScreenCursor(int number);

class TViewStyle : public QObject {
    Q_OBJECT
public:
    explicit TViewStyle(QObject* owner = nullptr);
    ~TViewStyle() override;

    TFontInfos& TextStyles() { return FTextStyles; }
    const TFontInfos& TextStyles() const { return FTextStyles; }
    void SetTextStyles(const TFontInfos& styles) { FTextStyles.Assign(styles); }
    // Appends a style with the creation values and gives its number.
    int AppendTextStyle();
    TFontInfo* GetItem(int index) const { return FTextStyles.GetItem(index); }

    std::int16_t JumpCursor = crJumpCursor;
    TColor Color = clWindow;
    TColor HoverColor = clNone;
    bool FullRedraw = false;
    TColor SelColor = clHighlight;
    TColor SelTextColor = clHighlightText;
    TColor GrayedColor = clBlack;
    TColor GrayedTextColor = clBlack; // -1: the inverse of each item's text colour

private:
    TFontInfos FTextStyles;
};
