/*
 * Runs the station process. It sets up the Qt application, the fonts, the window icon and the
 * dialog service. It refuses to start when a TCP socket cannot be created or when another instance
 * holds the single-instance guard. Otherwise it builds the main window, wires the raise,
 * termination and shutdown signals, and runs the event loop. The dialog service is uninstalled on
 * every return path.
 */
#include "station/SystemApp.h"

#include "app/DebugLog.h"
#include "app/EventLoopProbe.h"
#include "app/StationConfig.h"
#include "app/StationDialogs.h"
#include "app/TerminationWatcher.h"
#include "display/StationFonts.h"
#include "setup/WidgetDialogs.h"
#include "station/HeaderIcon.h"
#include "station/SingleInstanceGuard.h"
#include "station/SystemDlg.h"

#include <QApplication>
#include <QMessageBox>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Creates and closes one IPv4 stream socket only to prove that the socket layer is usable.
bool SocketLayerWorks() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

int CSystemApp::InitInstance(int argc, char** argv) {
    QApplication app(argc, argv);
    LoadStationFonts();
    QApplication::setWindowIcon(HeaderIcon::StationIcon());
    WidgetDialogs dialogs;
    InstallStationDialogs(&dialogs);

    if (!SocketLayerWorks()) {
        ShowSystemMessage(QString(), QStringLiteral("Windows 소켓을 초기화하지 못했습니다."));
        InstallStationDialogs(nullptr);
        return 1;
    }

    const QString guardName = QString::fromUtf8(kDefaultSoftwareTitle);
    SingleInstanceGuard guard(guardName);
    if (!guard.acquire()) {
        const QString text = guardName + QString::fromLatin1(kAlreadyRunningSuffix);
        DebugLog(text);
        ShowSystemMessage(QString(), text);
        // The second instance exits with 0 after asking the first instance to come to the front.
        guard.askFirstInstanceToRaise();
        InstallStationDialogs(nullptr);
        return 0;
    }

    int result = 0;
    {
        CSystemDlg window;
        dialogs.SetOwner(&window);
        QObject::connect(&guard, &SingleInstanceGuard::raiseRequested, &window,
                         &CSystemDlg::RaiseWindow);
        TerminationWatcher termination;
        QObject::connect(&termination, &TerminationWatcher::terminationRequested, &window,
                         &CSystemDlg::Shutdown);
        // Queued so that quit runs only after the shutdown code that emitted the signal has
        // returned.
        QObject::connect(&window, &CSystemDlg::shutdownFinished, &app, &QApplication::quit,
                         Qt::QueuedConnection);
        window.OnInitDialog();
        window.show();
        // The soak measurement's view of the UI thread; off unless asked for.
        const std::unique_ptr<CEventLoopProbe> probe = CEventLoopProbe::FromEnvironment();
        DebugLog(QStringLiteral("[System] Main window shown"));
        result = app.exec();
        // The owner is cleared before the window's scope ends, so the dialog service never points
        // at a destroyed window.
        dialogs.SetOwner(nullptr);
    }
    InstallStationDialogs(nullptr);
    return result;
}
