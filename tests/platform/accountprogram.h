#ifndef ACCOUNTPROGRAM_H
#define ACCOUNTPROGRAM_H

#include <QString>

struct passwd;

// For a test that has a program of the build tree run as another account:
// the build may lie under a folder the account cannot pass (a clone under
// /root), and the program's copy in a folder open to the account runs the
// same, as the binaries link the project's libraries statically.

// Whether the account, with its own groups, may run the program: tried
// in a child that has taken the account.
bool accountCanRun(const QString &program, const passwd *account);

// The program itself when the account may run it, else its copy in the
// folder, which the account must be able to pass; a null string when no
// path works for the account.
QString programForAccount(const QString &program, const passwd *account, const QString &folder);

#endif // ACCOUNTPROGRAM_H
