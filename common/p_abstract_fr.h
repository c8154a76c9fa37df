#ifndef P_ABSTRACT_FR_H
#define P_ABSTRACT_FR_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "common/p_serial_port.h"

// The interface of a fiscal-register driver. Every operation returns a
// command result; the interface's own versions report a plain failure (0).
//
// Every register command of a driver runs the same exchange, sendCommand:
// the frame, the handshake, the frame in the log and on the line, the wait
// for the register's reply, a failed reply turned into the command's result,
// and the reply's device error check. A family gives the steps that differ
// on its line: frameCommand, waitReady, WaitEndOfCommand and checkReply.
class P_Abstract_FR : public P_Serial_port
{
    Q_OBJECT
    Q_PROPERTY(int aaa READ aaa)
public:
    // One register command as the exchange needs it.
    struct Command
    {
        // Where the reply carries the register's error code.
        enum ReplyCheck {
            ErrorCode,      // where the family's replies usually carry it
            ErrorCodeFirst, // right after STX, as in the ATOL family's device-type reply
            NoCheck         // the reply is taken as it is
        };

        // How the command ends when the reply exchange fails.
        enum ReplyFailure {
            ReturnCode,            // the exchange code itself
            LogAndReturnCode,      // failureText in the log, then the exchange code
            LogFrameAndReturnCode, // failureText with the frame's dump for %1 in the log, then the code
            LogAndReturnZero,      // failureText in the log, then int 0
            ReturnText             // failureText as the result
        };

        // header and failureText are marked for translation in the
        // driver's own context.
        const char *header; // the command's header line in the log
        unsigned char code;
        bool password; // the driver's password goes with the command
        int timeout;   // ms for the register's acknowledgement and reply
        ReplyCheck check;
        ReplyFailure failure;
        const char *failureText;
    };

    // One row of a driver's error table: an error code and its text, marked
    // for translation in the driver's own context.
    struct ErrorRow
    {
        int code;
        const char *text;
    };

    P_Abstract_FR(QObject *parent, PLog *log);

    int aaa() const { return _aaa; }

    // Whole units of 10^-decimals from a request number: int 1, or an
    // error text with out unchanged.
    QVariant variant_to_int(const QVariant &value, int decimals, int &out);
    QVariant quantity_to_int(const QVariant &value, int &out);
    QVariant money_to_int(const QVariant &value, int &out);

    // The whole units of 10^-decimals that the conversions above make of a
    // double, in 64 bits: false for a number that has no such value.
    static bool decimalUnits(double value, int decimals, qint64 &units);

    // Characters per printed line forced by the command; 0 = not forced.
    int _stringLength = 0;
    // The widest line a command may force: far wider than any register
    // prints, and small enough that a filled line stays a short one.
    static const int MaxStringLength = 255;

protected:
    // A text of the driver in its own class's translation context, where
    // its other texts are: "Fr1" for the Shtrih family, "Fr2" for the ATOL
    // family. lupdate cannot see which text this is given, so each one is
    // marked with QT_TRANSLATE_NOOP in the context of every driver that has
    // it translated here.
    QString driverTr(const char *text) const;

    void logHeader(const Command &command);
    QVariant sendCommand(const Command &command, const QByteArray &params);
    // The frame being sent as the log shows it.
    QString frameDump() const;

    // The steps of the exchange that each family takes its own way. The
    // interface's own versions talk to no register and fail.
    //
    // The command's block with its password and params, made into the
    // frame on the line; false when it cannot be, and nothing is sent.
    virtual bool frameCommand(const Command &command, const QByteArray &params, QByteArray &frame);
    // The handshake before a command: int 1 when the register is ready,
    // otherwise the command's result.
    virtual QVariant waitReady();
    // The register's acknowledgement and its reply, left in the answer
    // buffer: 1 when the reply came right, otherwise the exchange code.
    virtual int WaitEndOfCommand(int T);
    // The device error check of the reply in the answer buffer.
    virtual QVariant checkReply(const Command &command);

    // The result of a device error code: int 1 for 0, otherwise the error
    // map with the code's text from the error table. Either way the log
    // line names the code and the table's text, empty for a code the table
    // lacks; the lookup adds no entry for it.
    QVariant errorCodeResult(int code);
    void loadErrorTable(const ErrorRow *rows, int count);

    // The password that goes with the commands that carry one: the Shtrih
    // family's operator password, the ATOL family's access password.
    // setAccessPassWord replaces it for this object.
    QString _pwAccess;
    // Device error code to text.
    QMap<int, QString> _errorTable;

    // The encoded text of one printString in slices of the line width;
    // with fill the text is first repeated across the whole line.
    static QList<QByteArray> lineSlices(QByteArray bytes, int width, bool fill);

    // What printString does in every driver after the driver's own header
    // line: the text in the log, encoded with the register's codec, cut into
    // slices of lineWidth() (act "fill" repeats it across the line first),
    // each slice printed with printSlice until one fails.
    QVariant printSlices(const QString &text_, const QString &act, const char *codecName);
    // The characters of one printed line and the register command that
    // prints one slice. The interface's own versions take the forced width
    // and print nothing (0).
    virtual int lineWidth();
    virtual QVariant printSlice(const QByteArray &slice);

public slots:
    virtual QVariant connectFR();
    virtual QVariant X_Report(QVariantMap vv);
    QVariant X_Report() { return X_Report(QVariantMap()); }
    virtual QVariant Z_Report(QVariantMap vv);
    QVariant Z_Report() { return Z_Report(QVariantMap()); }
    virtual QVariant startCheck(QVariantMap vv);
    QVariant startCheck() { return startCheck(QVariantMap()); }
    virtual QVariant sale(QVariantMap vv);
    QVariant sale() { return sale(QVariantMap()); }
    virtual QVariant printString(QString text_, QString act);
    QVariant printString(QString text_) { return printString(text_, QString()); }
    virtual QVariant finishCheck(QVariantMap vv);
    QVariant finishCheck() { return finishCheck(QVariantMap()); }
    virtual QVariant rejectCheck(QVariantMap vv);
    QVariant rejectCheck() { return rejectCheck(QVariantMap()); }

private:
    QVariant replyFailure(const Command &command, int code);

    int _aaa = 0;
};

#endif // P_ABSTRACT_FR_H
