// "Configure Cloud": adds a named connection, edits one or reconnects a
// disconnected one. Its settings are proved by a ConnectionWorker before the
// store keeps them. Modeless; GUI thread.
//
// States: editing (inputs enabled) → verifying (inputs disabled, status text)
// → accepted (closed, window re-synced) or back to editing with the failure
// message. Cancel closes it at any time and cancels the worker.
#pragma once

#include "storage/connections/connection_fields.h"
#include "window/connections/connection_worker.h"

#include <QDialog>
#include <QMap>
#include <QPointer>

#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cvn {

class ConnectionDialogHost;

class CloudConnectionDialog : public QDialog {
    Q_OBJECT

public:
    CloudConnectionDialog(ConnectionDialogHost& host, const std::optional<QString>& ident = std::nullopt,
                          bool reconnect = false);
    ~CloudConnectionDialog() override;

    // The main button's action.
    void verify();
    void reject() override;

    QComboBox* provider() const { return provider_; }
    QLineEdit* name() const { return name_; }
    // Null unless the kind offers them: the OAuth drives have no write access.
    QCheckBox* write_access() const { return write_access_; }
    QCheckBox* all_buckets() const { return all_buckets_; }
    QCheckBox* clear_session_token() const { return clear_session_token_; }
    // Setting name to its line edit, for the selected kind.
    const QMap<QString, QLineEdit*>& fields() const { return fields_; }
    QLabel* help() const { return help_; }
    QLabel* status() const { return status_; }
    QPushButton* add() const { return add_; }
    QPushButton* cancel() const { return cancel_; }
    ConnectionWorker* worker() const { return worker_; }

private:
    void update_form();
    void completed(bool success, const ConnectionOutcome& outcome);
    QString selected_kind() const;
    void set_inputs_enabled(bool enabled);
    void follow_all_buckets();

    ConnectionDialogHost& host_;
    std::optional<QString> ident_;
    ConnectionEntry original_;
    QString shown_name_;  // the stored name as the name field showed it
    QPointer<ConnectionWorker> worker_;

    QComboBox* provider_;
    QLineEdit* name_;
    QFormLayout* kind_rows_;
    QCheckBox* write_access_ = nullptr;
    QCheckBox* all_buckets_ = nullptr;
    QCheckBox* clear_session_token_ = nullptr;
    QMap<QString, QLineEdit*> fields_;
    QLabel* help_;
    QLabel* status_;
    QPushButton* add_;
    QPushButton* cancel_;
};

}  // namespace cvn
