#pragma once

#include "driver/command_run.h"

class QPlainTextEdit;

namespace shell {

// The operation log, kept in the command panel's memo.
class MemoLog : public driver::OperationLog {
public:
    explicit MemoLog(QPlainTextEdit* memo) : memo_(memo) {}
    void clear() override;
    void append(std::u16string_view line) override;

private:
    QPlainTextEdit* memo_;
};

} // namespace shell
