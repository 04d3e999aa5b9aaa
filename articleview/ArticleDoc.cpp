/*
 * Holds an article as a list of items (text runs, controls and rule lines), each stamped with the
 * paragraph metrics and highlight current when it was added. It lays the items out into pieces,
 * which are positioned rectangles on lines, and records a jump rectangle for each piece of a jump
 * style. Points are then mapped to pieces, character positions and words. The selection is kept as
 * piece positions and can be converted to item positions and back. Items must be added before
 * LayoutPieces runs, and every hit test or selection call reads the PieceList of the last layout;
 * ClearItems and ClearLayout reset that state.
 */
#include "articleview/ArticleDoc.h"

#include <algorithm>
#include <climits>

namespace {

// An item's text is shown up to its first NUL character.
QString UpToNul(const QString& text) {
    // indexOf gives -1 when the text has no NUL, and then the whole text is kept.
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// The characters from 1-based position `from` up to, not including, position `to`; positions
// outside the text stand for its ends (select-all anchors at position 0).
QString CopyChars(QStringView text, int from, int to) {
    // Example: on "abcd", from 0 and to INT_MAX clamp to 1 and 5, so mid(0, 4) gives "abcd". from
    // 3 and to 2 makes to 3, which gives an empty string.
    const int length = int(text.size());
    from = std::clamp(from, 1, length + 1);
    to = std::clamp(to, from, length + 1);
    return text.mid(from - 1, to - from).toString();
}

// Every piece of an item in one of these styles gets a jump rectangle in JumpList.
bool IsJumpStyle(int style) {
    return style == JumpStyleA || style == JumpStyleB;
}

} // namespace

// The first pass looks for a lone LF or a lone CR. If every break is already a CR LF pair, the
// text is returned as it is. Otherwise the second pass turns each CR, LF or CR LF into CR LF, so
// "a\nb\r" becomes "a\r\nb\r\n".
QString NormalizeLineBreaks(const QString& text) {
    bool needed = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // An LF found here has no CR before it, because the LF of a pair is skipped by the ++i
        // below.
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) {
            needed = true;
            break;
        }
        if (c == u'\r') ++i; // a CR LF pair stays
    }
    if (!needed) return text;
    QString result;
    result.reserve(text.size() + 16);
    // Rebuild pass: a CR swallows a following LF, so each pair is written once.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            result += QLatin1String("\r\n");
        } else if (c == u'\n') {
            result += QLatin1String("\r\n");
        } else {
            result += c;
        }
    }
    return result;
}

// ---------------------------------------------------------------- content

void TArticleDocument::AddItem(const QString& text, const TLineInfo& info) {
    // The current highlight and paragraph metrics override those in `info`, so metrics set later
    // apply only to items added later.
    TItem item;
    item.Text = UpToNul(text);
    item.Info = info;
    item.Info.Highlighted = CurHighlight;
    item.Info.Para = CurParaMetrics;
    ItemList.push_back(std::move(item));
}

void TArticleDocument::AddParagraph(const QString& text, int style) {
    TLineInfo info;
    info.StyleIndex = style;
    AddItem(text, info);
}

void TArticleDocument::AddTextToLine(const QString& text, int style) {
    TLineInfo info;
    info.StyleIndex = style;
    // The first item of the document never continues a line. A run added to a centred line takes
    // over its centring.
    info.ContinuesLine = !ItemList.empty();
    info.Centered = !ItemList.empty() && ItemList.back().Info.Centered;
    AddItem(text, info);
}

void TArticleDocument::AddCentredParagraph(const QString& text, int style) {
    TLineInfo info;
    info.StyleIndex = style;
    info.Centered = true;
    AddItem(text, info);
}

void TArticleDocument::AddRuleLine() {
    TLineInfo info;
    info.StyleIndex = siBreak;
    AddItem(QString(), info);
}

void TArticleDocument::AddControlItem(QObject* control, bool centre, bool newLine) {
    TLineInfo info;
    info.StyleIndex = siControl;
    info.Control = control;
    // A control added with newLine false is placed after the open line's last piece if it fits
    // there.
    info.ContinuesLine = !newLine;
    info.Centered = centre;
    AddItem(QString(), info);
}

// The segment before the first break continues the current line, and every later segment starts a
// paragraph. "a\r\nb" gives AddTextToLine("a") and AddParagraph("b"). A trailing break adds
// nothing after it, and empty text adds no item.
void TArticleDocument::AppendText(const QString& text, int style) {
    const QString t = NormalizeLineBreaks(text);
    const QLatin1String crlf("\r\n");
    qsizetype at = t.indexOf(crlf);
    if (at < 0) {
        if (!t.isEmpty()) AddTextToLine(t, style);
        return;
    }
    AddTextToLine(t.left(at), style);
    qsizetype from = at + 2;
    while (from < t.size()) {
        at = t.indexOf(crlf, from);
        if (at < 0) {
            AddParagraph(t.mid(from), style);
            return;
        }
        AddParagraph(t.mid(from, at - from), style);
        from = at + 2;
    }
}

// Unlike AppendText, every segment becomes a paragraph, including empty ones. "a\r\n\r\nb" gives
// "a", "" and "b". Text with no break, even empty text, gives one paragraph.
void TArticleDocument::AppendLines(const QString& text, int style) {
    const QString t = NormalizeLineBreaks(text);
    const QLatin1String crlf("\r\n");
    if (t.indexOf(crlf) < 0) {
        AddParagraph(t, style);
        return;
    }
    qsizetype from = 0;
    while (from < t.size()) {
        const qsizetype at = t.indexOf(crlf, from);
        if (at < 0) {
            AddParagraph(t.mid(from), style);
            return;
        }
        AddParagraph(t.mid(from, at - from), style);
        from = at + 2;
    }
}

// Pieces refer to item indexes, so the layout goes with the items.
void TArticleDocument::ClearItems() {
    ItemList.clear();
    ClearLayout();
    CurParaMetrics.LeftIndent = 0;
    CurParaMetrics.RightIndent = 0;
    CurParaMetrics.FirstLineIndent = 0;
    CurParaMetrics.LineSpacing = 0;
    CurParaMetrics.ParaSpacing = 0;
    // A highlight left on by the content ends with it.
    CurHighlight = false;
}

// ---------------------------------------------------------------- layout

void TArticleDocument::ClearLayout() {
    // The selection and jump ids refer to pieces, so they restart with the layout.
    PieceList.clear();
    JumpList.clear();
    NextJumpId = 0;
    SelStartPiece = SelEndPiece = -1;
    SelStartPos = SelEndPos = 0;
}

// Layout stops at the first item that LayoutItem rejects, which is a text style beyond the
// metrics' style count, and then returns false. Items after that item get no pieces.
bool TArticleDocument::LayoutPieces(TViewMetrics& metrics, int scaledLeftMargin) {
    ClearLayout();
    TLayoutCursor cursor;
    bool complete = true;
    for (int i = 0; i < int(ItemList.size()); ++i) {
        if (!LayoutItem(i, cursor, metrics, scaledLeftMargin)) {
            complete = false;
            break;
        }
    }
    // The bottom of the last line laid out.
    LayoutHeight = cursor.Baseline + cursor.LineDescent + 1;
    // MoveLine may shift pieces after their jump rectangles were recorded; this copies the final
    // positions back.
    UpdateJumpPositions();
    return complete;
}

// Non-negative style indexes are text styles. Among negative ones, siControl and siBreak are laid
// out, and any other value adds nothing yet still succeeds.
bool TArticleDocument::LayoutItem(int i, TLayoutCursor& cursor, TViewMetrics& metrics, int scaledLeftMargin) {
    const std::int32_t style = ItemList[size_t(i)].Info.StyleIndex;
    if (style >= 0) return LayoutText(i, cursor, metrics, scaledLeftMargin);
    if (style == siControl)
        LayoutControl(i, cursor, metrics, scaledLeftMargin);
    else if (style == siBreak)
        LayoutBreak(i, cursor, scaledLeftMargin);
    return true;
}

// Shifts every piece from the open line's first piece to the end of the list, which is the whole
// open line. When no line has started yet, it shifts from piece 0.
void TArticleDocument::MoveLine(const TLayoutCursor& c, int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    const int first = std::max(c.LineStart, 0);
    for (int j = int(PieceList.size()) - 1; j >= first; --j) {
        PieceList[size_t(j)].Left += dx;
        PieceList[size_t(j)].Top += dy;
    }
}

// The x of the open line's first piece without the margin, or 0 when no line is open. Centring
// uses it as room that the line can give up by moving left.
int TArticleDocument::LineFirstPieceOffset(const TLayoutCursor& c, int leftMargin) const {
    if (c.LineStart < 0) return 0;
    return PieceList[size_t(c.LineStart)].Left - leftMargin;
}

// Splits one item into pieces that fit in the room between the indents. A piece only ends where
// the room ran out, so every piece after the first starts a new line.
bool TArticleDocument::LayoutText(int i, TLayoutCursor& c, TViewMetrics& metrics, int leftMargin) {
    const TItem& item = ItemList[size_t(i)];
    const TLineInfo& li = item.Info;
    // A style the metrics do not know stops the whole layout.
    if (li.StyleIndex >= metrics.StyleCount()) return false;

    const TFontMetricsInfo fm = metrics.GetFontMetrics(li.StyleIndex);
    const int A = fm.Ascent, D = fm.Descent, E = fm.ExternalLeading;
    const int L = li.Para.LeftIndent, F = li.Para.FirstLineIndent;
    const int LS = li.Para.LineSpacing, PS = li.Para.ParaSpacing;
    const int room = LayoutWidth - li.Para.RightIndent;
    const bool jump = IsJumpStyle(li.StyleIndex);

    const QStringView text(item.Text);
    const int n = int(text.size());
    if (n > 0) {
        // The real advances of the whole item, once: a piece's width is a difference of two sums.
        metrics.CharAdvances(li.StyleIndex, text, Advances);
        // Cumulative[k] is the width of the first k characters. Advances and Cumulative are member
        // buffers reused for each item.
        Cumulative.resize(size_t(n) + 1);
        Cumulative[0] = 0;
        for (int k = 0; k < n; ++k)
            Cumulative[size_t(k) + 1] = Cumulative[size_t(k)] + Advances[size_t(k)];
    }

    // An item that continues a line where none is open (after a break) starts a line of its own.
    bool newLine = !li.ContinuesLine || !c.LineOpen;
    // Only an item that starts a paragraph gets the first-line indent and, once, the paragraph
    // spacing.
    bool firstLine = !li.ContinuesLine;
    bool paraStart = firstLine;
    // The x of the item's first piece if that piece starts a line.
    int indent = firstLine ? L + F : L;
    bool firstPiece = true;
    int pos = 0;
    while (pos < n) {
        if (newLine) {
            c.CurX = firstLine ? L + F : L;
            firstLine = false;
        }
        const int shift = (firstPiece && li.Centered && !newLine) ? LineFirstPieceOffset(c, leftMargin) : 0;
        // For a centred line, the offset of its first piece counts as room, since the line is
        // re-centred around the new piece.
        const int avail = room - c.CurX + shift;
        const int restLen = n - pos;
        // The characters whose advances add up to no more than the room.
        const int base = Cumulative[size_t(pos)];
        // Finds the first sum beyond base + avail. With advances 5, 5, 5 and avail 12, the sums
        // are 5, 10, 15, so fit is 2. long long keeps base + avail from overflowing.
        const auto end = std::upper_bound(Cumulative.begin() + pos + 1, Cumulative.begin() + n + 1,
                                          static_cast<long long>(base) + avail,
                                          [](long long v, int cum) { return v < cum; });
        int fit = int(end - (Cumulative.begin() + pos + 1));
        // At least one character per piece, so the loop always advances.
        if (fit == 0) fit = 1;
        // A piece holds at most MaxPieceChars characters.
        fit = std::min(fit, MaxPieceChars);
        // Never between the halves of a surrogate pair: the cut goes before the pair, or after it
        // when the pair is what is forced onto the line.
        if (fit < restLen && text[pos + fit].isLowSurrogate() && text[pos + fit - 1].isHighSurrogate())
            fit += fit > 1 ? -1 : 1;

        int pieceLen = restLen;
        int consumed = restLen;
        if (fit < restLen) {
            // The last space among the characters that fit. For "ab cd" with fit 4, the space is
            // at 2, so the piece is "ab" and the next one starts at "cd". A space at 0 gives an
            // empty piece.
            int space = -1;
            for (int k = fit - 1; k >= 0; --k) {
                if (text[pos + k] == u' ') {
                    space = k;
                    break;
                }
            }
            if (space >= 0) {
                pieceLen = space;
                consumed = space + 1; // the space at the wrap belongs to no piece
            } else if (!newLine) {
                // No piece is made here; the next pass redoes the fit on a fresh line.
                c.CurX = L; // the word moves whole to a new line
                newLine = true;
                continue;
            } else {
                // A word longer than the line is cut where the room ends (at least one character).
                pieceLen = fit;
                // Cuts a word that is longer than a fresh line where the room ends.
                consumed = fit;
            }
        }

        TDrawLineInfo p;
        p.ItemNumber = i;
        // Text positions in pieces are 1-based.
        p.TextPos = pos + 1;
        p.TextLength = pieceLen;
        p.Width = Cumulative[size_t(pos + pieceLen)] - Cumulative[size_t(pos)];
        p.Height = A + D;
        if (!newLine) {
            if (li.Centered) {
                // Re-centres the whole line around the new piece. With room 100 and a first piece
                // at 40 of width 20 (CurX 60), a piece of width 10 gives shift 40 and delta
                // ((100-60-10+40)/2)-40 = -5. The line then starts at 35 and spans 30.
                const int delta = ((room - c.CurX - p.Width + shift) / 2) - shift;
                c.CurX += delta;
                MoveLine(c, delta, 0);
            }
            // A taller font lowers the baseline and pushes the line's earlier pieces down with it.
            if (c.LineAscent < E + A) {
                const int dy = E + A - c.LineAscent;
                MoveLine(c, 0, dy);
                c.Baseline += dy;
                c.LineAscent = E + A;
            }
            p.Top = c.Baseline - A;
            p.StartsLine = false;
        } else {
            p.StartsLine = true;
            c.CurX = li.Centered ? ((room - indent - p.Width) / 2) + indent : indent;
            // The new line begins below the previous descent, the leading and the line spacing.
            // With baseline 100, descent 4, leading 2, ascent 12 and spacing 0, the top is 106 and
            // the baseline is 118.
            p.Top = c.Baseline + c.LineDescent + E + LS;
            c.Baseline += c.LineDescent + E + A + LS;
            if (paraStart) {
                p.Top += PS;
                c.Baseline += PS;
            }
            c.LineAscent = E + A;
        }
        paraStart = false;
        p.Left = c.CurX + leftMargin;
        PieceList.push_back(p);
        const int index = int(PieceList.size()) - 1;
        // Records the line's first piece for MoveLine and for centring.
        if (p.StartsLine) c.LineStart = index;
        // All pieces of one item share one jump id, which is also stored on the item. The id
        // advances after the item.
        if (jump) {
            JumpList.push_back({p.Left, p.Top, p.Width, p.Height, NextJumpId, index});
            ItemList[size_t(i)].Info.JumpId = NextJumpId;
        }
        // The line's descent restarts with each line and otherwise grows to the largest one.
        if (p.StartsLine || c.LineDescent < D) c.LineDescent = D;
        c.LineOpen = true;
        c.CurX += p.Width;
        newLine = true;
        indent = L;
        firstPiece = false;
        pos += consumed;
    }
    if (jump) ++NextJumpId;
    return true;
}

// Places a control as one piece of size w by h+2, with padding P. It moves to a new line only when
// it would overrun the room on a continuing line; on a fresh line it is placed whatever its width.
void TArticleDocument::LayoutControl(int i, TLayoutCursor& c, TViewMetrics& metrics, int leftMargin) {
    const TLineInfo& li = ItemList[size_t(i)].Info;
    const QSize size = metrics.ControlSize(i, li);
    const int w = size.width(), h = size.height();
    const TControlPadding& P = li.Para.ControlPadding;
    const int L = li.Para.LeftIndent, F = li.Para.FirstLineIndent;
    const int LS = li.Para.LineSpacing, PS = li.Para.ParaSpacing;
    const int room = LayoutWidth - li.Para.RightIndent;
    // The piece reaches P.Bottom + 2 below the baseline; the line's descent covers all of
    // it, so the next line never starts inside the control's piece.
    const int descent = P.Bottom + 2;

    bool newLine = !li.ContinuesLine || !c.LineOpen;
    bool firstLine = !li.ContinuesLine;
    const bool paraStart = firstLine;
    const int indent = firstLine ? L + F : L;
    int shift = 0;
    bool firstAttempt = true;
    // Runs at most twice: once on the open line, and once more on a new line if the control does
    // not fit.
    for (;;) {
        if (newLine) {
            c.CurX = firstLine ? L + F : L;
            firstLine = false;
        } else {
            // Left padding comes only before a control that continues a line.
            c.CurX += P.Left;
        }
        // The centring offset is taken only on the first attempt, while the control may still join
        // the open line.
        shift = (firstAttempt && li.Centered && !newLine) ? LineFirstPieceOffset(c, leftMargin) : 0;
        firstAttempt = false;
        if (!newLine && room - c.CurX + shift < w) {
            c.CurX = L;
            newLine = true;
            continue;
        }
        break;
    }

    TDrawLineInfo p;
    if (!newLine) {
        if (li.Centered) {
            const int delta = ((room - c.CurX - w + shift) / 2) - shift;
            c.CurX += delta;
            MoveLine(c, delta, 0);
        }
        // The control needs h + 2 - P.Bottom above the baseline; a taller need pushes the line
        // down, as for text.
        const int ascent = h + 2 - P.Bottom;
        if (c.LineAscent < ascent) {
            const int dy = ascent - c.LineAscent;
            MoveLine(c, 0, dy);
            c.Baseline += dy;
            c.LineAscent = ascent;
        }
        p.StartsLine = false;
    } else {
        p.StartsLine = true;
        c.CurX = li.Centered ? ((room - indent - w) / 2) + indent : indent;
        // Unlike text, no external leading is added between lines here.
        c.Baseline += c.LineDescent + h + 2 + LS;
        if (paraStart) c.Baseline += PS;
        c.LineAscent = h + 2 - P.Bottom;
        c.LineDescent = descent;
    }
    p.Left = c.CurX + leftMargin;
    // The piece's bottom is Baseline + P.Bottom + 2, which matches the descent above.
    p.Top = c.Baseline - h + P.Bottom;
    p.Width = w;
    p.Height = h + 2;
    p.ItemNumber = i;
    PieceList.push_back(p);
    if (p.StartsLine) c.LineStart = int(PieceList.size()) - 1;
    if (p.StartsLine || c.LineDescent < descent) c.LineDescent = descent;
    c.LineOpen = true;
    c.CurX += w + P.Right;
}

// The rule is an 11-pixel piece that starts where the previous line's descent ends. It spans from
// the first-line indent to the right indent and is never a line start.
void TArticleDocument::LayoutBreak(int i, TLayoutCursor& c, int leftMargin) {
    const TLineInfo& li = ItemList[size_t(i)].Info;
    const int half = 5;
    TDrawLineInfo p;
    p.Left = leftMargin + li.Para.FirstLineIndent;
    p.Top = c.Baseline + c.LineDescent;
    p.Width = LayoutWidth - li.Para.RightIndent - li.Para.FirstLineIndent;
    p.Height = 2 * half + 1;
    p.ItemNumber = i;
    p.StartsLine = false;
    PieceList.push_back(p);
    // The baseline moves to the rule's bottom. With the descent and ascent set to 5, the next
    // line's top falls 5 pixels below the rule.
    c.Baseline += c.LineDescent + 2 * half + 1;
    c.LineDescent = half;
    c.LineAscent = half;
    c.LineOpen = false; // a break ends its line
}

void TArticleDocument::UpdateJumpPositions() {
    for (TJumpInfo& j : JumpList) {
        // Jumps whose piece index is out of range keep their old position.
        if (!ValidPiece(j.PieceIndex)) continue;
        j.Left = PieceList[size_t(j.PieceIndex)].Left;
        j.Top = PieceList[size_t(j.PieceIndex)].Top;
    }
}

// Reads only the items and needs no layout; it is 0 when there is no control.
int TArticleDocument::GetWidestControl(TViewMetrics& metrics) const {
    int widest = 0;
    for (int i = 0; i < int(ItemList.size()); ++i) {
        const TLineInfo& li = ItemList[size_t(i)].Info;
        if (li.StyleIndex == siControl) widest = std::max(widest, metrics.ControlSize(i, li).width());
    }
    return widest;
}

// Searches the piece tops for y. It returns 0 when there are no pieces or when y is at or above
// the first piece.
int TArticleDocument::FindFirstVisiblePiece(int y) const {
    const int count = int(PieceList.size());
    if (count == 0 || y <= PieceList[0].Top) return 0;
    // Looks for a mid where the top before it is above y and its own top is not. If the loop ends
    // without a break, the last mid probed is used.
    int lo = 1, hi = count - 1, mid = 1;
    while (hi - lo > 1) {
        mid = (lo + hi) / 2;
        if (y > PieceList[size_t(mid)].Top)
            lo = mid;
        else if (y > PieceList[size_t(mid) - 1].Top)
            break;
        else
            hi = mid;
    }
    // With one piece the loop never runs and mid stays 1, so it is brought back to 0.
    if (mid >= count) mid = count - 1;
    // Back to the last piece of the second line above the one found.
    while (mid > 0 && !PieceList[size_t(mid)].StartsLine)
        --mid;
    if (mid > 0) --mid;
    while (mid > 0 && !PieceList[size_t(mid)].StartsLine)
        --mid;
    if (mid > 0) --mid;
    return mid;
}

int TArticleDocument::FirstVisibleItem(int y) const {
    int i = FindFirstVisiblePiece(y);
    // On an empty layout, FindFirstVisiblePiece returns 0, which becomes -1 here and gives item
    // -1.
    if (i >= int(PieceList.size())) i = int(PieceList.size()) - 1;
    if (i < 0) return -1;
    return PieceList[size_t(i)].ItemNumber;
}

// ---------------------------------------------------------------- hit tests

QStringView TArticleDocument::PieceText(int piece) const {
    const TDrawLineInfo& p = PieceList[size_t(piece)];
    const TItem& item = ItemList[size_t(p.ItemNumber)];
    // Controls, breaks and empty pieces have no text.
    if (item.Info.StyleIndex < 0 || p.TextLength <= 0) return {};
    return QStringView(item.Text).mid(p.TextPos - 1, p.TextLength);
}

// Counts the leading characters of `text` (at most `count`) whose advances add up to no more than
// maxWidth, and writes their width to `width` when it is given. Advances 6, 6, 6 with maxWidth 13
// give 2 and width 12. A negative maxWidth or an unknown style gives 0.
int TArticleDocument::MeasureFit(TViewMetrics& metrics, int style, QStringView text, int count, int maxWidth,
                                 int* width) {
    count = std::clamp(count, 0, int(text.size()));
    int fit = 0, sum = 0;
    if (count > 0 && style >= 0 && style < metrics.StyleCount()) {
        std::vector<int> advances;
        metrics.CharAdvances(style, text.left(count), advances);
        while (fit < count && sum + advances[size_t(fit)] <= maxWidth)
            sum += advances[size_t(fit++)];
    }
    if (width) *width = sum;
    return fit;
}

// Maps a point to a piece and a 1-based character position. Text positions run from 1 to
// TextLength + 1, and a non-text piece gets 0 before it and 1 on it. pieceNo is -1 only when there
// are no pieces.
void TArticleDocument::HitTestPosition(TViewMetrics& metrics, int x, int y, int& pieceNo, int& pos) const {
    const int count = int(PieceList.size());
    pos = 0;
    if (count == 0) {
        pieceNo = -1;
        return;
    }
    auto top = [&](int k) { return PieceList[size_t(k)].Top; };
    auto bottom = [&](int k) { return PieceList[size_t(k)].Top + PieceList[size_t(k)].Height; };
    // Position 0 is before a non-text piece, and 1 is before a text piece's first character.
    auto startPos = [&](int k) { return IsTextPiece(k) ? 1 : 0; };

    int K;
    if (bottom(0) > y) {
        K = 0;
    } else {
        // Finds the last piece whose top is at or above y. This piece marks the line.
        int lo = 1, hi = count - 1;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (top(mid) <= y)
                lo = mid;
            else
                hi = mid;
        }
        K = top(hi) <= y ? hi : lo;
    }
    int first = K, last = K;
    // The line is the run of neighbouring pieces that overlap piece K vertically.
    while (first > 0 && bottom(first - 1) > top(K))
        --first;
    while (last < count - 1 && top(last + 1) < bottom(K))
        ++last;
    int boxLeft = PieceList[size_t(first)].Left, boxTop = top(first);
    int boxRight = boxLeft + PieceList[size_t(first)].Width, boxBottom = bottom(first);
    for (int k = first + 1; k <= last; ++k) {
        boxLeft = std::min(boxLeft, PieceList[size_t(k)].Left);
        boxTop = std::min(boxTop, top(k));
        boxRight = std::max(boxRight, PieceList[size_t(k)].Left + PieceList[size_t(k)].Width);
        boxBottom = std::max(boxBottom, bottom(k));
    }

    // Above or left of the line's bounding box: the start of the line.
    if (y < boxTop || x < boxLeft) {
        pieceNo = first;
        pos = startPos(first);
        return;
    }
    // Below or right of the box: the start of the next line. On the last line it is the position
    // after the document's last piece.
    if (y > boxBottom || x > boxRight) {
        if (last + 1 < count) {
            pieceNo = last + 1;
            pos = startPos(last + 1);
        } else {
            pieceNo = count - 1;
            pos = PieceList[size_t(count) - 1].TextLength + 1;
        }
        return;
    }
    int found = -1;
    for (int k = first; k <= last; ++k) {
        const TDrawLineInfo& p = PieceList[size_t(k)];
        // When pieces overlap at x, the later piece wins.
        if (p.Left <= x && x <= p.Left + p.Width) found = k;
    }
    if (found < 0) {
        // In a gap between two pieces of the line: before the piece that follows the gap.
        for (int k = first; k <= last; ++k) {
            if (PieceList[size_t(k)].Left > x) {
                pieceNo = k;
                pos = startPos(k);
                return;
            }
        }
        // Right of every piece yet inside the box: the end of the line's last piece.
        pieceNo = last;
        pos = IsTextPiece(last) ? PieceList[size_t(last)].TextLength + 1 : 1;
        return;
    }
    pieceNo = found;
    if (!IsTextPiece(found)) {
        pos = 1;
        return;
    }
    const TDrawLineInfo& p = PieceList[size_t(found)];
    const int style = ItemList[size_t(p.ItemNumber)].Info.StyleIndex;
    // With advances 6, 6, 6 and x 13 pixels into a 3-character piece, fit is 2 and pos is 3. At 40
    // pixels, fit is 3 and pos stays 3, the last character.
    const int fit = MeasureFit(metrics, style, PieceText(found), p.TextLength, x - p.Left);
    // Text positions start at 1, in an empty piece too (a space left alone at a wrap): position 0
    // would stand for the character before the piece, which another piece shows.
    pos = std::max(std::min(fit + 1, p.TextLength), 1);
}

// Returns the piece whose rectangle holds the point, with right and bottom edges excluded, or -1
// if none does.
int TArticleDocument::PieceAtPoint(int x, int y) const {
    const int count = int(PieceList.size());
    if (count == 0) return -1;
    auto contains = [&](int k) {
        const TDrawLineInfo& p = PieceList[size_t(k)];
        return p.Left <= x && x < p.Left + p.Width && p.Top <= y && y < p.Top + p.Height;
    };
    if (contains(0)) return 0;
    // Finds the last piece whose top is not below y.
    int lo = 1, hi = count - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (PieceList[size_t(mid)].Top <= y)
            lo = mid;
        else
            hi = mid;
    }
    // Only a single-piece layout reaches here with lo = count, and contains(0) has already checked
    // that piece.
    if (lo >= count) return -1;
    // Moves back to the first piece that does not overlap the piece before it, so the scan starts
    // at the top of a line.
    while (lo > 0 &&
           PieceList[size_t(lo) - 1].Top + PieceList[size_t(lo) - 1].Height > PieceList[size_t(lo)].Top)
        --lo;
    // Two consecutive lines from there; a line is the pieces whose top is not below its
    // first piece's bottom - 1.
    int k = lo;
    for (int line = 0; line < 2 && k < count; ++line) {
        const int limit = PieceList[size_t(k)].Top + PieceList[size_t(k)].Height - 1;
        const int lineFirst = k;
        while (k < count && (k == lineFirst || PieceList[size_t(k)].Top <= limit)) {
            if (contains(k)) return k;
            ++k;
        }
    }
    return -1;
}

// Returns false only when no piece is under the point. For controls, breaks, empty pieces or a
// delimiter under the pointer, it returns true with an empty word.
bool TArticleDocument::WordAt(TViewMetrics& metrics, int x, int y, const QString& delimiters, QString& word,
                              int& style) const {
    const int p = PieceAtPoint(x, y);
    if (p < 0) return false;
    const TDrawLineInfo& piece = PieceList[size_t(p)];
    style = ItemList[size_t(piece.ItemNumber)].Info.StyleIndex;
    word.clear();
    if (style < 0) return true;
    const QStringView text = PieceText(p);
    const int length = int(text.size());
    if (length == 0) return true;
    const int fit = MeasureFit(metrics, style, text, length, x - piece.Left);
    const int k = std::min(fit + 1, length) - 1; // 0-based character under the pointer
    auto isDelimiter = [&](QChar c) { return delimiters.contains(c); };
    if (isDelimiter(text[k])) return true;
    // The word grows only within this piece's text. For "big cat" with delimiter " " and the
    // pointer over 'a' (k 5), it gives "cat".
    int from = k, to = k;
    while (from > 0 && !isDelimiter(text[from - 1]))
        --from;
    while (to + 1 < length && !isDelimiter(text[to + 1]))
        ++to;
    word = text.mid(from, to - from + 1).toString();
    return true;
}

// ---------------------------------------------------------------- selection

void TArticleDocument::SelectionBounds(int& startPiece, int& endPiece, int& startPos, int& endPos) const {
    // The stored ends can be in either order; this gives them in document order, or -1 and 0 when
    // either piece is out of range.
    startPiece = SelStartPiece;
    endPiece = SelEndPiece;
    startPos = SelStartPos;
    endPos = SelEndPos;
    if (!ValidPiece(startPiece) || !ValidPiece(endPiece)) {
        startPiece = endPiece = -1;
        startPos = endPos = 0;
        return;
    }
    if (endPiece < startPiece) {
        std::swap(startPiece, endPiece);
        std::swap(startPos, endPos);
    } else if (startPiece == endPiece && endPos < startPos) {
        std::swap(startPos, endPos);
    }
}

// Converts piece positions to item text positions: position 3 in a piece with TextPos 11 is item
// position 13. Item positions outlive a relayout, which clears the piece selection, and
// RestoreSelection maps them back.
void TArticleDocument::SelectionItemBounds(int& startItem, int& endItem, int& startPos, int& endPos) const {
    int sp, ep, spos, epos;
    SelectionBounds(sp, ep, spos, epos);
    if (sp == -1) {
        startItem = endItem = -1;
        startPos = endPos = 0;
        return;
    }
    auto toItem = [&](int piece, int pos, int& item, int& itemPos) {
        const TDrawLineInfo& p = PieceList[size_t(piece)];
        item = p.ItemNumber;
        itemPos = IsTextPiece(piece) ? pos + p.TextPos - 1 : pos;
    };
    toItem(sp, spos, startItem, startPos);
    toItem(ep, epos, endItem, endPos);
}

bool TArticleDocument::FindBound(int item, int q, int& piece, int& piecePos) const {
    // Pieces are in item order: find the range of this item's pieces.
    const auto byItem = [](const TDrawLineInfo& p, int n) { return p.ItemNumber < n; };
    // Pieces are appended in item order, so ItemNumber is sorted and lower_bound applies.
    const auto begin = std::lower_bound(PieceList.begin(), PieceList.end(), item, byItem);
    const int first = int(begin - PieceList.begin());
    int last = first - 1;
    while (last + 1 < int(PieceList.size()) && PieceList[size_t(last) + 1].ItemNumber == item)
        ++last;
    // An item with no pieces, such as empty text or an item after a layout that stopped, cannot be
    // found.
    if (first > last) return false;
    // A non-text item has one piece, and its position is kept as it is.
    if (!IsTextPiece(first)) {
        piece = first;
        piecePos = q;
        return true;
    }
    const int itemLength = int(ItemList[size_t(item)].Text.size());
    for (int i = first; i <= last; ++i) {
        const TDrawLineInfo& p = PieceList[size_t(i)];
        const int o = p.TextPos;
        const bool inside = o <= q && q < o + p.TextLength;
        // A position after the item's end goes to its last piece, and one before the first piece
        // goes to that piece.
        const bool beyondEnd = q > itemLength && i == last;
        const bool beforeStart = q < o && i == first;
        if (inside || beyondEnd || beforeStart) {
            piece = i;
            // A piece with TextPos 11 and length 5 maps item position 13 to 3.
            piecePos = std::clamp(q - o + 1, 0, p.TextLength + 1);
            return true;
        }
    }
    // A position no piece shows (the space left out at a wrap): the nearest piece end.
    int best = -1, bestDistance = 0;
    for (int i = first; i <= last; ++i) {
        const TDrawLineInfo& p = PieceList[size_t(i)];
        // The distance to this piece's nearer end. On a tie the earlier piece is kept.
        const int distance = q < p.TextPos ? p.TextPos - q : q - (p.TextPos + p.TextLength);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
            piecePos = q < p.TextPos ? 1 : p.TextLength + 1;
        }
    }
    piece = best;
    return true;
}

void TArticleDocument::RestoreSelection(int startItem, int endItem, int startPos, int endPos) {
    // A negative item, as SelectionItemBounds gives for no selection, leaves the current selection
    // as it is.
    if (startItem < 0 || endItem < 0) return;
    int sp, spos, ep, epos;
    // If either bound no longer has a piece, the selection is cleared.
    if (!FindBound(startItem, startPos, sp, spos) || !FindBound(endItem, endPos, ep, epos)) {
        SelStartPiece = SelEndPiece = -1;
        SelStartPos = SelEndPos = 0;
        return;
    }
    SelStartPiece = sp;
    SelStartPos = spos;
    SelEndPiece = ep;
    SelEndPos = epos;
}

bool TArticleDocument::HasSelection() const {
    int sp, ep, spos, epos;
    SelectionBounds(sp, ep, spos, epos);
    if (sp == -1 || ep == -1) return false;
    // Equal start and end positions in one piece count as no selection.
    return !(sp == ep && spos == epos);
}

// Copies the selection in item positions. The end position is excluded, non-text items add only
// their line break, and each item that starts a paragraph is preceded by a CR.
QString TArticleDocument::SelectedText() const {
    if (!HasSelection()) return {};
    int s, e, so, eo;
    SelectionItemBounds(s, e, so, eo);
    auto isText = [&](int item) { return ItemList[size_t(item)].Info.StyleIndex >= 0; };
    // Within one item the text runs from `so` up to but not including `eo`.
    if (s == e) return isText(s) ? CopyChars(ItemList[size_t(s)].Text, so, eo) : QString();
    QString result;
    if (isText(s)) result = CopyChars(ItemList[size_t(s)].Text, so, INT_MAX);
    for (int k = s + 1; k <= e; ++k) {
        const TItem& item = ItemList[size_t(k)];
        if (!item.Info.ContinuesLine) result += QLatin1Char('\r');
        if (!isText(k)) continue;
        result += (k == e) ? CopyChars(item.Text, 1, eo) : item.Text;
    }
    // Turns the lone CRs added above into CR LF.
    return NormalizeLineBreaks(result);
}

bool TArticleDocument::SelectAll() {
    if (PieceList.empty()) return false;
    const int last = int(PieceList.size()) - 1;
    SelStartPiece = 0;
    SelEndPiece = last;
    SelStartPos = 0;
    // The end goes after the last character of a text piece, or to 0 on a non-text piece.
    SelEndPos = IsTextPiece(last) ? PieceList[size_t(last)].TextLength + 1 : 0;
    return true;
}

// Also ends a selection drag in progress.
void TArticleDocument::DropSelection() {
    Selecting = false;
    SelStartPiece = SelEndPiece = -1;
    SelStartPos = SelEndPos = 0;
}

// Gives the 0-based half-open range of piece i's characters that the selection covers, or an empty
// span when it covers none. A one-piece selection from 2 to 4 on a 5-character piece gives [1, 3).
TSelSpan TArticleDocument::SelectedSpan(int i) const {
    int sp, ep, spos, epos;
    SelectionBounds(sp, ep, spos, epos);
    const int length = PieceList[size_t(i)].TextLength;
    auto span = [&](int from, int to) {
        from = std::clamp(from, 0, length);
        to = std::clamp(to, 0, length);
        return TSelSpan{from, std::max(from, to)};
    };
    if (sp < 0 || i < sp || i > ep) return {};
    // The whole piece is selected when it lies between the ends, when it is the start at position
    // 1 or before, or when it is the end with the end position past its last character.
    if ((sp < i && i < ep) || (i == sp && sp != ep && spos <= 1) || (i == ep && ep != sp && length < epos))
        return span(0, length);
    if (i == sp && sp == ep && length >= epos) return span(spos - 1, epos - 1);
    // The start piece of a selection that runs on past it: from the start position to the piece's
    // end.
    if (i == sp) return span(spos - 1, length);
    return span(0, epos - 1); // i == ep != sp, length >= epos
}
