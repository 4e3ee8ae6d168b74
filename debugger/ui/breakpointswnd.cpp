/*
 * Shows the code and data breakpoints as rows and passes ticks, condition edits and removals back
 * to the breakpoint lists. Refresh() rebuilds the rows from those lists, storing in each a kind
 * and a key by which the handlers find the breakpoint again. A handler changes the breakpoint
 * first and then runs `changed_`, so the owner sees the new state. The rows are a snapshot: after
 * a change made elsewhere, Refresh() has to be called before the keys can be relied on.
 */
#include "breakpointswnd.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "breakpoints.h"
#include "conditiondlg.h"
#include "databreak.h"
#include "symbols.h"

namespace kstx {

namespace {

// Each row says what it stands for: a code breakpoint by its address, a data
// breakpoint by its place in the list.
constexpr int kKindRole = Qt::UserRole;
constexpr int kKeyRole = Qt::UserRole + 1;
enum RowKind { kCodeRow, kDataRow };

// The label is looked up in the bank that BankAt() gives for the address now, so the same
// breakpoint can show another name after a bank switch and a refresh.
QString CodeText(const CodeBreakpoint& b) {
    QString text = QString::asprintf("%04X", b.address);
    if (const std::string* label = GameSymbols().NameAt(BankAt(b.address), b.address))
        text += ' ' + QString::fromStdString(*label);
    return text;
}

}  // namespace

TBreakpointsWnd::TBreakpointsWnd(TConditionDlg* conditionDlg, std::function<void()> changed, QWidget* parent)
    : QWidget(parent, Qt::Tool), conditionDlg_(conditionDlg), changed_(std::move(changed)) {
    setObjectName("BreakpointsWnd");
    setWindowTitle(tr("Breakpoints"));
    // This window does not count when Qt decides whether the last window was closed and the
    // application should quit.
    setAttribute(Qt::WA_QuitOnClose, false);

    List = new QTreeWidget(this);
    List->setObjectName("List");
    List->setHeaderLabels({tr("Breakpoint"), tr("Condition"), tr("Hits")});
    List->setRootIsDecorated(false);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    List->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    List->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // Qt sends this signal for changes made by code as well as for the user's ticks, which is why
    // ItemChanged() looks at `refreshing_`.
    connect(List, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { ItemChanged(item); });
    connect(List, &QTreeWidget::itemSelectionChanged, this, &TBreakpointsWnd::UpdateButtons);
    connect(List, &QTreeWidget::itemDoubleClicked, this, &TBreakpointsWnd::ConditionBtnClick);

    ConditionBtn = new QPushButton(tr("&Condition..."), this);
    ConditionBtn->setObjectName("ConditionBtn");
    RemoveBtn = new QPushButton(tr("&Remove"), this);
    RemoveBtn->setObjectName("RemoveBtn");
    CloseBtn = new QPushButton(tr("Close"), this);
    CloseBtn->setObjectName("CloseBtn");
    connect(ConditionBtn, &QPushButton::clicked, this, &TBreakpointsWnd::ConditionBtnClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TBreakpointsWnd::RemoveBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::hide);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ConditionBtn);
    buttons->addWidget(RemoveBtn);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List);
    layout->addLayout(buttons);
    resize(460, 280);
    // Nothing is selected yet, so both row buttons start disabled.
    UpdateButtons();
}

void TBreakpointsWnd::Refresh() {
    // The items belong to the list from their creation, so filling them in sends itemChanged.
    // Without this guard a row whose tick is not yet set would be read as unticked, and its
    // breakpoint disabled.
    refreshing_ = true;
    // Kept as a row number, because clear() deletes the items; it is -1 when there is no current
    // row.
    const int selected = List->currentIndex().row();
    List->clear();
    auto add = [this](RowKind kind, int key, const QString& what, const QString& condition, uint32_t hits,
                      bool enabled) {
        auto* item = new QTreeWidgetItem(List, {what, condition, QString::number(hits)});
        item->setData(0, kKindRole, kind);
        item->setData(0, kKeyRole, key);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
    };
    for (const CodeBreakpoint& b : CodeBreakpoints()) {
        QString condition = QString::fromStdString(b.condition);
        // A condition with an error is still shown, with the reason after it, so that it can be
        // corrected.
        if (!b.conditionError.empty())
            condition += tr(" (not usable: %1)").arg(QString::fromStdString(b.conditionError));
        add(kCodeRow, b.address, CodeText(b), condition, b.hits, b.enabled);
    }
    const std::vector<DataBreakpoint>& data = DataBreakpoints();
    // The key of a data breakpoint is its index, which shifts when an earlier one is removed; the
    // rows must be rebuilt after that.
    for (size_t i = 0; i < data.size(); ++i)
        add(kDataRow, static_cast<int>(i), QString::fromStdString(DataBreakpointText(data[i])), QString(),
            data[i].hits, data[i].enabled);
    // With three rows and the last one (row 2) removed, 2 < 2 fails and no row is selected again.
    if (selected >= 0 && selected < List->topLevelItemCount())
        List->setCurrentItem(List->topLevelItem(selected));
    refreshing_ = false;
    UpdateButtons();
}

void TBreakpointsWnd::ItemChanged(QTreeWidgetItem* item) {
    if (refreshing_) return;
    const bool enabled = item->checkState(0) == Qt::Checked;
    const int key = item->data(0, kKeyRole).toInt();
    if (item->data(0, kKindRole).toInt() == kCodeRow)
        SetBreakpointEnabled(static_cast<uint16_t>(key), enabled);
    else
        SetDataBreakpointEnabled(static_cast<size_t>(key), enabled);
    changed_();
}

void TBreakpointsWnd::UpdateButtons() {
    const QTreeWidgetItem* item = List->currentItem();
    RemoveBtn->setEnabled(item != nullptr);
    // Data breakpoints have no condition expression here, so the button is for code rows alone.
    ConditionBtn->setEnabled(item && item->data(0, kKindRole).toInt() == kCodeRow);
}

void TBreakpointsWnd::ConditionBtnClick() {
    const QTreeWidgetItem* item = List->currentItem();
    // A double click comes here too, whatever the button's state, so the kind of row is tested
    // again.
    if (!item || item->data(0, kKindRole).toInt() != kCodeRow) return;
    if (conditionDlg_->Ask(static_cast<uint16_t>(item->data(0, kKeyRole).toInt()))) changed_();
    Refresh();
}

void TBreakpointsWnd::RemoveBtnClick() {
    const QTreeWidgetItem* item = List->currentItem();
    if (!item) return;
    // Kind and key are read before the breakpoint goes: Refresh() deletes the item that `item`
    // points to.
    const int key = item->data(0, kKeyRole).toInt();
    // Toggling removes the breakpoint because a row stands for one that is set; this relies on the
    // list being up to date.
    if (item->data(0, kKindRole).toInt() == kCodeRow)
        ToggleBreakpoint(static_cast<uint16_t>(key));
    else
        RemoveDataBreakpoint(static_cast<size_t>(key));
    changed_();
    Refresh();
}

}  // namespace kstx
