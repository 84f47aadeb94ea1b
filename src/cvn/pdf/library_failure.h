// The program's words for failures inside the PDF libraries.
#pragma once

#include "cvn/errors.h"

#include <exception>

namespace cvn::pdf {

enum class PdfStep {
    reading,   // parsing a source and walking its pages and fields
    building,  // writing a new PDF from the sources
};

// Never the library's own text (it names the library's functions and
// internals); only the number of the object it names, which helps to find
// the damage.
OperationError library_failure(const std::exception& error, PdfStep step);

// Runs `work`; its own refusals pass unchanged, any other failure is told
// by library_failure.
template <typename Work>
auto in_own_words(PdfStep step, Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const UserError&) {
        throw;
    } catch (const std::exception& error) {
        throw library_failure(error, step);
    }
}

}  // namespace cvn::pdf
