#include "panel/server.h"
#include "ui_server.h"

#include "common/log/plog.h"
#include "common/settings/servicesettings.h"
#include "platform/servicemanager/servicecontrolmanager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QThread>

namespace {

// Where the "not installed" message sends the operator: the value
// downloadPage of the settings key, or this address.
const char DefaultDownloadPage[] = "https://zarnex.example/tellvane/download/";

QString downloadPageAddress(QSettings *settings)
{
    return settings->value(QStringLiteral("downloadPage"),
                           QString::fromLatin1(DefaultDownloadPage)).toString();
}

const char *const BaudRates[] = {
    "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"
};

// Milliseconds on a clock that only goes forward; differences are taken
// modulo 2^32, so a wrap-around does not matter.
quint32 GetTickCount()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return quint32(clock.elapsed());
}

void Sleep(quint32 ms)
{
    QThread::msleep(ms);
}

// Said in the log when the service cannot be opened.
QString openServiceErrorText(quint32 code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("ERROR_ACCESS_DENIED - The handle does not have access to the service.");
    case ERROR_INVALID_HANDLE:
        return QStringLiteral("ERROR_INVALID_HANDLE - The specified handle is invalid.");
    case ERROR_INVALID_NAME:
        return QStringLiteral("ERROR_INVALID_NAME - The specified service name is invalid.");
    case ERROR_SERVICE_DOES_NOT_EXIST:
        return QStringLiteral("ERROR_SERVICE_DOES_NOT_EXIST - The specified service does not exist.");
    default:
        return QStringLiteral("неопознанная ошибка OpenService");
    }
}

} // namespace

Server::Server(QWidget *parent, Qt::WindowFlags flags, PLog *log)
    : QWidget(parent, flags),
      _comPrefix(QStringLiteral("COM")),
      _comCount(19),
      _tcpPort(0),
      _log(log),
      _settings(openServiceSettings()),
      _serviceStatus(),
      _trayMenu(nullptr),
      _minimizeAction(nullptr),
      _restoreAction(nullptr),
      _quitAction(nullptr),
      _trayIcon(nullptr),
      _scManager(nullptr),
      _service(nullptr),
      ui(new Ui::Widget)
{
    ui->setupUi(this);
    setCursor(Qt::ArrowCursor);

    // Without the manager or the service the window stays bare: no lists,
    // no values, no tray icon.
    _scManager = OpenSCManager(QString(), QString(), SC_MANAGER_ALL_ACCESS);
    if (!_scManager) {
        QMessageBox::warning(nullptr, QStringLiteral("error"),
                             tr("Не удалось получить доступ к менеджеру служб. Возможно недостаточно прав."));
        return;
    }
    _service = OpenService(_scManager, tr(TellvaneServiceName), SERVICE_ALL_ACCESS);
    if (!_service) {
        const quint32 code = GetLastError();
        writeToLog(openServiceErrorText(code));
        if (code == ERROR_SERVICE_DOES_NOT_EXIST)
            QMessageBox::warning(this, QString(),
                                 tr("сервис еще не установлен , скачайте и установите с ")
                                     + downloadPageAddress(_settings.get()));
        return;
    }
    if (!queryServiceStatus()) {
        showError(QStringLiteral("QueryServiceStatusEx"));
        closeServiceHandles();
        close();
        return;
    }
    if (_serviceStatus.dwCurrentState == SERVICE_STOPPED)
        setServiceState(QStringLiteral("stopped"));
    else if (_serviceStatus.dwCurrentState == SERVICE_RUNNING)
        setServiceState(QStringLiteral("running"));

    fillLists();
    ui->textTcpPort->setText(_settings->value(QLatin1String(TcpPortSetting)).toString());
    ui->txtIP->setText(_settings->value(QLatin1String(IpSetting)).toString());
    setWindowTitle(tr("запуск/останока сервиса Tellvane"));

    createActions();
    createTrayIcon();
}

Server::~Server()
{
    writeToLog(QStringLiteral("Server::~Server()"));
    closeServiceHandles();
    delete ui;
}

void Server::writeToLog(const QString &text)
{
    logLine(_log, text);
}

bool Server::queryServiceStatus()
{
    quint32 needed = 0;
    return QueryServiceStatusEx(_service, SC_STATUS_PROCESS_INFO, &_serviceStatus,
                                sizeof(_serviceStatus), &needed);
}

// A closed handle is forgotten, so it is never closed twice.
void Server::closeServiceHandles()
{
    if (_service)
        CloseServiceHandle(_service);
    _service = nullptr;
    if (_scManager)
        CloseServiceHandle(_scManager);
    _scManager = nullptr;
}

void Server::showError(const QString &text)
{
    QMessageBox::warning(this, QStringLiteral("error"), text);
}

void Server::fillLists()
{
    for (int i = 1; i <= _comCount; ++i)
        ui->cmb_comPort->addItem(_comPrefix + QString::number(i));
    for (const char *rate : BaudRates)
        ui->cmb_BaudRate->addItem(QString::fromLatin1(rate));
}

// Shows the service's state by which controls can be used: a running
// service can only be stopped, and the register-test controls wait until
// it has stopped.
void Server::setServiceState(const QString &state)
{
    const bool running = state == QLatin1String("running");
    if (!running && state != QLatin1String("stopped")) {
        QMessageBox::warning(this, QStringLiteral("warning"), QStringLiteral("09348684568954"));
        return;
    }
    const QList<QWidget *> group = ui->grBox1->findChildren<QWidget *>();
    for (QWidget *w : group)
        w->setEnabled(!running);
    ui->btnServiceStart->setEnabled(!running);
    ui->btnServiceStop->setEnabled(running);
}

// Stops the service and waits, blocking the window, until it has stopped
// or timeoutMs have passed. True when the service is stopped.
bool Server::stopService(unsigned timeoutMs)
{
    const quint32 t0 = GetTickCount();
    if (!queryServiceStatus()) {
        const quint32 code = GetLastError();
        showError(QStringLiteral("QueryServiceStatusEx failed=%1").arg(code));
        closeServiceHandles();
        close();
        return false;
    }
    if (_serviceStatus.dwCurrentState == SERVICE_STOPPED)
        return true;

    // Someone else is stopping it already: wait for that.
    while (_serviceStatus.dwCurrentState == SERVICE_STOP_PENDING) {
        Sleep(_serviceStatus.dwWaitHint);
        if (!queryServiceStatus()) {
            showError(QStringLiteral("QueryServiceStatusEx"));
            closeServiceHandles();
            close();
            return false;
        }
        if (_serviceStatus.dwCurrentState == SERVICE_STOPPED)
            return true;
        if (GetTickCount() - t0 > timeoutMs) {
            showError(QStringLiteral("SERVICE_STOP_PENDING ERROR_TIMEOUT"));
            return false;
        }
    }

    SERVICE_STATUS answer;
    if (!ControlService(_service, SERVICE_CONTROL_STOP, &answer)) {
        showError(QStringLiteral("QueryServiceStatusEx"));
        return false;
    }
    _serviceStatus.dwServiceType = answer.dwServiceType;
    _serviceStatus.dwCurrentState = answer.dwCurrentState;
    _serviceStatus.dwControlsAccepted = answer.dwControlsAccepted;
    _serviceStatus.dwWin32ExitCode = answer.dwWin32ExitCode;
    _serviceStatus.dwServiceSpecificExitCode = answer.dwServiceSpecificExitCode;
    _serviceStatus.dwCheckPoint = answer.dwCheckPoint;
    _serviceStatus.dwWaitHint = answer.dwWaitHint;

    while (_serviceStatus.dwCurrentState != SERVICE_STOPPED) {
        Sleep(_serviceStatus.dwWaitHint);
        if (!queryServiceStatus()) {
            showError(QStringLiteral("QueryServiceStatusEx"));
            return false;
        }
        if (_serviceStatus.dwCurrentState == SERVICE_STOPPED)
            return true;
        if (GetTickCount() - t0 > timeoutMs) {
            showError(QStringLiteral("GetTickCount ERROR_TIMEOUT"));
            return false;
        }
    }
    return true;
}

// Asks the manager to start the service, after waiting out a stop that is
// still under way. True when the start was requested or the service was
// not stopped at all.
bool Server::startService()
{
    if (!queryServiceStatus()) {
        showError(QStringLiteral("QueryServiceStatusEx failed=%1").arg(GetLastError()));
        return false;
    }
    if (_serviceStatus.dwCurrentState != SERVICE_STOPPED
        && _serviceStatus.dwCurrentState != SERVICE_STOP_PENDING) {
        showError(QStringLiteral("Cannot start the service because it is already running =%1")
                      .arg(GetLastError()));
        return true;
    }

    quint32 t0 = GetTickCount();
    quint32 oldCheckPoint = _serviceStatus.dwCheckPoint;
    while (_serviceStatus.dwCurrentState == SERVICE_STOP_PENDING) {
        const quint32 wait = qBound<quint32>(1000, _serviceStatus.dwWaitHint / 10, 10000);
        Sleep(wait);
        if (!queryServiceStatus()) {
            showError(QStringLiteral("QueryServiceStatusEx failed=%1").arg(GetLastError()));
            return false;
        }
        // Stopped now: a stopped service reports no wait hint, which is
        // no reason to give up.
        if (_serviceStatus.dwCurrentState != SERVICE_STOP_PENDING)
            break;
        if (_serviceStatus.dwCheckPoint > oldCheckPoint) {
            t0 = GetTickCount();
            oldCheckPoint = _serviceStatus.dwCheckPoint;
        } else if (GetTickCount() - t0 > _serviceStatus.dwWaitHint) {
            showError(QStringLiteral("timeout=%1 finished").arg(wait));
            return false;
        }
    }

    if (StartService(_service))
        return true;
    showError(QStringLiteral("StartService failed (%1)\n").arg(GetLastError()));
    return false;
}

void Server::createActions()
{
    _minimizeAction = new QAction(tr("Свернуть"), this);
    connect(_minimizeAction, &QAction::triggered, this, &QWidget::hide);

    _restoreAction = new QAction(tr("Восстановить"), this);
    connect(_restoreAction, &QAction::triggered, this, &QWidget::showNormal);

    _quitAction = new QAction(tr("Выход"), this);
    connect(_quitAction, &QAction::triggered, qApp, &QCoreApplication::quit);

    _trayMenu = new QMenu(this);
    _trayMenu->addAction(_minimizeAction);
    _trayMenu->addAction(_restoreAction);
    _trayMenu->addAction(_quitAction);
}

// Without a notification area Qt keeps the icon to itself; the window
// works the same.
void Server::createTrayIcon()
{
    _trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/tellvane.ico")), this);
    _trayIcon->setContextMenu(_trayMenu);
    connect(_trayIcon, &QSystemTrayIcon::activated, this, &Server::trayIconActivated);
    _trayIcon->show();
}

void Server::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        showTrayMessage();
}

void Server::showTrayMessage()
{
    QMessageBox::information(this, QStringLiteral("TrayIcon"),
                             tr("Тестовое сообщение. Замените вызов этого сообщения своим кодом."));
}

void Server::dlg_close()
{
    close();
}

void Server::cmbChange(QString s)
{
    const QString name = sender() ? sender()->objectName() : QString();
    if (name == QLatin1String("cmb_comPort"))
        _comPortText = s;
    else if (name == QLatin1String("cmb_tcpPort"))
        _tcpPort = s.toInt(nullptr, 10);
}

// The register-test controls: nothing to do until the panel talks to a
// register itself.
void Server::on_X_report_clicked() {}
void Server::on_Z_report_clicked() {}
void Server::on_BT_search_clicked() {}
void Server::on_listBT_clicked(QModelIndex) {}

void Server::on_cmb_comPort_currentIndexChanged(QString arg1)
{
    _comPortText = arg1;
}

void Server::on_cmb_BaudRate_currentIndexChanged(QString arg1)
{
    _baudRateText = arg1;
}

void Server::on_FindBaudRate_clicked()
{
    QMessageBox::warning(this, QString(), QStringLiteral("not found"));
}

void Server::on_btnCloseComPort_clicked() {}
void Server::on_OpenComPort_clicked() {}
void Server::on_ConnectFR_clicked() {}
void Server::on_BT_search_2_clicked() {}
void Server::on_cmb_drv_currentIndexChanged(QString) {}
void Server::on_btn_check_clicked() {}
void Server::on_btn_reject_check_clicked() {}

void Server::on_btnServiceStop_clicked()
{
    if (stopService(10000))
        setServiceState(QStringLiteral("stopped"));
}

void Server::on_btnServiceStart_clicked()
{
    if (startService())
        setServiceState(QStringLiteral("running"));
}

// The service reads both values when it starts; write them at once so an
// edit survives even if the panel is killed before its event loop syncs.
void Server::on_txtIP_editingFinished()
{
    _settings->setValue(QLatin1String(IpSetting), ui->txtIP->text());
    saveServiceSettings(_settings.get());
}

void Server::on_textTcpPort_editingFinished()
{
    _settings->setValue(QLatin1String(TcpPortSetting), ui->textTcpPort->text());
    saveServiceSettings(_settings.get());
}

// Minimised, the window leaves the task bar and lives on in the tray. A
// desktop without a notification area could never bring it back, so there
// it stays minimised instead.
void Server::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && isMinimized()
        && QSystemTrayIcon::isSystemTrayAvailable())
        hide();
}

void Server::closeEvent(QCloseEvent *e)
{
    e->accept();
}
