/*
 * Builds the record-range widget: a "Records" check box that turns the From and To spin boxes on
 * and off, and one popup menu shared by the frame and its three children. The menu's Load and Save
 * commands go through core::SavedRange, Load setting From and then To and Save writing both at
 * once, each followed by an information box. Split Record only drives the check box.
 */
#include "recordrangeframe.h"

#include "menuhints.h"
#include "messages.h"

#include "intake/savedrange.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>

namespace brovan::ui {

RecordRangeFrame::RecordRangeFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frSEFT"));
    mCheck = new QCheckBox(QStringLiteral("Records"), this);
    mCheck->setObjectName(QStringLiteral("cbFrom"));
    mFrom = new QSpinBox(this);
    mFrom->setObjectName(QStringLiteral("seFrom"));
    mFrom->setToolTip(QStringLiteral("Record From"));
    // Both edits accept 1 up to the int maximum; QSpinBox clamps any setValue outside that range
    // to the nearest bound.
    mFrom->setRange(1, std::numeric_limits<int>::max());
    mFrom->setValue(1);
    // The edits start disabled because the box starts unchecked, and the toggled handler below
    // keeps their enabled state equal to the check state from then on.
    mFrom->setEnabled(false);
    mTo = new QSpinBox(this);
    mTo->setObjectName(QStringLiteral("seTo"));
    mTo->setToolTip(QStringLiteral("Record To"));
    mTo->setRange(1, std::numeric_limits<int>::max());
    mTo->setValue(500);
    mTo->setEnabled(false);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(mCheck, 0, 0);
    grid->addWidget(mFrom, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("To"), this), 1, 0, Qt::AlignRight);
    grid->addWidget(mTo, 1, 1);
    // toggled fires only on a real change, so the initial disabled state set above is what holds
    // until the first click or setChecked.
    connect(mCheck, &QCheckBox::toggled, this, [this](bool on) {
        mFrom->setEnabled(on);
        mTo->setEnabled(on);
    });

    mMenu = new QMenu(this);
    QAction* load = mMenu->addAction(QStringLiteral("&Load Record"));
    load->setObjectName(QStringLiteral("LoadRecord"));
    load->setStatusTip(QStringLiteral("Load Saved Record"));
    QAction* save = mMenu->addAction(QStringLiteral("&Save Record"));
    save->setObjectName(QStringLiteral("SaveRecord"));
    save->setStatusTip(QStringLiteral("Save Record"));
    mSplit = mMenu->addAction(QStringLiteral("Split &Record"));
    mSplit->setObjectName(QStringLiteral("SplitRecord"));
    mSplit->setCheckable(true);
    connect(load, &QAction::triggered, this, [this] { guarded(this, [this] { loadRecord(); }); });
    connect(save, &QAction::triggered, this, [this] { guarded(this, [this] { saveRecord(); }); });
    // The mark does not follow the box when the box is changed directly.
    connect(mSplit, &QAction::triggered, this, [this](bool checked) { mCheck->setChecked(checked); });
    forwardMenuHints(mMenu, this);
    // Each child is given the same policy and handler, so a right-click on any of them opens this
    // menu; pos arrives in the child's own coordinates, hence the mapping through w rather than
    // the frame.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { mMenu->popup(mapToGlobal(pos)); });
    for (QWidget* w : {static_cast<QWidget*>(mCheck), static_cast<QWidget*>(mFrom), static_cast<QWidget*>(mTo)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& pos) { mMenu->popup(w->mapToGlobal(pos)); });
    }
}

int RecordRangeFrame::from() const { return mFrom->value(); }
int RecordRangeFrame::to() const { return mTo->value(); }
bool RecordRangeFrame::limited() const { return mCheck->isChecked(); }
// setChecked emits toggled when the state changes, so the spin boxes are enabled or disabled here
// just as by a click.
void RecordRangeFrame::setLimited(bool on) { mCheck->setChecked(on); }

// From is set before To and nothing orders the two, so a From above To is kept as given.
void RecordRangeFrame::setRange(int from, int to)
{
    mFrom->setValue(from);
    mTo->setValue(to);
}

void RecordRangeFrame::loadRecord()
{
    // From first and on its own: a To that cannot be read leaves the From read before it.
    mFrom->setValue(core::SavedRange::loadFrom());
    mTo->setValue(core::SavedRange::loadTo());
    showInformation(this, QStringLiteral("Position successful Loaded."));
}

void RecordRangeFrame::saveRecord()
{
    // The current spin values are saved whether or not the Records box is checked.
    core::SavedRange{mFrom->value(), mTo->value()}.save();
    showInformation(this, QStringLiteral("Position successful Saved."));
}

} // namespace brovan::ui
