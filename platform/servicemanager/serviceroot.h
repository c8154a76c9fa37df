#ifndef SERVICEROOT_H
#define SERVICEROOT_H

#include <QString>

// TELLVANE_SERVICE_ROOT names the folder of a private manager: its records,
// service folders, the accounts' temporary folders and its boot entry lie in
// there in place of the host's own (see servicemanager.h and bootunit.h).
namespace ServiceRoot {

// The variable's name, for a program that hands it on.
QString variableName();
// The folder the variable names; empty for the host's own manager.
QString folder();

} // namespace ServiceRoot

#endif // SERVICEROOT_H
