// The line edits the connection dialog shows for each kind, in order.
#pragma once

#include <QList>
#include <QString>

namespace cvn {

struct ConnectionFormField {
    QString name;  // the setting or secret it fills
    QString label;
    QString placeholder;  // for a new connection; secrets being edited show another
    bool secret = false;
};

inline constexpr int SECRET_FIELD_MAX_LENGTH = 8192;
inline constexpr int SETTING_FIELD_MAX_LENGTH = 1024;
inline constexpr int FIELD_MIN_WIDTH = 240;

QList<ConnectionFormField> connection_form_fields(const QString& kind);

}  // namespace cvn
