#ifndef WIDGET_H
#define WIDGET_H

#include <QString>
#include <QWidget>

class PLog;
class P_TcpServer;

namespace Ui {
class widget;
}

// The window of the debug mode "-window": the command server on the given
// address and port, and the log's path with a button that opens it.
class widget : public QWidget
{
    Q_OBJECT
public:
    widget(QWidget *parent, QString ip, QString port, PLog *log);
    ~widget() override;

private slots:
    void on_pushButton_2_clicked();

private:
    P_TcpServer *server;
    PLog *log;
    Ui::widget *ui;
};

#endif // WIDGET_H
