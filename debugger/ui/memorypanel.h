// The debugger's memory panel: 48 bytes of the address space as six rows of eight,
// with their addresses and characters; moves through memory by keyboard, edits single
// bytes and searches. The rows and the search are plain functions (memsearch.h); this
// widget shows them and carries the keys and dialogs.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "memsearch.h"

class QAction;
class QFrame;
class QKeyEvent;
class QListWidget;
class QMenu;

namespace kstx {

class TGoToDlg;
class TNewValueDlg;
class TSearchDlg;

class MemoryPanel : public QWidget {
    Q_OBJECT
public:
    // The go-to and new-value dialogs are the debugger window's, shared with its own
    // commands; the search dialog belongs to the panel.
    MemoryPanel(TGoToDlg* goToDlg, TNewValueDlg* newValueDlg, QWidget* parent = nullptr);
    ~MemoryPanel() override;

    // Rereads the 48 bytes; the selection is lost. Does nothing without a ROM.
    void Refresh();

    // Address of the first byte shown; not wrapped to 16 bits. Setting it does not refresh.
    int32_t MemoryCursor() const { return cursor_; }
    void SetMemoryCursor(int32_t cursor) { cursor_ = cursor; }

    // The selected row of a column, or -1; selecting clears the other columns.
    int SelectedRow(int column) const;
    void SelectCell(int column, int row);

    TSearchDlg* SearchDlg() const { return searchDlg_.get(); }

    // "Set data breakpoint..." of the popup menu: called with the selected byte's address
    // (the first byte shown when none is selected).
    std::function<void(uint16_t address)> dataBreakpointAt;

    // The key handler of all eight columns; true when the key was consumed.
    bool MemCol0KeyDown(int column, QKeyEvent* event);
    void MemColClick(int column);
    void MemColDblClick(int column);

    QFrame* Memory;
    QListWidget* MemAddr;
    QListWidget* MemCol[kMemColumns];
    QListWidget* MemText;
    QMenu* MemoryPopupMenu;
    QAction* MemGoTo;
    QAction* Setdatabreakpoint1;
    QAction* Searchforvalue1;

public slots:
    void MemGotoClick();
    void Setdatabreakpoint1Click();
    void Searchforvalue1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* CreateList(const char* name, int x, int width, bool takesFocus);
    void EditByte(int column);
    void ScrollAndSelect(int column, int row, int32_t delta);

    int32_t cursor_ = 0;
    TGoToDlg* goToDlg_;
    TNewValueDlg* newValueDlg_;
    std::unique_ptr<TSearchDlg> searchDlg_;
};

}  // namespace kstx
