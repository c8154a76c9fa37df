#ifndef RECORDINGDRIVER_H
#define RECORDINGDRIVER_H

#include "p_abstract_fr.h"

#include <QMap>
#include <QStringList>

// A driver that talks to no register: it records every operation with its
// arguments and answers with the result set for that operation (int 1 when
// none is set).
class RecordingDriver : public P_Abstract_FR
{
    Q_OBJECT
public:
    explicit RecordingDriver(QObject *parent = nullptr);

    // One line per call, e.g. "sale kol=1 pr=12.5 sect=1" or "printString -|fill".
    QStringList calls;
    QMap<QString, QVariant> results;
    QList<QVariantMap> saleMaps;
    QVariantMap payments;

public slots:
    QVariant connectFR() override;
    QVariant X_Report(QVariantMap vv) override;
    QVariant Z_Report(QVariantMap vv) override;
    QVariant startCheck(QVariantMap vv) override;
    QVariant sale(QVariantMap vv) override;
    QVariant printString(QString text_, QString act) override;
    QVariant finishCheck(QVariantMap vv) override;
    QVariant rejectCheck(QVariantMap vv) override;

private:
    QVariant answer(const QString &operation, const QString &call);
};

// A map as "key=value ..." in key order, numbers with their type: "i:1", "d:0.5".
QString mapText(const QVariantMap &map);

#endif // RECORDINGDRIVER_H
