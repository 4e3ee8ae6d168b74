/*
 * Runs a cartridge transfer on a worker thread while a local event loop keeps the progress window
 * responsive, then turns the transfer's report into one message. Progress leaves the worker as
 * queued signals of a relay object, and a cancel request travels back through an atomic flag in
 * the same object. relay_ points at that object just while a transfer runs, and the cancel, Escape
 * and close handlers test it to tell a running transfer from an idle window. Two global hooks can
 * replace the message box and the port and clock.
 */
#include "bungsendwnd.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace kstx {

// Carries the transfer thread's progress to the window's thread as queued signals, and
// the user's Cancel back as a flag the transfer reads between blocks.
class ProgressRelay final : public QObject, public TransferProgress {
    Q_OBJECT
public:
    // These overrides are called on the worker thread, so they must not touch a widget; they emit,
    // and Transfer's queued connections run the slots on the window's thread.
    void SetProgressMaximum(int maximum) override { emit MaximumSet(maximum); }
    void AdvanceProgress() override { emit Advanced(); }
    void SetProgressText(const std::string& text) override {
        emit TextSet(QString::fromStdString(text));
    }
    bool CancelRequested() const override { return cancel_.load(); }
    void RequestCancel() { cancel_.store(true); }

signals:
    void MaximumSet(int maximum);
    void Advanced();
    void TextSet(const QString& text);

private:
    // Written by the window's thread and read by the worker, hence atomic. It is never reset: each
    // transfer makes a new relay, which starts out false.
    std::atomic<bool> cancel_{false};
};

namespace {

BungMessageHook gMessageHook;
WriterConnectionHook gConnectionHook;

const QString kCaption = "Send to XChanger";

// Pads to at least three digits, so 888 gives "0x378".
QString Hex(uint16_t base) { return QString::asprintf("0x%03X", base); }

// One line per port searched, saying what was there.
QString PortsTried(const TransferReport& report) {
    QStringList lines;
    for (const PortSearch& search : report.searched) {
        const QString device = QString::fromStdString(search.open.device);
        switch (search.open.access) {
        case PortAccess::NoPort:
            lines << QString("%1: no parallel port at this address").arg(Hex(search.base));
            break;
        case PortAccess::Granted:
            lines << QString("%1 (%2): no writer answered").arg(Hex(search.base), device);
            break;
        case PortAccess::Denied:
            lines << QString("%1 (%2): no permission").arg(Hex(search.base), device);
            break;
        case PortAccess::Unusable:
            lines << QString("%1 (%2): %3")
                         .arg(Hex(search.base), device,
                              QString::fromStdString(search.open.reason));
            break;
        }
    }
    return lines.join('\n');
}

// Lists the denied ports alone. The advice at the end names the first owning group found among
// them, and is left out when no denied port reports a group.
QString NoPermissionText(const TransferReport& report) {
    QStringList devices;
    QString group;
    for (const PortSearch& search : report.searched) {
        if (search.open.access != PortAccess::Denied) continue;
        const QString owner = QString::fromStdString(search.open.group);
        QString line = QString::fromStdString(search.open.device);
        if (!owner.isEmpty()) line += QString(", which the group \"%1\" may use").arg(owner);
        devices << line;
        if (group.isEmpty()) group = owner;
    }
    QString text = "You have no permission to use the parallel port:\n" + devices.join('\n');
    if (!group.isEmpty()) {
        // One arg() call fills both %1 markers, in the sentence and in the command.
        text += QString("\n\nAdd your user to the group \"%1\" (for example: sudo usermod -aG "
                        "%1 $USER), then log out and back in.")
                    .arg(group);
    }
    return text;
}

// What the user is told at the end of a transfer.
BungMessage MessageFor(const TransferReport& report, const std::string& romPath) {
    // A block is 16 KiB: 3 blocks written out of 128 read as 48 KiB of 2048 KiB.
    const int writtenKiB = 16 * report.blocksWritten;
    const int totalKiB = 16 * report.blocks;
    switch (report.outcome) {
    case TransferOutcome::Written:
        return {QMessageBox::Information, kCaption,
                QString("The ROM %1 (%2 KiB) was written to the cartridge and verified.")
                    .arg(QFileInfo(QString::fromStdString(romPath)).fileName())
                    .arg(totalKiB)};
    case TransferOutcome::NoWriter:
        return {QMessageBox::Critical, "Error",
                "No Bung XChanger was found.\n\nPorts tried:\n" + PortsTried(report) +
                    "\n\nCheck that the writer is connected to the parallel port and powered."};
    case TransferOutcome::NoPermission:
        return {QMessageBox::Critical, "Error", NoPermissionText(report)};
    case TransferOutcome::Failed:
    case TransferOutcome::PortFault:
        return {QMessageBox::Critical, "Error", kErrorSendingRom};
    case TransferOutcome::CancelledUnchanged:
        return {QMessageBox::Information, kCaption,
                "The transfer was cancelled before anything was written. The cartridge is "
                "unchanged."};
    case TransferOutcome::CancelledIncomplete:
        return {QMessageBox::Warning, kCaption,
                QString("The transfer was cancelled after %1 KiB of %2 KiB. The cartridge is "
                        "incomplete: send the ROM again before playing it.")
                    .arg(writtenKiB)
                    .arg(totalKiB)};
    case TransferOutcome::CancelledUnverified:
        return {QMessageBox::Warning, kCaption,
                "The transfer was cancelled while the cartridge was being checked. The whole "
                "ROM was written, but not verified, so the cartridge may be incomplete: send "
                "the ROM again to be sure."};
    }
    // Reached only if the outcome matches no case. The switch has no default label, so a compiler
    // can warn when a new outcome is added without a message.
    return {QMessageBox::Critical, "Error", kErrorSendingRom};
}

}  // namespace

void SetBungMessageHook(BungMessageHook hook) { gMessageHook = std::move(hook); }
void SetWriterConnectionHook(WriterConnectionHook hook) { gConnectionHook = std::move(hook); }

TBungSendWnd::TBungSendWnd(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
    setObjectName("BungSendWnd");
    setWindowTitle(kCaption);
    setWindowModality(Qt::ApplicationModal);

    Label1 = new QLabel("Sending to Bung XChanger...", this);
    Label1->setObjectName("Label1");
    Label1->move(8, 8);
    Label1->adjustSize();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setTextVisible(false);

    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    connect(CancelButton, &QPushButton::clicked, this, &TBungSendWnd::CancelButtonClick);

    // 241 wide with the bar 225 wide at (8, 24), grown where this system's font needs more
    // room for the longest label, that of a 2 MiB image; the Cancel button centred below.
    const QFontMetrics metrics(Label1->font());
    // The 16 is an 8-pixel margin on each side. The text measured here must stay the longest one
    // shown, or the label could run past the window's fixed width.
    const int width =
        std::max(241, 16 + metrics.horizontalAdvance("Sending to Bung XChanger (2032k/2048k)..."));
    // Label top, text height and a 2-pixel gap: a 13-pixel font gives 23, so 24 stands, while a
    // 17-pixel font moves the bar down to 27.
    const int barTop = std::max(24, 8 + metrics.height() + 2);
    ProgressBar1->setGeometry(8, barTop, width - 16, 16);

    // The longer caption is set just to measure it, so that the button already has room when a
    // click changes its text.
    CancelButton->setText("Cancelling...");
    const QSize cancelling = CancelButton->sizeHint();
    CancelButton->setText("Cancel");
    const int buttonWidth = std::max({75, cancelling.width(), CancelButton->sizeHint().width()});
    const int buttonHeight = CancelButton->sizeHint().height();
    const int buttonTop = barTop + 16 + 8;
    CancelButton->setGeometry((width - buttonWidth) / 2, buttonTop, buttonWidth, buttonHeight);
    setFixedSize(width, buttonTop + buttonHeight + 8);
}

TransferReport TBungSendWnd::Transfer(XChangerLink& link, const std::string& romPath) {
    // Relay, report, transfer and loop all live on this stack frame, and the worker uses the first
    // three by reference. The function must therefore not return before wait() has.
    ProgressRelay relay;
    connect(&relay, &ProgressRelay::MaximumSet, this, &TBungSendWnd::SetProgressMaximum,
            Qt::QueuedConnection);
    connect(&relay, &ProgressRelay::Advanced, this, &TBungSendWnd::AdvanceProgress,
            Qt::QueuedConnection);
    connect(&relay, &ProgressRelay::TextSet, this, &TBungSendWnd::SetProgressText,
            Qt::QueuedConnection);
    relay_ = &relay;
    ShowProgress();

    TransferReport report;
    XChangerTransfer transfer(link, relay);
    std::unique_ptr<QThread> worker(
        QThread::create([&] { report = transfer.SendToXChanger(romPath); }));
    QEventLoop loop;
    // Connected before start(), or a transfer that fails at once could finish unnoticed and leave
    // exec() waiting forever. The signal comes from the worker thread, so the quit is queued
    // behind the progress already sent, and the bar catches up before the loop ends.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // The loop also ends when the program quits: the transfer then stops after its block.
    if (!worker->isFinished()) relay.RequestCancel();
    // Once this returns the worker has stopped writing to report, so it can be read here without a
    // lock.
    worker->wait();

    // Cleared before the message box opens its own event loop, so that a late Cancel or close no
    // longer reaches a transfer that has ended.
    relay_ = nullptr;
    hide();
    const BungMessage message = MessageFor(report, romPath);
    if (gMessageHook) {
        gMessageHook(message);
    } else {
        QMessageBox box(message.icon, message.caption, message.text, QMessageBox::Ok,
                        parentWidget());
        box.exec();
    }
    return report;
}

void TBungSendWnd::ShowProgress() {
    // The window is reused, so whatever the last transfer left on the bar and the button is undone
    // here.
    ProgressBar1->setValue(0);
    CancelButton->setText("Cancel");
    CancelButton->setEnabled(true);
    show();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centred after show(), because the frame around the window is not known before. Both
        // frameGeometry() and move() count the title bar and borders, so the whole frame is
        // centred.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TBungSendWnd::SetProgressMaximum(int maximum) { ProgressBar1->setMaximum(maximum); }

// QProgressBar ignores a value above its maximum, so a surplus step leaves the bar full.
void TBungSendWnd::AdvanceProgress() { ProgressBar1->setValue(ProgressBar1->value() + 1); }

void TBungSendWnd::SetProgressText(const QString& text) {
    Label1->setText(text);
    // No layout manages the label, so without this a longer text would be cut off at the old
    // width.
    Label1->adjustSize();
}

void TBungSendWnd::CancelButtonClick() {
    if (!relay_) return;
    // This only sets the flag. The window stays up until the worker has noticed it and ended, and
    // Transfer then hides it.
    relay_->RequestCancel();
    // The block under way is finished first, which may take a few seconds.
    CancelButton->setText("Cancelling...");
    CancelButton->setEnabled(false);
}

void TBungSendWnd::reject() {
    // QDialog::reject() would hide the window while the worker was still writing, so a running
    // transfer turns Escape into a cancel request.
    if (relay_) CancelButtonClick();
    else QDialog::reject();
}

void TBungSendWnd::closeEvent(QCloseEvent* event) {
    if (!relay_) {
        QDialog::closeEvent(event);
        return;
    }
    // Refusing the event keeps the window open; Transfer closes it when the worker is done.
    event->ignore();
    CancelButtonClick();
}

void SendToBungXChanger(QWidget* owner, const std::string& romPath) {
    // One window for the program's life: its label keeps its last text between transfers.
    static QPointer<TBungSendWnd> window;
    // The owner deletes its child window when it goes, and QPointer then reads as null, so the
    // next call builds a new one. An owner passed while the window still exists has no effect.
    if (!window) window = new TBungSendWnd(owner);
    // Owns the port and clock that the link is built on, so it is declared before the link and is
    // destroyed after it. Transfer returns only when the worker has ended, which keeps both alive
    // long enough.
    WriterConnection connection =
        gConnectionHook ? gConnectionHook()
                        : WriterConnection{std::make_unique<PpdevPort>(),
                                           std::make_unique<SteadyLinkClock>()};
    XChangerLink link(*connection.port, *connection.clock);
    window->Transfer(link, romPath);
}

}  // namespace kstx

#include "bungsendwnd.moc"
