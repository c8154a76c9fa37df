#ifndef COMMANDTEXT_H
#define COMMANDTEXT_H

#include <QString>

// Removes every ip="..." from a command text, wherever it stands: a command
// whose address is written in double quotes runs on this server.
QString removeDoubleQuotedIp(const QString &xml);

// Removes the ip attribute of the command element (in either quoting), with
// the blank in front of it, and nothing else: the text a server forwards, so
// that the other server runs the command itself.
QString removeCommandIp(const QString &xml);

#endif // COMMANDTEXT_H
