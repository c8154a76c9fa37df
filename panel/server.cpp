#include "server.h"
#include "ui_widget.h"

#include "plog.h"
#include "servicesettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>

namespace {

// Shown after "скачайте и установите с " when the service is not installed;
// the value downloadPage of the settings key overrides it.
const char defaultDownloadPage[] = "https://zarnex.example/tellvane/download/";

const char *const baudRates[] = {
    "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"
};

} // namespace

Server::Server(QWidget *parent, Qt::WindowFlags flags, PLog *log)
    : QWidget(parent, flags),
      _comPrefix(QStringLiteral("COM")),
      _comCount(19),
      _tcpPort(0),
      _log(log),
      _settings(openServiceSettings(this)),
      _trayMenu(nullptr),
      _minimizeAction(nullptr),
      _restoreAction(nullptr),
      _quitAction(nullptr),
      _trayIcon(nullptr),
      ui(new Ui::Widget)
{
    ui->setupUi(this);
    setCursor(Qt::ArrowCursor);

    fillLists();
    ui->textTcpPort->setText(_settings->value(QStringLiteral("tcpPort")).toString());
    ui->txtIP->setText(_settings->value(QStringLiteral("ip")).toString());
    setWindowTitle(tr("запуск/останока сервиса Tellvane"));

    createActions();
    createTrayIcon();
}

Server::~Server()
{
    writeToLog(QStringLiteral("Server::~Server()"));
    delete ui;
}

QString Server::downloadPageAddress(QSettings *settings)
{
    return settings->value(QStringLiteral("downloadPage"),
                           QString::fromLatin1(defaultDownloadPage)).toString();
}

void Server::writeToLog(const QString &text)
{
    if (_log)
        _log->writeLog(text);
}

void Server::fillLists()
{
    for (int i = 1; i <= _comCount; ++i)
        ui->cmb_comPort->addItem(_comPrefix + QString::number(i));
    for (const char *rate : baudRates)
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
}

void Server::on_btnServiceStart_clicked()
{
}

// The service reads both values when it starts; write them at once so an
// edit survives even if the panel is killed before its event loop syncs.
void Server::on_txtIP_editingFinished()
{
    _settings->setValue(QStringLiteral("ip"), ui->txtIP->text());
    _settings->sync();
}

void Server::on_textTcpPort_editingFinished()
{
    _settings->setValue(QStringLiteral("tcpPort"), ui->textTcpPort->text());
    _settings->sync();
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
