// Acting on a modal dialog from a test: start this before the call that runs exec().
// It polls for the active modal widget of the expected type, lets `act` work on it and
// always closes it afterwards, so a failed expectation fails the test instead of
// leaving it hanging in a nested event loop.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

template <class T>
void whenModalAppears(std::function<void(T*)> act, int timeoutMs = 5000) {
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, clock, timeoutMs] {
        QWidget* w = QApplication::activeModalWidget();
        if (T* d = qobject_cast<T*>(w)) {
            timer->stop();
            timer->deleteLater();
            act(d);
            if (d->isVisible())
                if (auto* dlg = qobject_cast<QDialog*>(d)) dlg->reject();
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            // Wrong dialog or none at all: close whatever is up so exec() returns.
            if (auto* dlg = qobject_cast<QDialog*>(w)) dlg->reject();
        }
    });
    timer->start(10);
}
