/*
 * Stands in for real Studios behind the window's host. The factories of `TestStudios` build each
 * panel, keep a weak pointer to it by kind and hand ownership to the caller. All panels share one
 * counter, which outlives them and rises when a panel is destroyed while its thread runs.
 */
#include "support/fakes/test_studio.h"

#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

namespace cvn::test {

TestStudio::TestStudio(const QString& kind, QWidget* parent, const QStringList& files,
                       std::shared_ptr<int> destroyed_running)
    : StudioPanel(kind, parent, true)
    , paths_(files)
    , destroyed_running_(std::move(destroyed_running))
{
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Test Studio: %1").arg(kind), this);
    heading->setObjectName(QStringLiteral("TestStudioHeading"));
    column->addWidget(heading);
    list_ = new QListWidget(this);
    list_->addItems(files);
    column->addWidget(list_);
}

TestStudio::~TestStudio()
{
    if (has_running_thread())
        ++*destroyed_running_;
}

void TestStudio::add_paths(const QStringList& paths)
{
    add_paths_batches_.append(paths);
    // `paths_` also has the constructor's files: built with a, then given b, it holds a and b,
    // while the batches hold only b.
    paths_.append(paths);
    list_->addItems(paths);
}

void TestStudio::add_drop_sources(const QList<DropSource>& sources)
{
    drop_source_batches_.append(sources);
}

void TestStudio::request_close()
{
    if (!refuse_close_)
        Q_EMIT embeddedClosed();
}

QMap<QString, StudioFactory> TestStudios::factories(const QStringList& kinds)
{
    QMap<QString, StudioFactory> made;
    for (const QString& kind : kinds) {
        made.insert(kind, [this, kind](StudioHost&, QWidget* parent, const QStringList& files) {
            auto studio = std::make_unique<TestStudio>(kind, parent, files, destroyed_running_);
            // The weak pointer is taken before ownership moves away, and turns null when the panel
            // is destroyed.
            built_[kind].append(studio.get());
            return std::unique_ptr<StudioPanel>(std::move(studio));
        });
    }
    return made;
}

TestStudio* TestStudios::last(const QString& kind) const
{
    // An unknown kind gives an empty list, hence null.
    const QList<QPointer<TestStudio>> studios = built_.value(kind);
    return studios.isEmpty() ? nullptr : studios.last().data();
}

}  // namespace cvn::test
