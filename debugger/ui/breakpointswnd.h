// "Breakpoints": every code and data breakpoint in one list, each with a tick that
// enables it, its condition and how often it stopped the machine; one can be removed,
// and a code breakpoint's condition edited. A view over breakpoints.h and databreak.h.
#pragma once

#include <QWidget>

#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kstx {

class TConditionDlg;

class TBreakpointsWnd : public QWidget {
    Q_OBJECT
public:
    // `conditionDlg` is the debugger window's; `changed` runs after every change made
    // here (the debugger window repaints its code list and keeps the list per game).
    TBreakpointsWnd(TConditionDlg* conditionDlg, std::function<void()> changed, QWidget* parent = nullptr);

    // Lists the breakpoints as they are now; the selection stays on the same row.
    void Refresh();

    QTreeWidget* List;  // columns: breakpoint, condition, hits
    QPushButton* ConditionBtn;
    QPushButton* RemoveBtn;
    QPushButton* CloseBtn;

public slots:
    void ConditionBtnClick();
    void RemoveBtnClick();

private:
    void ItemChanged(QTreeWidgetItem* item);
    void UpdateButtons();

    TConditionDlg* conditionDlg_;
    std::function<void()> changed_;
    bool refreshing_ = false;
};

}  // namespace kstx
