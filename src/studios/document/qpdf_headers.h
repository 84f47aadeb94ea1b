// The qpdf headers this folder uses. qpdf 11 warns unless told which stage of
// its PointerHolder → std::shared_ptr move the code is written for: this code
// uses std::shared_ptr only.
#pragma once

#define POINTERHOLDER_TRANSITION 4

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
