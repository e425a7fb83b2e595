#pragma once
// drvtest-tape's window: the register's tape as a paper strip, the newest
// document at the bottom, following the emulator as it prints (in this
// process or any other), earlier documents read as the operator scrolls
// back; copy and save as text or PNG.

#include "paper.h"
#include "tape_model.h"
#include "tape_store.h"

#include <QMainWindow>

#include <filesystem>

class QFileSystemWatcher;
class QLabel;
class QListView;
class QTimer;

namespace tape {

class TapeWindow : public QMainWindow {
    Q_OBJECT
public:
    // Shows the tape in the register's data folder `folder`.
    explicit TapeWindow(const std::filesystem::path& folder, QWidget* parent = nullptr);

    QListView* view() const { return view_; }
    TapeModel* model() const { return model_; }
    // Reads what was printed since, now (the window also does so by itself
    // when the file changes, and once a second).
    void refreshNow();

    // The rows selected as text, one line each, an empty line for a tear;
    // with none selected, the last document.
    QString selectedText() const;
    // The selected rows (or the last document) as a picture of the strip,
    // the last maxPictureRows of them at most.
    QImage selectedPicture() const;
    static constexpr int maxPictureRows = 2000;
    // Save the selection (or, for text with nothing selected, the whole
    // tape as printed) to `file`; false with the reason (naming the file).
    bool saveText(const QString& file, QString& why) const;
    bool savePicture(const QString& file, QString& why) const;

private:
    void buildMenus();
    void copy();
    void askAndSaveText();
    void askAndSavePicture();
    void scheduleRefresh();
    void watchTheFile();
    void showState();
    void readEarlierKeepingView();
    void fillTheView();
    // The rows saved: the selection in order, or the last document.
    std::vector<int> chosenRows() const;

    std::filesystem::path folder_;
    TapeStore store_;
    Paper paper_;
    TapeModel* model_;
    QListView* view_;
    QLabel* status_;
    QFileSystemWatcher* watcher_;
    QTimer* soon_;          // gathers a burst of changes into one read
    QTimer* poll_;          // for filesystems whose changes are not told
    bool following_ = true; // the view shows the newest line
};

} // namespace tape
