/*
 * Keeps both scroll positions as plain numbers and turns range updates and scroll requests into
 * positions within limits. SetScrollRanges stores the document size and both pages, and the Get
 * and Clamp functions read those stored values, so limits are only current after it has run. The
 * target functions return raw positions in long long; callers pass them through ClampTopStep or
 * ClampScrollLeft. GrownStepHeight and StepHeightAccepted let the layout keep the vertical step
 * count near MaxSteps.
 */
#include "articleview/ScrollModel.h"

#include <algorithm>

void TScrollModel::SetScrollRanges(int docWidth, int docSteps, int clientWidth, int clientHeight) {
    DocWidth = docWidth;
    DocSteps = docSteps;
    // The page counts whole steps: a client height of 95 with StepHeight 10 gives 9. A negative
    // height, or a step of 0 or less, gives 0, so there is never a division by zero.
    VPage = StepHeight > 0 ? std::max(clientHeight, 0) / StepHeight : 0;
    HPage = std::max(clientWidth, 0);
}

int TScrollModel::GetMaxTopStep() const {
    // Example: DocSteps 100 and VPage 9 give 100 - 8 = 92. With VPage 0 the limit is DocSteps
    // itself.
    return std::max(0, DocSteps - std::max(VPage - 1, 0));
}

int TScrollModel::GetMaxScrollLeft() const {
    // The range ends at DocWidth - 1: DocWidth 1000 and HPage 300 give 999 - 299 = 700.
    return std::max(0, (DocWidth - 1) - std::max(HPage - 1, 0));
}

int TScrollModel::ClampTopStep(long long y) const {
    // Clamping in long long lets a target beyond int, such as TopStep + PageSteps near INT_MAX,
    // clamp without wrapping.
    return int(std::clamp<long long>(y, 0, GetMaxTopStep()));
}

int TScrollModel::ClampScrollLeft(long long x) const {
    return int(std::clamp<long long>(x, 0, GetMaxScrollLeft()));
}

// A page is PageSteps, not VPage. SB_BOTTOM asks for DocSteps, which the clamp lowers to
// GetMaxTopStep.
std::optional<long long> TScrollModel::VScrollTarget(int code, int thumbPos) const {
    switch (code) {
    case SB_LINEUP:
        return TopStep - 1LL;
    case SB_LINEDOWN:
        return TopStep + 1LL;
    case SB_PAGEUP:
        return TopStep - (long long)PageSteps;
    case SB_PAGEDOWN:
        return TopStep + (long long)PageSteps;
    case SB_THUMBPOSITION:
        return thumbPos;
    case SB_THUMBTRACK:
        if (Tracking) return thumbPos;
        return std::nullopt;
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return DocSteps;
    default:
        return std::nullopt;
    }
}

std::optional<long long> TScrollModel::HScrollTarget(int code, int thumbPos) const {
    switch (code) {
    case SB_LINELEFT:
        // A horizontal line moves StepHeight pixels, and a page moves PageSteps times that.
        return ScrollLeft - (long long)StepHeight;
    case SB_LINERIGHT:
        return ScrollLeft + (long long)StepHeight;
    case SB_PAGELEFT:
        return ScrollLeft - (long long)PageSteps * StepHeight;
    case SB_PAGERIGHT:
        return ScrollLeft + (long long)PageSteps * StepHeight;
    case SB_THUMBPOSITION:
        return thumbPos;
    case SB_THUMBTRACK:
        if (Tracking) return thumbPos;
        return std::nullopt;
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return DocWidth;
    default:
        return std::nullopt;
    }
}

int TScrollModel::GrownStepHeight(int stepHeight, int layoutHeight) {
    // Example: step 10 and a layout of 600000 px make 60000 steps, which is over MaxSteps, so the
    // step becomes 600000 / 30000 = 20. A step of 0 or less comes back unchanged.
    if (stepHeight > 0 && layoutHeight / stepHeight > MaxSteps) return layoutHeight / MaxSteps;
    return stepHeight;
}

bool TScrollModel::StepHeightAccepted(int step, int layoutHeight) {
    // The positivity test runs first, so the division never sees a zero step.
    return step > 0 && layoutHeight / step <= MaxSteps;
}
