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
// box said.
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

    QList<Box> boxes() const { return _boxes; }
    QStringList texts() const;
    void clear() { _boxes.clear(); }

private slots:
    void answerOpenBoxes();

private:
    QTimer _timer;
    QList<Box> _boxes;
};

#endif // MESSAGEBOXCATCHER_H
