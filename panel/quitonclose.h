#ifndef QUITONCLOSE_H
#define QUITONCLOSE_H

#include <QObject>

// Ends the application when the window it watches is closed. With it the
// program no longer needs Qt's "quit when the last visible window closes",
// which would also end it when a message box closes while the main window
// sits hidden in the tray.
class QuitOnClose : public QObject
{
    Q_OBJECT
public:
    explicit QuitOnClose(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif // QUITONCLOSE_H
