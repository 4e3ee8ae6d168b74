// The small progress window of a transfer to the Bung XChanger cartridge writer, and the
// entry the main window's "Send to Bung &XChanger..." command calls.
#pragma once

#include "link/xchangertransfer.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QWidget;

namespace kstx {

class TBungSendWnd : public QDialog, public TransferProgress {
    Q_OBJECT
public:
    explicit TBungSendWnd(QWidget* parent = nullptr);

    // Runs a whole transfer of `romPath` over `link` with this window showing progress.
    int Transfer(XChangerLink& link, const std::string& romPath);

    QLabel* Label1;
    QProgressBar* ProgressBar1;

    void ShowProgress() override;
    void HideProgress() override;
    void SetProgressMaximum(int maximum) override;
    void AdvanceProgress() override;
    void SetProgressText(const std::string& text) override;
    void ShowError(const std::string& text) override;
};

// Writes the ROM image at `romPath` (empty when none was ever loaded) into the flash
// cartridge of a writer on the parallel port; reports its own errors.
void SendToBungXChanger(QWidget* owner, const std::string& romPath);

// The transfer's error box, shown without owner. Tests install a recorder; an empty hook
// brings back the real message box.
using BungMessageHook = std::function<void(const QString& caption, const QString& text)>;
void SetBungMessageHook(BungMessageHook hook);

}  // namespace kstx
