/*
 * Tests the serial line wrapper through InspectablePort against a SilentPeer that provides the far
 * end of a port, with every log line caught by a TestLog. init() builds a fresh peer, log and port
 * for each case, and cleanup() closes and deletes them. openComPort() answers QVariant(1) on
 * success or a message string on failure. read_bytes() answers 1 when the bytes came, 2 on
 * time-out and 0 when the line fails. Log checks match text after the "]: " that ends each line's
 * time stamp, and the CRLF after it.
 */
#include <QtTest>

#include "platform/serialline/serialline.h"
#include "tests/common/serialtestsupport.h"
#include "tests/fixtures/environmentguard.h"

// Each slot is one case, and QtTest runs init() before it and cleanup() after it.
class TestSerialPort : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openAndClose();
    void alreadyOpen();
    void secondUserRefused();
    void nameThatDoesNotExist();
    void regularFileIsNotTouched();
    void rates_data();
    void rates();
    void silentReadTimesOut();
    void lateByteGoesToNextRead();
    void readAppendsAndDumpsAll();
    void readCollectsPieces();
    void partialReadTimesOut();
    void lineGoneIsAnError();
    void writeByteLogsDump();
    void writeBytesReachesPeer();
    void busySleep();
    void setLogByName();

private:
    // Owned here, made in init() and deleted in cleanup(), so no case sees another's bytes or log
    // lines.
    SilentPeer *_peer = nullptr;
    TestLog *_log = nullptr;
    InspectablePort *_port = nullptr;
};

void TestSerialPort::init()
{
    _peer = new SilentPeer;
    // The peer must be running before any case asks it for portName().
    QVERIFY(_peer->start());
    _log = new TestLog;
    // The port has no parent and writes to the TestLog's log, which rawText() later reads back.
    _port = new InspectablePort(nullptr, _log->log());
}

void TestSerialPort::cleanup()
{
    // Closing first is harmless when no port was opened: closePort() answers 0 then, as
    // nameThatDoesNotExist shows.
    _port->closePort();
    delete _port;
    delete _peer;
    delete _log;
}

void TestSerialPort::openAndClose()
{
    const QString name = _peer->portName();
    QCOMPARE(_port->openComPort(name, QStringLiteral("9600")), QVariant(1));
    const int fd = _port->handle();
    QVERIFY(fd >= 0);
    QCOMPARE(_port->closePort(), 0);
    // A second close still answers 0, and the count check below shows that only the first one logs
    // a close.
    QCOMPARE(_port->closePort(), 0);

    const QString text = _log->rawText();
    QVERIFY(text.contains(QStringLiteral("]: создаем P_Serial_port\r\n")));
    QVERIFY(text.contains(QStringLiteral("]: открыли COM порт %1 c дескриптором = %2\r\n").arg(name).arg(fd)));
    QVERIFY(text.contains(QStringLiteral("]: _currentDcb.BaudRate = 9600\r\n")));
    QVERIFY(text.contains(QStringLiteral("]: inizialize OK\r\n")));
    QCOMPARE(text.count(QStringLiteral("успешно закрыли COM порт с дескриптором = %1\r\n").arg(fd)), 1);
    // Opening and closing must not send anything down the line.
    QVERIFY(_peer->received().isEmpty());
}

void TestSerialPort::alreadyOpen()
{
    QCOMPARE(_port->openComPort(_peer->portName(), QStringLiteral("9600")), QVariant(1));
    const int fd = _port->handle();
    // A second open on an open port is refused with a string and leaves the first handle in place.
    const QVariant again = _port->openComPort(_peer->portName(), QStringLiteral("9600"));
    QCOMPARE(again, QVariant(QStringLiteral("порт уже открыт предыдущей командой handle=")));
    QCOMPARE(_port->handle(), fd);
    QVERIFY(_log->rawText().contains(QStringLiteral("]: порт уже открыт предыдущей командой handle=\r\n")));
}

void TestSerialPort::secondUserRefused()
{
    QCOMPARE(_port->openComPort(_peer->portName(), QStringLiteral("9600")), QVariant(1));
    // A second port, with a null log, is refused while _port holds the line, and is let in once
    // _port has closed it.
    InspectablePort other(nullptr, nullptr);
    QCOMPARE(other.openComPort(_peer->portName(), QStringLiteral("9600")),
             QVariant(QStringLiteral("ошибка открытия порта ") + _peer->portName()));
    _port->closePort();
    QCOMPARE(other.openComPort(_peer->portName(), QStringLiteral("9600")), QVariant(1));
    other.closePort();
}

void TestSerialPort::nameThatDoesNotExist()
{
    // Covers a name in another platform's form, a path that does not exist and an empty name; each
    // gives the same message with the name appended.
    for (const QString &name : { QStringLiteral("COM1"), QStringLiteral("/dev/tellvane-no-such-port"), QString() }) {
        QCOMPARE(_port->openComPort(name, QStringLiteral("9600")),
                 QVariant(QStringLiteral("ошибка открытия порта ") + name));
        QCOMPARE(_port->handle(), -1);
        // The failed attempt must not create a file by that name.
        QVERIFY(!QFile::exists(name) || name.isEmpty());
    }
    // Closing a port that never opened answers 0 and logs no successful close.
    QCOMPARE(_port->closePort(), 0);
    QVERIFY(!_log->rawText().contains(QStringLiteral("успешно закрыли")));
}

void TestSerialPort::regularFileIsNotTouched()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/notaport");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("content");
    f.close();
    // The modification time is kept so the check below can show that the failed open wrote nothing
    // to the file.
    const QDateTime modified = QFileInfo(path).lastModified();

    // A plain file opens but fails the line-state query, so the handle goes back to -1 and the
    // contents stay as they were.
    QCOMPARE(_port->openComPort(path, QStringLiteral("9600")),
             QVariant(QStringLiteral("initialize com port error  0")));
    QCOMPARE(_port->handle(), -1);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("content"));
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    const QString text = _log->rawText();
    QVERIFY(text.contains(QStringLiteral("]: ошибка вызова GetCommState для дескриптора ")));
    QVERIFY(text.contains(QStringLiteral("]: initialize com port error  0\r\n")));
    QVERIFY(!text.contains(QStringLiteral("успешно закрыли")));
}

void TestSerialPort::rates_data()
{
    QTest::addColumn<QString>("speed");
    QTest::addColumn<int>("rate");
    // Nine standard rates must be set exactly, and each row's speed string is its own rate.
    for (int rate : { 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200 })
        QTest::newRow(qPrintable(QString::number(rate))) << QString::number(rate) << rate;
    // A rate of 0 marks text, zero, negative and empty speeds, which must fail at SetCommState.
    QTest::newRow("abc") << "abc" << 0;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("negative") << "-9600" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestSerialPort::rates()
{
    QFETCH(QString, speed);
    QFETCH(int, rate);
    const QVariant result = _port->openComPort(_peer->portName(), speed);
    if (rate == 0) {
        QCOMPARE(result, QVariant(QStringLiteral("initialize com port error  0")));
        QCOMPARE(_port->handle(), -1);
        QVERIFY(_log->rawText().contains(QStringLiteral("]: ошибка SetCommState\r\n")));
        return;
    }
    QCOMPARE(result, QVariant(1));
    // Reads the line back: a good open leaves 8 data bits, no parity, one stop bit and no software
    // flow control.
    SerialLineSettings settings;
    QVERIFY(SerialLine::getState(_port->handle(), settings));
    QCOMPARE(settings.baudRate, rate);
    QCOMPARE(settings.byteSize, 8);
    QCOMPARE(settings.parity, int(SerialLineSettings::NoParity));
    QCOMPARE(settings.stopBits, int(SerialLineSettings::OneStopBit));
    QVERIFY(!settings.outX && !settings.inX);
}

void TestSerialPort::silentReadTimesOut()
{
    QCOMPARE(_port->openComPort(_peer->portName(), QStringLiteral("9600")), QVariant(1));
    QByteArray out("x");
    QElapsedTimer t;
    t.start();
    // Nothing arrives, so the read answers 2 after about 1000 ms and leaves the earlier "x" in
    // out.
    QCOMPARE(_port->read_bytes(out, 1, 1000), 2);
    QVERIFY2(t.elapsed() >= 990 && t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(out, QByteArray("x"));
    QVERIFY(_log->rawText().contains(QStringLiteral("]: TIMEOUT ожидания 1000ms истек\r\n")));
}

// A byte that arrives after a read has timed out, while no read is
// waiting, is the next read's.
void TestSerialPort::lateByteGoesToNextRead()
{
    QCOMPARE(_port->openComPort(_peer->portName(), QStringLiteral("9600")), QVariant(1));
    QByteArray out;
    // The first read gives up after 200 ms, and only then does the peer send.
    QCOMPARE(_port->read_bytes(out, 1, 200), 2);
    _peer->send(QByteArray("\x05", 1));
    // Waits until the peer has really sent, so the byte is waiting before the next read starts.
    QTRY_COMPARE(_peer->sentCount(), qint64(1));
    QCOMPARE(_port->read_bytes(out, 1, 1000), 1);
    QCOMPARE(out, QByteArray("\x05", 1));
}

void TestSerialPort::readAppendsAndDumpsAll()
{
    QCOMPARE(_port->openComPort(_peer->portName(), QStringLiteral("9600")), QVariant(1));
    // out already holds 0x02. The read appends 0x05 to it, and the log dump shows the whole
    // buffer, "02 05".
    QByteArray out("\x02", 1);
    _peer->send(QByteArray("\x05", 1));
    QCOMPARE(_port->read_bytes(out, 1, 1000), 1);
    QCOMPARE(out, QByteArray("\x02\x05", 2));
    QVERIFY(_log->rawText().contains(QStringLiteral("]:         <-  02 05\r\n")));
}

void TestSerialPort::readCollectsPieces()
{
    QCOMPARE(_port->openComPort(_peer->portName(), QStringLiteral("9600")), QVariant(1));
    // Three bytes come in two sends, and one read for 3 collects them all before its 1000 ms ends.
    _peer->send(QByteArray("\x01", 1), 50);
    _peer->send(QByteArray("\x02\x03", 2), 100);
    QByteArray out;
    QCOMPARE(_port->read_bytes(out, 3, 1000), 1);
    QCOMPARE(out, QByteArray("\x01\x02\x03", 3));
}

void TestSerialPort::partialReadTimesOut()
{
    QCOMPARE(_port->openComPort(_peer->portName(), QStringLiteral("9600")), QVariant(1));
    _peer->send(QByteArray("\x01", 1));
    QByteArray out;
    // Only one of the two bytes comes, so the read times out with 2 and appends nothing, not even
    // the byte that did come.
    QCOMPARE(_port->read_bytes(out, 2, 300), 2);
    QVERIFY(out.isEmpty());
}

void TestSerialPort::lineGoneIsAnError()
{
    QCOMPARE(_port->openComPort(_peer->portName(), QStringLiteral("9600")), QVariant(1));
    // With the peer gone, the read ends with 0 well before its 1000 ms time-out.
    _peer->stop();
    QByteArray out;
    QElapsedTimer t;
    t.start();
    QCOMPARE(_port->read_bytes(out, 1, 1000), 0);
    QVERIFY(t.elapsed() < 500);
    QVERIFY(_log->rawText().contains(QStringLiteral("WaitForSingleObject непонятный ответ")));
}

void TestSerialPort::writeByteLogsDump()
{
    QCOMPARE(_port->openComPort(_peer->portName(), QStringLiteral("9600")), QVariant(1));
    _port->write_byte(0x05);
    // drain() lets the written byte reach the peer before received() is checked.
    _peer->drain();
    QCOMPARE(_peer->received(), QByteArray("\x05", 1));
    QVERIFY(_log->rawText().contains(QStringLiteral("]:  ->  05\r\n")));
}

void TestSerialPort::writeBytesReachesPeer()
{
    QCOMPARE(_port->openComPort(_peer->portName(), QStringLiteral("115200")), QVariant(1));
    QByteArray frame;
    // char(i) wraps, so the 300 bytes run 0 to 255 and then 0 to 43, which covers every byte
    // value.
    for (int i = 0; i < 300; ++i)
        frame.append(char(i));
    QCOMPARE(_port->write_bytes(frame), QVariant(1));
    _peer->drain();
    QCOMPARE(_peer->received(), frame);
}

void TestSerialPort::busySleep()
{
    QElapsedTimer t;
    t.start();
    // busySleep blocks for at least the time given, and its log line is the last one written.
    _port->busySleep(500);
    QVERIFY2(t.elapsed() >= 500 && t.elapsed() < 900, qPrintable(QString::number(t.elapsed())));
    QVERIFY(_log->rawText().endsWith(QStringLiteral("]: _sleep_ 500\r\n")));
}

void TestSerialPort::setLogByName()
{
    QTemporaryDir tmp;
    bool ok = false;
    {
        // TMPDIR points at tmp only while the guard lives, which is long enough for setLog to
        // place own.txt there.
        EnvironmentGuard environment;
        environment.set("TMPDIR", QFile::encodeName(tmp.path()));
        // setLog is called through the meta-object, so it must stay invokable by name with a
        // QString argument and a bool result.
        QVERIFY(QMetaObject::invokeMethod(_port, "setLog", Q_RETURN_ARG(bool, ok),
                                          Q_ARG(QString, QStringLiteral("own.txt"))));
    }
    QVERIFY(ok);
    _port->writeToLog(QStringLiteral("to own log"));
    QVERIFY(rawLogFile(tmp.path() + QStringLiteral("/own.txt")).endsWith("]: to own log\r\n"));
    // After the switch, writes go only to the new file and no longer reach the TestLog.
    QVERIFY(!_log->rawText().contains(QStringLiteral("to own log")));
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
