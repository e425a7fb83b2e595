#include "memo_log.h"

#include "driver/readable_text.h"

#include <QPlainTextEdit>

#include <iostream>

namespace shell {

void MemoLog::clear() {
    memo_->clear();
}

void MemoLog::append(std::u16string_view line) {
    const std::u16string shown = driver::readableText(line, std::cerr);
    memo_->appendPlainText(QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size())));
    // Painted now: the line announcing a driver call is seen while the call
    // blocks the window.
    memo_->viewport()->repaint();
}

} // namespace shell
