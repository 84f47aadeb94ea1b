// Delivers a worker thread's signals to plain callbacks on the GUI thread,
// bounded by the life of the widget the callback captures.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace cvn {

// The receiver of one worker signal for one owner. It is a child of the owner,
// so it lives on the GUI thread and is destroyed with the owner at the latest;
// the worker's `finished` releases it earlier.
class GuiCallback : public QObject {
    Q_OBJECT

public:
    // The widget whose life bounds the callback; null once it is gone.
    QObject* owner() const;

protected:
    explicit GuiCallback(QObject* owner);

    bool owner_exists() const;

private:
    QPointer<QObject> owner_;
};

namespace detail {

template <typename Callback, typename... Args>
class BoundGuiCallback final : public GuiCallback {
public:
    BoundGuiCallback(QObject* owner, Callback callback)
        : GuiCallback(owner), callback_(std::move(callback))
    {
    }

    // Runs the callback with the arguments as the worker emitted them, unless
    // the owner has gone meanwhile.
    void invoke(Args... args)
    {
        if (owner_exists())
            std::invoke(callback_, std::forward<Args>(args)...);
    }

private:
    Callback callback_;
};

template <typename Callback, typename ArgsTuple, std::size_t... I>
constexpr bool invocable_with_first(std::index_sequence<I...>)
{
    return std::is_invocable_v<Callback&, std::tuple_element_t<I, ArgsTuple>...>;
}

inline constexpr std::size_t NOT_INVOCABLE = static_cast<std::size_t>(-1);

// How many leading signal arguments the callback takes: all when it can,
// fewer as a Qt slot may (QThread::finished ends in a private tag argument).
template <typename Callback, typename ArgsTuple, std::size_t Count>
constexpr std::size_t leading_arguments_taken()
{
    if constexpr (invocable_with_first<Callback, ArgsTuple>(std::make_index_sequence<Count>{}))
        return Count;
    else if constexpr (Count > 0)
        return leading_arguments_taken<Callback, ArgsTuple, Count - 1>();
    else
        return NOT_INVOCABLE;
}

template <typename Callback, typename ArgsTuple, std::size_t... I>
auto bound_gui_callback(std::index_sequence<I...>)
    -> BoundGuiCallback<Callback, std::tuple_element_t<I, ArgsTuple>...>;

}  // namespace detail

// Connects `signal` of `worker` to `callback` for `owner`; call it on the GUI
// thread, where `owner` lives. The callback takes the signal's arguments, or
// (as a Qt slot may) only the leading ones. Every delivery is queued to the
// GUI thread, in the order the worker emitted, and is dropped once `owner` is
// destroyed. The returned receiver is released (deleteLater) when the
// worker's `finished` has been processed, after every signal emitted before
// it; callers need not keep it. Connecting one signal for several owners
// gives each its own receiver.
template <typename Worker, typename Sender, typename... Args, typename Callback>
GuiCallback* connect_worker_signal(Worker* worker, void (Sender::*signal)(Args...), QObject* owner,
                                   Callback callback)
{
    static_assert(std::is_base_of_v<QThread, Worker>, "workers are QThread objects");
    static_assert(std::is_base_of_v<Sender, Worker>, "the signal must belong to the worker");
    using Stored = std::decay_t<Callback>;
    using SignalArgs = std::tuple<Args...>;
    constexpr std::size_t taken = detail::leading_arguments_taken<Stored, SignalArgs, sizeof...(Args)>();
    static_assert(taken != detail::NOT_INVOCABLE,
                  "the callback must accept the signal's arguments, or the first of them");
    Q_ASSERT(owner && owner->thread() == QThread::currentThread());

    using Receiver =
        decltype(detail::bound_gui_callback<Stored, SignalArgs>(std::make_index_sequence<taken>{}));
    auto* receiver = new Receiver(owner, std::move(callback));
    // The receiver is the context object: deleting it (with its owner) cuts
    // the connection, so nothing is delivered to a destroyed owner.
    QObject::connect(worker, signal, receiver, &Receiver::invoke, Qt::QueuedConnection);
    // Connected second, so for a callback on `finished` itself the delivery
    // still runs before the release.
    QObject::connect(worker, &QThread::finished, receiver, &QObject::deleteLater,
                     Qt::QueuedConnection);
    return receiver;
}

}  // namespace cvn
