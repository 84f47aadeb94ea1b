/*
 * Builds the form for adding, editing or reconnecting a cloud connection, and saves nothing
 * itself: a worker thread gets the checked input and reports back. Choosing a provider rebuilds
 * the lower rows, whose widgets are kept in members that are null when the kind has no such row.
 * Pressing the main button gathers the settings and secrets, validates them, locks the inputs and
 * starts the worker. Its result either unlocks the form with a message or refreshes the host and
 * closes the dialog.
 */
#include "window/connections/cloud_connection_dialog.h"

#include "cvn/platform/platform_texts.h"
#include "cvn/ui/worker_callbacks.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/connection_kinds.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/connection_validation.h"
#include "storage/connections/safe_error.h"
#include "window/connections/code_point_limit_validator.h"
#include "window/connections/connection_dialog_host.h"
#include "window/connections/connection_form_fields.h"
#include "window/connections/connection_worker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cvn {
namespace {

constexpr int DIALOG_WIDTH = 640;
constexpr int DIALOG_HEIGHT = 510;

// The settings whose change sends the panes showing the connection to its root.
const char* const PLACE_SETTINGS[] = {"provider", "endpoint", "region", "bucket", "prefix", "all_buckets"};

QString help_text(const QString& kind)
{
    QStringList parts;
    if (is_object_kind(kind)) {
        parts << QStringLiteral("Use a scoped key with listing/read permissions and, for write operations, "
                                "upload/copy/delete permissions. ")
                     + QString::fromUtf8(platform::CONNECTION_CREDENTIALS_STAY)
                     + QString::fromUtf8(" Enabling write access does not change the key\u2019s permissions.");
    } else {
        parts << QStringLiteral("Sign in in your system browser. Register a desktop OAuth app first; no account "
                                "password is collected.");
    }
    if (kind == u"b2")
        parts << QStringLiteral("All buckets requires bucket-name listing permission plus list/read file access to "
                                "each bucket. Listing a name does not grant access to its contents.");
    else if (kind == u"dropbox")
        parts << QStringLiteral("Register redirect http://127.0.0.1:53682/callback and read scopes "
                                "files.metadata.read / files.content.read.");
    else if (kind == u"google")
        parts << QStringLiteral("Enable Drive API; full browsing uses restricted drive.readonly scope. Public use "
                                "requires applicable verification. Google-native document export is not yet "
                                "supported.");
    else if (kind == u"onedrive")
        parts << QStringLiteral("Register a public desktop app with localhost redirect and delegated Files.Read "
                                "plus offline_access.");
    // Escaped before the link is appended; escaping the whole afterwards would show the anchor as
    // literal text in the rich text label.
    QString html = parts.join(u' ').toHtmlEscaped();
    if (const ConnectionKind* known = find_connection_kind(kind))
        html += QStringLiteral(" <a href=\"%1\">Official setup help</a>").arg(text_of(known->help_link).toHtmlEscaped());
    return html;
}

}  // namespace

// An `ident` means an existing connection is edited, and its kind is then fixed; `reconnect`
// changes only the button's caption.
CloudConnectionDialog::CloudConnectionDialog(ConnectionDialogHost& host, const std::optional<QString>& ident,
                                             bool reconnect)
    : QDialog(host.window_widget())
    , host_(host)
    , ident_(ident)
{
    setWindowTitle(QStringLiteral("Configure Cloud"));
    resize(DIALOG_WIDTH, DIALOG_HEIGHT);
    // An identifier the store does not know gives an empty entry, so the form opens with blank
    // values instead of failing.
    if (ident_)
        original_ = host_.connection_store().entry(*ident_).value_or(ConnectionEntry{});

    auto* layout = new QVBoxLayout(this);
    auto* first = new QFormLayout;
    provider_ = new QComboBox(this);
    for (const ConnectionKind& kind : PROVIDERS) {
        if (!kind.available())
            continue;
        provider_->addItem(text_of(kind.display_name), text_of(kind.key));
        provider_->setItemData(provider_->count() - 1, QStringLiteral("Direct remote listing and downloading"),
                               Qt::ToolTipRole);
    }
    name_ = new QLineEdit(this);
    name_->setValidator(new CodePointLimitValidator(CONNECTION_NAME_MAX_LENGTH, name_));
    name_->setText(original_.name());
    // Read back from the field, not from the entry, so that verify() can tell an untouched name
    // from an edited one even if the field altered the text.
    shown_name_ = name_->text();
    first->addRow(QStringLiteral("Provider"), provider_);
    first->addRow(QStringLiteral("Connection name"), name_);
    layout->addLayout(first);

    kind_rows_ = new QFormLayout;
    kind_rows_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    kind_rows_->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->addLayout(kind_rows_);

    help_ = new QLabel(this);
    help_->setWordWrap(true);
    help_->setTextFormat(Qt::RichText);
    help_->setOpenExternalLinks(true);
    layout->addWidget(help_);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    layout->addWidget(status_);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    add_ = new QPushButton(reconnect ? QStringLiteral("Reconnect")
                           : ident_  ? QStringLiteral("Save changes")
                                     : QStringLiteral("Add Cloud"),
                           this);
    add_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(add_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(add_, &QPushButton::clicked, this, &CloudConnectionDialog::verify);
    connect(cancel_, &QPushButton::clicked, this, &CloudConnectionDialog::reject);

    // A stored kind the list does not offer is shown as itself.
    const QString stored = ident_ ? original_.provider() : QStringLiteral("b2");
    if (provider_->findData(stored) < 0) {
        if (const ConnectionKind* kind = find_connection_kind(stored))
            provider_->addItem(text_of(kind->display_name), stored);
    }
    // findData gives -1 for a kind that is still not in the list, which would select nothing; the
    // first provider is taken then.
    provider_->setCurrentIndex(std::max(0, provider_->findData(stored)));
    provider_->setEnabled(!ident_);
    connect(provider_, &QComboBox::currentIndexChanged, this, &CloudConnectionDialog::update_form);
    // The index was set before the signal was connected, so the first set of rows has to be built
    // by hand.
    update_form();
}

CloudConnectionDialog::~CloudConnectionDialog() = default;

QString CloudConnectionDialog::selected_kind() const
{
    return provider_->currentData().toString();
}

// Rebuilds the rows below the name for the selected kind. Values come from the stored entry, which
// is empty for a new connection, so text typed for the previous provider is lost.
void CloudConnectionDialog::update_form()
{
    // removeRow deletes the row's widgets too, so the members pointing at them are reset right
    // after, before anything can read them.
    while (kind_rows_->rowCount() > 0)
        kind_rows_->removeRow(0);
    fields_.clear();
    write_access_ = nullptr;
    all_buckets_ = nullptr;
    clear_session_token_ = nullptr;
    const QString kind = selected_kind();
    const bool editing = ident_.has_value();

    // The OAuth drives are read-only.
    if (is_object_kind(kind)) {
        write_access_ = new QCheckBox(
            QStringLiteral("Enable read/write file operations (deleted files go to Cloud Trash)"), this);
        // A new connection starts with write access on; an existing one only if its stored mode is
        // exactly "read_write".
        write_access_->setChecked(editing ? original_.value("access_mode") == u"read_write" : true);
        kind_rows_->addRow(write_access_);
    }
    if (kind == u"b2") {
        all_buckets_ = new QCheckBox(QStringLiteral("All buckets (browse bucket list)"), this);
        all_buckets_->setChecked(original_.value("all_buckets") == u"true");
        kind_rows_->addRow(all_buckets_);
    }
    for (const ConnectionFormField& field : connection_form_fields(kind)) {
        // A saved secret is not put into the form. Its field stays empty, and verify() takes an
        // empty secret field as "keep what is stored".
        auto* edit = new QLineEdit(field.secret ? QString() : original_.value(field.name), this);
        edit->setMinimumWidth(FIELD_MIN_WIDTH);
        edit->setMaxLength(field.secret ? SECRET_FIELD_MAX_LENGTH : SETTING_FIELD_MAX_LENGTH);
        if (field.secret) {
            edit->setEchoMode(QLineEdit::Password);
            if (editing)
                edit->setPlaceholderText(QStringLiteral("Leave blank to keep the saved value"));
        } else {
            edit->setPlaceholderText(field.placeholder);
        }
        kind_rows_->addRow(field.label, edit);
        fields_.insert(field.name, edit);
    }
    // Validation stores an empty R2 region as "auto".
    const QString region = fields_.contains("region") ? fields_.value("region")->text() : QString();
    // Only an empty or "auto" region is locked; a different stored region is shown as it is and
    // stays editable.
    if (kind == u"r2" && (region.isEmpty() || region == u"auto")) {
        fields_.value("region")->setText(QStringLiteral("auto"));
        fields_.value("region")->setReadOnly(true);
    }
    if (all_buckets_) {
        connect(all_buckets_, &QCheckBox::toggled, this, &CloudConnectionDialog::follow_all_buckets);
        // toggled reports only later changes, so the bucket and prefix fields are matched to the
        // box's initial state here.
        follow_all_buckets();
    }
    // Since a blank token field keeps the saved token, this box is the form's way to drop it.
    if (editing && (kind == u"s3" || kind == u"r2")) {
        clear_session_token_ = new QCheckBox(QStringLiteral("Remove the saved temporary session token"), this);
        kind_rows_->addRow(clear_session_token_);
    }
    help_->setText(help_text(kind));
}

void CloudConnectionDialog::follow_all_buckets()
{
    // The box is itself disabled while a check runs, and the two fields must then stay disabled
    // even though it is unchecked.
    const bool one_bucket = !all_buckets_->isChecked() && all_buckets_->isEnabled();
    for (const char* name : {"bucket", "prefix"})
        fields_.value(QLatin1String(name))->setEnabled(one_bucket);
}

// Locks the form while a worker runs and unlocks it after a failure. Cancel is left out, so the
// user can still stop a running check.
void CloudConnectionDialog::set_inputs_enabled(bool enabled)
{
    add_->setEnabled(enabled);
    provider_->setEnabled(enabled && !ident_);
    name_->setEnabled(enabled);
    for (QCheckBox* box : {write_access_, all_buckets_, clear_session_token_}) {
        if (box)
            box->setEnabled(enabled);
    }
    for (QLineEdit* edit : std::as_const(fields_))
        edit->setEnabled(enabled);
    // Must come last: the loop above enables all fields alike, so with the all-buckets box
    // checked, bucket and prefix would otherwise become editable again.
    if (all_buckets_)
        follow_all_buckets();
}

// Collects the form into settings and secrets, validates them here, and hands them to a worker for
// the remote check. The order matters: stored secrets are loaded first, typed ones replace them,
// and the two check boxes have the last word.
void CloudConnectionDialog::verify()
{
    const QString kind = selected_kind();
    // A name left as it was shown is saved as it is stored, whatever the field made of it.
    const QString name = ident_ && name_->text() == shown_name_ ? original_.name() : name_->text();
    ConnectionFields settings{{"provider", kind},
                              {"name", name},
                              {"access_mode", write_access_ && write_access_->isChecked() ? "read_write" : "read_only"}};
    if (all_buckets_)
        settings.set("all_buckets", all_buckets_->isChecked() ? "true" : "false");
    ConnectionStore& store = host_.connection_store();
    ConnectionSecrets credentials;
    if (ident_) {
        // Unreadable stored secrets count as none, so validation sees just what was typed in this
        // form.
        try {
            credentials = store.secrets(*ident_);
        } catch (const std::exception&) {
            credentials.clear();
        }
    }
    for (auto field = fields_.begin(); field != fields_.end(); ++field) {
        const QString text = field.value()->text();
        // Settings are taken even when empty, which lets the user clear one. For secrets, empty
        // text leaves the loaded value in place.
        if (!is_secret_field(field.key()))
            settings.set(field.key(), text);
        else if (!text.isEmpty())
            credentials.insert(field.key(), text);
    }
    // A disabled field keeps its text, and the loop above has just copied it. With "photos" typed
    // as bucket before the box was checked, the settings would hold both that bucket and
    // all_buckets "true".
    if (all_buckets_ && all_buckets_->isChecked()) {
        settings.set("bucket", QString());
        settings.set("prefix", QString());
    }
    // Runs after the typed values are merged, so a checked box also discards a token entered in
    // the same go.
    if (clear_session_token_ && clear_session_token_->isChecked())
        credentials.remove("session_token");
    try {
        // Continues with the settings validate returns, not the raw input. If it throws, no worker
        // has been started and the inputs are still enabled, so the user can correct them and
        // press the button again.
        settings = ConnectionStore::validate(settings, credentials);
    } catch (const std::exception& error) {
        status_->setText(safe_error(error).message);
        return;
    }

    // Also blocks the main button, so a second worker cannot be started from this dialog while the
    // first is running.
    set_inputs_enabled(false);
    const bool browser = !is_object_kind(kind);
    status_->setText(browser ? QString::fromUtf8("Authorizing and checking remote listing\u2026")
                             : QString::fromUtf8("Checking remote listing\u2026"));
    worker_ = new ConnectionWorker(store, settings, credentials, ident_, browser);
    ConnectionWorker* worker = worker_;
    host_.connection_workers().append(worker);
    connect_worker_signal(worker, &ConnectionWorker::ended, this, [this, worker] {
        if (const auto& result = worker->result())
            completed(result->first, result->second);
    });
    // The clean-up captures the host, not this dialog, because the thread may finish after the
    // dialog has gone. It takes the worker off the host's list before scheduling its deletion.
    ConnectionDialogHost* host = &host_;
    connect_worker_signal(worker, &QThread::finished, host_.window_widget(), [host, worker] {
        host->connection_workers().removeAll(worker);
        worker->deleteLater();
    });
    worker->start();
}

void CloudConnectionDialog::completed(bool success, const ConnectionOutcome& outcome)
{
    // Cleared first, as the worker is deleted once its thread finishes and reject() would
    // otherwise look at a dangling pointer.
    worker_ = nullptr;
    if (!success) {
        status_->setText(outcome.message);
        set_inputs_enabled(true);
        host_.sync_cloud_connections(std::nullopt);
        return;
    }
    // Only an edited connection can have moved. Changing its prefix from "a" to "b" passes its id
    // to the host; changing just the name or the access mode passes none.
    bool moved = false;
    if (ident_) {
        for (const char* name : PLACE_SETTINGS)
            moved = moved || original_.value(QLatin1String(name)) != outcome.entry.value(QLatin1String(name));
    }
    host_.sync_cloud_connections(moved ? std::optional(outcome.entry.id) : std::nullopt);
    accept();
}

// Escape and the window's close button arrive here as well as Cancel. The worker is asked to stop
// but not waited for, so the dialog closes at once and the finished handler tidies up later.
void CloudConnectionDialog::reject()
{
    if (worker_ && worker_->isRunning())
        worker_->cancel();
    QDialog::reject();
}

}  // namespace cvn
