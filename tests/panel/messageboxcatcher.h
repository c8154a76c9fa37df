#ifndef MESSAGEBOXCATCHER_H
#define MESSAGEBOXCATCHER_H

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// Answers every message box the moment it shows, so code that asks the
// operator runs on without a person at the screen, and remembers what each
// box said. Of several catchers alive at once, the newest one answers.
class MessageBoxCatcher : public QObject
{
    Q_OBJECT
public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QPointer<QWidget> parent;
        bool hadParent;
    };

    explicit MessageBoxCatcher(QObject *parent = nullptr);
    ~MessageBoxCatcher() override;

    QList<Box> boxes() const { return _boxes; }
    QStringList texts() const;
    void clear() { _boxes.clear(); }

    // Empty when exactly one box was shown and it was this one (a null
    // parent: a box without parent); otherwise what was shown.
    QString differenceFromOnly(QMessageBox::Icon icon, const QString &title, const QString &text,
                               const QWidget *parent) const;

private slots:
    void answerOpenBoxes();

private:
    QTimer _timer;
    QList<Box> _boxes;
};

#define VERIFY_ONLY_BOX(catcher, icon, title, text, parent)                                     \
    do {                                                                                         \
        const QString difference_ = (catcher).differenceFromOnly(icon, title, text, parent);    \
        QVERIFY2(difference_.isEmpty(), qPrintable(difference_));                                \
    } while (false)

#endif // MESSAGEBOXCATCHER_H
