#ifndef SERVICEERROR_H
#define SERVICEERROR_H

#include <QString>
#include <QtGlobal>

// A failure of the service manager: the Windows error code its callers
// compare and the panel prints, and what the manager was doing when it
// failed, with the path, and the system's reason where the system gave
// one. The code alone hides the cause: a file where a folder belongs, a
// folder of another user and one that others may write all come to
// "access denied"; the step and the reason tell them apart.
//
// Where only the code counts (a comparison, the Windows-shaped calls) the
// value stands for its code, and a bare code is a failure without a cause
// to add; ERROR_SUCCESS (0) is no failure.
class ServiceError
{
public:
    ServiceError(quint32 code = 0)
        : _code(code)
    {
    }
    // A failure the manager found itself: the cause says what it found,
    // e.g. "/x/run is writable by others".
    ServiceError(quint32 code, const QString &cause)
        : _code(code)
        , _step(cause)
    {
    }
    // A failure of a system call: the step, "<doing> <path>" (e.g.
    // "making /x/run"), with errno as the call left it; made right after
    // the call, before anything else can change errno.
    static ServiceError system(quint32 code, const char *doing, const QString &path = QString());
    // The same with a reason taken before, or in another process (the
    // forked one that failed).
    static ServiceError system(quint32 code, const char *doing, const QString &path, int errorNumber);

    operator quint32() const { return _code; }
    quint32 code() const { return _code; }
    // "<step>: <the system's reason>", or what the manager found; empty for
    // a bare code.
    QString cause() const;

private:
    quint32 _code;
    QString _step;
    int _errorNumber = 0;
};

// What a comparison of QtTest shows of the value: the code, with its cause.
char *toString(const ServiceError &error);

#endif // SERVICEERROR_H
