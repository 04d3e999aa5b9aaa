#include "articleview/ViewStyle.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <stdexcept>

void TFontInfo::Assign(const TFontInfo& source) {
    FontName = source.FontName;
    Size = source.Size;
    Color = source.Color;
    Style = source.Style;
    CharSet = source.CharSet;
}

void TFontInfos::Assign(const TFontInfos& source) {
    std::vector<std::unique_ptr<TFontInfo>> copy;
    copy.reserve(source.Items.size());
    for (const auto& item : source.Items) {
        auto info = std::make_unique<TFontInfo>();
        info->Assign(*item);
        copy.push_back(std::move(info));
    }
    Items = std::move(copy);
}

TFontInfo* TFontInfos::Add() {
    Items.push_back(std::make_unique<TFontInfo>());
    return Items.back().get();
}

TFontInfo* TFontInfos::GetItem(int index) const {
    TFontInfo* info = Find(index);
    if (!info) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return info;
}

TFontInfo* TFontInfos::Find(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return Items[size_t(index)].get();
}

// The resources of this library live in a static library: register them once.
static void InitViewResources() {
    Q_INIT_RESOURCE(articleview);
}

namespace {

// Cursors registered by number for the life of the program (GUI thread only).
QHash<int, QCursor>& CursorTable() {
    static QHash<int, QCursor> table;
    return table;
}

// The pointing hand drawn for jump areas: 32 x 32, two colours, hot spot at the fingertip.
QCursor LoadJumpCursor() {
    InitViewResources();
    QImage image(QStringLiteral(":/articleview/av_jump_cursor.xpm"));
    if (image.isNull()) return QCursor(Qt::PointingHandCursor);
    return QCursor(QPixmap::fromImage(image), 6, 0);
}

} // namespace

QCursor ScreenCursor(int number) {
    const auto it = CursorTable().constFind(number);
    return it == CursorTable().constEnd() ? QCursor(Qt::ArrowCursor) : *it;
}

TViewStyle::TViewStyle(QObject* owner) : QObject(owner) {
    struct Initial {
        TFontStyles style;
        TColor color;
    };
    const Initial initial[] = {{0, clWindowText},    {fsBold, clBlue},       {fsBold, clNavy},
                               {fsItalic, clMaroon}, {fsUnderline, clGreen}, {fsUnderline, clGreen}};
    for (const Initial& i : initial) {
        TFontInfo* info = FTextStyles.Add();
        info->Style = i.style;
        info->Color = i.color;
    }
    // The cursor is a pixmap, which needs the GUI application; a style made without one
    // (a headless tool) simply has no jump cursor registered.
    if (!CursorTable().contains(crJumpCursor) && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        CursorTable().insert(crJumpCursor, LoadJumpCursor());
}

TViewStyle::~TViewStyle() = default;

int TViewStyle::AppendTextStyle() {
    FTextStyles.Add();
    return FTextStyles.Count() - 1;
}
