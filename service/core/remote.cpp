/*
 * Forwards one XML command over a new TCP connection, either to another command server in the
 * framed protocol or to a printer as raw bytes. Each run method takes ip and tcpPort from the
 * command element, connects through connectToTarget, exchanges data and then ends with
 * disconnectFromServer. Every failure is logged and returned as its text. _replyLength holds the
 * length of a half-read frame from one receiveFromServer call to the next, and each connect clears
 * it.
 */
#include "service/core/remote.h"

#include "common/commandresult.h"
#include "common/conversions.h"
#include "common/log/plog.h"
#include "service/core/commandtext.h"
#include "service/core/socketerrortext.h"
#include "service/core/socketwrite.h"
#include "service/core/tcpframe.h"
#include "service/core/threadid.h"

namespace {
// receiveFromServer returns this while the length field or the body has not yet fully arrived.
const char IncompleteFrameText[] = "???????";
// disconnectFromServer returns this when the socket is not open, so failAndDisconnect can append
// it to a failure text.
const char ClosedSocketText[] = "370658437508437843";
}

remote::remote(const QDomElement &root, const QString &xml, QObject *parent, PLog *log)
    : P_TcpSocket(parent, log)
    , _command(root)
    , _xml(xml)
{
    writeToLog(tr("создаем remote"));
}

remote::~remote()
{
    writeToLog(tr("удаляем remote"));
    // A connection still up is ended by the socket's own destructor, which
    // emits disconnected(); by then this object is no remote any more.
    disconnect(this, nullptr, this, nullptr);
}

// Stores ip and tcpPort for connectToTarget and returns 1, or a logged failure text naming the
// first missing or empty attribute. type is read and upper-cased only when a place for it is
// given, which is why runFr passes nullptr.
QVariant remote::readTarget(QString *type)
{
    _ip = _command.attribute(QStringLiteral("ip"));
    if (_ip.toString().isEmpty())
        return failure(tr("в xml команде не указан параметр ip"));
    _tcpPort = _command.attribute(QStringLiteral("tcpPort"));
    if (_tcpPort.toString().isEmpty())
        return failure(tr("в xml команде не указан параметр tcpPort"));
    if (!type)
        return 1;
    *type = _command.attribute(QStringLiteral("type")).toUpper();
    if (type->isEmpty())
        return failure(tr("в xml команде не указан параметр type"));
    return 1;
}

bool remote::connectToTarget()
{
    // A frame length left over from an earlier connection must not apply to the new one, and abort
    // drops that connection and its pending data at once.
    _replyLength = 0;
    abort();
    writeToLog(tr("connectToHost ") + _ip.toString() + tr(" : ") + _tcpPort.toString() + tr(" thread=")
               + QString::number(systemThreadId()));
    connectToHost(_ip.toString(), targetPort(), ReadWrite);
    // UniqueConnection stops repeated connects from logging a signal more than once.
    connect(this, &QAbstractSocket::connected, this, &remote::slotConnected, Qt::UniqueConnection);
    connect(this, &QAbstractSocket::disconnected, this, &remote::_disconnected, Qt::UniqueConnection);
    connect(this, &QAbstractSocket::errorOccurred, this, &remote::_error, Qt::UniqueConnection);
    // The int member of the same name hides the inherited method, so the base class is named here;
    // the other waits are called the same way.
    return QAbstractSocket::waitForConnected(waitForConnected);
}

// A text that is no port number, or one past 16 bits that would wrap into
// another port, is port 0, to which no connection is made.
quint16 remote::targetPort() const
{
    bool isNumber = false;
    const int port = _tcpPort.toString().toInt(&isNumber, 10);
    // For example, "9100" gives 9100, while "70000", "-1" and "abc" each give 0.
    if (!isNumber || port < 0 || port > 65535)
        return 0;
    return static_cast<quint16>(port);
}

bool remote::dataArrived()
{
    // Bytes read in during an earlier wait count as arrived.
    return bytesAvailable() > 0 || QAbstractSocket::waitForReadyRead(waitForReadyRead);
}

// Logs the text and returns it, so a caller can hand it back as its own result.
QString remote::failure(const QString &text)
{
    writeToLog(text);
    return text;
}

// The failure is logged before the lines of the disconnect it leads to.
QString remote::failAndDisconnect(const QString &text)
{
    const QString failed = failure(text);
    return failed + disconnectFromServer();
}

QString remote::notConnectedText(const QString &peer)
{
    return tr("%1 удаленный сервер не отвечает в течении %2 мс , см. параметр waitForConnected")
        .arg(peer)
        .arg(waitForConnected);
}

QString remote::noGreetingText()
{
    return tr("удаленный сервер после соединения не посылает READY или BUSY  в течении %1 мс , см. параметр "
              "waitForReadyRead")
        .arg(waitForReadyRead);
}

// Connects, expects a framed READY or BUSY greeting, sends the command as one frame, then reads
// one framed reply and disconnects.
QVariant remote::runFr()
{
    const QVariant target = readTarget(nullptr);
    if (!resultIsSuccess(target))
        return target;
    if (!connectToTarget())
        return failAndDisconnect(notConnectedText(QStringLiteral("fr")));
    if (!dataArrived())
        return failAndDisconnect(noGreetingText());
    const QString greeting = receiveFromServer();
    writeToLog(tr("приняли от Сервера ") + greeting);
    // A BUSY greeting is answered with this text alone, and the text the disconnect returns is
    // dropped.
    if (greeting == QLatin1String("BUSY")) {
        disconnectFromServer();
        return tr("BUSY - сервер занят");
    }
    // Any other greeting, including the incomplete-frame text, is returned followed by the
    // disconnect's text, which is empty when the close succeeds.
    if (greeting != QLatin1String("READY"))
        return greeting + disconnectFromServer();

    // The other server is to run the command itself, so the address that
    // sent it there goes.
    const QString sent = sendToServerFromFile(removeCommandIp(_xml));
    if (sent != QLatin1String("OK"))
        return sent + disconnectFromServer();
    if (!dataArrived())
        return failAndDisconnect(noGreetingText());
    // One wait may bring only part of the reply; in that case the incomplete-frame text is
    // returned.
    const QString reply = receiveFromServer();
    disconnectFromServer();
    return reply;
}

// CONNECT_IP only checks that the printer accepts a connection, and SENDBYTES writes the element's
// text as bytes. Case does not matter, because readTarget upper-cases type.
QVariant remote::runEscPos()
{
    writeToLog(tr("remote::runEscPos"));
    QString type;
    const QVariant target = readTarget(&type);
    if (!resultIsSuccess(target))
        return target;
    if (!connectToTarget())
        return failAndDisconnect(notConnectedText(QStringLiteral("esc pos")));
    writeToLog(tr("remote::runEscPos() connected OK"));
    if (type == QLatin1String("CONNECT_IP")) {
        disconnectFromServer();
        return 1;
    }
    if (type == QLatin1String("SENDBYTES"))
        return sendBytes();
    disconnectFromServer();
    return tr("параметр type имеет недопустимое значение ") + type;
}

// The element's text holds byte values separated by single spaces. str_to_uchar turns each one
// into a byte, the first piece that fails ends the run, and the bytes go out unframed in one
// write.
QVariant remote::sendBytes()
{
    const QString text = _command.text();
    writeToLog(tr("text=") + text);
    QByteArray bytes;
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    for (const QString &piece : pieces) {
        unsigned char byte = 0;
        const QVariant converted = str_to_uchar(piece, byte);
        // The deletion of this object closes the connection.
        if (!resultIsSuccess(converted))
            return converted;
        bytes.append(static_cast<char>(byte));
    }
    writeToLog(tr("write()=%1 ").arg(write(bytes)));
    if (waitUntilWritten(this, waitForBytesWritten)) {
        writeToLog(tr("write()= OK "));
        disconnectFromServer();
        return 1;
    }
    return failAndDisconnect(
        tr("не удалось сделать write в течении %1 мс , см. параметр waitForBytesWritten").arg(waitForBytesWritten));
}

// The limit is checked on UTF-8 bytes, not characters. For example, 40000 Cyrillic letters make
// 80000 bytes and are refused, although the log shows 40000; the socket is left open for runFr to
// close.
QString remote::sendToServerFromFile(const QString &text)
{
    writeToLog(tr("--> sendToServerFromFile посылаем  %1 символов ").arg(text.size()) + QStringLiteral("\n "));
    writeToLog(text);
    const QByteArray body = text.toUtf8();
    // The length field has 16 bits: a longer command cannot be framed.
    if (body.size() > MaxFrameBody)
        return failure(tr("команда длиной %1 байт не помещается в один пакет (не более %2 байт), не посылаем")
                           .arg(body.size())
                           .arg(MaxFrameBody));
    writeToLog(tr("write()=%1 ").arg(write(tcpFrame(body))));
    if (waitUntilWritten(this, waitForBytesWritten)) {
        writeToLog(tr("write()= OK "));
        return QStringLiteral("OK");
    }
    return failAndDisconnect(tr("не удалось послать команду (после ответа READY) течении %1 мс , см. параметр "
                                "waitForBytesWritten")
                                 .arg(waitForBytesWritten));
}

// Reads one frame in two steps: first the 2-byte length, kept in _replyLength, then the body once
// that many bytes are buffered. A call that finds too little returns the incomplete-frame text,
// and a later call continues from there. For example, the bytes 00 05 followed by READY give
// length 5 and the text READY.
QString remote::receiveFromServer()
{
    writeToLog(tr("widget::receiveFromServer thread=") + QString::number(systemThreadId()));
    if (_replyLength == 0) {
        if (bytesAvailable() < FrameLengthSize)
            return QString::fromLatin1(IncompleteFrameText);
        _replyLength = frameBodyLength(read(FrameLengthSize));
        writeToLog(tr("длина принимаемого пакета =%1").arg(_replyLength));
    }
    if (bytesAvailable() < _replyLength) {
        writeToLog(tr("длина принимаемого пакета =%1 bytesAvailable()=%2").arg(_replyLength).arg(bytesAvailable()));
        return QString::fromLatin1(IncompleteFrameText);
    }
    const QByteArray body = read(_replyLength);
    const int nul = body.indexOf('\0');
    // The text stops at the first zero byte, if there is one, while the hex dump still shows the
    // whole body.
    const QString text = QString::fromUtf8(nul < 0 ? body : body.left(nul));
    const QString rule(58, QLatin1Char('='));
    writeToLog(rule);
    writeToLog(ba_to_hex(body, 0, body.size(), QStringLiteral("-"), 15));
    writeToLog(rule);
    writeToLog(tr("<--- =") + text);
    _replyLength = 0;
    return text;
}

// Returns an empty string when the connection ends, the closed-socket text when the socket was not
// open, and otherwise a logged failure text. Whenever the socket was open, it is closed.
QString remote::disconnectFromServer()
{
    if (!isOpen())
        return QString::fromLatin1(ClosedSocketText);
    writeToLog(tr("isOpen() = 1 socket %1 попытаемся disconnectFromHost()").arg(socketDescriptor()));
    writeToLog(tr("SocketState = %1 err = %2").arg(state()).arg(error()));
    disconnectFromHost();
    writeToLog(tr("SocketState = %1 err = %2").arg(state()).arg(error()));
    // When nothing is left to write, disconnectFromHost reaches the unconnected state at once and
    // no wait is needed.
    if (state() == QAbstractSocket::UnconnectedState) {
        writeToLog(tr("SocketState = QAbstractSocket::UnconnectedState OK =%1  err = %2").arg(state()).arg(error()));
        close();
        return QString();
    }
    if (QAbstractSocket::waitForDisconnected(waitForDisconnected)) {
        close();
        return QString();
    }
    const QString text = failure(tr("Удаленный сервер не разъеденился в течении %1 мс , см. параметр "
                                    "waitForDisconnected   eSocketErrorrr = %2")
                                     .arg(waitForDisconnected)
                                     .arg(error()));
    close();
    return text;
}

void remote::slotConnected()
{
    writeToLog(tr("signal connected() socket %1").arg(socketDescriptor()));
}

void remote::_disconnected()
{
    writeToLog(tr("signal disconnected socket %1").arg(socketDescriptor()));
}

void remote::_error(QAbstractSocket::SocketError e)
{
    writeToLog(socketErrorText(e, errorString()));
}
