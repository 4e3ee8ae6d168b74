// The Log menu's windows: "Log" shows the end of the log file, "Logged Addresses"
// edits the ranges the instruction trace is limited to.
#pragma once

#include <QDialog>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kstx {

class TLogWnd : public QWidget {
    Q_OBJECT
public:
    explicit TLogWnd(QWidget* parent = nullptr);

    // The log file shown.
    void SetPath(const QString& path) { path_ = path; }
    // Reads the last kShownBytes of the log file (written out first) into the view.
    void Refresh();
    static constexpr qint64 kShownBytes = 1 << 20;

    QLabel* Path;
    QPlainTextEdit* Text;
    QPushButton* RefreshBtn;
    QPushButton* CloseBtn;

private:
    QString path_;
};

class TLogRangesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLogRangesDlg(QWidget* parent = nullptr);

    // Shows the ranges logged now; on OK with ranges that read, they are logged from
    // then on. True when left with OK.
    bool Ask();

    QLabel* Label1;
    QPlainTextEdit* Ranges;
    QLabel* Error;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

public slots:
    void accept() override;
};

}  // namespace kstx
