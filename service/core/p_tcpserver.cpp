#include "service/core/p_tcpserver.h"

#include "common/commandresult.h"
#include "common/log/plog.h"
#include "service/core/commandtext.h"
#include "service/core/decodexml.h"
#include "service/core/socketerrortext.h"
#include "service/core/socketwrite.h"
#include "service/core/tcpframe.h"
#include "service/core/threadid.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLocale>
#include <QTextCodec>

#include <limits>

#include <sys/socket.h>

namespace {
const int GreetingMs = 10000;
const int FirstBytesMs = 20000;
const int FrameMs = 10000;
const int ErrorReplyMs = 15000;
const int ReplyMs = 10000;

// One command through a router of its own, the server's child, which goes
// before the reply is sent.
QVariant routeCommand(const QString &command, QObject *server, PLog *log)
{
    decodeXML router(server, log);
    return router.setContentAndRun(command);
}

} // namespace

P_TcpServer::P_TcpServer(QObject *parent, QString ip, QString port, PLog *log)
    : QTcpServer(parent)
    , _log(log)
{
    qDebug() << "system name:" << QLocale::system().name();
    qDebug() << "codecForLocale:" << QTextCodec::codecForLocale()->name();
    writeToLog(tr("P_TcpServer::P_TcpServer"));
    _address.setAddress(ip);
    bool portIsNumber = false;
    _port = port.toInt(&portIsNumber, 10);
    if (!startListening(portIsNumber)) {
        writeToLog(tr("не удается стартовать сервер ip='") + _address.toString() + tr("' ")
                   + tr(":%1").arg(_port));
        return;
    }
    writeToLog(tr("слушаем ") + _address.toString() + tr(":%1").arg(_port));
    connect(this, &QTcpServer::newConnection, this, &P_TcpServer::newConnection_);
}

// Qt listens on every address of the host for a null address, and a port
// past 16 bits would wrap into another one: neither is what the settings
// asked for, so neither is listened on. A port that is no number would be
// one the system picks, which no client knows.
bool P_TcpServer::startListening(bool portIsNumber)
{
    if (_address.isNull() || !portIsNumber || _port < 0 || _port > 65535)
        return false;
    if (!listen(_address, static_cast<quint16>(_port)))
        return false;
    // Qt's own queue holds 50 connections; a larger burst of clients would
    // be half-open and never greeted. They wait their turn in the longest
    // queue the system allows instead: the kernel cuts a larger backlog
    // down to its own limit (net.core.somaxconn).
    ::listen(static_cast<int>(socketDescriptor()), std::numeric_limits<int>::max());
    return true;
}

P_TcpServer::~P_TcpServer()
{
    writeToLog(tr("P_TcpServer::~P_TcpServer"));
}

void P_TcpServer::writeToLog(QString text)
{
    logLine(_log, text);
}

QString P_TcpServer::threadIdText() const
{
    return tr(" threadId = %1").arg(systemThreadId());
}

void P_TcpServer::incomingConnection(qintptr handle)
{
    ++_connectionCount;
    writeToLog(tr("incomingConnection handle = %1 ").arg(handle) + threadIdText()
               + tr(" size=%2").arg(_connectionCount));
    QTcpServer::incomingConnection(handle);
}

void P_TcpServer::newConnection_()
{
    writeToLog(tr(" newConnection ") + threadIdText() + tr("  count= %1").arg(_connectionCount));
    writeToLog(tr("newConnection ") + threadIdText());
    QTcpSocket *socket = nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::disconnected, this, &P_TcpServer::_disconnected);
    writeToLog(tr("socketDescriptor = %1").arg(socket->socketDescriptor()));

    if (sendTextToClient(socket, QStringLiteral("READY"), GreetingMs) != QLatin1String("OK")) {
        closeSocket(socket);
        return;
    }

    // A client that did not wait for the greeting may have sent its command
    // already; it was read in while the greeting went out.
    const bool arrived = socket->bytesAvailable() > 0 || socket->waitForReadyRead(FirstBytesMs);
    writeToLog(tr("сработал waitForReadyRead"));
    if (!arrived) {
        writeToLog(tr("после READY не дождались прихода команды  в течении %1 мс").arg(FirstBytesMs));
        closeSocket(socket);
        return;
    }

    QString command;
    const QString received = readFromClient(socket, command, FrameMs);
    if (received != QLatin1String("OK")) {
        sendTextToClient(socket, received, ErrorReplyMs);
        closeSocket(socket);
        return;
    }

    const QVariant result = routeCommand(removeDoubleQuotedIp(command), this, _log);

    QString sent;
    if (result.userType() == QMetaType::QByteArray) {
        writeToLog(tr("посылаем QByteArray "));
        // A grown log does not fit one frame: its newest lines are sent.
        sent = sendToClient(socket, newestLinesThatFit(result.toByteArray()), ReplyMs);
    } else {
        sent = sendTextToClient(socket, result_to_text(result), ReplyMs);
    }
    closeSocket(socket);
    if (sent == QLatin1String("OK"))
        writeToLog(tr("newConnection завершился"));
}

QString P_TcpServer::readFromClient(QTcpSocket *socket, QString &command, int ms)
{
    writeToLog(tr("readFromClient ") + tr(" socketID=%1").arg(socket->socketDescriptor())
               + threadIdText());
    const QString receiveError = tr("readFromClient ошибка приема 457657685423543");
    _nNextBlockSize = 0;
    QElapsedTimer timer;
    timer.start();
    QByteArray buffer;
    for (;;) {
        if (timer.elapsed() >= ms)
            return receiveError;
        if (_nNextBlockSize == 0) {
            if (socket->bytesAvailable() < FrameLengthSize) {
                writeToLog(tr("while( странно bytesAvailable=%1 _blockSize=%2 выход")
                               .arg(socket->bytesAvailable())
                               .arg(_nNextBlockSize));
                const int rest = ms - static_cast<int>(timer.elapsed());
                if (rest > 0 && socket->waitForReadyRead(rest))
                    continue;
                return receiveError;
            }
            _nNextBlockSize = frameBodyLength(socket->read(FrameLengthSize));
            writeToLog(tr("длина принимаемого блока будет _nNextBlockSize=%1 уже подошли bytesAvailable=%2")
                           .arg(_nNextBlockSize)
                           .arg(socket->bytesAvailable()));
        }
        buffer.append(socket->readAll());
        if (buffer.size() < _nNextBlockSize) {
            writeToLog(tr("cтранно еще не все байты пришли command.size()=%1 а надо=%2")
                           .arg(buffer.size())
                           .arg(_nNextBlockSize));
            const int rest = ms - static_cast<int>(timer.elapsed());
            if (rest > 0 && socket->waitForReadyRead(rest))
                continue;
            const QString text = tr("в течении %1 мс успели принять только чаcть байт пакета %2 из ожидаемых %3")
                                     .arg(rest)
                                     .arg(buffer.size())
                                     .arg(_nNextBlockSize);
            writeToLog(text);
            socket->disconnectFromHost();
            return text;
        }
        if (buffer.size() > _nNextBlockSize) {
            const QString text = tr("приняли %1 хотя должны были %2").arg(buffer.size()).arg(_nNextBlockSize);
            writeToLog(text);
            return tr("команда не прошла коррекно ") + text;
        }
        const int nul = buffer.indexOf('\0');
        command = QString::fromUtf8(nul < 0 ? buffer : buffer.left(nul));
        writeToLog(tr("<-- "));
        writeToLog(command);
        _nNextBlockSize = 0;
        return QStringLiteral("OK");
    }
}

QString P_TcpServer::sendToClient(QTcpSocket *socket, QByteArray data, int ms)
{
    writeToLog(tr("--> шлем %1 байт").arg(data.size()));
    // A longer body would wrap the 16-bit length and desynchronise the
    // client: it is refused whole.
    if (data.size() > MaxFrameBody) {
        const QString text = tr("ответ длиной %1 байт не помещается в один пакет (не более %2 байт), не посылаем")
                                 .arg(data.size())
                                 .arg(MaxFrameBody);
        writeToLog(text);
        return text;
    }
    if (!socket || !socket->isValid() || !socket->isOpen())
        return tr("проблемы с socket , нельзя использовать для посылки данных");
    socket->write(tcpFrame(data));
    if (waitUntilWritten(socket, ms))
        return QStringLiteral("OK");
    // Both numbers of the text stand as %1, the byte count first: each half
    // is filled on its own, as one arg() would put the count in both.
    const QString text = tr("шлем %1 байт  и не дождались отсылки в течении ").arg(data.size())
        + tr("%1 мс").arg(ms);
    writeToLog(text);
    socket->disconnectFromHost();
    return text;
}

QString P_TcpServer::sendTextToClient(QTcpSocket *socket, QString text, int ms)
{
    const QByteArray data = text.toUtf8();
    writeToLog(tr("-->  ") + replyForLog(text, data));
    return sendToClient(socket, data, ms);
}

// A reply text can be many times longer than the command it answers; one
// that does not fit a frame is not sent, and the log keeps no more of it than
// a frame could have carried, cut where a character begins.
QString P_TcpServer::replyForLog(const QString &text, const QByteArray &data)
{
    if (data.size() <= MaxFrameBody)
        return text;
    int kept = MaxFrameBody;
    while (kept > 0 && (static_cast<unsigned char>(data.at(kept)) & 0xC0) == 0x80)
        --kept;
    return QString::fromUtf8(data.constData(), kept)
        + tr(" ... (ответ длиной %1 байт, в лог записаны первые %2)").arg(data.size()).arg(kept);
}

QString P_TcpServer::closeSocket(QTcpSocket *socket)
{
    socket->disconnectFromHost();
    return QString();
}

void P_TcpServer::_disconnected()
{
    writeToLog(tr("signal disconnected() socket закрылся"));
    QTcpSocket *socket = qobject_cast<QTcpSocket *>(sender());
    writeToLog(tr("сокет %1 close()").arg(socket ? socket->socketDescriptor() : -1));
}

void P_TcpServer::slotReadClient()
{
    QTcpSocket *socket = qobject_cast<QTcpSocket *>(sender());
    writeToLog(tr("readyRead socket = %1 ").arg(socket ? socket->socketDescriptor() : -1) + threadIdText()
               + tr(" bytesAvailable=%2").arg(socket ? socket->bytesAvailable() : 0));
}

void P_TcpServer::_error(QAbstractSocket::SocketError error)
{
    QTcpSocket *socket = qobject_cast<QTcpSocket *>(sender());
    writeToLog(socketErrorText(error, socket ? socket->errorString() : QString()));
}
