#pragma once

class QWidget;

namespace shell {

// For the start-up benchmark: when `asked` (DRVTEST_QUIT_AFTER_FIRST_FRAME), the
// application writes "first frame painted at <ns>" on standard output once
// the window's first frame is painted (the steady clock, which every process
// on the machine shares) and quits. Otherwise does nothing.
void quitAfterFirstFrameWhenAsked(QWidget& window, bool asked);

} // namespace shell
