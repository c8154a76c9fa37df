#include "messageboxcatcher.h"

#include <QApplication>

MessageBoxCatcher::MessageBoxCatcher(QObject *parent)
    : QObject(parent)
{
    connect(&_timer, &QTimer::timeout, this, &MessageBoxCatcher::answerOpenBoxes);
    _timer.start(5);
}

QStringList MessageBoxCatcher::texts() const
{
    QStringList out;
    for (const Box &b : _boxes)
        out << b.text;
    return out;
}

// A box's own event loop runs our timer; closing it lets the caller's
// QMessageBox::warning() or information() return.
void MessageBoxCatcher::answerOpenBoxes()
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        QMessageBox *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->isVisible())
            continue;
        Box seen;
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.parent = box->parentWidget();
        seen.hadParent = box->parentWidget() != nullptr;
        _boxes << seen;
        box->done(QMessageBox::Ok);
    }
}
