/*
 * Writes a pane's selection as one JSON object under the pane MIME type, and reads such data back
 * only as far as the object and the pane it names, leaving the location and items unchecked.
 */
#include "window/drop/pane_drag_payload.h"

#include "cvn/ui/pane_table_host.h"
#include "window/drop/studio_drop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace cvn {

QByteArray PaneDragPayload::encode() const
{
    QJsonArray rows;
    for (const PaneRow& item : items)
        rows.append(QJsonObject{{QStringLiteral("name"), item.name},
                                {QStringLiteral("is_dir"), item.is_dir},
                                {QStringLiteral("path"), item.path}});
    // payload_drop_sources reads these members back by the same names and types, so a change here
    // must be made there too.
    const QJsonObject payload{{QStringLiteral("pane"), pane},
                              {QStringLiteral("items"), rows},
                              {QStringLiteral("location"), QJsonObject::fromVariantMap(location.to_dict())},
                              {QStringLiteral("path"), path},
                              {QStringLiteral("search_results"), search_results}};
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

std::unique_ptr<QMimeData> PaneDragPayload::to_mime() const
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QLatin1String(ui::PANE_ITEMS_MIME), encode());
    return mime;
}

std::optional<PayloadHeader> read_payload_header(const QMimeData& mime)
{
    if (!mime.hasFormat(QLatin1String(ui::PANE_ITEMS_MIME)))
        return std::nullopt;
    // Bytes that do not parse still give a header, with an empty payload, so the caller can tell
    // them from a drag without pane data.
    PayloadHeader header{parse_pane_payload(mime.data(QLatin1String(ui::PANE_ITEMS_MIME))), std::nullopt};
    if (header.payload) {
        const QString pane = header.payload->value(QLatin1String("pane")).toString();
        if (pane == QLatin1String("left") || pane == QLatin1String("right"))
            header.pane = pane;
    }
    return header;
}

}  // namespace cvn
