// The small progress window of a transfer to the Bung XChanger cartridge writer, and the
// entry the main window's "Send to Bung &XChanger..." command calls.
#pragma once

#include "link/xchangertransfer.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace kstx {

class ProgressRelay;

// Shows the progress of a transfer that runs on a thread of its own, and offers to cancel
// it. Application-modal while shown, so nothing else starts meanwhile.
class TBungSendWnd : public QDialog {
    Q_OBJECT
public:
    explicit TBungSendWnd(QWidget* parent = nullptr);

    // Runs a whole transfer of `romPath` over `link` on another thread while this window
    // shows its progress, then tells the user how it ended. The event loop keeps running
    // meanwhile; `link` is left to the transfer's thread until this returns.
    TransferReport Transfer(XChangerLink& link, const std::string& romPath);

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QPushButton* CancelButton;

public slots:
    void SetProgressMaximum(int maximum);
    void AdvanceProgress();
    void SetProgressText(const QString& text);
    // Asks the running transfer to stop after its current block.
    void CancelButtonClick();
    // During a transfer, Escape and closing the window cancel as the button does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowProgress();

    ProgressRelay* relay_ = nullptr;  // the running transfer's, while there is one
};

// Writes the ROM image at `romPath` (empty when none was ever loaded) into the flash
// cartridge of a writer on the parallel port; tells the user how it went.
void SendToBungXChanger(QWidget* owner, const std::string& romPath);

// A message at the end of a transfer.
struct BungMessage {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

// The transfer's messages are boxes owned by the progress window's owner. Tests install a
// recorder; an empty hook brings back the real message box.
using BungMessageHook = std::function<void(const BungMessage& message)>;
void SetBungMessageHook(BungMessageHook hook);

// The port and clock the menu command's transfer talks through: the parallel port through
// ppdev and real time, unless a test puts a simulated writer in their place.
struct WriterConnection {
    std::unique_ptr<PortIo> port;
    std::unique_ptr<LinkClock> clock;
};
using WriterConnectionHook = std::function<WriterConnection()>;
void SetWriterConnectionHook(WriterConnectionHook hook);

}  // namespace kstx
