/*
 * Maps an error code to short English text for the user by searching a fixed table of code and
 * text pairs.
 */
#include "platform/servicemanager/servicecodes.h"

QString serviceErrorText(quint32 code)
{
    struct Entry {
        quint32 code;
        const char *text;
    };
    // A code used in a message needs an entry here, or it prints as unknown; the texts describe
    // the manager's meaning of a code, as with ERROR_FILE_NOT_FOUND, which says the service's
    // program cannot be run.
    static const Entry texts[] = {
        { ERROR_SUCCESS, "The operation completed successfully." },
        { ERROR_FILE_NOT_FOUND, "The service's program cannot be run." },
        { ERROR_ACCESS_DENIED, "Access is denied." },
        { ERROR_INVALID_HANDLE, "The handle is invalid." },
        { ERROR_INVALID_PARAMETER, "The parameter is incorrect." },
        { ERROR_INSUFFICIENT_BUFFER, "The data area passed is too small." },
        { ERROR_INVALID_NAME, "The service name is invalid." },
        { ERROR_INVALID_LEVEL, "The information level is invalid." },
        { ERROR_INVALID_SERVICE_CONTROL, "The requested control is not valid for this service." },
        { ERROR_SERVICE_REQUEST_TIMEOUT, "The service did not respond to the request in a timely fashion." },
        { ERROR_SERVICE_ALREADY_RUNNING, "An instance of the service is already running." },
        { ERROR_INVALID_SERVICE_ACCOUNT, "The account name is invalid or does not exist, or the password is invalid "
                                         "for the account name specified." },
        { ERROR_SERVICE_DOES_NOT_EXIST, "The specified service does not exist as an installed service." },
        { ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "The service cannot accept control messages at this time." },
        { ERROR_SERVICE_NOT_ACTIVE, "The service has not been started." },
        { ERROR_PROCESS_ABORTED, "The process terminated unexpectedly." },
        { ERROR_SERVICE_LOGON_FAILED, "The service did not start due to a logon failure." },
        { ERROR_SERVICE_EXISTS, "The specified service already exists." },
    };
    // A linear scan over the eighteen entries; each code appears once, so the first match is the
    // only one.
    for (const Entry &e : texts) {
        if (e.code == code)
            return QString::fromLatin1(e.text);
    }
    // Any code without an entry, whatever its value, gets this text.
    return QStringLiteral("Unknown error.");
}
