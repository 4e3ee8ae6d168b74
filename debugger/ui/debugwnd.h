// The debugger window "Debugger": code list, registers, stack, the memory panel and the
// run-control menus; it owns the viewers and the shared go-to and new-value dialogs.
// A thin view: run control, breakpoints, the disassembler and the machine edits are
// plain functions of the debugger; this window shows their state and calls them.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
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
class TBreakpointsWnd;
class TConditionDlg;
class TDataBreakDlg;
class TGoToDlg;
class TLogRangesDlg;
class TLogWnd;
class TMapWnd;
class TNewValueDlg;
class TPalView;
class TSpriteWnd;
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
    TSpriteWnd* SpriteWnd() const { return spriteWnd_.get(); }
    TBreakpointsWnd* BreakpointsWnd() const { return breakpointsWnd_.get(); }
    TLogWnd* LogWnd() const { return logWnd_.get(); }
    TGoToDlg* GoToDlg() const { return goToDlg_.get(); }
    TNewValueDlg* NewValueDlg() const { return newValueDlg_.get(); }
    TDataBreakDlg* DataBreakDlg() const { return dataBreakDlg_.get(); }
    TConditionDlg* ConditionDlg() const { return conditionDlg_.get(); }
    TLogRangesDlg* LogRangesDlg() const { return logRangesDlg_.get(); }

    // The log file of the Log menu; by default kestrix/trace.log in the user's cache
    // folder. Taken when the log is next opened.
    void SetLogFile(const QString& path) { logFile_ = path; }
    const QString& LogFile() const { return logFile_; }

    // Components, by their form names.
    QMenuBar* MainMenu1;
    QGroupBox* GroupBox1;  // "Code"
    QGroupBox* GroupBox2;  // "Registers"
    QGroupBox* GroupBox3;  // "Stack"
    QGroupBox* GroupBox4;  // "Memory"
    MemoryPanel* MemPanel;  // inside GroupBox4
    QLabel* StopReason;     // why the machine stopped, under the panels
    QGroupBox* GroupBox5;  // "Messages"
    QListWidget* Messages;  // the ld d,d messages
    QListWidget* Code;
    QListWidget* Stack;
    QMenu* CodePopupMenu1;
    QLabel *AF, *BC, *DE, *HL, *SP, *PC, *IME, *ROMPg, *RAMPg, *RAMEnable, *CPU;
    QLabel *VBlank, *LCDC, *Timer, *Serial, *Button, *LY, *LYC, *LCDMode, *LCDClk;
    QAction *Run1, *Step1, *Stepover1, *Stepout1, *Runtocursor1, *Break1, *LdBB1, *LdDD1;
    QAction *Palettes1, *Tiles1, *Map1, *Sprite1;
    QAction *Setbreakpoint1, *Setcondition1, *Setdatabreakpoint1, *Listbreakpoints1, *Clearallbreakpoints1;
    QAction *Viewlog1, *Editloggedaddresses1, *Loglinkportsend1, *Loglinkportreceive1, *Clearall1,
        *Enablelogging1;
    QAction *Gotoaddress1, *GotoPC1, *Setbreakpoint2, *Setcondition2, *SetPC1;

public slots:
    void Run1Click();
    void Step1Click();
    void Stepover1Click();
    void Stepout1Click();
    void Runtocursor1Click();
    void Break1Click();
    void LdBB1Click();
    void LdDD1Click();
    void Setbreakpoint1Click();
    void Setcondition1Click();
    // Opens the data breakpoint dialog with `address` offered (the memory panel passes
    // its selected byte); adds the breakpoint asked for.
    void Setdatabreakpoint1Click();
    void AskDataBreakpoint(const QString& address);
    void Listbreakpoints1Click();
    void Clearallbreakpoints1Click();
    void Viewlog1Click();
    void Editloggedaddresses1Click();
    void Loglinkportsend1Click();
    void Loglinkportreceive1Click();
    void Clearall1Click();
    void Enablelogging1Click();
    void Gotoaddress1Click();
    void GotoPC1Click();
    void SetPC1Click();
    void Palettes1Click();
    void Tiles1Click();
    void Map1Click();
    void Sprite1Click();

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
    void UpdateStopAndMessages();
    void ScrollCode(int bytes);
    // After every change of the breakpoints: the code list and the breakpoint list show
    // it, and the window program keeps it for the game (a failure is told once a game).
    void BreakpointsChanged();
    // Opens or closes the log file for the Log menu's switches; false when it cannot be
    // opened (said in a message box).
    bool UpdateLogFile();

    int LineAddress(int line) const;
    bool IsLabelLine(int line) const;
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
    std::unique_ptr<TSpriteWnd> spriteWnd_;
    std::unique_ptr<TDataBreakDlg> dataBreakDlg_;
    std::unique_ptr<TConditionDlg> conditionDlg_;
    std::unique_ptr<TBreakpointsWnd> breakpointsWnd_;
    std::unique_ptr<TLogWnd> logWnd_;
    std::unique_ptr<TLogRangesDlg> logRangesDlg_;
    QString logFile_;
    std::string breakpointFileFailedFor_;  // the game whose breakpoint file could not be written
    uint64_t messagesShown_ = ~uint64_t{0};  // DebugMessagesChanges() when Messages was filled
};

}  // namespace kstx
