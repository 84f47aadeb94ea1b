/*
 * Draws form widgets into the page content and then takes the widgets and the form away. For each
 * page, the visible appearance of each widget is registered as an XObject and one content line
 * places it in the widget's rectangle; these lines go after the page's former content. Drawing has
 * to come before removal, since the appearances are found through the page's /Annots.
 */
#include "cvn/pdf/flatten_widgets.h"

#include "cvn/pdf/content_lines.h"
#include "cvn/pdf/field_chain.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <optional>

namespace cvn::pdf {
namespace {

constexpr int NOT_SHOWN_FLAGS = 1 | 2 | 32;  // Invisible, Hidden, NoView

std::optional<QPDFObjectHandle> shown_appearance(QPDFObjectHandle widget)
{
    QPDFObjectHandle flags = widget.getKey("/F");
    // A missing /F counts as visible. Flags 4 pass, while 6 is refused because its bit 2 is among
    // the tested ones.
    if (flags.isInteger() && (flags.getIntValue() & NOT_SHOWN_FLAGS) != 0)
        return std::nullopt;
    QPDFObjectHandle normal = widget.getKey("/AP").getKey("/N");
    if (normal.isStream())
        return normal;
    if (!normal.isDictionary())
        return std::nullopt;
    QPDFObjectHandle state = widget.getKey("/AS");
    // A dictionary under /N holds one stream per state, as for checkboxes, and /AS names the
    // current one. Without /AS the state is /Off; a state that has no stream draws nothing.
    const std::string name = state.isName() ? state.getName() : "/Off";
    QPDFObjectHandle chosen = normal.getKey(name);
    if (!chosen.isStream())
        return std::nullopt;
    return chosen;
}

QPDFObjectHandle::Rectangle rectangle_or(QPDFObjectHandle value, QPDFObjectHandle::Rectangle fallback)
{
    // getArrayAsRectangle sorts the corners, so widths and heights taken from it are not negative.
    return value.isRectangle() ? value.getArrayAsRectangle() : fallback;
}

// The content line that draws `appearance` into the widget's /Rect.
std::optional<std::string> drawing_line(QPDFObjectHandle widget, QPDFObjectHandle appearance, const std::string& name)
{
    const auto rect = rectangle_or(widget.getKey("/Rect"), {});
    const double left = rect.llx;
    const double bottom = rect.lly;
    QPDFObjectHandle dict = appearance.getDict();
    // Without a /BBox the box takes the size of /Rect, which gives a scale of 1 when there is no
    // /Matrix either.
    const auto box = rectangle_or(dict.getKey("/BBox"), {0, 0, rect.urx - rect.llx, rect.ury - rect.lly});
    QPDFObjectHandle matrix_value = dict.getKey("/Matrix");
    const QPDFMatrix matrix =
        matrix_value.isMatrix() ? QPDFMatrix(matrix_value.getArrayAsMatrix()) : QPDFMatrix();
    // Do applies /Matrix by itself, so the line must only map the transformed box onto /Rect. A
    // /BBox of 0 0 100 20 without /Matrix and a /Rect of 100 200 150 220 give sx 0.5, sy 1 and an
    // offset of 100, 200.
    const auto bounds = matrix.transformRectangle(box);
    const double width = bounds.urx - bounds.llx;
    const double height = bounds.ury - bounds.lly;
    // Keeps the divisions below from a zero size; written as a negation, the test also refuses
    // NaN.
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    const double sx = (rect.urx - rect.llx) / width;
    const double sy = (rect.ury - rect.lly) / height;
    return "q " + pdf_number(sx) + " 0 0 " + pdf_number(sy) + " " + pdf_number(left - bounds.llx * sx) + " " +
           pdf_number(bottom - bounds.lly * sy) + " cm " + name + " Do Q\n";
}

std::string former_content(QPDFPageObjectHelper page)
{
    Pl_Buffer buffer("page content");
    page.pipeContents(&buffer);
    const auto data = buffer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

void flatten_page(QPDF& pdf, QPDFPageObjectHelper page, int page_index)
{
    QPDFObjectHandle xobjects = xobjects_of(page);
    QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
    if (!annotations.isArray())
        return;
    std::string lines;
    for (int index = 0; index < annotations.getArrayNItems(); ++index) {
        QPDFObjectHandle widget = annotations.getArrayItem(index);
        if (!is_widget(widget))
            continue;
        const std::optional<QPDFObjectHandle> appearance = shown_appearance(widget);
        if (!appearance)
            continue;
        // Both numbers count from 0, and the second is the position in /Annots, other annotations
        // included. The page number keeps names apart if pages share a resource dictionary.
        const std::string name = "/FolivoWidget" + std::to_string(page_index) + "_" + std::to_string(index);
        const std::optional<std::string> line = drawing_line(widget, *appearance, name);
        if (!line)
            continue;
        xobjects.replaceKey(name, *appearance);
        lines += *line;
    }
    // A page with nothing to draw keeps its /Contents untouched.
    if (lines.empty())
        return;
    // The former content sits in q … Q so its leftover transformation cannot
    // move the widgets.
    page.getObjectHandle().replaceKey(
        "/Contents", QPDFObjectHandle::newStream(&pdf, "q\n" + former_content(page) + "\nQ\n" + lines));
}

void remove_widgets(QPDFPageObjectHelper page)
{
    QPDFObjectHandle object = page.getObjectHandle();
    QPDFObjectHandle annotations = object.getKey("/Annots");
    if (!annotations.isArray())
        return;
    // A new array replaces the old one, so an array that another object also refers to is not
    // changed.
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle annotation : annotations.aitems()) {
        if (!is_widget(annotation))
            kept.appendItem(annotation);
    }
    object.replaceKey("/Annots", kept);
}

}  // namespace

void flatten_preview_widgets(QPDF& pdf)
{
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (size_t index = 0; index < pages.size(); ++index)
        flatten_page(pdf, pages[index], int(index));
    for (QPDFPageObjectHelper& page : pages)
        remove_widgets(page);
    // The fields would still hold the widgets (merged field and widget
    // dictionaries): a form without widgets is dropped whole.
    pdf.getRoot().removeKey("/AcroForm");
}

}  // namespace cvn::pdf
