// Pixory's preview of the current image beside the size it will get. The
// picture is read once per image; a change of the settings only draws again.
#include "studios/image/image_studio.h"

#include "studios/image/image_comparison_view.h"
#include "studios/image/preview_target.h"

#include <QFileInfo>
#include <QListWidget>

#include <exception>

namespace cvn {

void ImageStudio::preview_current_image()
{
    // Choosing a row again reads the file again, which may have changed.
    cached_.reset();
    update_preview();
}

void ImageStudio::update_preview()
{
    const QListWidgetItem* current = files->currentItem();
    if (!current) {
        preview->setToolTip({});
        preview->show_message(QStringLiteral("Select an image to preview it"));
        return;
    }
    const QString path = current->text();
    preview->setToolTip(path);
    const PreviewPicture* picture = _picture_of(path);
    if (!picture) {
        preview->show_message(QStringLiteral("Unable to preview ") + QFileInfo(path).fileName());
        return;
    }
    preview->show_picture(path, *picture, preview_target(picture->size, resize_settings()));
}

const PreviewPicture* ImageStudio::_picture_of(const QString& path)
{
    if (!cached_ || cached_->path != path) {
        cached_ = CachedPicture{path, std::nullopt};
        try {
            cached_->picture = seams_.load_preview(path);
        } catch (const std::exception&) {
            // Shown as "Unable to preview"; the reason is the file itself.
        }
    }
    return cached_->picture ? &*cached_->picture : nullptr;
}

}  // namespace cvn
