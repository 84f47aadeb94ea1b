/*
 * Writes a dragged selection as compact JSON under the panes' own MIME type, and reads back from
 * dropped data just the side it came from. The reader separates three outcomes: nullopt when the
 * format is absent, a default header when the data cannot be used, and a header starting with true
 * once the data is a JSON object.
 */
#include "window/pane_drag_payload.h"

#include "cvn/ui/pane_table_host.h"
#include "window/studio_drop.h"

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
    const QByteArray bytes = mime.data(QLatin1String(ui::PANE_ITEMS_MIME));
    // Size and encoding are checked before parsing, so an oversized payload never reaches the JSON
    // parser.
    if (bytes.size() > MAX_DROP_DATA_BYTES || !bytes.isValidUtf8())
        return PayloadHeader{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return PayloadHeader{};
    // A missing or non-string "pane" becomes an empty string here and so counts as an unknown
    // side.
    const QString pane = document.object().value(QLatin1String("pane")).toString();
    if (pane != QLatin1String("left") && pane != QLatin1String("right"))
        return PayloadHeader{true, std::nullopt};
    return PayloadHeader{true, pane};
}

}  // namespace cvn
