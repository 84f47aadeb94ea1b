/*
 * Asks the window for the output location and turns a missing window or a thrown exception into a
 * message and an empty result, so callers need no try block around the host's answer. An empty
 * location returned by the window itself is passed on without a message.
 */
#include "cvn/ui/left_output.h"

#include "cvn/ui/prompts.h"

#include <exception>

namespace cvn::ui {
namespace {

const QString OUTPUT_FOLDER_TITLE = QStringLiteral("Output Folder");

std::optional<StudioOutputLocation> ask(StudioOutputHost& window, OutputChooser chooser)
{
    switch (chooser) {
    case OutputChooser::studio: return window.studio_output_location_from_left_pane();
    // Leaving the switch here makes the document location the answer for every chooser other than
    // studio.
    case OutputChooser::document: break;
    }
    return window.document_output_location_from_left_pane();
}

}  // namespace

std::optional<StudioOutputLocation> left_output(StudioOutputHost* window, Prompts& prompts, OutputChooser chooser)
{
    if (!window) {
        prompts.information(OUTPUT_FOLDER_TITLE,
                            QStringLiteral("Open this tool from Corvane and display the destination in the left pane."));
        return std::nullopt;
    }
    // Declared outside the try block so that both handlers can fill it for the one message below.
    QString detail;
    try {
        return ask(*window, chooser);
    } catch (const std::exception& error) {
        detail = QString::fromUtf8(error.what());
    } catch (...) {
        detail = QStringLiteral("Unknown error.");
    }
    prompts.information(OUTPUT_FOLDER_TITLE,
                        QStringLiteral("The left folder is unavailable. Open another folder and try again.\n") + detail);
    return std::nullopt;
}

}  // namespace cvn::ui
