#ifndef DECODEXML_H
#define DECODEXML_H

#include <QDomDocument>
#include <QObject>
#include <QString>
#include <QVariant>

class PLog;

// Parses one XML command and routes it: the log read-back and the local
// connection test are answered here, a command with an ip is forwarded, every
// other command runs on the register attached to this computer.
class decodeXML : public QObject
{
    Q_OBJECT
public:
    decodeXML(QObject *parent, PLog *log);
    ~decodeXML() override;

    QVariant setContentAndRun(const QString &xml);

private:
    QVariant readLogBack();
    QVariant forward(const QDomElement &command, const QString &xml);
    void writeToLog(const QString &text);

    QDomDocument _document;
    PLog *_log = nullptr;
    QString _errorMessage;
    int _errorLine = 0;
    int _errorColumn = 0;
};

#endif // DECODEXML_H
