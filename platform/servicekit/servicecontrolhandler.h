#ifndef SERVICECONTROLHANDLER_H
#define SERVICECONTROLHANDLER_H

#include "platform/servicemanager/servicestate.h"

#include <QtGlobal>

#include <functional>

// What a running service does with the controls that reach its control
// server (servicecontrolserver.h).
class ServiceControlHandler
{
public:
    // Takes the outcome of a control, 0 or the Windows error code to
    // report; may be called from any thread.
    using Done = std::function<void(quint32 error)>;

    virtual ~ServiceControlHandler() = default;
    // Called in the control server's thread. The handler calls done once
    // the control has been carried out, there or later in another thread.
    virtual void handleControl(quint32 control, const Done &done) = 0;
    // Called in the control server's thread.
    virtual ServiceState currentState() const = 0;
};

#endif // SERVICECONTROLHANDLER_H
