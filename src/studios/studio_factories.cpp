/*
 * Maps each kind word to a function that builds its Studio only when called, a new one each time.
 * The functions capture nothing, so copies of them stay usable after the map is gone. They share
 * one signature, which is why the calculator and ZIP entries accept a file list and ignore it.
 */
#include "studios/studio_factories.h"

#include "studios/calc/calc_studio.h"
#include "studios/calc/currency_request_tab.h"
#include "studios/document/document_studio.h"
#include "studios/image/image_studio.h"
#include "studios/pdf_edit/pdf_edit_studio.h"
#include "studios/zip/zip_studio.h"
#include "window/studio_host/studio_kinds.h"

namespace cvn {

QMap<QString, StudioFactory> studio_factories()
{
    return {
        {CALC_KIND,
         [](StudioHost& host, QWidget* parent, const QStringList&) {
             // The currency tab argument is made when this factory runs, not when the map is
             // built.
             return std::make_unique<CalcStudio>(&host, parent, true, calc::currency_request_tab());
         }},
        {CONVERT_KIND,
         [](StudioHost& host, QWidget* parent, const QStringList& files) {
             return std::make_unique<studios::DocumentStudio>(&host, parent, files, true);
         }},
        {EDIT_KIND,
         [](StudioHost& host, QWidget* parent, const QStringList& files) {
             return std::make_unique<studios::PdfEditStudio>(&host, parent, files, true);
         }},
        {IMAGE_KIND,
         [](StudioHost& host, QWidget* parent, const QStringList& files) {
             return std::make_unique<ImageStudio>(&host, parent, files, true);
         }},
        {ZIP_KIND,
         [](StudioHost& host, QWidget* parent, const QStringList&) {
             return std::make_unique<ZipStudio>(host, parent, true);
         }},
    };
}

}  // namespace cvn
