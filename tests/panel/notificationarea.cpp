/*
 * Starts the trayer program as a notification area on the X display and waits until Qt reports a
 * system tray. It answers the reason as text when it cannot. The destructor stops the program if
 * it is still running.
 */
#include "notificationarea.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtTest>

NotificationArea::~NotificationArea()
{
    // Never started, or already gone: there is nothing to stop.
    if (_tray.state() == QProcess::NotRunning)
        return;
    _tray.terminate();
    // Waits up to 5 s for a polite exit, then kills, and the last wait reaps the process either
    // way.
    if (!_tray.waitForFinished(5000))
        _tray.kill();
    _tray.waitForFinished();
}

QString NotificationArea::start()
{
    // Tray icons are checked only under the xcb platform, so any other platform skips with this
    // reason.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("needs an X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty())
        return QStringLiteral("trayer is not installed");
    _tray.start(trayer, QStringList());
    if (!_tray.waitForStarted())
        return QStringLiteral("trayer does not start");
    // Polls for up to 10 s, because the tray appears some time after the process starts.
    if (!QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        return QStringLiteral("trayer shows no notification area");
    // A null string means ready.
    return QString();
}
