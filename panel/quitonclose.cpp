#include "panel/quitonclose.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

QuitOnClose::QuitOnClose(QWidget *window)
    : QObject(window)
{
    window->installEventFilter(this);
}

// The panel's window accepts every close, so a close event is the end of
// the program; the window still handles the event itself.
bool QuitOnClose::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Close)
        QCoreApplication::quit();
    return QObject::eventFilter(watched, event);
}
