#include "bungsendwnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <algorithm>

namespace kstx {

namespace {
BungMessageHook gMessageHook;
constexpr int kExposeWaitMs = 500;
}  // namespace

void SetBungMessageHook(BungMessageHook hook) { gMessageHook = std::move(hook); }

TBungSendWnd::TBungSendWnd(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
    // No close button: a transfer cannot be cancelled.
    setObjectName("BungSendWnd");
    setWindowTitle("Send to XChanger");

    Label1 = new QLabel("Sending to Bung XChanger...", this);
    Label1->setObjectName("Label1");
    Label1->move(8, 8);
    Label1->adjustSize();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setTextVisible(false);

    // 241 by 48 with the bar 225 wide at (8, 24), grown where this system's font needs more
    // room for the longest label, that of a 2 MiB image.
    const QFontMetrics metrics(Label1->font());
    const int width =
        std::max(241, 16 + metrics.horizontalAdvance("Sending to Bung XChanger (2032k/2048k)..."));
    const int barTop = std::max(24, 8 + metrics.height() + 2);
    ProgressBar1->setGeometry(8, barTop, width - 16, 16);
    setFixedSize(width, barTop + 16 + 8);
}

int TBungSendWnd::Transfer(XChangerLink& link, const std::string& romPath) {
    XChangerTransfer transfer(link, *this);
    return transfer.SendToXChanger(romPath);
}

// The transfer holds the user-interface thread until it ends, so every change is painted
// at once instead of waiting for the event loop.
void TBungSendWnd::ShowProgress() {
    ProgressBar1->setValue(0);
    show();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // A new window is mapped and exposed only through the event loop, which the transfer
    // holds until it ends: without this pass the window would never appear. User input
    // stays queued.
    QElapsedTimer waited;
    waited.start();
    while (!windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(1);
    }
    repaint();
}

void TBungSendWnd::HideProgress() { hide(); }

void TBungSendWnd::SetProgressMaximum(int maximum) { ProgressBar1->setMaximum(maximum); }

void TBungSendWnd::AdvanceProgress() {
    ProgressBar1->setValue(ProgressBar1->value() + 1);
    ProgressBar1->repaint();
}

void TBungSendWnd::SetProgressText(const std::string& text) {
    Label1->setText(QString::fromStdString(text));
    Label1->adjustSize();
    Label1->repaint();
}

void TBungSendWnd::ShowError(const std::string& text) {
    const QString message = QString::fromStdString(text);
    if (gMessageHook) {
        gMessageHook("Error", message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, "Error", message, QMessageBox::Ok);
    box.exec();
}

void SendToBungXChanger(QWidget* owner, const std::string& romPath) {
    // One window for the program's life: its label keeps its last text between transfers.
    static QPointer<TBungSendWnd> window;
    if (!window) window = new TBungSendWnd(owner);
    PpdevPort port;
    SteadyLinkClock clock;
    XChangerLink link(port, clock);
    window->Transfer(link, romPath);
}

}  // namespace kstx
