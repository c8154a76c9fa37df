#include "service/core/decodexml.h"

#include "common/commandresult.h"
#include "common/log/plog.h"
#include "service/core/decodeandrunfr.h"
#include "service/core/remote.h"
#include "service/core/tcpframe.h"

namespace {

// No client of the service declares a document type. A declaration could
// hold entities, and one entity used many times grows a command of a few
// kilobytes into gigabytes of text, so such a command is refused before the
// document parser expands anything. No parser is asked whether the text
// declares one: the document parser reads leniently what a stricter reader
// gives up on, so any answer short of its own would leave a way past. It can
// only see a declaration in the markup "<!", and in a command that markup
// starts nothing but a comment or a CDATA section (a "<" in text or in an
// attribute value is written as a reference). Any other "<!", wherever it
// stands, even inside a comment, refuses the command.
bool mayDeclareDocumentType(const QString &xml)
{
    const QLatin1String markup("<!");
    for (int at = xml.indexOf(markup); at >= 0; at = xml.indexOf(markup, at + 1)) {
        const QStringRef rest = xml.midRef(at + markup.size());
        if (!rest.startsWith(QLatin1String("--")) && !rest.startsWith(QLatin1String("[CDATA[")))
            return true;
    }
    return false;
}

} // namespace

decodeXML::decodeXML(QObject *parent, PLog *log)
    : QObject(parent)
    , _log(log)
{
    writeToLog(tr("создаем decodeXML"));
}

decodeXML::~decodeXML()
{
    writeToLog(tr("удаляем decodeXML"));
}

void decodeXML::writeToLog(const QString &text)
{
    logLine(_log, text);
}

QVariant decodeXML::setContentAndRun(const QString &xml)
{
    writeToLog(tr("decodeXML::setContentAndRun"));
    if (mayDeclareDocumentType(xml)) {
        const QString text = tr("Error: команда не должна объявлять тип документа (<!DOCTYPE>)");
        writeToLog(text);
        return text;
    }
    if (!_document.setContent(xml, false, &_errorMessage, &_errorLine, &_errorColumn)) {
        const QString text = (tr("Error: Parse error at line %1 , column %2 ") + _errorMessage)
                                 .arg(_errorLine)
                                 .arg(_errorColumn);
        writeToLog(text);
        return text;
    }
    const QDomElement command = _document.documentElement();
    if (command.tagName() != QLatin1String("command")) {
        const QString text = tr("отсутствует начальный tag <command>");
        writeToLog(text);
        return text;
    }
    const QString type = command.attribute(QStringLiteral("type")).toUpper();
    if (type.isEmpty())
        return tr("не указан параметр type in <command...>");
    if (type == QLatin1String("LOGFROMSERVER"))
        return readLogBack();
    if (!command.attribute(QStringLiteral("ip")).isEmpty())
        return forward(command, xml);
    if (type == QLatin1String("CONNECT_IP")) {
        writeToLog(tr("--------------CONNECT_IP OK------------------"));
        return 1;
    }
    const QString protocol = command.attribute(QStringLiteral("protocol")).toUpper();
    if (protocol.isEmpty())
        return tr("не указан параметр protocol in <command...>");
    if (protocol != QLatin1String("FISCALREGISTER"))
        return tr("unknown tag protocol in<command>  ") + protocol;
    writeToLog(tr("protocol==FISCALREGISTER"));
    decodeAndRunFr runner(command, xml, this, _log);
    return runner.run();
}

QVariant decodeXML::readLogBack()
{
    QByteArray content;
    // Without a log there is nothing to hand back: the reply is empty.
    if (!_log)
        return content;
    // Only the newest part of the log fits one reply frame; the log reads
    // no more than that, however large it has grown.
    const QVariant read = _log->readContent(content, MaxFrameBody);
    if (!resultIsSuccess(read))
        writeToLog(tr("LOGFROMSERVER ") + read.toString());
    writeToLog(tr("   LOGFROMSERVER %1").arg(content.size()));
    return content;
}

QVariant decodeXML::forward(const QDomElement &command, const QString &xml)
{
    const QString protocol = command.attribute(QStringLiteral("protocol")).toUpper();
    if (protocol.isEmpty())
        return tr("не указан параметр protocol in <command...>");
    remote client(command, xml, this, _log);
    if (protocol == QLatin1String("FISCALREGISTER"))
        return client.runFr();
    if (protocol == QLatin1String("ESCPOS"))
        return client.runEscPos();
    return tr("не допустимое значение протокола ") + protocol;
}
