/*
 * Real log files in a fresh temporary folder for each test pin down how PLog behaves. The tests
 * cover the line format with timestamps and CRLF endings, and the header written on open with
 * application facts and the environment, with secret-looking values masked. They also cover
 * appending, two handles sharing one file, reading content back, naming rules, reopening after a
 * failed open, refusing entries that are not the account's own file, file mode, HTML mode and slot
 * order. init creates the QTemporaryDir before each test and cleanup deletes it, so every test
 * starts from an empty _folder. Files are read back with rawLogFile, and afterHeader keeps only
 * what follows the last environment footer.
 */
#include <QtTest>

#include "common/log/plog.h"
#include "tests/fixtures/accountprogram.h"
#include "tests/fixtures/environmentguard.h"
#include "tests/fixtures/prerequisite.h"
#include "tests/fixtures/testlog.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The kinds of entry refusesWhatIsNotItsOwnFile plants at the log's name; a row carries one as an
// int.
enum Planted { LinkToAFile, LinkToANameNotThereYet, SecondNameOfAFile, Fifo, DeviceNode, FileOfAnotherAccount };

// What stands at a path, as far as a write through it or a change of its
// mode would show; a regular file's content with it.
QString entryAt(const QByteArray &path)
{
    struct stat st;
    // lstat describes a symbolic link itself rather than what it points to, so a change made
    // through the link shows up at the target's own entry.
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("nothing");
    // Mode in octal, owner, link count and device number; a change to any of them by the log gives
    // a different string.
    QString entry = QStringLiteral("mode %1 owner %2 links %3 device %4")
                        .arg(st.st_mode, 0, 8)
                        .arg(st.st_uid)
                        .arg(st.st_nlink)
                        .arg(st.st_rdev);
    // Only regular files are read, so the FIFO and the device node are never opened here.
    if (S_ISREG(st.st_mode))
        entry += QStringLiteral(" content ") + QString::fromUtf8(rawLogFile(QFile::decodeName(path)));
    return entry;
}

} // namespace

class TestPLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void linesOnDisk();
    void headerBlock();
    void secretsStayOutOfTheHeader();
    void appendsToExistingFile();
    void writersOfOneFileKeepEachOthersLines();
    void readContent();
    void readContentOnClosedFile();
    void newestPartFromTheEnd_data();
    void newestPartFromTheEnd();
    void folderJoinedWithoutSeparator();
    void emptyFolderMeansTemporaryFolder();
    void setLogFileName();
    void clearLogByName();
    void destructorLines();
    void reopensAfterFailedOpen();
    void refusesWhatIsNotItsOwnFile_data();
    void refusesWhatIsNotItsOwnFile();
    void sharedFileGetsTheMode();
    void htmlMode();
    void slotOrder();

private:
    QByteArray afterHeader(const QByteArray &bytes) const;
    // Created in init and deleted in cleanup, which removes the folder and every file a test left
    // in it.
    QTemporaryDir *_dir = nullptr;
    // Ends in a slash because PLog joins its folder and the file name with no separator.
    QString _folder;
};

void TestPLog::init()
{
    _dir = new QTemporaryDir;
    _folder = _dir->path() + QLatin1Char('/');
}

void TestPLog::cleanup()
{
    delete _dir;
    _dir = nullptr;
}

QByteArray TestPLog::afterHeader(const QByteArray &bytes) const
{
    // lastIndexOf finds the footer of the last header, so a file holding two headers is cut after
    // the second. A file with no header gives an empty array.
    const QByteArray end = "**************  / ENVIROMENT ***************\r\n";
    const int at = bytes.lastIndexOf(end);
    return at < 0 ? QByteArray() : bytes.mid(at + end.size());
}

// The inner scope destroys the log before the test ends.
void TestPLog::linesOnDisk()
{
    {
        PLog log(QStringLiteral("a.txt"), nullptr, _folder);
        // Empties the file, header included, so the lines below start at the first line.
        log.clearLog();
        log.writeLog(QStringLiteral("первая строка"));
        log.writeLog(QStringLiteral("plain"), false);
        log.writeLog(QString());
        log.writeLog(QStringLiteral("one\ntwo"), true);
        // writeLog_ba is reached by name through the meta-object. Like writeLog it stamps by
        // default, and it writes a control byte such as 0x01 as it is.
        QMetaObject::invokeMethod(&log, "writeLog_ba", Q_ARG(QByteArray, QByteArray("\x01raw")));
        QMetaObject::invokeMethod(&log, "writeLog_ba", Q_ARG(QByteArray, QByteArray("bare")),
                                  Q_ARG(bool, false));
        const QList<QByteArray> lines = rawLogFile(_folder + "a.txt").split('\n');
        const QRegularExpression stamp(QStringLiteral("^\\[ \\d{4}_\\d\\d_\\d\\d \\d\\d_\\d\\d_\\d\\d \\]: "));
        QCOMPARE(lines.size(), 8); // seven lines and what follows the last LF
        QVERIFY(stamp.match(QString::fromUtf8(lines[0])).hasMatch());
        QVERIFY(lines[0].endsWith(QStringLiteral(" ]: первая строка\r").toUtf8()));
        QCOMPARE(lines[1], QByteArray("plain\r"));
        QVERIFY(stamp.match(QString::fromUtf8(lines[2])).hasMatch());
        // The stamp is 25 characters ("[ ", a ten-character date, a space, an eight-character time
        // and " ]: "), plus the CR.
        QCOMPARE(lines[2].size(), 26); // only the stamp and CR
        // Text with an embedded LF gets a stamp only on its first line; the next line is bare but
        // still ends in CRLF.
        QVERIFY(lines[3].endsWith("]: one\r"));
        QCOMPARE(lines[4], QByteArray("two\r"));
        QVERIFY(stamp.match(QString::fromUtf8(lines[5])).hasMatch());
        QVERIFY(lines[5].endsWith("]: \x01raw\r"));
        QCOMPARE(lines[6], QByteArray("bare\r"));
        QCOMPARE(lines[7], QByteArray());
    }
}

// The header lines must appear in the listed order. Each search starts just after the previous
// match, so a label found only before its predecessor fails.
void TestPLog::headerBlock()
{
    EnvironmentGuard environment;
    environment.set("TELLVANE_TEST_PLAIN", "видно");
    PLog log(QStringLiteral("h.txt"), nullptr, _folder);
    const QString text = QString::fromUtf8(rawLogFile(_folder + "h.txt"));
    const QStringList labels = {
        QStringLiteral("]: **************** PLog QCoreApplication ***********************\r\n"),
        QStringLiteral("]: applicationFilePath =") + QCoreApplication::applicationFilePath() + "\r\n",
        QStringLiteral("]: applicationDirPath  =") + QCoreApplication::applicationDirPath() + "\r\n",
        QStringLiteral("]: applicationPid      =%1\r\n").arg(QCoreApplication::applicationPid()),
        QStringLiteral("]: libraryPaths        =") + QCoreApplication::libraryPaths().join(',') + "\r\n",
        QStringLiteral("]: organizationDomain  =\r\n"),
        QStringLiteral("]: organizationName    =\r\n"),
        QStringLiteral("]: applicationVersion  =\r\n"),
        QStringLiteral("]: ") + QString(61, '*') + "\r\n",
        QStringLiteral("]: **************  ENVIROMENT ***************\r\n"),
        QStringLiteral("\r\nTELLVANE_TEST_PLAIN=видно\r\n"),
        QStringLiteral("]: **************  / ENVIROMENT ***************\r\n"),
    };
    int from = 0;
    for (const QString &label : labels) {
        const int at = text.indexOf(label, from);
        QVERIFY2(at >= 0, qPrintable(label));
        from = at + 1;
    }
}

// Variable names in several spellings and cases are set. Each value must be absent from the file
// and its line must read NAME=***, while an ordinary variable keeps its value.
void TestPLog::secretsStayOutOfTheHeader()
{
    EnvironmentGuard environment;
    environment.set("DB_PASSWORD", "hunter2");
    environment.set("my_api_key", "k-123");
    environment.set("AuthHeader", "Bearer xyz");
    environment.set("SESSION_TOKEN", "t0k");
    environment.set("TELLVANE_PLAIN_VALUE", "shown");
    PLog log(QStringLiteral("s.txt"), nullptr, _folder);
    const QByteArray bytes = rawLogFile(_folder + "s.txt");
    for (const char *secret : { "hunter2", "k-123", "Bearer xyz", "t0k" })
        QVERIFY2(!bytes.contains(secret), secret);
    for (const char *line : { "\r\nDB_PASSWORD=***\r\n", "\r\nmy_api_key=***\r\n",
                              "\r\nAuthHeader=***\r\n", "\r\nSESSION_TOKEN=***\r\n",
                              "\r\nTELLVANE_PLAIN_VALUE=shown\r\n" })
        QVERIFY2(bytes.contains(line), line);
}

// Existing content is kept. The header is appended once after it, followed by the new line.
void TestPLog::appendsToExistingFile()
{
    QFile old(_folder + "old.txt");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content\r\n");
    old.close();
    {
        PLog log(QStringLiteral("old.txt"), nullptr, _folder);
        log.writeLog(QStringLiteral("new"), false);
    }
    const QByteArray bytes = rawLogFile(_folder + "old.txt");
    QVERIFY(bytes.startsWith("old content\r\n"));
    QCOMPARE(bytes.count("**************** PLog QCoreApplication"), 1);
    QVERIFY(afterHeader(bytes).startsWith("new\r\n"));
}

// Two programs started in the same second open the same name: each handle
// must write at the end as it is then, not where the file ended when that
// handle opened it.
void TestPLog::writersOfOneFileKeepEachOthersLines()
{
    PLog first(QStringLiteral("shared.txt"), nullptr, _folder);
    PLog second(QStringLiteral("shared.txt"), nullptr, _folder);
    for (int i = 0; i < 3; ++i) {
        first.writeLog(QStringLiteral("first %1").arg(i), false);
        second.writeLog(QStringLiteral("second %1").arg(i), false);
    }
    const QByteArray bytes = rawLogFile(_folder + "shared.txt");
    // Each handle writes its own header on open, so the file holds two.
    QCOMPARE(bytes.count("**************** PLog QCoreApplication ***********************\r\n"), 2);
    QCOMPARE(bytes.count("**************  / ENVIROMENT ***************\r\n"), 2);
    // The lines alternate in the order they were written, so each write lands at the file's
    // current end.
    QVERIFY(afterHeader(bytes).startsWith("first 0\r\nsecond 0\r\nfirst 1\r\nsecond 1\r\nfirst 2\r\nsecond 2\r\n"));

    // The read-back still sees the whole file, and writing goes on at its end.
    QByteArray out;
    first.readContent(out);
    // readContent returns the whole file with every CR removed.
    QCOMPARE(out, QByteArray(bytes).replace("\r", ""));
    second.writeLog(QStringLiteral("second last"), false);
    first.writeLog(QStringLiteral("first last"), false);
    QVERIFY(rawLogFile(_folder + "shared.txt").endsWith("second 2\r\nsecond last\r\nfirst last\r\n"));
}

// readContent replaces out rather than appending to it. Its result is a QString whose number is
// the length of what was read. A lone CR inside a written line is dropped in the read-back but
// stays in the file.
void TestPLog::readContent()
{
    PLog log(QStringLiteral("r.txt"), nullptr, _folder);
    log.writeLog(QStringLiteral("строка\rс CR"), false);
    QByteArray out("old");
    const QVariant result = log.readContent(out);
    QCOMPARE(result.userType(), int(QMetaType::QString));
    QCOMPARE(result.toString(), QStringLiteral("readContent  длина файла  %1").arg(out.size()));
    QVERIFY(!out.contains('\r'));
    QVERIFY(out.contains("**************** PLog QCoreApplication ***********************\n"));
    QVERIFY(out.endsWith(QStringLiteral("строкас CR\n").toUtf8()));
    QVERIFY(!out.startsWith("old"));

    // Writing goes on at the end of the file after a read.
    log.writeLog(QStringLiteral("after"), false);
    QVERIFY(rawLogFile(_folder + "r.txt").endsWith("строка\rс CR\r\nafter\r\n"));
}

// After close, readContent reports that seek(0) failed and leaves out untouched.
void TestPLog::readContentOnClosedFile()
{
    PLog log(QStringLiteral("c.txt"), nullptr, _folder);
    log.close();
    QByteArray out("kept");
    QCOMPARE(log.readContent(out).toString(), QStringLiteral("PLog::readContent seek(0)=false"));
    QCOMPARE(out, QByteArray("kept"));
}

// maxSize limits the bytes returned, counted after CRs are removed. A line the limit cuts into is
// dropped whole, so the result always starts at a line start. For example, 299999 drops the entire
// first line and 250 keeps only two lines.
void TestPLog::newestPartFromTheEnd_data()
{
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<int>("lines");
    // 3000 lines of 100 bytes each once read back (101 on disk).
    QTest::newRow("whole file") << -1 << 3000;
    QTest::newRow("larger than the file") << 1000000 << 3000;
    QTest::newRow("exactly the file") << 300000 << 3000;
    QTest::newRow("one byte short of the file") << 299999 << 2999;
    QTest::newRow("part begins at a line start") << 300 << 3;
    QTest::newRow("part begins inside a line") << 250 << 2;
    QTest::newRow("more than one piece of the file") << 100000 << 1000;
    QTest::newRow("less than a line") << 50 << 0;
}

void TestPLog::newestPartFromTheEnd()
{
    QFETCH(int, maxSize);
    QFETCH(int, lines);
    PLog log(QStringLiteral("n.txt"), nullptr, _folder);
    log.clearLog();
    QByteArray all;
    for (int i = 0; i < 3000; ++i) {
        // Each line is its number padded to five digits and then to 99 characters with dots.
        // writeLog gets those 99 characters and the file adds CRLF.
        const QByteArray line = QByteArray::number(i).rightJustified(5, '0').leftJustified(99, '.') + '\n';
        log.writeLog(QString::fromLatin1(line.left(99)), false);
        all += line;
    }
    QByteArray out;
    const QVariant result = log.readContent(out, maxSize);
    // The expected part is the last lines times 100 bytes of the LF-only text.
    QCOMPARE(out, all.right(lines * 100));
    QCOMPARE(result.toString(), QStringLiteral("readContent  длина файла  %1").arg(out.size()));
    log.writeLog(QStringLiteral("after"), false);
    // After a partial read a new line still follows the last one written, "02999" and 94 dots.
    QVERIFY(rawLogFile(_folder + "n.txt").endsWith("02999" + QByteArray(94, '.') + "\r\nafter\r\n"));
}

// A folder given without a trailing slash is joined to the name as it is, giving "logsa.txt" in
// the parent folder.
void TestPLog::folderJoinedWithoutSeparator()
{
    const QString folder = _dir->path() + QStringLiteral("/logs");
    {
        PLog log(QStringLiteral("a.txt"), nullptr, folder);
        log.writeLog(QStringLiteral("x"));
    }
    QVERIFY(QFile::exists(_dir->path() + QStringLiteral("/logsa.txt")));
}

// With no folder given, the file goes in the temporary folder, which QDir::tempPath takes from
// TMPDIR on Unix.
void TestPLog::emptyFolderMeansTemporaryFolder()
{
    EnvironmentGuard environment;
    environment.set("TMPDIR", QFile::encodeName(_dir->path()));
    {
        PLog log(QStringLiteral("t.txt"));
        QCOMPARE(QFileInfo(log.fileName()).absoluteFilePath(),
                 QFileInfo(_dir->path() + QStringLiteral("/t.txt")).absoluteFilePath());
    }
    QVERIFY(QFile::exists(_dir->path() + QStringLiteral("/t.txt")));
}

// Giving the current name again keeps the path. A new name is used as given, relative to the
// current folder rather than joined with the constructor's folder. The current folder is therefore
// switched to the test folder while the new file opens, then restored.
void TestPLog::setLogFileName()
{
    PLog log(QStringLiteral("first.txt"), nullptr, _folder);
    const QString firstPath = log.fileName();
    log.setLogFileName(QStringLiteral("first.txt"));
    QCOMPARE(log.fileName(), firstPath);

    const QString saved = QDir::currentPath();
    QDir::setCurrent(_dir->path());
    QMetaObject::invokeMethod(&log, "setLogFileName", Q_ARG(QString, QStringLiteral("second.txt")));
    log.writeLog(QStringLiteral("to second"), false);
    QDir::setCurrent(saved);

    QCOMPARE(log.fileName(), QStringLiteral("second.txt"));
    // No header for the new file.
    QCOMPARE(rawLogFile(_folder + "second.txt"), QByteArray("to second\r\n"));
    QVERIFY(!rawLogFile(firstPath).contains("to second"));
}

// invokeMethod returning true shows clearLog is callable by name; it removes everything, header
// included.
void TestPLog::clearLogByName()
{
    PLog log(QStringLiteral("cl.txt"), nullptr, _folder);
    QVERIFY(QMetaObject::invokeMethod(&log, "clearLog"));
    log.writeLog(QStringLiteral("only"), false);
    QCOMPARE(rawLogFile(_folder + "cl.txt"), QByteArray("only\r\n"));
}

// The destructor writes two stamped lines, "PLog::~PLog()" and then "PLog::flush+close"; the third
// element is what follows the final LF.
void TestPLog::destructorLines()
{
    {
        PLog log(QStringLiteral("d.txt"), nullptr, _folder);
        log.clearLog();
    }
    const QList<QByteArray> lines = rawLogFile(_folder + "d.txt").split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].endsWith("]: PLog::~PLog()\r"));
    QVERIFY(lines[1].endsWith("]: PLog::flush+close\r"));
}

// The folder does not exist, so opening fails and the first line is dropped. Once mkpath creates
// it, the next write opens the file.
void TestPLog::reopensAfterFailedOpen()
{
    const QString folder = _dir->path() + QStringLiteral("/missing/");
    PLog log(QStringLiteral("late.txt"), nullptr, folder);
    QVERIFY(!log.isOpen());
    log.writeLog(QStringLiteral("dropped"), false);
    QVERIFY(QDir().mkpath(folder));
    log.writeLog(QStringLiteral("kept"), false);
    // Once the file opens, lines are written again, without a header.
    QCOMPARE(rawLogFile(folder + "late.txt"), QByteArray("kept\r\n"));
}

void TestPLog::refusesWhatIsNotItsOwnFile_data()
{
    QTest::addColumn<int>("planted");
    QTest::newRow("link to a file") << int(LinkToAFile);
    QTest::newRow("link to a name not there yet") << int(LinkToANameNotThereYet);
    QTest::newRow("second name of a file") << int(SecondNameOfAFile);
    QTest::newRow("FIFO") << int(Fifo);
    QTest::newRow("device node") << int(DeviceNode);
    QTest::newRow("file of another account") << int(FileOfAnotherAccount);
}

// Something that is not the account's own file stands at the log's name:
// the log says it cannot open the file, changes nothing there or through
// it, and once the name is free again writes a file of its own.
void TestPLog::refusesWhatIsNotItsOwnFile()
{
    QFETCH(int, planted);
    const QByteArray target = QFile::encodeName(_folder + "target.txt");
    const QByteArray name = QFile::encodeName(_folder + "l.txt");
    // Every case except the dangling link needs a real target file.
    if (planted != LinkToANameNotThereYet) {
        QFile file(QFile::decodeName(target));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not the log\n");
    }
    switch (Planted(planted)) {
    case LinkToAFile:
    case LinkToANameNotThereYet:
        QVERIFY(::symlink(target.constData(), name.constData()) == 0);
        break;
    case SecondNameOfAFile:
        QVERIFY(::link(target.constData(), name.constData()) == 0);
        break;
    case Fifo:
        QVERIFY(::mkfifo(name.constData(), 0666) == 0);
        break;
    case DeviceNode:
        if (::geteuid() != 0)
            MISSING_PREREQUISITE("only root can make a device node");
        // mknod's mode is filtered by the umask, so chmod sets 0666 explicitly afterwards.
        QVERIFY(::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        QVERIFY(::chmod(name.constData(), 0666) == 0);
        break;
    // The file gets a second name and loses its first one, so only the log's name remains, then it
    // is handed to another account. Without such an account the test returns early.
    case FileOfAnotherAccount: {
        if (::geteuid() != 0)
            MISSING_PREREQUISITE("only root can give a file to another account");
        const passwd *nobody = accountNobody();
        if (!nobody)
            return;
        QVERIFY(::link(target.constData(), name.constData()) == 0);
        QVERIFY(::unlink(target.constData()) == 0);
        QVERIFY(::chown(name.constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        break;
    }
    }
    // The state before the log touches anything, compared again after the refused open and write.
    const QString atName = entryAt(name);
    const QString atTarget = entryAt(target);
    const QByteArray targetBytes = rawLogFile(QFile::decodeName(target));

    const QRegularExpression refused(
        QStringLiteral("^QLogFile::openLog\\(\\) Can't open log file %1: .+$")
            .arg(QRegularExpression::escape(QFile::decodeName(name))));
    // Each attempt to open logs this critical message once: once when the log is built and once at
    // the write. An expected message that never comes fails the test.
    QTest::ignoreMessage(QtCriticalMsg, refused);
    PLog log(QStringLiteral("l.txt"), nullptr, _folder);
    QVERIFY(!log.isOpen());
    QTest::ignoreMessage(QtCriticalMsg, refused);
    log.writeLog(QStringLiteral("dropped"), false);
    QCOMPARE(entryAt(name), atName);
    QCOMPARE(entryAt(target), atTarget);

    // With the planted entry gone, the next write creates a file of the log's own, and the target
    // keeps its bytes.
    QVERIFY(::unlink(name.constData()) == 0);
    log.writeLog(QStringLiteral("kept"), false);
    QCOMPARE(rawLogFile(QFile::decodeName(name)), QByteArray("kept\r\n"));
    QCOMPARE(rawLogFile(QFile::decodeName(target)), targetBytes);
}

// A writer of the same account in the same second made the file under
// another umask: whoever opens it gives it the log's mode, and its lines stay.
void TestPLog::sharedFileGetsTheMode()
{
    const QString path = _folder + "m.txt";
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier writer\r\n");
    earlier.close();
    // The existing file's mode differs from the log's, so the check below shows the open changes
    // it to 0644 while keeping its content.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    PLog log(QStringLiteral("m.txt"), nullptr, _folder);
    QVERIFY(log.isOpen());
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0644));
    QVERIFY(rawLogFile(path).startsWith("earlier writer\r\n"));
}

// In html mode the file opens with a meta tag line, and every line, header included, starts with
// "<BR>".
void TestPLog::htmlMode()
{
    {
        PLog log(QStringLiteral("h.html"), nullptr, _folder, QStringLiteral("html"));
        log.writeLog(QStringLiteral("text"), false);
        log.writeLog_ba(QByteArray("bytes"), false);
    }
    const QByteArray bytes = rawLogFile(_folder + "h.html");
    QVERIFY(bytes.startsWith("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n<BR>["));
    QVERIFY(afterHeader(bytes).startsWith("<BR>text\r\n<BR>bytes\r\n"));
    // Only "html" exactly selects the mode.
    PLog plain(QStringLiteral("p.html"), nullptr, _folder, QStringLiteral("HTML"));
    QVERIFY(!rawLogFile(_folder + "p.html").contains("<BR>"));
}

// Lists only the methods PLog declares itself, in meta-object order. Each default argument adds a
// shorter signature, such as writeLog(QString) next to writeLog(QString,bool). The exact set and
// order are fixed.
void TestPLog::slotOrder()
{
    const QMetaObject *mo = &PLog::staticMetaObject;
    QStringList got;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        got << QString::fromLatin1(mo->method(i).methodSignature());
    const QStringList expected = { "setLogFileName(QString)", "writeLog(QString,bool)", "writeLog(QString)",
                                   "writeLog_ba(QByteArray,bool)", "writeLog_ba(QByteArray)", "clearLog()" };
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestPLog)
#include "tst_plog.moc"
