#include "tape_window.h"

#include "platform/files/atomic_file.h"
#include "state_folder.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace tape {
namespace {

// A change is read this long after the first notice of it, however many
// notices the emulator's writes give meanwhile: soon enough to see a
// document come out, seldom enough to cost a printing emulator little.
constexpr int gatherMilliseconds = 150;
constexpr int pollMilliseconds = 1000;
// The whole tape is saved as text up to this size (it is read at once).
constexpr std::uint64_t maxSavedTapeBytes = 256ull * 1024 * 1024;

QString qt(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A path that a word-wrapping label may break after each separator.
QString breakable(const QString& path) {
    QString text = path;
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
    return text;
}

// Qt's own conversions of the system's file names, in the system's
// separators.
QString qt(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QFileInfo(path).filePath());
}

std::filesystem::path native(const QString& file) {
    return QFileInfo(file).filesystemFilePath();
}

bool writeFile(const QString& file, std::string_view content, QString& why) {
    std::string cause;
    if (files::writeFileAtomicallyThroughLinks(native(file), content, cause))
        return true;
    why = QStringLiteral("Файл %1 не записан: %2").arg(file, qt(cause));
    return false;
}

} // namespace

TapeWindow::TapeWindow(const std::filesystem::path& folder, QWidget* parent)
    : QMainWindow(parent), folder_(folder), store_(tapeFileIn(folder)) {
    setObjectName(QStringLiteral("TapeWindow"));
    setWindowTitle(QStringLiteral("Лента ККТ — %1").arg(qt(folder_)));
    model_ = new TapeModel(store_, this);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("tapeView"));
    view_->setModel(model_);
    view_->setItemDelegate(new PaperDelegate(paper_, view_));
    // Every row is one line high: the view never lays out the rows it does
    // not show, however long the tape.
    view_->setUniformItemSizes(true);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setFrameShape(QFrame::NoFrame);
    QPalette desk = view_->palette();
    desk.setColor(QPalette::Base, deskColour);
    view_->setPalette(desk);
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);
    setCentralWidget(view_);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("tapeState"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The strip's width is narrow for a path: the label wraps, never cuts.
    status_->setWordWrap(true);
    statusBar()->addWidget(status_, 1);
    buildMenus();

    watcher_ = new QFileSystemWatcher(this);
    soon_ = new QTimer(this);
    soon_->setSingleShot(true);
    soon_->setInterval(gatherMilliseconds);
    poll_ = new QTimer(this);
    poll_->setInterval(pollMilliseconds);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &TapeWindow::scheduleRefresh);
    // The folder tells of a tape that appears or is replaced; the emulator's
    // state files change in it with every command, which say nothing new
    // while the tape itself is watched.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!watcher_->files().contains(qt(store_.file())))
            scheduleRefresh();
    });
    connect(soon_, &QTimer::timeout, this, &TapeWindow::refreshNow);
    connect(poll_, &QTimer::timeout, this, &TapeWindow::refreshNow);
    QScrollBar* bar = view_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        following_ = value >= bar->maximum();
        if (value == bar->minimum() && store_.hasEarlier())
            QTimer::singleShot(0, this, &TapeWindow::readEarlierKeepingView);
    });
    // New lines, or a window resized: the newest stays at the bottom while
    // the operator has not scrolled away from it.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (following_)
            bar->setValue(maximum);
    });

    const int width = paper_.stripWidth() + 2 * Paper::desk + view_->verticalScrollBar()->sizeHint().width();
    // The strip is as wide as the register's paper: no wider window.
    resize(width, 640);
    setFixedWidth(width);
    refreshNow();
    poll_->start();
}

void TapeWindow::buildMenus() {
    auto* menu = menuBar()->addMenu(QStringLiteral("&Лента"));
    const auto add = [this, menu](const QString& text, const QKeySequence& keys, auto slot,
                                  const char* name) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        menu->addAction(action);
        view_->addAction(action);
        return action;
    };
    add(QStringLiteral("&Копировать"), QKeySequence::Copy, &TapeWindow::copy, "copyAction");
    add(
        QStringLiteral("Выделить &всё"), QKeySequence::SelectAll, [this] { view_->selectAll(); },
        "selectAllAction");
    menu->addSeparator();
    add(QStringLiteral("Сохранить как &текст..."), QKeySequence::Save, &TapeWindow::askAndSaveText,
        "saveTextAction");
    add(QStringLiteral("Сохранить как &PNG..."), QKeySequence(), &TapeWindow::askAndSavePicture,
        "savePictureAction");
    menu->addSeparator();
    auto* close = new QAction(QStringLiteral("&Закрыть"), this);
    close->setObjectName(QStringLiteral("closeAction"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    menu->addAction(close);
}

void TapeWindow::scheduleRefresh() {
    if (!soon_->isActive())
        soon_->start();
}

void TapeWindow::refreshNow() {
    const bool following = following_;
    const bool replaced = model_->refresh();
    watchTheFile();
    showState();
    fillTheView();
    // The newest document at the bottom, unless the operator scrolled back
    // to read an earlier one.
    if (following || replaced) {
        following_ = true;
        view_->scrollToBottom();
    }
}

void TapeWindow::fillTheView() {
    // A tape whose end does not fill the window shows more of its past.
    while (store_.hasEarlier() &&
           static_cast<qint64>(model_->rowCount()) * paper_.lineHeight() < 2 * std::max(height(), 640)) {
        if (model_->loadEarlier() == 0)
            break;
    }
}

void TapeWindow::watchTheFile() {
    // The watch on a file ends when it is replaced or removed; the folder's
    // tells when it comes back.
    const QString file = qt(store_.file());
    const QString folder = qt(folder_);
    if (!watcher_->files().contains(file) && store_.state() == TapeStore::State::Shown)
        watcher_->addPath(file);
    if (!watcher_->directories().contains(folder) && std::filesystem::is_directory(folder_))
        watcher_->addPath(folder);
}

void TapeWindow::showState() {
    QString text;
    switch (store_.state()) {
    case TapeStore::State::Shown:
        text = QStringLiteral("Лента: %1").arg(breakable(qt(store_.file())));
        if (store_.earlierDropped())
            text += QStringLiteral(" (начало ленты не показано: в памяти не больше %1 МиБ)")
                        .arg(TapeStore::Limits{}.keptBytes >> 20);
        break;
    case TapeStore::State::Missing:
        text = QStringLiteral("Ленты ещё нет: ККТ ничего не печатала (%1)").arg(breakable(qt(store_.file())));
        break;
    case TapeStore::State::Failed:
        text = breakable(qt(store_.problem()));
        break;
    }
    status_->setText(text);
    status_->setToolTip(qt(store_.file()));
}

void TapeWindow::readEarlierKeepingView() {
    const QModelIndex top = view_->indexAt(QPoint(1, 1));
    const int added = model_->loadEarlier();
    if (added > 0 && top.isValid())
        view_->scrollTo(model_->index(top.row() + added), QAbstractItemView::PositionAtTop);
    showState();
}

std::vector<int> TapeWindow::chosenRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    if (!rows.empty())
        return rows;
    // The last document: the rows after the last tear.
    int first = model_->rowCount();
    while (first > 0 && model_->rowAt(first - 1).kind != TapeStore::Kind::Tear)
        --first;
    for (int row = first; row < model_->rowCount(); ++row)
        rows.push_back(row);
    return rows;
}

QString TapeWindow::selectedText() const {
    QString text;
    for (const int row : chosenRows()) {
        const TapeStore::Row line = model_->rowAt(row);
        text += QString::fromUtf8(line.text.data(), static_cast<qsizetype>(line.text.size()));
        text += QLatin1Char('\n');
    }
    return text;
}

QImage TapeWindow::selectedPicture() const {
    std::vector<int> rows = chosenRows();
    if (rows.size() > static_cast<std::size_t>(maxPictureRows))
        rows.erase(rows.begin(), rows.end() - maxPictureRows);
    const int height = static_cast<int>(rows.size()) * paper_.lineHeight() + 2 * Paper::desk;
    QImage picture(paper_.stripWidth() + 2 * Paper::desk, height, QImage::Format_RGB32);
    picture.fill(deskColour);
    QPainter painter(&picture);
    int top = Paper::desk;
    for (const int row : rows) {
        paper_.paintRow(painter, Paper::desk, top, model_->rowAt(row), false);
        top += paper_.lineHeight();
    }
    return picture;
}

bool TapeWindow::saveText(const QString& file, QString& why) const {
    if (!view_->selectionModel()->selectedIndexes().isEmpty())
        return writeFile(file, selectedText().toStdString(), why);
    // Nothing chosen: the whole tape, as the emulator printed it.
    OpenTape tape = OpenTape::open(store_.file());
    std::string content;
    if (tape.status() == OpenTape::Status::Open && tape.size() > maxSavedTapeBytes) {
        why = QStringLiteral("Лента %1 больше %2 МиБ: выделите строки, которые нужно сохранить")
                  .arg(qt(store_.file()))
                  .arg(maxSavedTapeBytes >> 20);
        return false;
    }
    if (tape.status() != OpenTape::Status::Open ||
        !tape.read(0, static_cast<std::size_t>(tape.size()), content)) {
        why = qt(describeProblem(store_.file(), tape.status(), tape.reason()));
        return false;
    }
    return writeFile(file, content, why);
}

bool TapeWindow::savePicture(const QString& file, QString& why) const {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!selectedPicture().save(&buffer, "PNG")) {
        why = QStringLiteral("Картинка ленты не получилась (%1)").arg(file);
        return false;
    }
    return writeFile(file, std::string_view(png.constData(), static_cast<std::size_t>(png.size())), why);
}

void TapeWindow::copy() {
    QGuiApplication::clipboard()->setText(selectedText());
}

void TapeWindow::askAndSaveText() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить ленту как текст"),
                                                      QStringLiteral("лента.txt"),
                                                      QStringLiteral("Текст (*.txt);;Все файлы (*)"));
    QString why;
    if (!file.isEmpty() && !saveText(file, why))
        QMessageBox::warning(this, QStringLiteral("Лента ККТ"), why);
}

void TapeWindow::askAndSavePicture() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить ленту как PNG"),
                                                      QStringLiteral("лента.png"),
                                                      QStringLiteral("Картинка PNG (*.png);;Все файлы (*)"));
    QString why;
    if (!file.isEmpty() && !savePicture(file, why))
        QMessageBox::warning(this, QStringLiteral("Лента ККТ"), why);
}

} // namespace tape
