// The "operation running" guard on its own: one holder at a time, refusals announced, the
// guard given back on every way out of a command, and the cancel request.
#include "OperationGuard.h"

#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

class OperationGuardTest : public QObject {
    Q_OBJECT
private slots:
    void secondStartIsRefusedUntilReleased();
    void everyWayOutGivesTheGuardBack_data();
    void everyWayOutGivesTheGuardBack();
    void movedHolderReleasesOnce();
    void cancelReachesOnlyTheRunningOperation();
};

void OperationGuardTest::secondStartIsRefusedUntilReleased() {
    TOperationGuard guard;
    QSignalSpy refused(&guard, &TOperationGuard::refused);
    QSignalSpy released(&guard, &TOperationGuard::released);
    {
        const TOperationGuard::THolder first = guard.tryStart();
        QVERIFY(first);
        QVERIFY(guard.isRunning());
        const TOperationGuard::THolder second = guard.tryStart();
        QVERIFY(!second);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0][0].toString(), TOperationGuard::RefusedText);
    }
    // The refused holder gave nothing back; the first gave the guard back once.
    QCOMPARE(released.size(), 1);
    QVERIFY(!guard.isRunning());
    QVERIFY(guard.tryStart());
    QCOMPARE(refused.size(), 1);
}

void OperationGuardTest::everyWayOutGivesTheGuardBack_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("end of scope") << 0;
    QTest::newRow("early release") << 1;
    QTest::newRow("exception") << 2;
}

void OperationGuardTest::everyWayOutGivesTheGuardBack() {
    QFETCH(int, way);
    TOperationGuard guard;
    try {
        TOperationGuard::THolder operation = guard.tryStart();
        QVERIFY(operation);
        if (way == 1) {
            operation.release();
            QVERIFY(!operation);
            QVERIFY(!guard.isRunning());
        }
        if (way == 2)
            throw std::runtime_error("disk full");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(!guard.isRunning());
}

void OperationGuardTest::movedHolderReleasesOnce() {
    TOperationGuard guard;
    QSignalSpy released(&guard, &TOperationGuard::released);
    TOperationGuard::THolder outer;
    {
        TOperationGuard::THolder inner = guard.tryStart();
        outer = std::move(inner);
    }
    QVERIFY(guard.isRunning());
    QCOMPARE(released.size(), 0);
    outer = TOperationGuard::THolder();
    QVERIFY(!guard.isRunning());
    QCOMPARE(released.size(), 1);
}

void OperationGuardTest::cancelReachesOnlyTheRunningOperation() {
    TOperationGuard guard;
    int cancels = 0;
    QVERIFY(!guard.requestCancel());
    {
        const TOperationGuard::THolder operation = guard.tryStart();
        QVERIFY(!guard.requestCancel()); // no callback registered: the close waits
        operation.setCancel([&cancels] { ++cancels; });
        QVERIFY(guard.requestCancel());
        QVERIFY(guard.requestCancel());
        QCOMPARE(cancels, 2);
    }
    // The next operation does not inherit the last one's callback.
    const TOperationGuard::THolder next = guard.tryStart();
    QVERIFY(!guard.requestCancel());
    QCOMPARE(cancels, 2);
}

QTEST_GUILESS_MAIN(OperationGuardTest)
#include "tst_operation_guard.moc"
