#ifndef NOTIFICATIONAREA_H
#define NOTIFICATIONAREA_H

#include <QProcess>
#include <QString>

// A notification area (trayer) on the X display the test runs on, there
// from start() until the object goes.
class NotificationArea
{
public:
    NotificationArea() = default;
    ~NotificationArea();
    NotificationArea(const NotificationArea &) = delete;
    NotificationArea &operator=(const NotificationArea &) = delete;

    // Empty once tray icons can be shown; otherwise why not, for QSKIP.
    QString start();

private:
    QProcess _tray;
};

#endif // NOTIFICATIONAREA_H
