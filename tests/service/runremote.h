#ifndef RUNREMOTE_H
#define RUNREMOTE_H

#include <QString>
#include <QVariant>

class PLog;

// Runs one operation of a remote made for xml, as the router does:
// runEscPos() for a printer, runFr() otherwise; the remote is deleted
// before this returns.
QVariant runRemote(const QString &xml, bool escPos, PLog *log = nullptr);

#endif // RUNREMOTE_H
