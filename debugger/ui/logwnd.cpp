/*
 * Shows the tail of the log file and edits the address ranges the trace is limited to. The log
 * view is a snapshot: Refresh flushes the log, then reads the file at the path set beforehand, and
 * the text stays as it is until the next call. The range dialog copies the stored ranges into its
 * edit when asked, and its own accept parses and stores them before it lets the dialog close.
 */
#include "logwnd.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "hexentry.h"
#include "tracelog.h"

namespace kstx {

TLogWnd::TLogWnd(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName("LogWnd");
    setWindowTitle(tr("Log"));
    // Qt leaves this window out when it decides whether the last window has closed, so an open log
    // does not keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    Path = new QLabel(this);
    Path->setObjectName("Path");
    Path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Text = new QPlainTextEdit(this);
    Text->setObjectName("Text");
    Text->setReadOnly(true);
    Text->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    RefreshBtn = new QPushButton(tr("&Refresh"), this);
    RefreshBtn->setObjectName("RefreshBtn");
    CloseBtn = new QPushButton(tr("Close"), this);
    CloseBtn->setObjectName("CloseBtn");
    connect(RefreshBtn, &QPushButton::clicked, this, &TLogWnd::Refresh);
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::hide);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RefreshBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Path);
    layout->addWidget(Text);
    layout->addLayout(buttons);
    resize(760, 420);
}

void TLogWnd::Refresh() {
    // Must come before the file is examined: lines still buffered would otherwise be missing from
    // the size and the text.
    FlushLog();
    const QString& path = path_;
    QFile file(path);
    if (!file.exists()) {
        Path->setText(tr("%1: nothing has been logged yet (Enable logging, or a link port item)").arg(path));
        Text->clear();
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Path->setText(tr("%1 cannot be read: %2").arg(path, file.errorString()));
        Text->clear();
        return;
    }
    const qint64 size = file.size();
    QString note;
    if (size > kShownBytes) {
        // A file of 1500000 bytes is read from offset 451424, most likely the middle of a line, so
        // the rest of that line is read and dropped.
        file.seek(size - kShownBytes);
        file.readLine();  // start at a whole line
        note = tr(" (its last %1 KiB)").arg(kShownBytes / 1024);
    }
    // The hint about a full log is added only if the log that is full is the file shown here.
    Path->setText(tr("%1, %2 bytes%3%4")
                      .arg(path)
                      .arg(size)
                      .arg(note)
                      .arg(LogFull() && LogPath() == path.toStdString() ? tr(": full, Clear all empties it")
                                                                         : QString()));
    Text->setPlainText(QString::fromLocal8Bit(file.readAll()));
    // The scroll range follows the text, so the jump to the newest lines comes after it is set.
    Text->verticalScrollBar()->setValue(Text->verticalScrollBar()->maximum());
}

TLogRangesDlg::TLogRangesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("LogRangesDlg");
    setWindowTitle(tr("Logged Addresses"));
    Label1 = new QLabel(tr("Trace only the instructions at these addresses: ranges such as 0150-01FF, single "
                           "addresses or labels, one a line or separated by commas. Empty: every address."),
                        this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Ranges = new QPlainTextEdit(this);
    Ranges->setObjectName("Ranges");
    Error = new QLabel(this);
    Error->setObjectName("Error");
    Error->setStyleSheet("color: #a00000");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Ranges);
    layout->addWidget(Error);
    // The row connects OK to QDialog::accept, which is virtual, so a click runs the override
    // below.
    layout->addLayout(MakeOkCancelRow(this, OKBtn, CancelBtn));
    resize(360, 260);
}

bool TLogRangesDlg::Ask() {
    // Loading the stored ranges at each opening discards edits left from a cancelled one.
    Ranges->setPlainText(QString::fromStdString(AddressRangesText(LoggedRanges())));
    Ranges->setFocus();
    Error->clear();
    return exec() == QDialog::Accepted;
}

void TLogRangesDlg::accept() {
    std::vector<AddressRange> ranges;
    std::string error;
    // Parsing fills a local list, so text that does not read leaves the stored ranges alone; the
    // dialog stays open with the error and the typed text.
    if (!ParseAddressRanges(Ranges->toPlainText().toStdString(), ranges, error)) {
        Error->setText(QString::fromStdString(error));
        return;
    }
    SetLoggedRanges(std::move(ranges));
    QDialog::accept();
}

}  // namespace kstx
