// The floor for the start-up benchmark: the least a Qt Widgets program does
// to show a window like the bench's, the same size with a few labels and
// edits in the same fonts; it quits once its first frame is painted.
#include "frames/controls.h"
#include "session/environment.h"
#include "shell/first_frame.h"
#include "shell/fonts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    shell::installFontSubstitutions();
    QMainWindow window;
    window.setFont(frames::formFont());
    auto* panel = new QWidget(&window);
    window.setCentralWidget(panel);
    auto* title = new QLabel(QStringLiteral("Тест драйвера"), panel);
    title->setFont(frames::fontOf("Times New Roman", 24, true));
    title->move(16, 8);
    const char* captions[] = {"Порт", "Скорость", "Таймаут", "Номер ККМ"};
    for (int i = 0; i < 4; ++i) {
        (new QLabel(QString::fromUtf8(captions[i]), panel))->move(16, 60 + 28 * i);
        (new QLineEdit(QString::number(i), panel))->setGeometry(120, 56 + 28 * i, 120, 21);
    }
    auto* log = new QPlainTextEdit(QStringLiteral("ККМ: ошибок нет"), panel);
    log->setFont(frames::fontOf("Courier New", 11));
    log->setGeometry(16, 180, 490, 300);
    window.resize(527, 560);
    shell::quitAfterFirstFrameWhenAsked(window, session::readProcessEnvironment().quitAfterFirstFrame);
    window.show();
    return QApplication::exec();
}
