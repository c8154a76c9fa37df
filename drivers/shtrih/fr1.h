#ifndef FR1_H
#define FR1_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "p_abstract_fr.h"

struct Fr1Command;

// The driver for fiscal registers of the Shtrih protocol family. Every
// register command runs the same exchange: ENQ handshake, the frame, the
// register's ACK and answer frame, the error code of the answer.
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
    QVariant waitReady();
    int WaitEndOfCommand(int T);
    int readAnswer(int T);
    QVariant checkAnswer();

    // Register commands that are not operations of the interface.
    QVariant getParamOfModel();
    QVariant readFontParameters(char font);
    QVariant get_shortState();
    QVariant printLine(QByteArray text);

    // The 5-byte number fields of the receipt commands.
    QVariant appendMoneyParam(QVariantMap map, QString key, QByteArray &out, int n);
    QVariant appendQuantityParam(QVariantMap map, QString key, QByteArray &out, int n);

    void initTables();

    const QMap<int, QString> &errorTable() const { return _errorTable; }
    const QMap<int, QMap<int, QString>> &modeTable() const { return _modeTable; }
    ShortState shortState() const { return _shortState; }
    int numberOfSymbols() const { return _readFontParameters_NumberOfsymbols; }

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

private:
    // The command exchange, after the command's header line: the block
    // (STX, LEN, code, the operator password where the command carries it,
    // params), frame, handshake, write, the ACK and answer frame, and the
    // device error check of the answer.
    void logHeader(const Fr1Command &command);
    QVariant sendCommand(const Fr1Command &command, const QByteArray &params);
    QVariant replyFailure(const Fr1Command &command, int code);
    int lineWidth() override;
    QVariant printSlice(const QByteArray &slice) override;
    QVariant appendNumberParam(const QVariant &value, int decimals, QByteArray &out, int n);

    int _aaa = 0;
    QString _pwAccess;
    int _readFontParameters_NumberOfsymbols = 0;
    int _byteTimeout = 0;
    ShortState _shortState;
    QMap<int, QString> _errorTable;
    QMap<int, QMap<int, QString>> _modeTable;
};

#endif // FR1_H
