#ifndef FR1_H
#define FR1_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "common/p_abstract_fr.h"

// The driver for fiscal registers of the Shtrih protocol family. One object
// serves one command of the service: it is created, the port is opened
// through it, the operations run and the object is deleted again.
//
// Every register command runs the same exchange: the block (STX, LEN,
// command code, operator password, parameters) is framed with its length
// and check byte, the register is asked with ENQ whether it is ready, the
// frame is written and the register's ACK and answer frame are received.
// A receipt starts from the register's short state; a receipt an earlier
// command left open is cancelled first.
class Fr1 : public P_Abstract_FR
{
    Q_OBJECT
    Q_PROPERTY(int aaa READ aaa)
public:
    // The register's state as the short state command reports it.
    struct ShortState
    {
        int flags1 = 0;
        int mode = 0;
        int submode = 0;
    };

    Fr1(QObject *parent, PLog *log);
    ~Fr1() override;

    int aaa() const { return _aaa; }

    // Link layer.
    bool appendPassword(QString password, QByteArray &block);
    int makeFrame(QByteArray block, QByteArray &frame);
    QVariant waitReady() override;
    int WaitEndOfCommand(int T) override;
    int readAnswer(int T);
    QVariant checkAnswer();

    // Device commands.
    QVariant getParamOfModel();
    QVariant readFontParameters(char font);
    QVariant get_shortState();
    QVariant printLine(QByteArray text);

    // The 5-byte number fields of the receipt commands behind the
    // interface's operations.
    QVariant appendMoneyParam(QVariantMap map, QString key, QByteArray &out, int n);
    QVariant appendQuantityParam(QVariantMap map, QString key, QByteArray &out, int n);

    void initTables();

    // This class's own signals and slots, in the order of its meta-object.
    // A call through P_Abstract_FR reaches the operations whatever stands
    // here; a caller that reaches a driver by name (invokeMethod, a
    // connection by signature) finds only what this list declares. The
    // signals, obj() and setAccessPassWord() that Fr2 declares too keep the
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
    QVariant X_Report(QVariantMap vv) override;
    QVariant X_Report() { return X_Report(QVariantMap()); }
    QVariant Z_Report(QVariantMap vv) override;
    QVariant Z_Report() { return Z_Report(QVariantMap()); }
    QVariant printString(QString text_, QString act) override;
    QVariant printString(QString text_) { return printString(text_, QString()); }
    QVariant startCheck(QVariantMap vv) override;
    QVariant startCheck() { return startCheck(QVariantMap()); }
    QVariant sale(QVariantMap vv) override;
    QVariant sale() { return sale(QVariantMap()); }
    QVariant finishCheck(QVariantMap vv) override;
    QVariant finishCheck() { return finishCheck(QVariantMap()); }
    QVariant rejectCheck(QVariantMap vv) override;
    QVariant rejectCheck() { return rejectCheck(QVariantMap()); }

protected:
    // The command's block: STX, LEN, code, the operator password where the
    // command carries it, params; framed with its length and check byte.
    bool frameCommand(const Command &command, const QByteArray &params, QByteArray &frame) override;
    QVariant checkReply(const Command &command) override;

    int _aaa = 0;
    int _readFontParameters_NumberOfsymbols = 0;
    int _byteTimeout = 0;
    ShortState _shortState;
    QMap<int, QMap<int, QString>> _modeTable;

private:
    int lineWidth() override;
    QVariant printSlice(const QByteArray &slice) override;
    QVariant appendNumberParam(const QVariant &value, int decimals, QByteArray &out, int n);
};

#endif // FR1_H
