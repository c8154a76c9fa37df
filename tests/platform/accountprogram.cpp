/*
 * Finds a path from which the given account can execute a program. accountCanRun forks a child
 * that takes on the account's groups, gid and uid, then tests execute access. If that fails,
 * programForAccount copies the program into the folder with mode 0755 and checks again. It returns
 * the program, the copy, or an empty string.
 */
#include "accountprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

bool accountCanRun(const QString &program, const passwd *account)
{
    const QByteArray path = QFile::encodeName(program);
    // The groups runuser gives the account, looked up before the fork: the
    // child only makes system calls.
    int count = 32;
    QVector<gid_t> groups(count);
    // getgrouplist fails when the buffer is too small and sets count to the size it needs, so the
    // vector grows and the call is retried.
    while (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0)
        groups.resize(count);
    groups.resize(count);

    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The order matters: after setuid the child can no longer change its groups or gid.
        if (::setgroups(size_t(groups.size()), groups.constData()) != 0 || ::setgid(account->pw_gid) != 0
            || ::setuid(account->pw_uid) != 0)
            ::_exit(2);
        ::_exit(::access(path.constData(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QString programForAccount(const QString &program, const passwd *account, const QString &folder)
{
    if (accountCanRun(program, account))
        return program;
    const QString copy = QDir(folder).filePath(QFileInfo(program).fileName());
    // QFile::copy does not overwrite an existing file, so a leftover copy is removed first.
    QFile::remove(copy);
    if (!QFile::copy(program, copy)
        || !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther)
        || !accountCanRun(copy, account))
        return QString();
    return copy;
}
