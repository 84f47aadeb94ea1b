// A temporary folder that tests fill with files and folders by relative path.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace cvn::test {

class TempTree {
public:
    TempTree();

    QString path() const { return dir_.path(); }
    QString path(const QString& relative) const;

    // Creates the file and its parent folders; returns its absolute path.
    QString make_file(const QString& relative, const QByteArray& content = {});
    QString make_folder(const QString& relative);
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

private:
    QTemporaryDir dir_;
};

}  // namespace cvn::test
