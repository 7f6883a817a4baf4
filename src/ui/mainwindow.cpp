/*
 * The main window holds document windows in an MDI area, with the menus, the status bar and the
 * warning texts drawn behind the windows. Each document-type command stays disabled until
 * setChildFactory registers a factory for that type. openChild then builds the content through the
 * factory, and addChild wraps it in a ChildFrame, places it by cascadePlace and records an Entry
 * for the Window list; a frame's destroyed signal prunes that list again. An application-wide
 * event filter turns Enter into focus movement, and event() routes every status tip into the
 * message label. showWait runs a procedure under a busy cursor and reports its elapsed time.
 */
#include "mainwindow.h"

#include "aboutbox.h"
#include "appicon.h"
#include "childframe.h"
#include "dateedit.h"
#include "keyindicators.h"
#include "messages.h"
#include "optionsdialog.h"

#include "common/appinfo.h"
#include "common/text.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>


namespace brovan::ui {

// The order of steps matters: decorate uses mAbout from buildMenus and mVersion, mMessage and
// mWorkingDateEdit from buildStatusBar, and buildBackground needs mArea's viewport, so the area
// comes first.
MainWindow::MainWindow(Setup setup, QWidget* parent) : QMainWindow(parent), mSetup(std::move(setup))
{
    // Replaced by the company's caption once logged in.
    setWindowTitle(core::applicationTitle());
    setWindowIcon(appIcon());
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    mArea = new QMdiArea(this);
    mArea->setObjectName(QStringLiteral("mdiArea"));
    mArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mArea);
    buildBackground();
    buildMenus();
    buildStatusBar();
    // Every activation of a sub-window, including activation of none, re-checks whether the Window
    // commands are enabled.
    connect(mArea, &QMdiArea::subWindowActivated, this, &MainWindow::updateWindowActions);
    // Installed on the application so that key presses aimed at any widget pass through
    // eventFilter; the destructor removes it again.
    qApp->installEventFilter(this);

    decorate();
    checkLogin();
}

MainWindow::~MainWindow()
{
    // Removed first so that no event reaches eventFilter while the members are torn down.
    qApp->removeEventFilter(this);
    // The children die after this window's menus: they must not call back into it.
    mArea->disconnect(this);
    // A child closed while no event loop ran is out of the area's list but not yet deleted.
    for (ChildFrame* child : mArea->findChildren<ChildFrame*>())
        child->disconnect(this);
}

// The status tip set here shows in the message label through event(); an empty hint makes the
// label fall back to the application title.
QAction* MainWindow::addCommand(QMenu* menu, const QString& caption, const QString& name, const QString& hint)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setStatusTip(hint);
    return action;
}

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    connect(addCommand(file, QStringLiteral("&Close All..."), QStringLiteral("dxbb_CloseAll"), QStringLiteral("Close All...")),
            &QAction::triggered, this, &MainWindow::closeAll);
    connect(addCommand(file, QStringLiteral("E&xit..."), QStringLiteral("dxbb_Exit"),
                       QStringLiteral("Exit or Quits the application...")),
            &QAction::triggered, this, &QWidget::close);

    auto typeCommand = [this](QMenu* menu, core::DocType type, const QString& caption, const QString& name,
                              const QString& hint) {
        QAction* action = addCommand(menu, caption, name, hint);
        action->setEnabled(false);   // until a window for the type exists
        // The type is captured by value; openChild returns nullptr and opens nothing when no
        // factory exists for it.
        connect(action, &QAction::triggered, this, [this, type] { guarded(this, [&] { openChild(type); }); });
        // setChildFactory looks the action up here to enable it.
        mTypeActions[type] = action;
    };
    QMenu* customer = bar->addMenu(QStringLiteral("&Customer"));
    typeCommand(customer, core::DocType::CreditNote, QStringLiteral("Customer Credit Note - Export..."),
                QStringLiteral("dxbb_SLCN"), QStringLiteral("Customer Credit Note - Export"));
    QMenu* sales = bar->addMenu(QStringLiteral("&Sales"));
    typeCommand(sales, core::DocType::SalesOrder, QStringLiteral("Sales Order..."), QStringLiteral("dxbb_SL_SO"),
                QStringLiteral("Sales Order"));
    // The Invoice command has no hint, so hovering it shows the application title in the message
    // label.
    typeCommand(sales, core::DocType::SalesInvoice, QStringLiteral("Invoice..."), QStringLiteral("dxbb_SL_IV"), QString());
    QMenu* purchase = bar->addMenu(QStringLiteral("&Purchase"));
    typeCommand(purchase, core::DocType::PurchaseOrder, QStringLiteral("Purchase Order..."),
                QStringLiteral("dxbb_PHPO"), QStringLiteral("Purchase Order"));
    typeCommand(purchase, core::DocType::PurchaseInvoice, QStringLiteral("Purchase Invoice..."),
                QStringLiteral("dxbb_PHPI"), QStringLiteral("Purchase Invoice"));

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    connect(addCommand(tools, QStringLiteral("Options..."), QStringLiteral("dxbb_Options"), QStringLiteral("Options")),
            &QAction::triggered, this, [this] { OptionsDialog::edit(this, optionsFile()); });

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    auto windowCommand = [&](const QString& caption, const QString& name, const QString& hint,
                             const std::function<void()>& run) {
        QAction* action = addCommand(window, caption, name, hint);
        connect(action, &QAction::triggered, this, run);
        // Every command collected here is enabled only while at least one sub-window exists; see
        // updateWindowActions.
        mWindowActions << action;
    };
    windowCommand(QStringLiteral("&Arrange"), QStringLiteral("WindowArrange1"), QString(), [this] { arrangeIcons(); });
    windowCommand(QStringLiteral("&Cascade"), QStringLiteral("WindowCascade1"), QStringLiteral("Cascade"),
                  [this] { mArea->cascadeSubWindows(); });
    windowCommand(QStringLiteral("&Minimize All"), QStringLiteral("WindowMinimizeAll1"), QStringLiteral("Minimize All"),
                  [this] { minimizeAll(); });
    windowCommand(QStringLiteral("Tile &Horizontally"), QStringLiteral("WindowTileHorizontal1"),
                  QStringLiteral("Tile Horizontal"), [this] { tileHorizontally(); });
    windowCommand(QStringLiteral("&Tile Vertically"), QStringLiteral("WindowTileVertical1"),
                  QStringLiteral("Tile Vertical"), [this] { tileVertically(); });
    mWindowList = window->addMenu(QStringLiteral("List of Windows"));
    mWindowList->setObjectName(QStringLiteral("dxBarListWindows"));
    connect(mWindowList, &QMenu::aboutToShow, this, [this] {
        // Rebuilt as it drops down, with the active child checked.
        mWindowList->clear();
        QMdiSubWindow* active = mArea->activeSubWindow();
        for (const Entry& entry : std::as_const(mEntries)) {
            QAction* item = mWindowList->addAction(entry.caption);
            if (entry.child)
                item->setStatusTip(entry.child->windowTitle());
            item->setCheckable(true);
            item->setChecked(entry.child && entry.child == active);
            QPointer<ChildFrame> child = entry.child;
            // The QPointer makes a frame that closed between building the menu and clicking the
            // item be skipped quietly.
            connect(item, &QAction::triggered, this, [this, child] {
                if (!child)
                    return;
                // A minimised frame is restored first so that activating it brings it back into
                // view.
                if (child->isMinimized())
                    child->showNormal();
                child->show();
                mArea->setActiveSubWindow(child);
            });
        }
    });
    // No sub-window exists yet, so this leaves the Window commands disabled.
    updateWindowActions();

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    connect(addCommand(help, QStringLiteral("Get User Guide..."), QStringLiteral("dxbb_UserGuide"),
                       QStringLiteral("Get User Guide")),
            &QAction::triggered, this, &MainWindow::openUserGuide);
    // The %s is only a placeholder; decorate replaces the whole text with the application title.
    mAbout = addCommand(help, QStringLiteral("&About %s..."), QStringLiteral("dxbb_About"), QString());
    connect(mAbout, &QAction::triggered, this, [this] {
        guarded(this, [this] {
            // Shown modally; the box is destroyed when the lambda returns.
            AboutBox box(core::applicationTitle(), core::commonFile(QStringLiteral("History.rtf")), optionsFile(),
                         locale(), this);
            box.exec();
        });
    });
}

void MainWindow::openUserGuide()
{
    // The path uses native separators, so the clerk sees it in the form the system shows.
    const QString guide = QDir::toNativeSeparators(core::commonFile(QStringLiteral("UserGuide.html")));
    // Either way the clerk learns where the guide is, and can open it by hand.
    if (!QFileInfo(guide).isFile()) {
        showError(this, QStringLiteral("The user guide \"%1\" is missing; it is shipped in the folder Common beside "
                                       "the program")
                            .arg(guide));
        return;
    }
    // The process's signals can arrive after this window has gone; noProgram shows nothing then.
    const QPointer<MainWindow> self(this);
    auto noProgram = [self, guide] {
        if (self)
            showError(self, QStringLiteral("No program could open the user guide \"%1\"; open it with a web browser")
                                .arg(guide));
    };
    // The desktop's launcher says by its exit status whether it found a program for the page;
    // asking the desktop services only says that the launcher started.
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        noProgram();
        return;
    }
    // Without a parent on purpose: a launcher may wait for the browser it started, and the
    // browser must not close with this program.
    auto* process = new QProcess;
    // The launcher's output goes to this program's own standard output and error.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // A crash or a non-zero exit status means no program took the page; the process deletes itself
    // in every case.
    QObject::connect(process, &QProcess::finished, process, [process, noProgram](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            noProgram();
        process->deleteLater();
    });
    // Only FailedToStart is handled here, because Qt emits no finished signal then; after other
    // errors such as a crash, finished still follows and does the cleanup.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, noProgram](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        noProgram();
        process->deleteLater();
    });
    // Starts asynchronously; the method returns at once and the result comes through the signals
    // above.
    process->start(launcher, {guide});
}

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("dxBarManager1Bar2"));
    mMessage = new QLabel(this);
    mMessage->setObjectName(QStringLiteral("edApplicationMessage"));
    // At least its 250 pixels, and whatever the other items leave: a finished export names its file.
    mMessage->setMinimumWidth(250);
    // The Ignored horizontal policy keeps a long message from widening the status bar; stretch 1
    // gives the label whatever space is left.
    mMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(mMessage, 1);

    auto* dateBox = new QWidget(this);
    dateBox->setObjectName(QStringLiteral("dxbdcWoringDate"));
    auto* dateLayout = new QHBoxLayout(dateBox);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateLayout->addWidget(new QLabel(QStringLiteral("Working Date :"), dateBox));
    mWorkingDateEdit = new DateEdit(dateBox);
    mWorkingDateEdit->setObjectName(QStringLiteral("workingDate"));
    mWorkingDateEdit->setDisplayFormat(mSetup.locale.dateEditFormat());
    // Wide enough for a sample date of that shape plus 40 pixels, whatever the current font is.
    mWorkingDateEdit->setFixedWidth(mWorkingDateEdit->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 40);
    dateLayout->addWidget(mWorkingDateEdit);
    // workingDateChanged filters out cleared dates before mWorkingDate changes.
    connect(mWorkingDateEdit, &DateEdit::valueChanged, this, &MainWindow::workingDateChanged);
    bar->addWidget(dateBox);

    mCaps = new QLabel(QStringLiteral("CAPS"), this);
    mCaps->setObjectName(QStringLiteral("dxbs_CapsLock"));
    mNum = new QLabel(QStringLiteral("NUM"), this);
    mNum->setObjectName(QStringLiteral("dxbs_NumLock"));
    mVersion = new QLabel(this);
    mVersion->setObjectName(QStringLiteral("dxbs_Version"));
    bar->addWidget(mCaps);
    bar->addWidget(mNum);
    bar->addWidget(mVersion);
    // Each item's hint shows in the message while the mouse is over the item, as a command's does.
    for (auto [item, hint] : {std::pair<QWidget*, const char*>{mMessage, "Ledrix Financial Accounting Text Import"},
                              {dateBox, "Working Date"},
                              {mCaps, "CAPS"},
                              {mNum, "NUM"},
                              {mVersion, "Application Version"}}) {
        // The tool tip shows beside the item; the status tip reaches the message label through
        // event().
        item->setToolTip(QString::fromLatin1(hint));
        item->setStatusTip(QString::fromLatin1(hint));
    }
    auto* keys = new QTimer(this);
    connect(keys, &QTimer::timeout, this, &MainWindow::refreshKeyIndicators);
    // The lock keys are read every 300 ms, and once right away so the items start in the right
    // state.
    keys->start(300);
    refreshKeyIndicators();
}

void MainWindow::buildBackground()
{
    // Three centred texts on the work area, behind every child window.
    mBackground = new QWidget(mArea->viewport());
    mBackground->setObjectName(QStringLiteral("background"));
    // Clicks pass through the texts to the area behind them.
    mBackground->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(mBackground);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(16);
    auto text = [&](const QString& caption, const QString& name, const QFont& font) {
        auto* label = new QLabel(caption, mBackground);
        label->setObjectName(name);
        label->setFont(font);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        return label;
    };
    text(QStringLiteral("This Program Import Data From Brovan Excel to Ledrix Financial Accounting"),
         QStringLiteral("Label2"), tahoma);
    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPixelSize(16);
    bold.setBold(true);
    mWarning = text(QStringLiteral("!!! WARNING !!!"), QStringLiteral("lbWarning"), bold);
    mWarning->setStyleSheet(QStringLiteral("color: red"));
    // The blink hides the label; its place stays so the texts below do not jump.
    QSizePolicy keep = mWarning->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    mWarning->setSizePolicy(keep);
    text(QStringLiteral("Please Backup Before Run this Application"), QStringLiteral("Label1"), tahoma);
    // The width is fixed at 340 and adjustSize derives the height from the wrapped labels;
    // eventFilter centres the block on every viewport resize.
    mBackground->setFixedWidth(340);
    mBackground->adjustSize();
    // Lowered so that every sub-window is drawn above the texts.
    mBackground->lower();
    // The viewport's resize events go to eventFilter to re-centre the background.
    mArea->viewport()->installEventFilter(this);
}

void MainWindow::decorate()
{
    mAbout->setText(QStringLiteral("&About %1...").arg(core::applicationTitle()));
    setApplicationMessage(core::applicationTitle());
    mVersion->setText(core::getVersionText());
    // The working date starts as today and changes only through a valid edit.
    mWorkingDate = QDate::currentDate();
    mWorkingDateEdit->setValue(mWorkingDate);
    // A tick every 500 ms toggles the warning; blinkWarning stops the timer after mBlinkLimit
    // ticks.
    mBlinkTimer = new QTimer(this);
    mBlinkTimer->setObjectName(QStringLiteral("Timer1"));
    mBlinkTimer->setInterval(500);
    connect(mBlinkTimer, &QTimer::timeout, this, &MainWindow::blinkWarning);
    mBlinkTicks = 0;
    mBlinkTimer->start();
}

void MainWindow::checkLogin()
{
    // The result is kept in mLogin; its optional caption replaces the window title.
    mLogin = core::checkLogin(core::applicationTitle(), mSetup.createServer);
    if (mLogin.caption)
        setWindowTitle(*mLogin.caption);
    if (mLogin.showLoginMessage) {
        // Why the connection failed (a company file that cannot be opened, say) helps the clerk
        // more than the request to log in alone.
        QString text = QString::fromLatin1(core::kLoginMessage);
        if (!mLogin.failure.isEmpty())
            text += QStringLiteral("\n\n") + mLogin.failure;
        showInformation(this, text);
    }
}

// Each tick toggles visibility until the count passes mBlinkLimit; then the timer stops and the
// label is left shown. With a limit of 4, ticks 1 to 4 hide, show, hide and show again, and tick 5
// stops the blink with the label visible.
void MainWindow::blinkWarning()
{
    ++mBlinkTicks;
    if (mBlinkTicks > mBlinkLimit) {
        mBlinkTimer->stop();
        mWarning->setVisible(true);
        return;
    }
    mWarning->setVisible(!mWarning->isVisible());
}

void MainWindow::workingDateChanged()
{
    // A cleared date is not a date: the working date keeps its value.
    const QDate date = mWorkingDateEdit->value();
    if (date.isValid())
        mWorkingDate = date;
}

// The CAPS and NUM items only look enabled while the key is on; no text changes.
void MainWindow::refreshKeyIndicators()
{
    bool caps = false, num = false;
    const bool known = readKeyIndicators(&caps, &num);
    // Without a way to read the keyboard the items stay greyed.
    mCaps->setEnabled(known && caps);
    mNum->setEnabled(known && num);
}

QString MainWindow::applicationMessage() const { return mMessage->text(); }

void MainWindow::setApplicationMessage(const QString& text) { mMessage->setText(text); }

// Changes only the caption in the Window list, not the frame's title, for every entry whose frame
// contains the content.
void MainWindow::renameWindow(QWidget* content, const QString& entry)
{
    for (Entry& e : mEntries)
        if (e.child && e.child->isAncestorOf(content))
            e.caption = entry;
}

bool MainWindow::event(QEvent* event)
{
    // Status tips bubble up to this window from menus and widgets. An empty tip, sent when the
    // mouse leaves, restores the application title. The event is consumed so the default status
    // bar message stays unused.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        setApplicationMessage(tip.isEmpty() ? core::applicationTitle() : tip);
        return true;
    }
    return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mArea->viewport() && event->type() == QEvent::Resize) {
        const QSize area = mArea->viewport()->size();
        // The block is centred horizontally, with its top 150 pixels above the middle and never
        // above 0. For an 800 by 600 viewport it lands at x 230 and y 150. Returning false lets
        // the viewport handle its resize as usual.
        mBackground->move((area.width() - mBackground->width()) / 2, std::max(0, area.height() / 2 - 150));
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only widgets in this top-level window count, so dialogs keep their own Enter handling;
        // Ctrl and Alt combinations pass through untouched.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && widget && widget->window() == this &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Enter moves to the next control (Shift: the previous one) and never reaches the control.
            // A date typed counts at once, also where there is no other control to move to.
            if (auto* date = qobject_cast<DateEdit*>(widget))
                date->commit();
            const bool forward = !(key->modifiers() & Qt::ShiftModifier);
            // The nearest enclosing ChildFrame moves focus within itself; outside any frame, the
            // main window's focus chain is used.
            for (QWidget* w = widget; w; w = w->parentWidget()) {
                if (auto* child = qobject_cast<ChildFrame*>(w)) {
                    child->moveFocus(forward);
                    return true;
                }
            }
            focusNextPrevChild(forward);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// A second factory for the same type replaces the first.
void MainWindow::setChildFactory(core::DocType type, ChildFactory factory)
{
    mFactories[type] = std::move(factory);
    mTypeActions[type]->setEnabled(true);
}

ChildFrame* MainWindow::openChild(core::DocType type)
{
    const auto factory = mFactories.find(type);
    if (factory == mFactories.end())
        return nullptr;
    const QString caption = core::docTypeCaption(type);
    // The caption from docTypeCaption serves as both the frame title and the Window-list entry.
    return addChild(factory->second(*this, caption, type), caption);
}

ChildFrame* MainWindow::addChild(QWidget* content, const QString& caption)
{
    // addSubWindow hands the frame to the area, which owns it from then on.
    auto* frame = new ChildFrame;
    frame->setWidget(content);
    frame->setWindowTitle(caption);
    mArea->addSubWindow(frame);
    mEntries.append({caption, frame});
    // Removes the entries for this frame and any whose pointer is already null; after a removal,
    // i-- keeps the index on the next entry.
    connect(frame, &QObject::destroyed, this, [this, frame] {
        for (qsizetype i = 0; i < mEntries.size(); ++i)
            if (mEntries[i].child.isNull() || mEntries[i].child == frame)
                mEntries.remove(i--);
        updateWindowActions();
    });
    // Read before show: WA_Resized tells whether the content was given a size of its own, and only
    // then is that size honoured.
    const QSize wanted = content->size();
    const bool sized = content->testAttribute(Qt::WA_Resized);
    frame->show();
    // The frame starts at the size its content asked for, plus its own borders and caption, at
    // the next cascade place, and wholly inside the visible area.
    const QSize frameSize = sized ? wanted + (frame->size() - content->size()) : frame->size();
    const int step = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    // The new frame is the last in creation order, so its index is the count minus one.
    frame->setGeometry(cascadePlace(mArea->viewport()->rect(), frameSize, frame->minimumSizeHint(),
                                    int(childWindows().size()) - 1, step));
    updateWindowActions();
    return frame;
}

QRect MainWindow::cascadePlace(const QRect& area, QSize wanted, QSize smallest, int index, int step)
{
    // Each further window one title bar lower and to the right, so every caption stays in view,
    // and no larger than the room left below and right of its place. Once even the smallest
    // size has no room, it starts again at the top left.
    const int roomX = area.width() - smallest.width();
    const int roomY = area.height() - smallest.height();
    // The number of cascade places is how many steps fit in the smaller of the two spare room
    // values, plus one. With an 800 by 600 area, a smallest size of 200 by 100 and a step of 20,
    // the room is 600 and 500, giving 500 / 20 + 1 = 26 places. Index 30 then wraps to place 4, an
    // offset of 80. A step of 0 or less gives a single place at the top left.
    const int places = step > 0 ? std::max(0, std::min(roomX, roomY) / step) + 1 : 1;
    const int offset = (std::max(index, 0) % places) * step;
    const QSize room = area.size() - QSize(offset, offset);
    // Continuing that example, a wanted size of 900 by 400 is cut to the remaining 720 by 520,
    // giving 720 by 400, and is never made smaller than the smallest size.
    return QRect(area.topLeft() + QPoint(offset, offset), wanted.boundedTo(room).expandedTo(smallest));
}

QList<ChildFrame*> MainWindow::childWindows() const
{
    QList<ChildFrame*> out;
    // Creation order; sub-windows that are not ChildFrames are left out.
    for (QMdiSubWindow* w : mArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* child = qobject_cast<ChildFrame*>(w))
            out << child;
    return out;
}

QStringList MainWindow::windowListEntries() const
{
    QStringList out;
    // Entries whose frame is already gone are skipped.
    for (const Entry& entry : mEntries)
        if (entry.child)
            out << entry.caption;
    return out;
}

void MainWindow::updateWindowActions()
{
    const bool any = !mArea->subWindowList().isEmpty();
    for (QAction* action : std::as_const(mWindowActions))
        action->setEnabled(any);
}

void MainWindow::closeAll()
{
    // Works on a copy, newest first, so frames closing during the loop do not disturb it.
    const QList<ChildFrame*> children = childWindows();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->close();
}

void MainWindow::minimizeAll()
{
    const QList<ChildFrame*> children = childWindows();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->showMinimized();
}

namespace {

// Minimised and hidden frames keep their place and are not tiled.
QList<ChildFrame*> tileable(const QList<ChildFrame*>& children)
{
    QList<ChildFrame*> out;
    for (ChildFrame* c : children)
        if (!c->isMinimized() && c->isVisible())
            out << c;
    return out;
}

} // namespace

// Horizontal tiling means horizontal strips stacked vertically, hence the Vertical direction.
void MainWindow::tileHorizontally() { tile(Qt::Vertical); }

void MainWindow::tileVertically() { tile(Qt::Horizontal); }

void MainWindow::tile(Qt::Orientation direction)
{
    // Vertical: one above the other, full width; horizontal: side by side, full height.
    const QList<ChildFrame*> children = tileable(childWindows());
    if (children.isEmpty())
        return;
    const QRect area = mArea->viewport()->rect();
    const int n = int(children.size());
    for (int i = 0; i < n; ++i) {
        // Integer division: 3 frames in a 601-pixel-high area get 200 pixels each, leaving one
        // pixel row empty at the bottom.
        if (direction == Qt::Vertical)
            children[i]->setGeometry(0, i * (area.height() / n), area.width(), area.height() / n);
        else
            children[i]->setGeometry(i * (area.width() / n), 0, area.width() / n, area.height());
    }
}

void MainWindow::arrangeIcons()
{
    // Minimised children line up along the bottom edge, left to right.
    const QRect area = mArea->viewport()->rect();
    // x advances by each icon's width, in creation order, from the left edge.
    int x = 0;
    for (ChildFrame* c : childWindows()) {
        if (!c->isMinimized())
            continue;
        const QSize size = c->size();
        c->move(x, area.height() - size.height());
        x += size.width();
    }
}

void MainWindow::showWait(const std::function<void()>& procedure)
{
    QElapsedTimer timer;
    timer.start();
    // Only the outermost call sets and later restores the busy cursor; a nested call just changes
    // the existing cursor's shape, so the outer call's restore still balances.
    const bool wasDefault = QGuiApplication::overrideCursor() == nullptr;
    if (wasDefault)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
    auto finish = [&] {
        const QCursor* now = QGuiApplication::overrideCursor();
        if (wasDefault && now && now->shape() == Qt::BusyCursor)
            QGuiApplication::restoreOverrideCursor();
        setApplicationMessage(core::elapsedMessage(timer.elapsed()));
    };
    // If the procedure throws, the cursor is restored and the elapsed message is shown anyway, and
    // the exception is rethrown to the caller.
    try {
        procedure();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

} // namespace brovan::ui
