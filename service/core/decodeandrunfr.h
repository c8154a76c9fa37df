#ifndef DECODEANDRUNFR_H
#define DECODEANDRUNFR_H

#include <QDomElement>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class PLog;
class P_Abstract_FR;

// Runs one command on the fiscal register attached to this computer: checks
// the command's attributes, creates the driver of its family, opens the COM
// port, runs the command and closes the port again.
class decodeAndRunFr : public QObject
{
    Q_OBJECT
public:
    decodeAndRunFr(const QDomElement &root, const QString &xml, QObject *parent, PLog *log);
    ~decodeAndRunFr() override;

    // The whole command; always a QString, the reply text.
    QVariant run();
    QVariant runCommand(P_Abstract_FR *driver, const QString &type);
    QVariant runCheck(P_Abstract_FR *driver, const QDomElement &command);

public slots:
    bool writeLog(QString s);

private:
    QVariant createDriver(const QString &drv, P_Abstract_FR **driver);
    QVariant checkSale(const QDomElement &sale, QVariantMap &saleMap);
    QVariant readPayments(const QDomElement &summs, QVariantMap &payments);
    QString missingSection(const QString &name);

    PLog *_log = nullptr;
    QDomElement _command;
    QString _xml;
};

#endif // DECODEANDRUNFR_H
