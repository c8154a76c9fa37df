/*
 * Tests for P_Abstract_FR, the driver base built on P_Serial_port. Its default receipt slots all
 * fail with int 0. Its meta-object carries a fixed list of slots and one read-only property. Slots
 * called by name reach a subclass, here RecordingDriver. The file also covers the conversion of a
 * QVariant to fixed-point int units, which refuses some types and any value outside int range, and
 * lineSlices, which cuts or repeats bytes to fit a line width.
 */
#include <QtTest>

#include <limits>

#include "common/commandresult.h"
#include "common/p_abstract_fr.h"
#include "tests/common/serialtestsupport.h"
#include "tests/fixtures/ownmethods.h"
#include "tests/fixtures/recordingdriver.h"
#include "tests/fixtures/resultcompare.h"

Q_DECLARE_METATYPE(QVariant)

namespace {

// The driver's own helpers, in view.
class LineSlicer : public P_Abstract_FR
{
public:
    using P_Abstract_FR::lineSlices;
};

} // namespace

// Each slot below builds its own driver with no parent, so the cases share no state.
class TestAbstractFr : public QObject
{
    Q_OBJECT
private slots:
    void bareInterfaceFailsEverything();
    void metaObject();
    void slotsByNameReachTheDriver();
    void conversions_data();
    void conversions();
    void refusedValues_data();
    void refusedValues();
    void lineSlices_data();
    void lineSlices();
};

void TestAbstractFr::bareInterfaceFailsEverything()
{
    P_Abstract_FR fr(nullptr, nullptr);
    // A bare driver has no line width; subclasses set it.
    QCOMPARE(fr._stringLength, 0);
    const QList<QVariant> results = {
        fr.connectFR(), fr.X_Report(QVariantMap()), fr.Z_Report(QVariantMap()),
        fr.startCheck(QVariantMap()), fr.sale(QVariantMap()), fr.printString(QStringLiteral("x"), QString()),
        fr.finishCheck(QVariantMap()), fr.rejectCheck(QVariantMap()),
    };
    // Every default receipt operation returns int 0, and result_to_text turns that code into its
    // generic text.
    for (const QVariant &r : results) {
        QCOMPARE(r.userType(), int(QMetaType::Int));
        QCOMPARE(result_to_text(r), QStringLiteral("ошибка без доп.информации"));
    }
    QVariant byName;
    // Called by name with no argument, invokeMethod picks the map-less finishCheck overload, and
    // it gives the same 0.
    QVERIFY(QMetaObject::invokeMethod(&fr, "finishCheck", Q_RETURN_ARG(QVariant, byName)));
    QCOMPARE(byName, QVariant(0));
}

void TestAbstractFr::metaObject()
{
    const QMetaObject *mo = &P_Abstract_FR::staticMetaObject;
    QCOMPARE(mo->className(), "P_Abstract_FR");
    QCOMPARE(mo->superClass()->className(), "P_Serial_port");
    const QStringList expected = {
        "slot QVariant connectFR()",
        "slot QVariant X_Report(QVariantMap)", "slot QVariant X_Report()",
        "slot QVariant Z_Report(QVariantMap)", "slot QVariant Z_Report()",
        "slot QVariant startCheck(QVariantMap)", "slot QVariant startCheck()",
        "slot QVariant sale(QVariantMap)", "slot QVariant sale()",
        "slot QVariant printString(QString,QString)", "slot QVariant printString(QString)",
        "slot QVariant finishCheck(QVariantMap)", "slot QVariant finishCheck()",
        "slot QVariant rejectCheck(QVariantMap)", "slot QVariant rejectCheck()",
    };
    // The exact list and order of own slots is compared, so adding, removing or reordering a slot
    // in either class fails here.
    QCOMPARE(ownMethods(*mo), expected);

    const QStringList portSlots = { "slot QVariant openComPort(QString,QString)", "slot int closePort()",
                                    "slot bool setLog(QString)" };
    QCOMPARE(ownMethods(*mo->superClass()), portSlots);

    // aaa is the only property the class adds over P_Serial_port, and it can be read but not
    // written.
    QCOMPARE(mo->propertyCount() - mo->propertyOffset(), 1);
    const QMetaProperty aaa = mo->property(mo->propertyOffset());
    QCOMPARE(aaa.name(), "aaa");
    QCOMPARE(aaa.type(), QVariant::Int);
    QVERIFY(aaa.isReadable());
    QVERIFY(!aaa.isWritable());

    P_Abstract_FR fr(nullptr, nullptr);
    // Both the typed cast and the string-based qt_metacast must see the serial-port base.
    QVERIFY(qobject_cast<P_Serial_port *>(&fr));
    QVERIFY(fr.qt_metacast("P_Serial_port"));
    QVERIFY(fr.property("aaa").isValid());
}

void TestAbstractFr::slotsByNameReachTheDriver()
{
    RecordingDriver fr;
    QVariant r;
    QVariantMap map{ { QStringLiteral("pr"), 1.5 } };
    QVERIFY(QMetaObject::invokeMethod(&fr, "connectFR", Q_RETURN_ARG(QVariant, r)));
    QVERIFY(QMetaObject::invokeMethod(&fr, "X_Report", Q_RETURN_ARG(QVariant, r)));
    QVERIFY(QMetaObject::invokeMethod(&fr, "Z_Report", Q_RETURN_ARG(QVariant, r)));
    QVERIFY(QMetaObject::invokeMethod(&fr, "startCheck", Q_RETURN_ARG(QVariant, r)));
    QVERIFY(QMetaObject::invokeMethod(&fr, "sale", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariantMap, map)));
    QVERIFY(QMetaObject::invokeMethod(&fr, "sale", Q_RETURN_ARG(QVariant, r)));
    QVERIFY(QMetaObject::invokeMethod(&fr, "printString", Q_RETURN_ARG(QVariant, r),
                                      Q_ARG(QString, QStringLiteral("t"))));
    QVERIFY(QMetaObject::invokeMethod(&fr, "printString", Q_RETURN_ARG(QVariant, r),
                                      Q_ARG(QString, QStringLiteral("-")), Q_ARG(QString, QStringLiteral("fill"))));
    QVERIFY(QMetaObject::invokeMethod(&fr, "finishCheck", Q_RETURN_ARG(QVariant, r)));
    QVERIFY(QMetaObject::invokeMethod(&fr, "rejectCheck", Q_RETURN_ARG(QVariant, r)));
    // The one-argument printString is recorded with an empty part after the bar ("t|"), the same
    // as an explicitly empty second string.
    const QStringList expected = {
        "connectFR", "X_Report ", "Z_Report ", "startCheck ", "sale pr=d:1.5", "sale ",
        "printString t|", "printString -|fill", "finishCheck ", "rejectCheck ",
    };
    QCOMPARE(fr.calls, expected);
    // r holds only the result of the last call, rejectCheck, which the recording driver answers
    // with 1.
    QCOMPARE(r, QVariant(1));
}

void TestAbstractFr::conversions_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("units");
    // Units are the value times ten to the decimals with further digits dropped toward zero: 2.675
    // gives 267, 12.349 gives 1234 and -1.505 gives -150. Yet 0.29 must give 29, although 0.29
    // times 100 in double is just under 29.
    QTest::newRow("12.34") << QVariant(12.34) << 2 << 1234;
    QTest::newRow("0.29") << QVariant(0.29) << 2 << 29;
    QTest::newRow("0.03") << QVariant(0.03) << 2 << 3;
    QTest::newRow("0.1") << QVariant(0.1) << 2 << 10;
    QTest::newRow("2.675") << QVariant(2.675) << 2 << 267;
    QTest::newRow("12.349") << QVariant(12.349) << 2 << 1234;
    QTest::newRow("-1.505") << QVariant(-1.505) << 2 << -150;
    QTest::newRow("int 5") << QVariant(5) << 2 << 500;
    QTest::newRow("1.5 qty") << QVariant(1.5) << 3 << 1500;
    QTest::newRow("0.0004 qty") << QVariant(0.0004) << 3 << 0;
    QTest::newRow("int 1 qty") << QVariant(1) << 3 << 1000;
    QTest::newRow("1.001 qty") << QVariant(1.001) << 3 << 1001;
    QTest::newRow("999999.999 qty") << QVariant(999999.999) << 3 << 999999999;
    // 21474836.47 at two decimals is exactly INT_MAX, and -21474836.48 is INT_MIN, so the full int
    // range is usable.
    QTest::newRow("largest amount") << QVariant(21474836.47) << 2 << std::numeric_limits<int>::max();
    QTest::newRow("smallest amount") << QVariant(-21474836.48) << 2 << std::numeric_limits<int>::min();
    // Decimals of 0 go straight to variant_to_int, and 7.9 loses its fraction.
    QTest::newRow("no decimals") << QVariant(7.9) << 0 << 7;
    QTest::newRow("tiny") << QVariant(1e-9) << 2 << 0;
}

void TestAbstractFr::conversions()
{
    QFETCH(QVariant, value);
    QFETCH(int, decimals);
    QFETCH(int, units);
    P_Abstract_FR fr(nullptr, nullptr);
    // The -77 preset shows whether the call wrote the output at all.
    int out = -77;
    // Two decimals go through money_to_int, three through quantity_to_int, and any other count
    // calls variant_to_int directly.
    const QVariant r = decimals == 2 ? fr.money_to_int(value, out)
        : decimals == 3             ? fr.quantity_to_int(value, out)
                                    : fr.variant_to_int(value, decimals, out);
    QCOMPARE(r, QVariant(1));
    QCOMPARE(r.userType(), int(QMetaType::Int));
    QCOMPARE(out, units);
}

void TestAbstractFr::refusedValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("typeError");
    // A numeric string, an invalid variant, a bool and a qlonglong are all refused by type, even
    // though int 5 is accepted.
    QTest::newRow("text") << QVariant(QStringLiteral("12.34")) << 2 << true;
    QTest::newRow("invalid") << QVariant() << 2 << true;
    QTest::newRow("bool") << QVariant(true) << 2 << true;
    QTest::newRow("long long") << QVariant(qlonglong(5)) << 2 << true;
    QTest::newRow("too much money") << QVariant(21474836.48) << 2 << false;
    QTest::newRow("too little money") << QVariant(-21474836.49) << 2 << false;
    QTest::newRow("billions") << QVariant(1e12) << 2 << false;
    // 2147484 at three decimals would be 2147484000, which is above INT_MAX (2147483647), so it is
    // refused like the out-of-range money values.
    QTest::newRow("int overflow") << QVariant(2147484) << 3 << false;
    // Infinity and NaN fall under the same "does not fit in int" refusal as large values.
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << 2 << false;
    QTest::newRow("nan") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 2 << false;
}

void TestAbstractFr::refusedValues()
{
    QFETCH(QVariant, value);
    QFETCH(int, decimals);
    QFETCH(bool, typeError);
    TestLog log;
    // The log is passed so that the refusal text can be found in it afterwards.
    P_Abstract_FR fr(nullptr, log.log());
    int out = -77;
    const QVariant r = fr.variant_to_int(value, decimals, out);
    QCOMPARE(r.userType(), int(QMetaType::QString));
    // A refused value leaves the output untouched.
    QCOMPARE(out, -77);
    if (typeError)
        QCOMPARE(r.toString(), conversionError());
    else
        QVERIFY(r.toString().contains(QStringLiteral("не помещается в int")));
    // The refusal text is also written to the log as a whole record ending in CRLF, after the "]:
    // " that closes its prefix.
    QVERIFY(log.rawText().contains(QStringLiteral("]: ") + r.toString() + QStringLiteral("\r\n")));
}

void TestAbstractFr::lineSlices_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("fill");
    QTest::addColumn<QByteArrayList>("slices");
    // Without fill, text is cut into pieces of width bytes with a shorter last piece. An empty
    // text or a width of 0 gives no pieces.
    QTest::newRow("short") << QByteArray("abc") << 5 << false << QByteArrayList{ "abc" };
    QTest::newRow("cut") << QByteArray("abcdefg") << 3 << false << QByteArrayList{ "abc", "def", "g" };
    QTest::newRow("exact") << QByteArray("abcdef") << 3 << false << QByteArrayList{ "abc", "def" };
    QTest::newRow("empty") << QByteArray() << 3 << false << QByteArrayList{};
    // With fill, the pattern is repeated as many whole times as fit in one line: "ab" in width 5
    // gives "abab". A pattern longer than the line, or an empty one, gives nothing.
    QTest::newRow("fill one") << QByteArray("-") << 5 << true << QByteArrayList{ "-----" };
    QTest::newRow("fill pattern") << QByteArray("ab") << 5 << true << QByteArrayList{ "abab" };
    QTest::newRow("fill longer than line") << QByteArray("abcdef") << 4 << true << QByteArrayList{};
    QTest::newRow("fill empty") << QByteArray() << 4 << true << QByteArrayList{};
    QTest::newRow("no width") << QByteArray("abc") << 0 << false << QByteArrayList{};
}

void TestAbstractFr::lineSlices()
{
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    QFETCH(bool, fill);
    QFETCH(QByteArrayList, slices);
    QCOMPARE(LineSlicer::lineSlices(text, width, fill), slices);
}

QTEST_GUILESS_MAIN(TestAbstractFr)
#include "tst_abstractfr.moc"
