#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Runs `f` with the future's result from `context`'s event loop once the
// future has finished: always later, never inside this call, also when the
// work has already finished (QFuture::then with a context calls it at once
// then, on the caller's thread, before the caller has done what it meant to
// do first). Nothing runs once `context` is gone; the returned future is then
// cancelled. An exception of the work reaches the returned future without
// calling `f`.
template <typename T, typename F> auto continueLater(QFuture<T> future, QObject* context, F f) {
    using R = std::invoke_result_t<F, T>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> result = promise->future();
    promise->start();
    auto call = std::make_shared<F>(std::move(f));
    future.then(QtFuture::Launch::Sync,
                [promise, call, target = QPointer<QObject>(context)](QFuture<T> done) {
                    if (!target)
                        return; // The promise, dropped, cancels its future.
                    QMetaObject::invokeMethod(
                        target.data(),
                        [promise, call, done]() mutable {
                            try {
                                if constexpr (std::is_void_v<R>) {
                                    (*call)(done.result());
                                } else {
                                    promise->addResult((*call)(done.result()));
                                }
                            } catch (...) {
                                promise->setException(std::current_exception());
                            }
                            promise->finish();
                        },
                        Qt::QueuedConnection);
                });
    return result;
}
