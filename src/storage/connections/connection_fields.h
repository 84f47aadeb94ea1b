// The settings of a connection as named texts, in the order they were given,
// and its secret record.
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace cvn {

class ConnectionFields {
public:
    ConnectionFields() = default;
    ConnectionFields(std::initializer_list<QPair<QString, QString>> fields);

    bool contains(const QString& name) const;
    // The value, or an empty text when absent.
    QString value(const QString& name) const;
    // Replaces the value in its place, or appends the field.
    void set(const QString& name, const QString& value);
    void remove(const QString& name);
    const QList<QPair<QString, QString>>& fields() const { return fields_; }
    bool isEmpty() const { return fields_.isEmpty(); }

    friend bool operator==(const ConnectionFields&, const ConnectionFields&) = default;

private:
    QList<QPair<QString, QString>> fields_;
};

// Secret field name to value. Carries secrets: never print it.
using ConnectionSecrets = QMap<QString, QString>;

// One stored connection.
struct ConnectionEntry {
    ConnectionFields settings;
    QString id;
    QString secret_ref;
    bool disconnected = false;

    QString value(const QString& name) const { return settings.value(name); }
    QString provider() const { return value(QStringLiteral("provider")); }
    QString name() const { return value(QStringLiteral("name")); }

    friend bool operator==(const ConnectionEntry&, const ConnectionEntry&) = default;
};

}  // namespace cvn
