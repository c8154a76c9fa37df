#include "common/log/plog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace {

// The environment goes into a log that any network client may read back,
// so values of variables that look like secrets stay out of it.
bool looksSecret(const QString &name)
{
    static const QRegularExpression secret(
        QStringLiteral("PASS|SECRET|TOKEN|KEY|CREDENTIAL|AUTH"),
        QRegularExpression::CaseInsensitiveOption);
    return secret.match(name).hasMatch();
}

QString environmentLine(const QString &entry)
{
    const int eq = entry.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? entry : entry.left(eq);
    if (eq < 0 || !looksSecret(name))
        return entry;
    return name + QStringLiteral("=***");
}

// Line ends are written and read here rather than by the text flag, so the
// file holds CR LF whatever the platform.
QByteArray toDiskLineEnds(QByteArray bytes)
{
    return bytes.replace("\n", "\r\n");
}

// The read-back takes the file from its end in pieces of this size.
const qint64 ReadPiece = 64 * 1024;

// The log's mode, whoever made the file and whatever the umask.
const mode_t LogMode = 0644;

} // namespace

PLog::PLog(const QString &fileName, QObject *parent, const QString &folder, const QString &logType)
    : QFile(parent)
    , _logType(logType)
    , _fileName(fileName)
{
    const QString dir = folder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1Char('/')
        : folder;
    _path = dir + fileName;
    openLog();
    writeHeader();
}

PLog::~PLog()
{
    writeLog(QStringLiteral("PLog::~PLog()"), true);
    if (isOpen()) {
        writeLog(QStringLiteral("PLog::flush+close"), true);
        flush();
        close();
    }
}

bool PLog::isHtml() const
{
    return _logType == QLatin1String("html");
}

QString PLog::fileName() const
{
    return _path;
}

bool PLog::openLog()
{
    if (isOpen())
        return true;
    // Every program of the kit started in the same second opens the same
    // name: in append mode each line goes to the end as it is then, so
    // their lines follow one another instead of overwriting.
    QString reason;
    UniqueFd fd = openOwnFile(_path, &reason);
    if (fd.isValid()) {
        if (open(fd.get(), QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
                 QFileDevice::AutoCloseHandle))
            fd.release();
        else
            reason = errorString();
    }
    if (!isOpen()) {
        qCritical("%s", qPrintable(tr("QLogFile::openLog() Can't open log file ") + _path + QStringLiteral(": ")
                                   + reason));
        return false;
    }
    return seek(size());
}

// The name is known in advance and its folder may be open to other accounts
// (/tmp): what another account put at the name must not take this account's
// lines anywhere else. So no link is followed and nothing is waited for on
// open, and only a regular file of this account that has no other name is
// kept. O_NONBLOCK stays set: it changes nothing for a regular file.
UniqueFd PLog::openOwnFile(const QString &path, QString *reason)
{
    UniqueFd fd(::open(QFile::encodeName(path).constData(),
                       O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, LogMode));
    if (!fd.isValid()) {
        *reason = qt_error_string(errno);
        return UniqueFd();
    }
    *reason = refusal(fd.get());
    if (!reason->isEmpty())
        return UniqueFd();
    return fd;
}

// Why the file open at fd may not take the log; empty when it may, its mode
// then set. A writer of this account in the same second may have made the
// file under another umask, so the mode is set whoever made it.
QString PLog::refusal(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return qt_error_string(errno);
    if (!S_ISREG(st.st_mode))
        return tr("not a regular file");
    if (st.st_uid != ::geteuid())
        return tr("a file of another account");
    if (st.st_nlink != 1)
        return tr("a file with more than one link");
    if (::fchmod(fd, LogMode) != 0)
        return qt_error_string(errno);
    return QString();
}

QByteArray PLog::stamp() const
{
    // The local time costs far more than writing a line; it changes once a
    // second, so it is worked out once a second.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != _stampSecond) {
        _stampSecond = second;
        _stampText = QDateTime::fromSecsSinceEpoch(second).toString(tr("[ yyyy_MM_dd hh_mm_ss ]: ")).toUtf8();
    }
    return _stampText;
}

void PLog::writeLine(const QByteArray &line, const QString &failureText)
{
    const QByteArray disk = toDiskLineEnds(line);
    if (write(disk) < disk.size()) {
        qCritical("%s", qPrintable(tr("writeLog(QString) Can't write to file ") + _fileName
                                   + tr(" text: ") + failureText));
        return;
    }
    flush();
}

void PLog::writeLog(QString logtext, bool addtimestamp)
{
    QMutexLocker lock(&_mutex);
    if (!openLog())
        return;
    QString s = logtext + QLatin1Char('\n');
    if (addtimestamp)
        s = QString::fromUtf8(stamp()) + s;
    if (isHtml())
        s += QStringLiteral("<BR>");
    writeLine(s.toUtf8(), s);
}

void PLog::writeLog(QString logtext)
{
    writeLog(logtext, true);
}

void PLog::writeLog_ba(QByteArray ba, bool addtimestamp)
{
    QMutexLocker lock(&_mutex);
    if (!openLog())
        return;
    QByteArray line;
    if (addtimestamp)
        line = stamp();
    line += ba;
    line += '\n';
    writeLine(line, QString());
}

void PLog::writeLog_ba(QByteArray ba)
{
    writeLog_ba(ba, true);
}

void PLog::clearLog()
{
    QMutexLocker lock(&_mutex);
    if (!openLog())
        return;
    resize(0);
    seek(0);
}

void PLog::setLogFileName(QString logfilename)
{
    if (logfilename == _fileName)
        return;
    _fileName = logfilename;
    if (isOpen()) {
        flush();
        close();
    }
    _path = logfilename;
    openLog();
}

QVariant PLog::readContent(QByteArray &out, int maxSize)
{
    QMutexLocker lock(&_mutex);
    if (!seek(0))
        return QString(QStringLiteral("PLog::readContent seek(0)=false"));
    // From the end back, piece by piece: a log of any size costs no more
    // than the part handed back. One byte more than fits is kept, so the cut
    // can tell whether the part begins at the start of a line.
    const qint64 end = size();
    qint64 from = end;
    qint64 kept = 0;
    bool complete = true;
    QByteArrayList pieces;
    while (from > 0 && (maxSize < 0 || kept <= maxSize)) {
        const qint64 start = qMax<qint64>(0, from - ReadPiece);
        QByteArray piece;
        if (seek(start))
            piece = read(from - start);
        if (piece.size() != from - start) {
            complete = false;
            break;
        }
        piece.replace("\r", "");
        kept += piece.size();
        pieces.prepend(piece);
        from = start;
    }
    out = pieces.join();
    if (maxSize >= 0)
        out = newestLines(out, maxSize);
    seek(end);
    if (!complete)
        return QString(QStringLiteral("PLog::readContent atEnd()=false"));
    return QString(QStringLiteral("readContent  длина файла ") + QStringLiteral(" %1").arg(out.size()));
}

QByteArray PLog::newestLines(const QByteArray &text, int maxSize)
{
    if (text.size() <= maxSize)
        return text;
    const int cut = text.size() - maxSize;
    // The tail starts at a line beginning when the byte before it ends a line;
    // otherwise the partial first line is dropped.
    if (text.at(cut - 1) == '\n')
        return text.mid(cut);
    const int lineEnd = text.indexOf('\n', cut);
    if (lineEnd < 0)
        return QByteArray();
    return text.mid(lineEnd + 1);
}

void logLine(PLog *log, const QString &text)
{
    if (log)
        log->writeLog(text, true);
}

void PLog::writeHeader()
{
    if (!isOpen())
        return;
    if (isHtml())
        writeLog(QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"), false);
    writeLog(tr("**************** PLog QCoreApplication ***********************"), true);
    // Without an application object Qt cannot tell the program's paths yet.
    const bool haveApp = QCoreApplication::instance() != nullptr;
    writeLog(tr("applicationFilePath =") + (haveApp ? QCoreApplication::applicationFilePath() : QString()), true);
    writeLog(tr("applicationDirPath  =") + (haveApp ? QCoreApplication::applicationDirPath() : QString()), true);
    writeLog(tr("applicationPid      =") + QString::number(QCoreApplication::applicationPid()), true);
    writeLog(tr("libraryPaths        =") + QCoreApplication::libraryPaths().join(QLatin1Char(',')), true);
    writeLog(tr("organizationDomain  =") + QCoreApplication::organizationDomain(), true);
    writeLog(tr("organizationName    =") + QCoreApplication::organizationName(), true);
    writeLog(tr("applicationVersion  =") + QCoreApplication::applicationVersion(), true);
    writeLog(QString(61, QLatin1Char('*')), true);
    writeLog(tr("**************  ENVIROMENT ***************"), true);
    for (char **env = environ; env && *env; ++env)
        writeLog(environmentLine(QString::fromLocal8Bit(*env)), false);
    writeLog(tr("**************  / ENVIROMENT ***************"), true);
}
