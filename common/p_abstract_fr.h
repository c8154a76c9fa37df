#ifndef P_ABSTRACT_FR_H
#define P_ABSTRACT_FR_H

#include <QVariant>
#include <QVariantMap>

#include "p_serial_port.h"

// The interface of a fiscal-register driver. Every operation returns a
// command result; the interface's own versions report a plain failure (0).
class P_Abstract_FR : public P_Serial_port
{
    Q_OBJECT
    Q_PROPERTY(int aaa READ aaa)
public:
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
    int _aaa = 0;
};

#endif // P_ABSTRACT_FR_H
