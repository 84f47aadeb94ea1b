#include "studios/studio_factories.h"

#include "studios/calc/calc_studio.h"
#include "studios/calc/currency_request_tab.h"

namespace cvn {

QMap<QString, StudioFactory> studio_factories()
{
    return {
        {QStringLiteral("calc"),
         [](QWidget* parent, const QStringList&) { return std::make_unique<CalcStudio>(parent, true, calc::currency_request_tab()); }},
    };
}

}  // namespace cvn
