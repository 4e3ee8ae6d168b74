// The debugger window "Debugger": code list, registers, stack, the memory panel and the
// run-control menus; it owns the viewers and the shared go-to and new-value dialogs.
// A thin view: run control, breakpoints, the disassembler and the machine edits are
// plain functions of the debugger; this window shows their state and calls them.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPainter;
class QKeyEvent;

namespace kstx {

class MemoryPanel;
class TGoToDlg;
class TMapWnd;
class TNewValueDlg;
class TPalView;
class TTileWnd;
enum class RegisterPair;

class TDebugWnd : public QWidget {
    Q_OBJECT
public:
    explicit TDebugWnd(QWidget* parent = nullptr);
    ~TDebugWnd() override;

    // The one refresh of everything the window shows; does nothing without a ROM.
    void Update();

    // Draws code line `index` (an owner-drawn row of `Code`) into `rect`.
    void CodeDrawItem(QPainter* painter, int index, const QRect& rect, bool selected);

    // The viewers, created hidden with the window and opened from its View menu.
    TPalView* PalView() const { return palView_.get(); }
    TTileWnd* TileWnd() const { return tileWnd_.get(); }
    TMapWnd* MapWnd() const { return mapWnd_.get(); }
    TGoToDlg* GoToDlg() const { return goToDlg_.get(); }
    TNewValueDlg* NewValueDlg() const { return newValueDlg_.get(); }

    // Components, by their form names.
    QMenuBar* MainMenu1;
    QGroupBox* GroupBox1;  // "Code"
    QGroupBox* GroupBox2;  // "Registers"
    QGroupBox* GroupBox3;  // "Stack"
    QGroupBox* GroupBox4;  // "Memory"
    MemoryPanel* MemPanel;  // inside GroupBox4
    QListWidget* Code;
    QListWidget* Stack;
    QMenu* CodePopupMenu1;
    QLabel *AF, *BC, *DE, *HL, *SP, *PC, *IME, *ROMPg, *RAMPg, *RAMEnable, *CPU;
    QLabel *VBlank, *LCDC, *Timer, *Serial, *Button, *LY, *LYC, *LCDMode, *LCDClk;
    QAction *Run1, *Step1, *Stepover1, *Runtocursor1, *Break1;
    QAction *Palettes1, *Tiles1, *Map1, *Sprite1;
    QAction *Setbreakpoint1, *Setdatabreakpoint1, *Clearallbreakpoints1;
    QAction *Gotoaddress1, *GotoPC1, *Setbreakpoint2, *SetPC1;

public slots:
    void Run1Click();
    void Step1Click();
    void Stepover1Click();
    void Runtocursor1Click();
    void Break1Click();
    void Setbreakpoint1Click();
    void Clearallbreakpoints1Click();
    void Gotoaddress1Click();
    void GotoPC1Click();
    void SetPC1Click();
    void Palettes1Click();
    void Tiles1Click();
    void Map1Click();

    void AFClick();
    void BCClick();
    void DEClick();
    void HLClick();
    void SPClick();
    void PCClick();
    void IMEClick();
    void ROMPgClick();
    void RAMPgClick();
    void RAMEnableClick();
    void CPUClick();
    void VBlankClick();
    void LCDCClick();
    void TimerClick();
    void SerialClick();
    void ButtonClick();
    void LYClick();
    void LYCClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery: closing is Run

private:
    void FormCreate();
    void CreateMenus();
    void CreateRegisterLabels();
    bool CodeKeyDown(QKeyEvent* event);

    void UpdateRegisters();
    void UpdateCodeList();
    void ListCode();
    void MarkPcLine(int pcLine);
    void UpdateStack();
    void ScrollCode(int bytes);

    int LineAddress(int line) const;
    int SelectedLine() const;
    void SelectLine(int line);
    void RepaintCode();

    bool AskNewValue(const QString& current, int32_t& value);
    template <class Apply>
    void EditValue(const QString& current, Apply apply);
    void EditPair(RegisterPair pair);
    void FlipInterruptEnable(int interrupt);

    std::unique_ptr<TGoToDlg> goToDlg_;
    std::unique_ptr<TNewValueDlg> newValueDlg_;
    std::vector<std::pair<QLabel*, void (TDebugWnd::*)()>> labelClicks_;
    std::unique_ptr<TPalView> palView_;
    std::unique_ptr<TTileWnd> tileWnd_;
    std::unique_ptr<TMapWnd> mapWnd_;
};

}  // namespace kstx
