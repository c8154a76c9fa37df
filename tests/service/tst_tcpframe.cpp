// The frame both ends of the command protocol use: the length field written
// in front of a body, and the length read back from it.
#include "service/core/tcpframe.h"

#include <QtTest>

class TcpFrameTest : public QObject
{
    Q_OBJECT
private slots:
    void lengthField_data();
    void lengthField();
};

void TcpFrameTest::lengthField_data()
{
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("empty") << 0 << QByteArray("\x00\x00", 2);
    QTest::newRow("one byte") << 1 << QByteArray("\x00\x01", 2);
    QTest::newRow("low byte full") << 255 << QByteArray("\x00\xFF", 2);
    QTest::newRow("high byte first") << 256 << QByteArray("\x01\x00", 2);
    QTest::newRow("both bytes") << 0x1234 << QByteArray("\x12\x34", 2);
    QTest::newRow("largest") << MaxFrameBody << QByteArray("\xFF\xFF", 2);
}

void TcpFrameTest::lengthField()
{
    QFETCH(int, bodySize);
    QFETCH(QByteArray, field);
    const QByteArray body(bodySize, 'b');
    const QByteArray frame = tcpFrame(body);
    QCOMPARE(frame.left(FrameLengthSize), field);
    QCOMPARE(frame.mid(FrameLengthSize), body);
    QCOMPARE(int(frameBodyLength(field)), bodySize);
    // Bytes after the field are the body, not part of the length.
    QCOMPARE(int(frameBodyLength(frame)), bodySize);
}

QTEST_GUILESS_MAIN(TcpFrameTest)
#include "tst_tcpframe.moc"
