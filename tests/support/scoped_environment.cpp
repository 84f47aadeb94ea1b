#include "support/scoped_environment.h"

#include <QFile>

namespace cvn::test {

ScopedEnvironment::~ScopedEnvironment()
{
    for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void ScopedEnvironment::remember(const char* name)
{
    std::optional<QByteArray> old;
    if (qEnvironmentVariableIsSet(name))
        old = qgetenv(name);
    saved_.push_back({QByteArray(name), old});
}

void ScopedEnvironment::set(const char* name, const QString& value)
{
    remember(name);
    qputenv(name, QFile::encodeName(value));
}

void ScopedEnvironment::unset(const char* name)
{
    remember(name);
    qunsetenv(name);
}

}  // namespace cvn::test
