/*
 * Hands out one guard at a time. tryStart marks it running and returns a holder. The holder's
 * destructor, move-assignment or release gives the guard back, which clears the cancel callback
 * and the stop question and emits released.
 */
#include "OperationGuard.h"

TOperationGuard::TOperationGuard(QObject* parent) : QObject(parent) {
}

TOperationGuard::THolder TOperationGuard::tryStart() {
    // A start while an operation runs is refused: the signal goes out and the caller gets an empty
    // holder.
    if (m_running) {
        emit refused(RefusedText);
        return THolder();
    }
    m_running = true;
    return THolder(this);
}

bool TOperationGuard::requestCancel() {
    // With nothing running or no callback registered, a close request has nothing to call.
    if (!m_running || !m_cancel)
        return false;
    // A copy: the callback may end the operation and so clear the registered one.
    const std::function<void()> cancel = m_cancel;
    cancel();
    return true;
}

void TOperationGuard::release() {
    m_running = false;
    m_cancel = nullptr;
    m_stopQuestion.clear();
    emit released();
}

TOperationGuard::THolder::THolder(THolder&& other) noexcept : m_guard(other.m_guard) {
    other.m_guard.clear();
}

TOperationGuard::THolder& TOperationGuard::THolder::operator=(THolder&& other) noexcept {
    if (this != &other) {
        release();
        m_guard = other.m_guard;
        other.m_guard.clear();
    }
    return *this;
}

TOperationGuard::THolder::~THolder() {
    release();
}

void TOperationGuard::THolder::setCancel(std::function<void()> cancel,
                                         const QString& stopQuestion) const {
    if (!m_guard)
        return;
    m_guard->m_cancel = std::move(cancel);
    m_guard->m_stopQuestion = stopQuestion;
}

void TOperationGuard::THolder::release() {
    if (TOperationGuard* guard = m_guard) {
        // Cleared first, so a later release or the destructor does nothing more.
        m_guard.clear();
        guard->release();
    }
}
