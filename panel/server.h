/*
 * Declares the operator's panel window: a QWidget whose private slots are named in Qt's
 * on_<object>_<signal> form, so Qt's by-name connection can pair them with the form's widgets in
 * Ui::Widget. It also holds a tray icon with its menu and actions, the settings store, and two
 * service-control handles kept as members between calls. The header relies on forward declarations
 * and the service status type only, so including it pulls in no system service headers.
 */
#ifndef SERVER_H
#define SERVER_H

#include <QModelIndex>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

#include "platform/servicemanager/servicestatus.h"

class PLog;
class QAction;
class QMenu;
class QSettings;
struct ServiceControlHandle;
// SC_HANDLE is a pointer to an incomplete struct, so the handle members can be declared and passed
// without the platform's definition of it.
typedef ServiceControlHandle *SC_HANDLE;

namespace Ui {
class Widget;
}

// The operator's window: starts and stops the service, edits the address
// and port it listens on, and lives on in the tray when minimised.
class Server : public QWidget
{
    Q_OBJECT
public:
    Server(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
           PLog *log = nullptr);
    // Declared out of line because _settings holds a QSettings through unique_ptr, which needs the
    // complete type where it is destroyed.
    ~Server() override;

    void setServiceState(const QString &state);
    bool stopService(unsigned timeoutMs);
    bool startService();

private slots:
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void dlg_close();
    void cmbChange(QString s);
    void on_X_report_clicked();
    void on_Z_report_clicked();
    void on_BT_search_clicked();
    void on_listBT_clicked(QModelIndex index);
    void on_cmb_comPort_currentIndexChanged(QString arg1);
    void on_cmb_BaudRate_currentIndexChanged(QString arg1);
    void on_FindBaudRate_clicked();
    void on_btnCloseComPort_clicked();
    void on_OpenComPort_clicked();
    void on_ConnectFR_clicked();
    void on_BT_search_2_clicked();
    void on_cmb_drv_currentIndexChanged(QString arg1);
    void on_btn_check_clicked();
    void on_btn_reject_check_clicked();
    void on_btnServiceStop_clicked();
    void on_btnServiceStart_clicked();
    void on_txtIP_editingFinished();
    void on_textTcpPort_editingFinished();

protected:
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void createActions();
    void createTrayIcon();
    void showTrayMessage();
    void fillLists();
    void writeToLog(const QString &text);
    bool queryServiceStatus();
    void closeServiceHandles();
    void showError(const QString &text);

    QString _comPrefix;
    int _comCount;
    QString _baudRateText;
    QString _comPortText;
    int _tcpPort;
    PLog *_log;
    std::unique_ptr<QSettings> _settings;
    SERVICE_STATUS_PROCESS _serviceStatus;
    QMenu *_trayMenu;
    QAction *_minimizeAction;
    QAction *_restoreAction;
    QAction *_quitAction;
    QSystemTrayIcon *_trayIcon;
    SC_HANDLE _scManager;
    SC_HANDLE _service;
    Ui::Widget *ui;
};

#endif // SERVER_H
