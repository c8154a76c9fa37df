/*
 * Data-driven Qt Test cases fix the behaviour of the conversion helpers: command results to text
 * or a success flag, XOR sums, little-endian and BCD packing, hex dumps, a leading-digit check,
 * two-character hex parsing and number formatting. Each pair of slots follows the QtTest pattern.
 * The _data slot declares columns and adds named rows, and the matching slot fetches one row at a
 * time and compares the helper's output with the expected column. No state is shared between slots
 * or rows.
 */
#include <QtTest>

#include "common/commandresult.h"
#include "common/conversions.h"
#include "tests/fixtures/resultcompare.h"
#include "tests/fixtures/testbytes.h"

Q_DECLARE_METATYPE(QVariant)

class TestConversions : public QObject
{
    Q_OBJECT
private slots:
    void resultText_data();
    void resultText();
    void success_data();
    void success();
    void xorSum_data();
    void xorSum();
    void intToLe_data();
    void intToLe();
    void bcd_data();
    void bcd();
    void hexDump_data();
    void hexDump();
    void rawHexDump();
    void startsWithDigit_data();
    void startsWithDigit();
    void strToUchar_data();
    void strToUchar();
    void numberText_data();
    void numberText();
};

// The rows map each kind of result to its text. An int 1 gives "OK" and an int 0 gives a fixed
// message. A map with both "code" and "text" keys is formatted as the code and text joined by "="
// with two spaces before the second "=". A map lacking either key gives the shared complaint in
// broken. A QString passes through unchanged. Every other int and every other type gives an empty
// string.
void TestConversions::resultText_data()
{
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QString>("text");
    // The same complaint serves every map that lacks "code", "text" or both, including an empty
    // map.
    const QString broken = QStringLiteral("код ошибки = QVariantMap не корректен");
    // Starts from the map deviceError builds and adds an unrelated key, so the "further keys" row
    // shows that keys besides code and text are ignored.
    QVariantMap extra = deviceError(107, QStringLiteral("Нет чековой ленты")).toMap();
    extra.insert(QStringLiteral("other"), 5);

    QTest::newRow("success") << QVariant(1) << "OK";
    QTest::newRow("plain failure") << QVariant(0) << QStringLiteral("ошибка без доп.информации");
    // Only 1 and 0 have texts of their own; other ints such as 2 and -1 fall through to an empty
    // string.
    QTest::newRow("time-out") << QVariant(2) << QString();
    QTest::newRow("bad answer") << QVariant(-1) << QString();
    QTest::newRow("device error")
        << deviceError(107, QStringLiteral("Нет чековой ленты"))
        << QStringLiteral("код ошибки = 107  = Нет чековой ленты");
    QTest::newRow("further keys") << QVariant(extra) << QStringLiteral("код ошибки = 107  = Нет чековой ленты");
    // The code may be held as a string ("12") and is still printed in the same format.
    QTest::newRow("code as text") << QVariant(QVariantMap({ { "code", QStringLiteral("12") }, { "text", "x" } }))
                                  << QStringLiteral("код ошибки = 12  = x");
    QTest::newRow("only code") << QVariant(QVariantMap({ { "code", 3 } })) << broken;
    QTest::newRow("only text") << QVariant(QVariantMap({ { "text", "x" } })) << broken;
    QTest::newRow("empty map") << QVariant(QVariantMap()) << broken;
    QTest::newRow("text") << QVariant(QStringLiteral("ошибка открытия порта COM1"))
                          << QStringLiteral("ошибка открытия порта COM1");
    QTest::newRow("empty text") << QVariant(QString()) << QString();
    QTest::newRow("bytes") << QVariant(QByteArray("log")) << QString();
    QTest::newRow("invalid") << QVariant() << QString();
    // A double 1.0, a bool true and a one-element list give no "OK": the check depends on the
    // variant's type, not only on its value.
    QTest::newRow("double one") << QVariant(1.0) << QString();
    QTest::newRow("bool true") << QVariant(true) << QString();
    QTest::newRow("list") << QVariant(QVariantList{ 1 }) << QString();
}

void TestConversions::resultText()
{
    QFETCH(QVariant, result);
    QFETCH(QString, text);
    QCOMPARE(result_to_text(result), text);
}

// Only a QVariant holding an int 1 counts as success. A bool true, a double 1.0, the text "1", an
// unsigned 1 and a qlonglong 1 all give false, so the test depends on the stored type.
void TestConversions::success_data()
{
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<bool>("success");
    QTest::newRow("int 1") << QVariant(1) << true;
    QTest::newRow("int 0") << QVariant(0) << false;
    QTest::newRow("true") << QVariant(true) << false;
    QTest::newRow("double 1.0") << QVariant(1.0) << false;
    QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << false;
    QTest::newRow("text OK") << QVariant(QStringLiteral("OK")) << false;
    QTest::newRow("unsigned 1") << QVariant(1u) << false;
    QTest::newRow("long long 1") << QVariant(qlonglong(1)) << false;
    QTest::newRow("invalid") << QVariant() << false;
}

void TestConversions::success()
{
    QFETCH(QVariant, result);
    QFETCH(bool, success);
    QCOMPARE(resultIsSuccess(result), success);
}

// first counts from 1 here, and count bytes from there are XORed together.
void TestConversions::xorSum_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("sum");
    // Bytes 05, 10 and 00 give 05^10^00 = 0x15; starting at 2 with count 1 picks only 0x10.
    QTest::newRow("all three") << hex("051000") << 1 << 3 << 0x15;
    QTest::newRow("one from 2") << hex("051000") << 2 << 1 << 0x10;
    // A count of zero or below XORs nothing and gives 0.
    QTest::newRow("count 0") << hex("051000") << 1 << 0 << 0;
    QTest::newRow("negative count") << hex("05") << 1 << -2 << 0;
    // Skips the first byte and XORs 0x01 with 0xFC, giving 0xFD.
    QTest::newRow("shtrih frame") << hex("0201FC") << 2 << 2 << 0xFD;
}

void TestConversions::xorSum()
{
    QFETCH(QByteArray, data);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, sum);
    // The sum is cast to int so it compares with the int column.
    QCOMPARE(int(xor_sum(data, first, count)), sum);
}

// The value is written into the first count bytes of the array, lowest byte first. Bytes beyond
// the fourth repeat the sign: 0xFF for negative values and 0x00 otherwise.
void TestConversions::intToLe_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("expected");
    // 1234 is 0x04D2, so D2 comes first, then 04, then zero padding.
    QTest::newRow("1234 in 5") << 1234 << 5 << QByteArray() << hex("D204000000");
    QTest::newRow("-1 in 5") << -1 << 5 << QByteArray() << hex("FFFFFFFFFF");
    QTest::newRow("258 in 4") << 258 << 4 << QByteArray() << hex("02010000");
    QTest::newRow("-2 in 6") << -2 << 6 << QByteArray() << hex("FEFFFFFFFFFF");
    // INT_MAX ends its four bytes with 7F and pads with 00; INT_MIN ends with 80 and pads with FF.
    QTest::newRow("max in 5") << 2147483647 << 5 << QByteArray() << hex("FFFFFF7F00");
    QTest::newRow("min in 5") << int(-2147483647 - 1) << 5 << QByteArray() << hex("00000080FF");
    // Only the first count bytes are overwritten: AA BB become 30 00 and CC stays.
    QTest::newRow("keeps tail") << 0x30 << 2 << hex("AABBCC") << hex("3000CC");
    QTest::newRow("count 0") << 7 << 0 << QByteArray() << QByteArray();
}

void TestConversions::intToLe()
{
    QFETCH(int, value);
    QFETCH(int, count);
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, expected);
    QByteArray out = start;
    // Every row expects the text "OK" as the result.
    QCOMPARE(int_to_le_ba(value, out, count), QStringLiteral("OK"));
    QCOMPARE(out.toHex(), expected.toHex());
}

// alignment 1 puts the digits at the end and fills in front, and alignment 2 puts them at the
// start and fills behind. An odd number of digits gets a leading zero nibble, so "12345" packs
// into 01 23 45.
void TestConversions::bcd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("fill");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("odd right") << "12345" << 3 << 0 << 1 << true << hex("012345");
    QTest::newRow("padded front") << "12345" << 4 << 0 << 1 << true << hex("00012345");
    QTest::newRow("padded back") << "12345" << 4 << 0 << 2 << true << hex("01234500");
    // The fill value fills whole bytes: "30" in three bytes becomes 0F 0F 30.
    QTest::newRow("fill 0F") << "30" << 3 << 0x0F << 1 << true << hex("0F0F30");
    QTest::newRow("password 00") << "00" << 2 << 0 << 1 << true << hex("0000");
    // Seven digits need four bytes, more than the three allowed, so the call fails.
    QTest::newRow("too long") << "1234567" << 3 << 0 << 1 << false << QByteArray();
    QTest::newRow("empty") << "" << 3 << 0 << 1 << false << QByteArray();
    QTest::newRow("letter first") << "A1" << 3 << 0 << 1 << false << QByteArray();
    // Fill values 0x10 and 0xFF are rejected, as is an alignment of 3.
    QTest::newRow("fill 10") << "12" << 3 << 0x10 << 1 << false << QByteArray();
    QTest::newRow("fill FF") << "12" << 3 << 0xFF << 1 << false << QByteArray();
    QTest::newRow("alignment 3") << "12" << 3 << 0 << 3 << false << QByteArray();
    // Only the first character is checked for being a digit, so "1A" still packs into one byte,
    // 0x21, and succeeds.
    QTest::newRow("later letters unchecked") << "1A" << 1 << 0 << 1 << true << hex("21");
}

void TestConversions::bcd()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(int, fill);
    QFETCH(int, alignment);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);
    // out starts non-empty, so the rows show it is replaced by the packed bytes on success and
    // left empty on every failure.
    QByteArray out("junk");
    QCOMPARE(StringToBCDBytes(text, out, count, char(fill), alignment), ok);
    QCOMPARE(out.toHex(), expected.toHex());
}

void TestConversions::hexDump_data()
{
    // brk is the two-character break that ends each group of bytes.
    const QString brk = QString(QChar(0x13)) + QChar(0x10);
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("dump");
    // Each byte is written as the separator followed by two uppercase hex digits, and brk follows
    // every group-th byte.
    QTest::newRow("three") << hex("021AFF") << 0 << 3 << " " << 10 << " 02 1A FF";
    // Ten bytes with a group of 10 still end with brk, even though nothing follows.
    QTest::newRow("ten") << hex("00010203040506070809") << 0 << 10 << " " << 10
                         << QString(" 00 01 02 03 04 05 06 07 08 09") + brk;
    QTest::newRow("eleven") << hex("000102030405060708090A") << 0 << 11 << " " << 10
                            << QString(" 00 01 02 03 04 05 06 07 08 09") + brk + " 0A";
    // Asking for more bytes than the data holds prints 00 for the missing byte rather than
    // failing.
    QTest::newRow("past the end") << hex("A5") << 0 << 2 << " " << 10 << " A5 00";
    // start counts from 0 here, unlike first in xor_sum.
    QTest::newRow("from start") << hex("010203") << 1 << 2 << " " << 10 << " 02 03";
    QTest::newRow("dash 15") << QByteArray(15, '\x1b') << 0 << 15 << "-" << 15
                             << QString("-1B").repeated(15) + brk;
    // A group of 0 adds no breaks, and a count of 0 gives an empty string.
    QTest::newRow("no groups") << hex("0102") << 0 << 2 << " " << 0 << " 01 02";
    QTest::newRow("none") << hex("0102") << 0 << 0 << " " << 10 << "";
}

void TestConversions::hexDump()
{
    QFETCH(QByteArray, data);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, separator);
    QFETCH(int, group);
    QFETCH(QString, dump);
    QCOMPARE(ba_to_hex(data, start, count, separator, group), dump);
}

// raw_to_hex takes a plain char pointer with the same start, count, separator and group meanings.
// The zero byte is printed as 00, so it does not end the dump.
void TestConversions::rawHexDump()
{
    const char data[] = { '\x05', '\x10', '\x00' };
    QCOMPARE(raw_to_hex(data, 0, 1, QStringLiteral(" "), 10), QStringLiteral(" 05"));
    QCOMPARE(raw_to_hex(data, 1, 2, QStringLiteral(" "), 10), QStringLiteral(" 10 00"));
}

// Only an ASCII digit in the first position counts. A leading blank, an empty string and a digit
// from another script all give false.
void TestConversions::startsWithDigit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("digit");
    QTest::newRow("7") << "7" << true;
    QTest::newRow("7x") << "7x" << true;
    QTest::newRow("0") << "0" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank first") << " 7" << false;
    QTest::newRow("x7") << "x7" << false;
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0663)) << false;
}

void TestConversions::startsWithDigit()
{
    QFETCH(QString, text);
    QFETCH(bool, digit);
    QCOMPARE(starts_with_digit(text), digit);
}

// Up to two hex characters in either case are parsed into one byte. Success returns an int 1 and
// stores the byte. Failure returns a QString message and leaves the byte as it was (untouched
// matches the value the test slot starts with).
void TestConversions::strToUchar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<int>("byte");
    const int untouched = 0x42;
    auto bad = [](const QString &t) {
        return QVariant(QStringLiteral("str_to_uchar: строку ") + t + QStringLiteral(" невозможно преобразовать в uchar"));
    };
    QTest::newRow("1b") << "1b" << QVariant(1) << 0x1B;
    QTest::newRow("FF") << "FF" << QVariant(1) << 0xFF;
    QTest::newRow("0") << "0" << QVariant(1) << 0;
    // Three characters get a length message rather than a parse message.
    QTest::newRow("100") << "100"
                         << QVariant(QStringLiteral("строка 100 должна быть не больне 2 символов")) << untouched;
    QTest::newRow("G1") << "G1" << bad("G1") << untouched;
    // An empty string fails like a non-hex one, with the message naming the string.
    QTest::newRow("empty") << "" << bad("") << untouched;
}

void TestConversions::strToUchar()
{
    QFETCH(QString, text);
    QFETCH(QVariant, result);
    QFETCH(int, byte);
    unsigned char out = 0x42;
    const QVariant got = str_to_uchar(text, out);
    // The type is compared on its own, so a success must be an int 1 and a failure a string, not
    // just values that compare equal.
    QCOMPARE(got.userType(), result.userType());
    QCOMPARE(got, result);
    QCOMPARE(int(out), byte);
}

// Doubles up to 1e9 print without an exponent or trailing zeros, 1e20 prints in exponent form, and
// an int prints as plain digits.
void TestConversions::numberText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("billion") << QVariant(1000000000.0) << "1000000000";
    QTest::newRow("fraction") << QVariant(0.4) << "0.4";
    QTest::newRow("zero") << QVariant(0.0) << "0";
    QTest::newRow("price") << QVariant(12.34) << "12.34";
    QTest::newRow("int") << QVariant(5) << "5";
    QTest::newRow("huge") << QVariant(1e20) << "1e+20";
}

void TestConversions::numberText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(numberToText(value), text);
}

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
