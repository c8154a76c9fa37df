// The device tables, the class as the meta-object shows it, and framing.

#include "shtrihrig.h"

#include <QMetaMethod>
#include <QSet>

class TestShtrihTables : public QObject
{
    Q_OBJECT
private slots:
    void errorCodesAreExactlyTheListedOnes();
    void errorTexts_data();
    void errorTexts();
    void modeTable();
    void modeTexts_data();
    void modeTexts();

    void metaObjectLayout();
    void castByClassName();

    void makeFrame_data();
    void makeFrame();
    void appendPassword_data();
    void appendPassword();
};

static QSet<int> codeRange(int first, int last)
{
    QSet<int> codes;
    for (int c = first; c <= last; ++c)
        codes.insert(c);
    return codes;
}

void TestShtrihTables::errorCodesAreExactlyTheListedOnes()
{
    Fr1 fr(nullptr, nullptr);
    const QSet<int> expected = codeRange(0, 11) + codeRange(17, 38) + codeRange(43, 46) + codeRange(48, 48)
        + codeRange(50, 148) + codeRange(160, 170) + codeRange(176, 178) + codeRange(192, 200);
    QCOMPARE(expected.size(), 161);
    const QList<int> keys = fr.errorTable().keys();
    QCOMPARE(QSet<int>(keys.begin(), keys.end()), expected);
    for (const QString &text : fr.errorTable())
        QVERIFY(!text.isEmpty());
}

void TestShtrihTables::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QString::fromUtf8("Ошибок нет");
    // Kept as the maker wrote it, typo included.
    QTest::newRow("11") << 11 << QString::fromUtf8("Неисправна ячейка памяти ФП при запим FR2си итога");
    QTest::newRow("61 en dash") << 61 << QString::fromUtf8("Смена не открыта \u2013 операция невозможна");
    // The first letter is a Latin C.
    QTest::newRow("69 Latin C") << 69 << QString::fromUtf8("C\u0443\u043c\u043c\u0430 всех типов оплаты меньше итога чека");
    QTest::newRow("74 en dash") << 74 << QString::fromUtf8("Открыт чек \u2013 операция невозможна");
    QTest::newRow("85 en dash") << 85 << QString::fromUtf8("Чек закрыт \u2013 операция невозможна");
    for (int code : { 103, 128, 129, 130, 131 })
        QTest::newRow(qPrintable(QString::number(code))) << code << QString::fromUtf8("Ошибка связи с ФП");
    QTest::newRow("143") << 143 << QString::fromUtf8("Касса не фискализирована");
    QTest::newRow("200") << 200 << QString::fromUtf8("Отсутствуют импульсы от таходатчика");
}

void TestShtrihTables::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    Fr1 fr(nullptr, nullptr);
    QCOMPARE(fr.errorTable().value(code), text);
}

void TestShtrihTables::modeTable()
{
    Fr1 fr(nullptr, nullptr);
    const QMap<int, QMap<int, QString>> &modes = fr.modeTable();
    QCOMPARE(modes.keys(), QList<int>({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));
    int texts = 0;
    for (auto mode = modes.begin(); mode != modes.end(); ++mode) {
        const int variants = mode.key() == 8 || mode.key() == 13 ? 4 : mode.key() == 14 ? 7 : 1;
        QCOMPARE(mode.value().keys().size(), variants);
        QCOMPARE(mode.value().lastKey(), variants - 1);
        for (const QString &text : mode.value())
            QVERIFY(!text.isEmpty());
        texts += mode.value().size();
    }
    QCOMPARE(texts, 28);
}

void TestShtrihTables::modeTexts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("text");
    QTest::newRow("0/0") << 0 << 0 << QString::fromUtf8("Принтер в рабочем режиме.");
    QTest::newRow("3/0") << 3 << 0 << QString::fromUtf8("Открытая смена, 24 часа кончились.");
    QTest::newRow("8/3") << 8 << 3 << QString::fromUtf8("Открытый документ: Возврат покупки.");
    QTest::newRow("14/6") << 14 << 6 << QString::fromUtf8("Печать подкладного документа. Ожидание извлечения.");
    QTest::newRow("15/0") << 15 << 0 << QString::fromUtf8("Фискальный подкладной документ сформирован.");
}

void TestShtrihTables::modeTexts()
{
    QFETCH(int, mode);
    QFETCH(int, variant);
    QFETCH(QString, text);
    Fr1 fr(nullptr, nullptr);
    QCOMPARE(fr.modeTable().value(mode).value(variant), text);
}

void TestShtrihTables::metaObjectLayout()
{
    const QMetaObject &mo = Fr1::staticMetaObject;
    QCOMPARE(mo.className(), "Fr1");
    QCOMPARE(mo.superClass()->className(), "P_Abstract_FR");

    QStringList own;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        own << QString::fromLatin1(m.typeName()) + QLatin1Char(' ') + QString::fromLatin1(m.methodSignature());
    }
    const QStringList expected = {
        "void xxx(int)", "void signal1()", "void signal2(int)",
        "QObject* obj()", "bool setAccessPassWord(QString)",
        "QVariant connectFR()",
        "QVariant X_Report(QVariantMap)", "QVariant X_Report()",
        "QVariant Z_Report(QVariantMap)", "QVariant Z_Report()",
        "QVariant printString(QString,QString)", "QVariant printString(QString)",
        "QVariant startCheck(QVariantMap)", "QVariant startCheck()",
        "QVariant sale(QVariantMap)", "QVariant sale()",
        "QVariant finishCheck(QVariantMap)", "QVariant finishCheck()",
        "QVariant rejectCheck(QVariantMap)", "QVariant rejectCheck()",
    };
    QCOMPARE(own, expected);
    for (int i = mo.methodOffset(); i < mo.methodOffset() + 3; ++i)
        QCOMPARE(mo.method(i).methodType(), QMetaMethod::Signal);
    for (int i = mo.methodOffset() + 3; i < mo.methodCount(); ++i)
        QCOMPARE(mo.method(i).methodType(), QMetaMethod::Slot);

    QCOMPARE(mo.propertyCount() - mo.propertyOffset(), 1);
    const QMetaProperty aaa = mo.property(mo.propertyOffset());
    QCOMPARE(aaa.name(), "aaa");
    QCOMPARE(aaa.typeName(), "int");
    QVERIFY(aaa.isReadable());
    QVERIFY(!aaa.isWritable());

    Fr1 fr(nullptr, nullptr);
    QCOMPARE(fr.obj(), &fr);
}

void TestShtrihTables::castByClassName()
{
    Fr1 fr(nullptr, nullptr);
    QCOMPARE(fr.qt_metacast("Fr1"), static_cast<void *>(&fr));
    QCOMPARE(fr.qt_metacast("P_Abstract_FR"), static_cast<void *>(static_cast<P_Abstract_FR *>(&fr)));
    QCOMPARE(fr.qt_metacast("P_Serial_port"), static_cast<void *>(static_cast<P_Serial_port *>(&fr)));
    QVERIFY(!fr.qt_metacast("Fr2"));
    QCOMPARE(qobject_cast<Fr1 *>(static_cast<QObject *>(&fr)), &fr);
}

void TestShtrihTables::makeFrame_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("FC") << hex("02 00 FC") << 1 << hex("02 01 FC FD");
    QTest::newRow("short state") << hex("02 00 10 1E 00 00 00") << 1 << hex("02 05 10 1E 00 00 00 0B");
    QByteArray longest = hex("02 00") + QByteArray(127, '\x11');
    QTest::newRow("LEN 127") << longest << 1 << (hex("02 7F") + QByteArray(127, '\x11') + hex("6E"));
    QTest::newRow("LEN 128") << (hex("02 00") + QByteArray(128, '\x11')) << 0 << QByteArray();
    QTest::newRow("LEN 0") << hex("02 00") << 0 << QByteArray();
}

void TestShtrihTables::makeFrame()
{
    QFETCH(QByteArray, block);
    QFETCH(int, result);
    QFETCH(QByteArray, frame);
    Fr1 fr(nullptr, nullptr);
    QByteArray out;
    QCOMPARE(fr.makeFrame(block, out), result);
    if (result == 1)
        QCOMPARE(out, frame);
}

void TestShtrihTables::appendPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("30") << "30" << hex("1E 00 00 00");
    QTest::newRow("four digits") << "1234" << hex("D2 04 00 00");
    QTest::newRow("not a number") << "3O" << hex("00 00 00 00");
    QTest::newRow("empty") << "" << hex("00 00 00 00");
}

void TestShtrihTables::appendPassword()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, bytes);
    Fr1 fr(nullptr, nullptr);
    QByteArray block = hex("02 00 10");
    QVERIFY(fr.appendPassword(password, block));
    QCOMPARE(block, hex("02 00 10") + bytes);
}

SHTRIH_TEST_MAIN(TestShtrihTables)
#include "tst_shtrihtables.moc"
