#include "studios/studio_factories.h"

namespace cvn {

QMap<QString, StudioFactory> studio_factories()
{
    return {};
}

}  // namespace cvn
