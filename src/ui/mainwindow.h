#pragma once

#include "accounting/connection.h"
#include "common/doctype.h"
#include "common/locale.h"
#include "windowhost.h"

#include <QDate>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;

namespace brovan::ui {

class ChildFrame;
class DateEdit;

// The main window: menus, status bar, the multiple-document area with its window list, the
// accounting connection, and showWait, through which every long command runs.
class MainWindow : public QMainWindow, public WindowHost {
    Q_OBJECT
public:
    struct Setup {
        core::ServerFactory createServer;
        QString optionsFile;
        core::Locale locale{QLocale::system()};
    };
    // Builds a child window's content for a document type; the frame is made by the main window.
    using ChildFactory = std::function<QWidget*(MainWindow& main, const QString& caption, core::DocType type)>;

    explicit MainWindow(Setup setup, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Enables the menu command of a type and has it open children made by the factory.
    void setChildFactory(core::DocType type, ChildFactory factory);

    // Runs a procedure under the busy cursor, then shows "[Elapsed Time: ... ]" in the status bar,
    // also when it raised an error, which then goes on to the caller. Only the outermost of nested
    // calls restores the cursor.
    void showWait(const std::function<void()>& procedure) override;

    // The menu command of a type: a new child with that type's caption.
    ChildFrame* openChild(core::DocType type);
    // Adds a child window; its window list entry keeps the caption it has now.
    ChildFrame* addChild(QWidget* content, const QString& caption);
    // Where the index-th child (0 for the first) of the wanted size goes in the visible area:
    // cascading from the top left by `step`, inside the area as far as the smallest size allows.
    static QRect cascadePlace(const QRect& area, QSize wanted, QSize smallest, int index, int step);
    QList<ChildFrame*> childWindows() const;
    QStringList windowListEntries() const;
    void closeAll();
    // Get User Guide: the guide shown by the desktop's launcher; an error box names the guide when
    // it is missing or no program was found to show it.
    void openUserGuide();
    void tileHorizontally();   // one above the other
    void tileVertically();     // side by side
    void arrangeIcons();
    void minimizeAll();

    std::shared_ptr<core::AccountingServer> server() const override { return mLogin.server; }
    std::optional<int> buildNo() const { return mLogin.buildNo; }
    const QString& optionsFile() const override { return mSetup.optionsFile; }
    const core::Locale& locale() const override { return mSetup.locale; }
    QString applicationMessage() const override;
    void setApplicationMessage(const QString& text) override;
    void renameWindow(QWidget* content, const QString& entry) override;
    QDate workingDate() const { return mWorkingDate; }
    DateEdit* workingDateEdit() const { return mWorkingDateEdit; }
    QMdiArea* mdiArea() const { return mArea; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void decorate();
    void checkLogin();
    void buildMenus();
    void buildStatusBar();
    void buildBackground();
    void updateWindowActions();
    void tile(Qt::Orientation direction);
    void refreshKeyIndicators();
    void blinkWarning();
    void workingDateChanged();
    QAction* addCommand(QMenu* menu, const QString& caption, const QString& name, const QString& hint);

    Setup mSetup;
    core::LoginState mLogin;
    QMdiArea* mArea = nullptr;
    QLabel* mMessage = nullptr;
    DateEdit* mWorkingDateEdit = nullptr;
    QLabel* mCaps = nullptr;
    QLabel* mNum = nullptr;
    QLabel* mVersion = nullptr;
    QLabel* mWarning = nullptr;
    QWidget* mBackground = nullptr;
    QTimer* mBlinkTimer = nullptr;
    int mBlinkTicks = 0;
    int mBlinkLimit = 60;
    QDate mWorkingDate;
    QAction* mAbout = nullptr;
    QMenu* mWindowList = nullptr;
    QList<QAction*> mWindowActions;
    std::map<core::DocType, QAction*> mTypeActions;
    std::map<core::DocType, ChildFactory> mFactories;
    struct Entry {
        QString caption;
        QPointer<ChildFrame> child;
    };
    QList<Entry> mEntries;
};

} // namespace brovan::ui
