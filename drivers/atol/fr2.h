#ifndef FR2_H
#define FR2_H

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "common/p_abstract_fr.h"

class PLog;

// The driver for fiscal registers of the ATOL protocol family. One object
// serves one command of the service: it is created, the port is opened
// through it, the operations run and the object is deleted again.
//
// Every register command runs the same exchange: the block (STX, access
// password, command code, parameters) is framed with DLE stuffing, the
// register is asked with ENQ whether it is ready, the frame is written and
// the register's acknowledgement and reply are received in the protocol's
// two-way handshake. Reports and receipts first switch the register into
// their mode; nothing leaves a mode afterwards, the next mode switch does.
class Fr2 : public P_Abstract_FR
{
    Q_OBJECT
public:
    Fr2(QObject *parent, PLog *log);
    ~Fr2() override;

    // Link layer.
    bool appendAccessPassword(QString password, QByteArray &block);
    int MaskBufferToSend(QByteArray block, QByteArray &frame);
    QVariant waitReady() override;
    // 1 = reply received and closed by EOT, 2 = an awaited byte did not come,
    // 0 = any other failure. The reply is left in the answer buffer.
    int WaitEndOfCommand(int T) override;
    // pos 0: reply "U" + error code; pos 1: the error code comes first.
    QVariant checkAnswer(int pos);

    // Device commands and modes.
    QVariant GetParamOfModel();
    QVariant getStateCode();
    QVariant ExitFromMode();
    QVariant EnterInMode(char mode, QString password);

    // The receipt commands behind the interface's operations.
    QVariant print_String(QByteArray line);
    QVariant CheckCalculation(int amount, unsigned char type);
    QVariant checkPayments(QVariantMap vv, QByteArray &amount, int &type, int &total);

    void initErrorAndModelTables();

    // This class's own signals and slots, in the order of its meta-object.
    // A call through P_Abstract_FR reaches the operations whatever stands
    // here; a caller that reaches a driver by name (invokeMethod, a
    // connection by signature) finds only what this list declares. The
    // signals, obj() and setAccessPassWord() that Fr1 declares too keep the
    // same names and arguments here, or such a call works with one family's
    // registers and fails with the other's.
signals:
    void xxx(int);
    void signal1();
    void signal2(int);

public slots:
    virtual QObject *obj();
    bool setAccessPassWord(QString pwAccess);
    QVariant connectFR() override;
    QVariant getState();
    QVariant X_Report(QVariantMap vv) override;
    QVariant X_Report() { return X_Report(QVariantMap()); }
    QVariant Z_Report(QVariantMap vv) override;
    QVariant Z_Report() { return Z_Report(QVariantMap()); }
    QVariant startCheck(QVariantMap vv) override;
    QVariant startCheck() { return startCheck(QVariantMap()); }
    QVariant sale(QVariantMap vv) override;
    QVariant sale() { return sale(QVariantMap()); }
    QVariant printString(QString text_, QString act) override;
    QVariant printString(QString text_) { return printString(text_, QString()); }
    QVariant finishCheck(QVariantMap vv) override;
    QVariant finishCheck() { return finishCheck(QVariantMap()); }
    QVariant rejectCheck(QVariantMap vv) override;
    QVariant rejectCheck() { return rejectCheck(QVariantMap()); }
    QVariant fiscal(QString rn, QString inn, QString pw);
    void ggg();
    void slot2(int Typ);

protected:
    // The command's block: STX, the access password, code, params; framed
    // with DLE stuffing, ETX and the check byte. False when the password
    // cannot be packed.
    bool frameCommand(const Command &command, const QByteArray &params, QByteArray &frame) override;
    QVariant checkReply(const Command &command) override;

    unsigned char _modelCode = 0;
    unsigned char _stateCode = 0;
    QMap<unsigned char, QPair<QString, int>> _modelTable;
    // The mode passwords come from the service's settings, like the default
    // access password.
    QString _pwReportMode;
    QString _pwCashierMode;

private:
    QVariant printReport(char mode, const Command &report, const QByteArray &params);
    bool appendBcd(const QString &digits, int count, QByteArray &params);
    int lineWidth() override;
    QVariant printSlice(const QByteArray &slice) override;
    // One byte of a reply into the answer buffer, and the bytes of a reply
    // too long to be dumped whole that are not in the log yet.
    int readReplyByte(int wait);
    void dumpRunawayTail();
    void dumpLastReplyBytes(int count);
};

#endif // FR2_H
