// What a drop on a pane or a Studio carries: the window's own pane payload or
// local file URLs from other programs, read into `DropSource` records. Every
// input is validated; any doubt about one item refuses the whole drop.
#pragma once

#include "cvn/locations.h"
#include "cvn/ui/pane_table_host.h"
#include "window/studio_host/studio_suffixes.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;
class QObject;

namespace cvn {

namespace ui {
class DraggableTableWidget;
}

// The MIME type of the pane drag payload.
inline constexpr const char* MIME = ui::PANE_ITEMS_MIME;

// The suffix sets of the Studio drop rules: the pane's own sets.
inline const QStringList& IMAGES = STUDIO_IMAGE_SUFFIXES;
inline const QStringList& DOCUMENTS = STUDIO_DOCUMENT_SUFFIXES;

// A payload or URL list larger than this is refused before it is parsed. A
// pane drag of 20,000 rows with long names is a few MiB of JSON, so 64 MiB
// leaves room for any real drag while a forged giant never reaches the parser.
inline constexpr qsizetype MAX_DROP_DATA_BYTES = qsizetype(64) * 1024 * 1024;

// One dropped item; immutable and compared field by field.
//  - location: the window's registered location for a pane payload, the drop
//              location "drop:/" (root "/") for a file URL
//  - path:     "/"-separated, relative, without empty, "." or ".." parts
//  - name:     the last part of `path`
class DropSource {
public:
    DropSource(const Location& location, const QString& path, const QString& name, bool is_dir);

    const Location& location() const { return location_; }
    const QString& path() const { return path_; }
    const QString& name() const { return name_; }
    bool is_dir() const { return is_dir_; }

    // The location's root joined with the parts of `path`; meaningful for local
    // locations only.
    QString local_path() const;

    friend bool operator==(const DropSource&, const DropSource&) = default;

private:
    Location location_;
    QString path_;
    QString name_;
    bool is_dir_ = false;
};

// What `drop_sources` needs of the window, on the GUI thread.
class DropHost {
public:
    DropHost() = default;
    DropHost(const DropHost&) = delete;
    DropHost& operator=(const DropHost&) = delete;
    virtual ~DropHost() = default;

    // The two pane tables; a pane payload is trusted only from one of them.
    virtual const ui::DraggableTableWidget* local_list() const = 0;
    virtual const ui::DraggableTableWidget* cloud_list() const = 0;
    // The registry whose records every payload item is given.
    virtual const LocationRegistry& locations() const = 0;
};

// The object a pane payload's bytes hold; none when they are over the size
// limit, not UTF-8, not JSON or not one object.
std::optional<QJsonObject> parse_pane_payload(const QByteArray& bytes);
// The items of a parsed pane payload, each checked as drop_sources checks
// them; the caller has made sure the drag came from one of the pane tables.
QList<DropSource> payload_drop_sources(const QJsonObject& payload, const LocationRegistry& registry);

// The dropped items of `mime`, in order; empty when the drop is refused or
// carries neither a pane payload nor file URLs. A pane payload takes
// precedence over URLs and is read only when `source_widget`, the widget that
// started the drag, is one of the host's tables: other programs can forge the
// format, not the drag's source.
QList<DropSource> drop_sources(const QMimeData& mime, const DropHost& host,
                               const QObject* source_widget = nullptr);

// Why a drop from another program (no pane payload) is refused, naming the
// first item refused and why (a pipe, a file no longer there, a link to
// another computer); none when its file URLs are all usable.
std::optional<QString> external_drop_refusal(const QMimeData& mime);

}  // namespace cvn
