// The size an image is resized to, from Pixory's settings.
#pragma once

#include <QSize>
#include <QString>

namespace cvn {

enum class ResizeMode { pixels, percentage };

struct ResizeSettings {
    ResizeMode mode = ResizeMode::pixels;
    // 0 to 50,000 each; 0 means the side is not given.
    int width = 0;
    int height = 0;
    // 1 to 1,000.
    int percentage = 100;
    // Keep the aspect ratio (pixels only): fit into the box, never enlarge.
    bool preserve = true;
};

// "Pixels" → pixels, "Percentage" → percentage; anything else is refused
// with a ValueError.
ResizeMode resize_mode(const QString& word);

// The new size of an image of `size`: whole pixels, halves rounded to even,
// each side at least 1.
QSize _resize(QSize size, const ResizeSettings& settings);

}  // namespace cvn
