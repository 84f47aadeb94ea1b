// Where a member's name puts it below the extraction folder.
#pragma once

#include <QByteArray>
#include <QList>

namespace cvn::zip {

struct MemberPath {
    enum class Verdict {
        inside,    // `components` name a place below the folder
        unsafe,    // empty, absolute, or stepping up with ".."
        too_long,  // a component past NAME_MAX bytes
    };
    Verdict verdict = Verdict::unsafe;
    QList<QByteArray> components;  // UTF-8, without empty and "." steps
    bool folder = false;           // the name ends in a separator

    // The components joined by "/": one key per place.
    QByteArray key() const;
};

// Reads a member's name (UTF-8, as decoded from the archive). "\" separates
// like "/", since archives made on Windows may use it; every other byte,
// those Windows forbids in names included, stays part of its component.
MemberPath member_path(const QByteArray& name);

}  // namespace cvn::zip
