/*
 * Writes values into the fields of a document and redraws the widgets that show them.
 * update_form_values looks up each field by its qualified name and hands matches to set_value,
 * which treats buttons, text and choices, and other fields differently. UprightPages surrounds the
 * whole run, so appearances are generated while the pages are unrotated.
 */
#include "cvn/pdf/form_values.h"

#include "cvn/pdf/unicode_appearance.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QRegularExpression>

#include <vector>

namespace cvn::pdf {
namespace {

// Sets every page's /Rotate to 0 and puts the former ones back when it ends.
class UprightPages {
public:
    explicit UprightPages(QPDF& pdf)
    {
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            QPDFObjectHandle object = page.getObjectHandle();
            pages_.push_back({object, object.getKey("/Rotate")});
            object.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
        }
    }
    // A page that had no /Rotate gets the key removed again instead of a stored 0.
    ~UprightPages()
    {
        for (auto& [object, rotate] : pages_) {
            if (rotate.isNull())
                object.removeKey("/Rotate");
            else
                object.replaceKey("/Rotate", rotate);
        }
    }
    UprightPages(const UprightPages&) = delete;
    UprightPages& operator=(const UprightPages&) = delete;

private:
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> pages_;
};

// The font size of a field's default appearance ("/Helv 12 Tf"); 0 means "fit".
double appearance_font_size(QPDFFormFieldObjectHelper field)
{
    // The number must stand right before Tf, so "/F1 9.5 Tf" gives 9.5 and not the 1 of the font
    // name.
    static const QRegularExpression size_pattern(QStringLiteral("([0-9.]+)\\s+Tf"));
    const auto match = size_pattern.match(QString::fromStdString(field.getDefaultAppearance()));
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

void set_value(QPDFAcroFormDocumentHelper& form, QPDF& pdf, QPDFFormFieldObjectHelper field, const QString& value)
{
    if (field.isCheckbox() || field.isRadioButton()) {
        // The value is a state name with its slash, such as "/Yes". The false keeps qpdf from
        // setting /NeedAppearances.
        field.setV(QPDFObjectHandle::newName(value.toStdString()), false);
        return;
    }
    field.setV(value.toStdString(), false);
    if (!field.isText() && !field.isChoice())
        return;
    // One field can have several widgets, and each needs its own appearance.
    for (QPDFAnnotationObjectHelper& widget : form.getAnnotationsForField(field)) {
        if (needs_unicode_appearance(value))
            draw_unicode_appearance(pdf, widget, value, appearance_font_size(field));
        else
            field.generateAppearance(widget);
    }
}

}  // namespace

void update_form_values(QPDF& pdf, const QMap<QString, QString>& values)
{
    UprightPages upright(pdf);
    QPDFAcroFormDocumentHelper form(pdf);
    for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
        const auto found = values.constFind(QString::fromStdString(field.getFullyQualifiedName()));
        if (found != values.cend())
            set_value(form, pdf, field, *found);
    }
    // The appearances are already in place, so viewers are not asked to rebuild them.
    form.setNeedAppearances(false);
}

}  // namespace cvn::pdf
