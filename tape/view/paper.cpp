#include "paper.h"

#include "tape.h"
#include "tape_lines.h"
#include "tape_model.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tape {
namespace {

const QColor paperColour{0xfd, 0xfc, 0xf5};
const QColor inkColour{0x1e, 0x1e, 0x28};
const QColor selectedColour{0xc8, 0xdc, 0xf8};
constexpr int margin = 8; // paper either side of the printed columns

// A piece of paper torn along a jagged edge: from `solid` (where the paper
// is whole) to the edge, whose points reach between `near` and `far`
// (towards the gap); `seed` varies the teeth so that the two sides of a
// tear do not mirror each other.
QPainterPath tornPiece(int left, int width, qreal solid, qreal near, qreal far, int tooth, int seed) {
    QPainterPath piece;
    piece.moveTo(left, solid);
    piece.lineTo(left, near);
    int step = 0;
    for (int x = left; x < left + width; x += tooth, ++step) {
        const int next = std::min(x + tooth, left + width);
        const qreal reach = ((step * 7 + seed) % 5) / 4.0; // 0..1
        piece.lineTo((x + next) / 2.0, near + (far - near) * reach);
        piece.lineTo(next, near);
    }
    piece.lineTo(left + width, solid);
    piece.closeSubpath();
    return piece;
}

} // namespace

Paper::Paper() {
    // Courier New where it is, else its metric twin (shell/fonts.cpp maps it).
    font_ = QFont(QStringLiteral("Courier New"));
    font_.setStyleHint(QFont::Monospace);
    font_.setFixedPitch(true);
    font_.setPointSize(11);
    const QFontMetrics metrics(font_);
    column_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    lineHeight_ = metrics.height() + 2;
    ascent_ = metrics.ascent() + 1;
}

int Paper::stripWidth() const {
    return 2 * margin + static_cast<int>(emulator::tapeWidth) * column_;
}

void Paper::paintRow(QPainter& painter, int left, int top, const TapeStore::Row& row, bool selected) const {
    const int width = stripWidth();
    painter.save();
    if (row.kind == TapeStore::Kind::Tear) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(paperColour);
        const qreal h = lineHeight_;
        const int tooth = std::max(4, column_ / 2);
        // The end of one document above, the start of the next below, a
        // strip of the desk between them.
        painter.drawPath(tornPiece(left, width, top, top + h * 0.22, top + h * 0.40, tooth, 0));
        painter.drawPath(tornPiece(left, width, top + h, top + h * 0.78, top + h * 0.60, tooth, 3));
        painter.restore();
        return;
    }
    painter.fillRect(QRect(left, top, width, lineHeight_), selected ? selectedColour : paperColour);
    painter.setPen(inkColour);
    painter.setFont(font_);
    const int x = left + margin;
    const int baseline = top + ascent_;
    const std::optional<WideLine> wide = row.wide ? wideForm(row.text) : std::nullopt;
    if (wide) {
        // Each character stretched over two columns, as the register prints it.
        painter.translate(x + static_cast<int>(wide->indent) * column_, baseline);
        painter.scale(2.0, 1.0);
        painter.drawText(0, 0, QString::fromStdString(wide->characters));
    } else {
        painter.drawText(x, baseline,
                         QString::fromUtf8(row.text.data(), static_cast<qsizetype>(row.text.size())));
    }
    painter.restore();
}

void PaperDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const auto* model = static_cast<const TapeModel*>(index.model());
    const int left = option.rect.left() + Paper::desk;
    paper_.paintRow(*painter, left, option.rect.top(), model->rowAt(index.row()),
                    (option.state & QStyle::State_Selected) != 0);
}

QSize PaperDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {paper_.stripWidth() + 2 * Paper::desk, paper_.lineHeight()};
}

} // namespace tape
