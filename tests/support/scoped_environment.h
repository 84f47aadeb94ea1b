// Sets or unsets environment variables for one test and puts the old values
// back when it goes out of scope.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace cvn::test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

    void set(const char* name, const QString& value);
    void unset(const char* name);

private:
    void remember(const char* name);

    QList<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

}  // namespace cvn::test
