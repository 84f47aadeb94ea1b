#include "studios/studio_factories.h"

#include "studios/calc/calc_studio.h"

namespace cvn {

QMap<QString, StudioFactory> studio_factories()
{
    return {
        {QStringLiteral("calc"),
         [](QWidget* parent, const QStringList&) { return std::make_unique<CalcStudio>(parent, true); }},
    };
}

}  // namespace cvn
