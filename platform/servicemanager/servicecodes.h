#ifndef SERVICECODES_H
#define SERVICECODES_H

#include <QString>
#include <QtGlobal>

// The numbers the manager and its callers speak in: they keep the Windows
// names and values, which the panel prints and compares.

// Service states.
enum : quint32 {
    SERVICE_STOPPED = 1,
    SERVICE_START_PENDING = 2,
    SERVICE_STOP_PENDING = 3,
    SERVICE_RUNNING = 4,
    SERVICE_CONTINUE_PENDING = 5,
    SERVICE_PAUSE_PENDING = 6,
    SERVICE_PAUSED = 7
};

// Controls. User-defined codes lie in 128..255.
enum : quint32 {
    SERVICE_CONTROL_STOP = 1,
    SERVICE_CONTROL_PAUSE = 2,
    SERVICE_CONTROL_CONTINUE = 3,
    SERVICE_CONTROL_INTERROGATE = 4
};

// Bits of the controls a service accepts.
enum : quint32 {
    SERVICE_ACCEPT_STOP = 0x1,
    SERVICE_ACCEPT_PAUSE_CONTINUE = 0x2
};

// Start types of an installed service.
enum : quint32 {
    SERVICE_AUTO_START = 2,
    SERVICE_DEMAND_START = 3
};

// Error codes.
enum : quint32 {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_INVALID_NAME = 123,
    ERROR_INVALID_LEVEL = 124,
    ERROR_INVALID_SERVICE_CONTROL = 1052,
    ERROR_SERVICE_REQUEST_TIMEOUT = 1053,
    ERROR_SERVICE_ALREADY_RUNNING = 1056,
    ERROR_INVALID_SERVICE_ACCOUNT = 1057,
    ERROR_SERVICE_DOES_NOT_EXIST = 1060,
    ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061,
    ERROR_SERVICE_NOT_ACTIVE = 1062,
    ERROR_PROCESS_ABORTED = 1067,
    ERROR_SERVICE_LOGON_FAILED = 1069,
    ERROR_SERVICE_EXISTS = 1073
};

// Short English text for an error code, for messages to a user.
QString serviceErrorText(quint32 code);

#endif // SERVICECODES_H
