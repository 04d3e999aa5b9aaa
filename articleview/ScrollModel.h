#pragma once
// The scroll positions of a view and the rules of its two scroll bars, without a widget.
// The vertical position counts steps of StepHeight pixels, the horizontal one pixels.
#include <optional>

struct TScrollModel {
    // Scroll-bar request codes.
    enum TScrollCode : int {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_TOP = 6,
        SB_BOTTOM = 7,
    };
    static constexpr int SB_LINELEFT = SB_LINEUP;
    static constexpr int SB_LINERIGHT = SB_LINEDOWN;
    static constexpr int SB_PAGELEFT = SB_PAGEUP;
    static constexpr int SB_PAGERIGHT = SB_PAGEDOWN;
    // A page is this many steps, whatever the client height.
    static constexpr int PageSteps = 10;
    // The layout keeps the vertical range at about this many steps by growing the step.
    static constexpr int MaxSteps = 30000;

    int StepHeight = 10;
    int ScrollLeft = 0;
    int TopStep = 0;
    int DocWidth = 0;
    int DocSteps = 0;
    int VPage = 0; // client height div StepHeight at the last range update
    int HPage = 0; // client width at the last range update
    bool Tracking = true;

    // Stores the document size and the pages: vertical range 0 ... docSteps, horizontal
    // range 0 ... docWidth - 1.
    void SetScrollRanges(int docWidth, int docSteps, int clientWidth, int clientHeight);
    // The largest position each bar accepts: range maximum - page + 1, never below 0.
    int GetMaxTopStep() const;
    int GetMaxScrollLeft() const;
    // A bar whose whole range fits into its page is shown disabled.
    bool VScrollEnabled() const { return GetMaxTopStep() > 0; }
    bool HScrollEnabled() const { return GetMaxScrollLeft() > 0; }
    int ClampTopStep(long long y) const;
    int ClampScrollLeft(long long x) const;
    // The position a scroll request asks for; nothing for ignored requests.
    std::optional<long long> VScrollTarget(int code, int thumbPos) const;
    std::optional<long long> HScrollTarget(int code, int thumbPos) const;
    // The step height for a document of layoutHeight pixels: grown so that the range stays
    // near MaxSteps steps, never shrunk.
    static int GrownStepHeight(int stepHeight, int layoutHeight);
    // Whether SetStepHeight accepts a step for a laid-out height.
    static bool StepHeightAccepted(int step, int layoutHeight);
};
