// The device tables of Fr1: the error texts and the mode texts, as a new
// driver holds them and as an answer finds them.

#include "tests/shtrih/shtrihrig.h"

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
    void unknownCodeKeepsItsTextAndTheTable();
};

// Builds the inclusive range first..last as a set, so codeRange(48, 48) holds just 48 and a range
// with first above last is empty.
static QSet<int> codeRange(int first, int last)
{
    QSet<int> codes;
    for (int c = first; c <= last; ++c)
        codes.insert(c);
    return codes;
}

void TestShtrihTables::errorCodesAreExactlyTheListedOnes()
{
    Fr1Probe fr(nullptr, nullptr);
    // The ranges hold 12, 22, 4, 1, 99, 11, 3 and 9 codes, which sum to 161.
    const QSet<int> expected = codeRange(0, 11) + codeRange(17, 38) + codeRange(43, 46) + codeRange(48, 48)
        + codeRange(50, 148) + codeRange(160, 170) + codeRange(176, 178) + codeRange(192, 200);
    // Checks the ranges above against the stated count before they are used as the expectation.
    QCOMPARE(expected.size(), 161);
    const QList<int> keys = fr.errorTable().keys();
    // Comparing the key sets fails both on a missing code and on any extra code in the table.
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
    // These five codes share one text, and each gets its own row named by its number.
    for (int code : { 103, 128, 129, 130, 131 })
        QTest::newRow(qPrintable(QString::number(code))) << code << QString::fromUtf8("Ошибка связи с ФП");
    QTest::newRow("143") << 143 << QString::fromUtf8("Касса не фискализирована");
    QTest::newRow("200") << 200 << QString::fromUtf8("Отсутствуют импульсы от таходатчика");
}

void TestShtrihTables::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    Fr1Probe fr(nullptr, nullptr);
    // value() gives an empty string for a code missing from the table, so a missing code fails
    // here against the non-empty expected text.
    QCOMPARE(fr.errorTable().value(code), text);
}

void TestShtrihTables::modeTable()
{
    Fr1Probe fr(nullptr, nullptr);
    const QMap<int, QMap<int, QString>> &modes = fr.modeTable();
    // The modes must be exactly 0 to 15, with none missing and none extra.
    QCOMPARE(modes.keys(), QList<int>({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));
    int texts = 0;
    for (auto mode = modes.begin(); mode != modes.end(); ++mode) {
        // Modes 8 and 13 have four variants, mode 14 has seven and every other mode has one, so
        // the thirteen single modes plus 4 + 4 + 7 give the 28 checked below.
        const int variants = mode.key() == 8 || mode.key() == 13 ? 4 : mode.key() == 14 ? 7 : 1;
        QCOMPARE(mode.value().keys().size(), variants);
        // Together with the count, the last key being variants - 1 means the variants are numbered
        // up to one less than their count.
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
    Fr1Probe fr(nullptr, nullptr);
    // An unknown mode or variant falls through both value() calls to an empty string, which fails
    // the comparison.
    QCOMPARE(fr.modeTable().value(mode).value(variant), text);
}

void TestShtrihTables::unknownCodeKeepsItsTextAndTheTable()
{
    // Looking a code up for the log line adds nothing to the table, so the
    // same unknown code is reported with its text again.
    ShtrihRig rig;
    QVERIFY(rig.ready());
    // Each getParamOfModel call below uses up one queued 0xFC reply, so error 0xFA (250) is queued
    // twice.
    rig.sim.queueReply(0xFC, ShtrihSim::Reply::withError(0xFA));
    rig.sim.queueReply(0xFC, ShtrihSim::Reply::withError(0xFA));
    const QString text = QStringLiteral(" error unknown code = 250");
    QCOMPARE(rig.fr->getParamOfModel().toMap().value(QStringLiteral("text")).toString(), text);
    QCOMPARE(rig.fr->getParamOfModel().toMap().value(QStringLiteral("text")).toString(), text);
    // The size must still be 161 after both lookups, which shows that looking up the unknown code
    // added no entry.
    QCOMPARE(rig.fr->errorTable().size(), 161);
    QVERIFY(!rig.fr->errorTable().contains(250));
}

TEST_MAIN_WITH_OWN_SETTINGS(TestShtrihTables)
#include "tst_shtrihtables.moc"
