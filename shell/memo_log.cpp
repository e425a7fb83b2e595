#include "memo_log.h"

#include <QPlainTextEdit>

namespace shell {

void MemoLog::clear() {
    memo_->clear();
}

void MemoLog::append(std::u16string_view line) {
    memo_->appendPlainText(QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size())));
}

} // namespace shell
