// The process's resident size, now and at its peak since a reset, as the
// campaigns that bound a case's memory read it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

namespace cvn::reliability {

class PeakResident {
public:
    // Resets the peak to the present size.
    PeakResident()
        : start_(status_mib("VmRSS:"))
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
    }

    // The peak since the reset, in MiB; -1 when unknown.
    qint64 mib() const { return status_mib("VmHWM:"); }
    // How far the peak rose above the size at the reset, in MiB; -1 when unknown.
    qint64 growth_mib() const
    {
        const qint64 peak = mib();
        return peak < 0 || start_ < 0 ? -1 : peak - start_;
    }

private:
    static qint64 status_mib(QByteArrayView field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed().split(' ').front().toLongLong() / 1024;
        }
        return -1;
    }

    qint64 start_;
};

}  // namespace cvn::reliability
