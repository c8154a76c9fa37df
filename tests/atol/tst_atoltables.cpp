// The device tables of Fr2: the error texts and the register models with
// their line widths, as a new driver holds them and as a reply finds them.

#include "tests/atol/atolrig.h"

#include <QSet>
#include <QtTest>

// Checks the error and model tables that Fr2 holds, read through Fr2Probe built with no parent and
// no log.
class TestAtolTables : public QObject
{
    Q_OBJECT
private slots:
    void errorCodesAreExactlyTheListedOnes();
    void errorTexts();
    void modelTable();
    void unknownCodeKeepsItsTextAndTheTable();
};

// The listed gaps cover 159 of the codes 0 to 255 (6+1+1+2+27+31+1+3+6+81), which leaves 97 codes
// that must have texts.
void TestAtolTables::errorCodesAreExactlyTheListedOnes()
{
    Fr2Probe fr(nullptr, nullptr);
    const QMap<int, QString> &errors = fr.errorTable();

    QSet<int> absent;
    const QList<QPair<int, int>> gaps = { { 2, 7 }, { 9, 9 }, { 23, 23 }, { 28, 29 }, { 34, 60 },
                                          { 71, 101 }, { 116, 116 }, { 119, 121 }, { 131, 131 },
                                          { 133, 133 }, { 139, 139 }, { 144, 144 }, { 153, 153 },
                                          { 161, 161 }, { 175, 255 } };
    for (const auto &gap : gaps) {
        for (int code = gap.first; code <= gap.second; ++code)
            absent.insert(code);
    }
    for (int code = 0; code <= 255; ++code)
        QVERIFY2(errors.contains(code) != absent.contains(code), qPrintable(QString::number(code)));
    QCOMPARE(errors.size(), 97);
    QSet<QString> texts;
    for (const QString &text : errors) {
        QVERIFY(!text.isEmpty());
        texts.insert(text);
    }
    // Ninety-seven distinct texts for 97 codes means no two codes share a text.
    QCOMPARE(texts.size(), 97);
}

void TestAtolTables::errorTexts()
{
    Fr2Probe fr(nullptr, nullptr);
    const QMap<int, QString> &errors = fr.errorTable();
    QCOMPARE(errors.value(0), QStringLiteral("Ошибок нет"));
    QVERIFY(errors.value(113).endsWith(QStringLiteral("DEC ")));
    QCOMPARE(errors.value(136), QStringLiteral("24 our"));
    for (int code : { 130, 135, 137, 154, 155 })
        QVERIFY(errors.value(code).contains(QStringLiteral(" ) ")));
}

void TestAtolTables::modelTable()
{
    Fr2Probe fr(nullptr, nullptr);
    const QMap<unsigned char, QPair<QString, int>> &models = fr.modelTable();
    // Model codes are single bytes, and each maps to a name and a line width in characters.
    QCOMPARE(models.size(), 19);
    QCOMPARE(models.value(30), qMakePair(QStringLiteral("FPrint-02K"), 56));
    QCOMPARE(models.value(53), qMakePair(QStringLiteral("FPrint-77ПТК"), 57));
    QCOMPARE(models.value(16).first, QStringLiteral("«Меркурий-140Ф» АТОЛ"));
    for (unsigned char code : { 0, 12, 17, 54 })
        QVERIFY(!models.contains(code));
}

// An unknown code keeps its text however often it comes back, and the
// table is left as it was.
void TestAtolTables::unknownCodeKeepsItsTextAndTheTable()
{
    // Code 2 lies in the first gap, 2 to 7, so the table has no text for it.
    Fr2Probe fr(nullptr, nullptr);
    fr.answerBuffer() = hex("02 55 02 03 54");
    for (int i = 0; i < 2; ++i) {
        const QVariantMap error = fr.checkAnswer(0).toMap();
        QCOMPARE(error.value(QStringLiteral("text")).toString(), QStringLiteral(" error unknown code = 2"));
    }
    // The table is still 97 entries after two lookups, so an unknown code is not added to it.
    QCOMPARE(fr.errorTable().size(), 97);
}

TEST_MAIN_WITH_OWN_SETTINGS(TestAtolTables)
#include "tst_atoltables.moc"
