// A Studio of any kind for testing the window's host: it notes every file it
// is given, holds threads the test starts and releases as its `worker` and
// `save_worker`, and closes or refuses to close when the test says so.
#pragma once

#include "window/studio_host/studio_panel.h"

#include <QListWidget>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace cvn::test {

inline const QStringList ALL_STUDIO_KINDS{"convert", "image", "edit", "zip", "calc"};

class TestStudio final : public StudioPanel {
    Q_OBJECT

public:
    // `destroyed_running` counts Studios destroyed while a thread they hold runs.
    TestStudio(const QString& kind, QWidget* parent, const QStringList& files, std::shared_ptr<int> destroyed_running);
    ~TestStudio() override;

    // Files from the constructor and every add_paths call, in order.
    const QStringList& paths() const { return paths_; }
    // How often add_paths was called, and what each call brought.
    int add_paths_calls() const { return static_cast<int>(add_paths_batches_.size()); }
    const QList<QStringList>& add_paths_batches() const { return add_paths_batches_; }
    void add_paths(const QStringList& paths) override;
    // Every add_drop_sources call, in order.
    const QList<QList<DropSource>>& drop_source_batches() const { return drop_source_batches_; }
    void add_drop_sources(const QList<DropSource>& sources) override;

    // Threads the test owns and controls, held until they finish.
    void hold_worker(QThread* thread) { worker_ = thread; }
    void hold_save_worker(QThread* thread) { save_worker_ = thread; }
    QThread* worker() const override { return worker_; }
    QThread* save_worker() const override { return save_worker_; }

    void refuse_close(bool refuse) { refuse_close_ = refuse; }
    // Its own close: accepted (embeddedClosed) unless it refuses.
    void request_close();
    void request_background() { Q_EMIT backgroundRequested(); }

private:
    // Shows the files, so that a picture of the Studio shows what it holds.
    QListWidget* list_ = nullptr;
    QStringList paths_;
    QList<QStringList> add_paths_batches_;
    QList<QList<DropSource>> drop_source_batches_;
    QPointer<QThread> worker_;
    QPointer<QThread> save_worker_;
    bool refuse_close_ = false;
    std::shared_ptr<int> destroyed_running_;
};

// The factories that build test Studios, and every Studio they built.
class TestStudios {
public:
    TestStudios() = default;
    TestStudios(const TestStudios&) = delete;
    TestStudios& operator=(const TestStudios&) = delete;

    // One factory per kind in `kinds`; they must not outlive this object.
    QMap<QString, StudioFactory> factories(const QStringList& kinds = ALL_STUDIO_KINDS);
    // Built so far, oldest first; a destroyed one stays as null.
    QList<QPointer<TestStudio>> built(const QString& kind) const { return built_.value(kind); }
    // The newest of the kind, or null.
    TestStudio* last(const QString& kind) const;
    // Studios destroyed while one of their threads still ran.
    int destroyed_running() const { return *destroyed_running_; }

private:
    QMap<QString, QList<QPointer<TestStudio>>> built_;
    std::shared_ptr<int> destroyed_running_ = std::make_shared<int>(0);
};

}  // namespace cvn::test
