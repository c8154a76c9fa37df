/*
 * Answers message boxes for tests. A file-wide list holds every live catcher in the order they
 * were made. Each catcher polls the top-level widgets every 5 ms, but only the newest one records
 * and closes the visible QMessageBoxes. texts() and differenceFromOnly() then report what was
 * recorded.
 */
#include "messageboxcatcher.h"

#include <QApplication>

namespace {
// Ordered by construction, so last() is the newest catcher, the only one that answers.
QList<MessageBoxCatcher *> catchers;
}

MessageBoxCatcher::MessageBoxCatcher(QObject *parent)
    : QObject(parent)
{
    catchers.append(this);
    connect(&_timer, &QTimer::timeout, this, &MessageBoxCatcher::answerOpenBoxes);
    // A 5 ms poll, which also runs inside a box's own modal event loop.
    _timer.start(5);
}

MessageBoxCatcher::~MessageBoxCatcher()
{
    // Removing itself makes the previous catcher last again, so answering passes back to it.
    catchers.removeOne(this);
}

QStringList MessageBoxCatcher::texts() const
{
    QStringList out;
    for (const Box &b : _boxes)
        out << b.text;
    return out;
}

QString MessageBoxCatcher::differenceFromOnly(QMessageBox::Icon icon, const QString &title,
                                              const QString &text, const QWidget *parent) const
{
    // Any count but one reports the count and every text, for example "2 boxes shown: a | b".
    if (_boxes.size() != 1)
        return QStringLiteral("%1 boxes shown: %2").arg(_boxes.size()).arg(texts().join(QLatin1String(" | ")));
    const Box &b = _boxes.first();
    QStringList differences;
    if (b.icon != icon)
        differences << QStringLiteral("icon %1").arg(int(b.icon));
    if (b.title != title)
        differences << QStringLiteral("title \"%1\"").arg(b.title);
    if (b.text != text)
        differences << QStringLiteral("text \"%1\"").arg(b.text);
    // hadParent is kept apart because the QPointer turns null if the parent goes. A null
    // expectation needs a box that had no parent, and any other expectation needs that very
    // widget.
    if (b.hadParent != (parent != nullptr) || (parent && b.parent.data() != parent))
        differences << QStringLiteral("another parent");
    return differences.join(QLatin1String(", "));
}

// A box's own event loop runs our timer; closing it lets the caller's
// QMessageBox::warning() or information() return.
void MessageBoxCatcher::answerOpenBoxes()
{
    // Older catchers still tick but do nothing, so no box is recorded twice.
    if (catchers.last() != this)
        return;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        QMessageBox *box = qobject_cast<QMessageBox *>(w);
        // Boxes that are not visible are skipped, so a box already closed in an earlier tick is
        // not counted again.
        if (!box || !box->isVisible())
            continue;
        Box seen;
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.parent = box->parentWidget();
        seen.hadParent = box->parentWidget() != nullptr;
        _boxes << seen;
        // Ends the box with Ok, which is what the code that opened it receives.
        box->done(QMessageBox::Ok);
    }
}
