// One entry of a copy or move, and the words that describe a transfer job.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace cvn {

// "copy", or "cut" for a move.
enum class TransferOperation { copy, cut };

struct TransferItem {
    // The item's name in its source folder.
    QString name;
    bool is_dir = false;
    // Full provider path of the source (search results, dropped items); when
    // empty the source is the source folder joined with `name`.
    QString source_path;
    // The name written under the target folder; empty means `name`. Set for
    // "Keep Both" and for repeated names within one job.
    QString destination_name;
    // The pane row's own path; carried for the clipboard, ignored by the engine.
    QString path;

    QString destination() const { return destination_name.isEmpty() ? name : destination_name; }

    friend bool operator==(const TransferItem&, const TransferItem&) = default;
};

}  // namespace cvn

Q_DECLARE_METATYPE(cvn::TransferItem)
