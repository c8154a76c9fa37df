#ifndef SERVICERECORD_H
#define SERVICERECORD_H

#include <QString>
#include <QtGlobal>

// An installed service as the manager records it. No password is ever kept:
// on this system the manager needs none to run a program as an account.
struct ServiceRecord
{
    QString name;
    QString program;
    QString description;
    quint32 startType = 0;
    QString account;
};

#endif // SERVICERECORD_H
