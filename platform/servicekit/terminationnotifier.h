#ifndef TERMINATIONNOTIFIER_H
#define TERMINATIONNOTIFIER_H

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (the system shutting down, Ctrl+C) into a signal
// delivered in the event loop of the thread that created the notifier.
class TerminationNotifier : public QObject
{
    Q_OBJECT
public:
    explicit TerminationNotifier(QObject *parent = nullptr);
    ~TerminationNotifier() override;

signals:
    void terminationRequested();

private slots:
    void readSignal();

private:
    static void handleSignal(int number);

    QSocketNotifier *_notifier = nullptr;
};

#endif // TERMINATIONNOTIFIER_H
