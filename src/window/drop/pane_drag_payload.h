// The data of a drag that starts in a pane: one JSON object under the pane
// MIME type, and nothing else, so other programs do not take it.
#pragma once

#include "cvn/locations.h"
#include "window/panes/pane_rows.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QMimeData;

namespace cvn {

struct PaneDragPayload {
    // "left" or "right": where the drag started.
    QString pane;
    // The selected rows, in row order.
    QList<PaneRow> items;
    Location location;
    // The pane's folder, empty at the root.
    QString path;
    // Whether the pane showed search results: each item's own path then
    // names where it is.
    bool search_results = false;

    // UTF-8 JSON text of one object.
    QByteArray encode() const;
    // New MIME data holding only the encoded payload.
    std::unique_ptr<QMimeData> to_mime() const;
};

// A pane payload parsed once, before its items are checked.
struct PayloadHeader {
    // None unless the bytes are UTF-8 JSON text of one object, within the size limit.
    std::optional<QJsonObject> payload;
    // Its `pane` member when that is "left" or "right".
    std::optional<QString> pane;
};

// The header of the pane payload in `mime`; none when `mime` carries none.
std::optional<PayloadHeader> read_payload_header(const QMimeData& mime);

}  // namespace cvn
