#include "service/widget.h"
#include "ui_widget.h"

#include "common/log/plog.h"
#include "service/core/p_tcpserver.h"

#include <QDesktopServices>
#include <QUrl>

widget::widget(QWidget *parent, QString ip, QString port, PLog *log)
    : QWidget(parent, Qt::WindowFlags())
    , server(nullptr)
    , log(log)
    , ui(new Ui::widget)
{
    ui->setupUi(this);
    if (log)
        ui->labelLogFileName->setText(log->fileName());
    server = new P_TcpServer(this, ip, port, log);
}

widget::~widget()
{
    delete ui;
}

// A Linux path begins with "/" already, so the URL is built from the local
// path; without a log the desktop is handed the bare "file:///".
void widget::on_pushButton_2_clicked()
{
    const QString path = ui->labelLogFileName->text();
    const QUrl url = path.isEmpty() ? QUrl(QStringLiteral("file:///"), QUrl::TolerantMode)
                                    : QUrl::fromLocalFile(path);
    QDesktopServices::openUrl(url);
}
