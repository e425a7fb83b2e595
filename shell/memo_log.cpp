#include "memo_log.h"

#include <QPlainTextEdit>

namespace shell {

void MemoLog::clear() {
    memo_->clear();
}

void MemoLog::append(std::u16string_view line) {
    memo_->appendPlainText(QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size())));
    // Painted now: the line announcing a driver call is seen while the call
    // blocks the window.
    memo_->viewport()->repaint();
}

} // namespace shell
