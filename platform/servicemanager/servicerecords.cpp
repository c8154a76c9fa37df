/*
 * Keeps the service records in an INI file read through QSettings, one group per service with the
 * keys program, description, startType and account. Every call opens the file anew, and add and
 * remove write it back through save, which syncs under umask 022 and then sets mode 0644.
 */
#include "platform/servicemanager/servicerecords.h"

#include "platform/posix/scopedumask.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicepaths.h"
#include "platform/servicemanager/servicerecord.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const mode_t RecordsMode = 0644;
const mode_t RecordsUmask = 022;

std::unique_ptr<QSettings> openRecords()
{
    return std::make_unique<QSettings>(ServicePaths::recordsFile(), QSettings::IniFormat);
}

ServiceError save(QSettings *records)
{
    {
        // The umask holds only for the sync, so a file QSettings creates gets no group or other
        // write bit; the chmod after it also covers a file that already existed.
        ScopedUmask mask(RecordsUmask);
        records->sync();
    }
    // A failed sync is reported as ERROR_ACCESS_DENIED with the file's name, without the system's
    // reason.
    if (records->status() != QSettings::NoError)
        return ServiceError(ERROR_ACCESS_DENIED, QStringLiteral("%1 could not be written").arg(records->fileName()));
    ::chmod(QFile::encodeName(records->fileName()).constData(), RecordsMode);
    return ServiceError();
}

} // namespace

namespace ServiceRecords {

QStringList names()
{
    return openRecords()->childGroups();
}

bool read(const QString &name, ServiceRecord *record)
{
    const std::unique_ptr<QSettings> records = openRecords();
    if (!records->childGroups().contains(name))
        return false;
    records->beginGroup(name);
    record->name = name;
    record->program = records->value(QStringLiteral("program")).toString();
    record->description = records->value(QStringLiteral("description")).toString();
    // A missing or non-numeric value reads as 0.
    record->startType = records->value(QStringLiteral("startType")).toUInt();
    record->account = records->value(QStringLiteral("account")).toString();
    return true;
}

ServiceError checkWritable()
{
    QFileInfo info(ServicePaths::recordsFile());
    // Walks up from the records file to the nearest path that exists, since a missing file is made
    // in its folder: with /etc/xdg/tellvane-servicemanager missing, /etc/xdg is the one tested.
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        // The filesystem root is its own parent, so the walk stops there when nothing on the path
        // exists.
        if (parent == info.absoluteFilePath())
            return ServiceError(ERROR_ACCESS_DENIED, QStringLiteral("no folder of %1 exists").arg(info.filePath()));
        info = QFileInfo(parent);
    }
    const QString path = info.absoluteFilePath();
    // access() checks the real user and group, not the effective ones.
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return ServiceError::system(ERROR_ACCESS_DENIED, info.isDir() ? "writing in" : "writing", path);
    return ServiceError();
}

ServiceError add(const ServiceRecord &record)
{
    const std::unique_ptr<QSettings> records = openRecords();
    // An existing group is never overwritten.
    if (records->childGroups().contains(record.name))
        return ERROR_SERVICE_EXISTS;
    records->beginGroup(record.name);
    records->setValue(QStringLiteral("program"), record.program);
    records->setValue(QStringLiteral("description"), record.description);
    records->setValue(QStringLiteral("startType"), record.startType);
    records->setValue(QStringLiteral("account"), record.account);
    records->endGroup();
    return save(records.get());
}

ServiceError remove(const QString &name)
{
    const std::unique_ptr<QSettings> records = openRecords();
    if (!records->childGroups().contains(name))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    records->remove(name);
    return save(records.get());
}

} // namespace ServiceRecords
