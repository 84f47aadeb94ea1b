// The Type column of the pane tables: "Folder", the system's descriptive name
// of a file's extension, or a fallback text such as "PDF File".
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace cvn {

namespace detail {
struct FileTypeQueue;
}

// The case-folded extension of a file name, dot included (".gz" for
// "Archive.TAR.GZ"); empty when there is none. Only the last component counts
// ("/" or "\" separates), trailing blanks and dots are dropped, dots at the
// start of the name do not start an extension, and a name such as
// ".gitignore" is its own extension.
QString normalized_extension(const QString& name);

// "Folder" for folders; else the extension in upper case without its dot and
// " File" ("PDF File", "GITIGNORE File"), or "File" when there is none.
// `name` may be a file name or an extension on its own.
QString fallback_type(const QString& name, bool is_dir);

// Answers the descriptive name of one extension (".pdf"), or an empty text
// when it knows none. Runs on the lookup thread; it may block and may throw.
using TypeResolver = std::function<QString(const QString& extension)>;

// Gives every row a label at once (cached or fallback), looks each extension
// up once on one background thread ("CVN file types"), and announces each
// answer with `label_known` once it is cached. Lives on the GUI thread; the
// cache is touched only there. The cells that wait for an answer are the
// widget layer's (ui::FileTypeCells).
class FileTypeLabels : public QObject {
    Q_OBJECT

public:
    // Looks extensions up in the system's MIME database.
    explicit FileTypeLabels(QObject* parent = nullptr);
    explicit FileTypeLabels(TypeResolver resolver, QObject* parent = nullptr);
    // Returns at once, even while a lookup runs: the thread is told to stop and
    // left to end on its own (see the .cpp for why that is safe).
    ~FileTypeLabels() override;

    FileTypeLabels(const FileTypeLabels&) = delete;
    FileTypeLabels& operator=(const FileTypeLabels&) = delete;

    // The label to show now for a row.
    QString label(const QString& name, bool is_dir) const;

    // The extension of `name` whose final label is still to come, after
    // starting its lookup unless one is already on its way; empty when the
    // label shown now is final (no extension, or cached).
    QString request(const QString& name);

Q_SIGNALS:
    // Emitted from the lookup thread; delivered queued to `_apply`.
    void resolved(const QString& extension, const QString& label);
    // On the GUI thread, once `label` is cached for `extension`.
    void label_known(const QString& extension, const QString& label);

private:
    void _apply(const QString& extension, const QString& label);
    void _queue_lookup(const QString& extension);

    QHash<QString, QString> cache;
    // Extensions asked for and not answered yet.
    QSet<QString> asked;
    std::shared_ptr<detail::FileTypeQueue> queue;
    bool thread_started = false;
};

}  // namespace cvn
