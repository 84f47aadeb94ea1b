// A frozen copy of environment variables, looked up without regard to letter
// case as Windows does (sync clients and users write "OneDrive", "ONEDRIVE",
// "%onedrive%"). Immutable once built, so any number of threads may read it.
#pragma once

#include <QMap>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace cvn {

class Environment {
public:
    Environment() = default;
    explicit Environment(const QMap<QString, QString>& variables);
    explicit Environment(const QProcessEnvironment& environment);

    // The process environment at the moment of the call.
    static Environment system();

    // The variable spelt exactly so, else the first (by name) spelt in
    // another case; nothing when none is set.
    std::optional<QString> value(const QString& name) const;

private:
    QMap<QString, QString> variables_;
};

// The variable that holds the user's profile folder ("USERPROFILE" on Windows).
inline constexpr char PROFILE_VARIABLE[] = "HOME";

}  // namespace cvn
