// The progress details: percentages and what each update keeps or resets.
#include "ZWProgress.h"

#include <QTest>

namespace {

// Brings a details object to the given item size and position.
TProgDetails ItemAt(quint32 size, quint32 position) {
    // Builds an item named "f" of the given size, then advances it to the given position.
    TProgDetails d;
    d.NewItem("f", size);
    d.Advance(position);
    return d;
}

// Sets a batch total without starting any item, then advances by the given position.
TProgDetails TotalAt(qint64 size, quint32 position) {
    TProgDetails d;
    d.SetSize(size);
    d.Advance(position);
    return d;
}

} // namespace

class TestZWProgress : public QObject {
    Q_OBJECT
private slots:
    void itemPerCent_data();
    void itemPerCent();
    void totalPerCent_data();
    void totalPerCent();
    void batchKeepsWhatLaterBatchesNeed();
    void extraStepsLeaveTheTotal();
};

void TestZWProgress::itemPerCent_data() {
    QTest::addColumn<quint32>("size");
    QTest::addColumn<quint32>("position");
    QTest::addColumn<qint32>("expected");
    // The percentage is position×100/size, truncated: 250×100/1000 = 25.
    QTest::newRow("quarter") << 1000u << 250u << 25;
    // 999999 of 1000000 is 99.9999%, truncated to 99.
    QTest::newRow("large item scales the size") << 1000000u << 999999u << 99;
    // On both sides of the scaling threshold, a full item still reads 100.
    QTest::newRow("just below the scaling") << 214747u << 214747u << 100;
    QTest::newRow("at the scaling") << 214748u << 214748u << 100;
    // A zero size yields 0 instead of dividing by zero.
    QTest::newRow("zero size") << 0u << 10u << 0;
    QTest::newRow("zero position") << 10u << 0u << 0;
    // 150 of 100 reads 150: the percentage is not capped.
    QTest::newRow("past the size is not capped") << 100u << 150u << 150;
    QTest::newRow("largest size") << 0xFFFFFFFFu << 0xFFFFFFFFu << 100;
}

void TestZWProgress::itemPerCent() {
    QFETCH(quint32, size);
    QFETCH(quint32, position);
    QFETCH(qint32, expected);
    QCOMPARE(ItemAt(size, position).ItemPerCent(), expected);
}

void TestZWProgress::totalPerCent_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<quint32>("position");
    QTest::addColumn<qint32>("expected");
    QTest::newRow("tenth") << qint64(1000) << 100u << 10;
    // A size of zero or below yields 0, with no division.
    QTest::newRow("no size, no division") << qint64(0) << 100u << 0;
    QTest::newRow("negative size") << qint64(-5) << 100u << 0;
    QTest::newRow("nothing done") << qint64(1000) << 0u << 0;
    QTest::newRow("past the total") << qint64(100) << 250u << 250;
    // 4294967295×100 exceeds 32 bits. Divided by 8589934592 it gives 49.99…, truncated to 49.
    QTest::newRow("64-bit arithmetic") << (qint64(1) << 33) << 0xFFFFFFFFu << 49;
}

void TestZWProgress::totalPerCent() {
    QFETCH(qint64, size);
    QFETCH(quint32, position);
    QFETCH(qint32, expected);
    QCOMPARE(TotalAt(size, position).TotalPerCent(), expected);
}

void TestZWProgress::batchKeepsWhatLaterBatchesNeed() {
    TProgDetails d;
    d.SetCount(2);
    d.SetSize(3000);
    // The count survives SetSize, and NewItem numbers the items: the second item is number 2. Its
    // position restarts at 0 while the total keeps the 600 already done.
    QCOMPARE(d.TotalCount(), 2); // the size does not reset the count
    d.NewItem("a", 1000);
    d.Advance(600);
    d.SetWritten(77);
    d.NewItem("b", 2000);
    QCOMPARE(d.ItemNumber(), 2);
    QCOMPARE(d.ItemPosition(), 0u);
    QCOMPARE(d.TotalPosition(), 600);
    // EndItems clears only the item's name and size. Totals, count, number and bytes written stay
    // for later batches.
    d.EndItems();
    QCOMPARE(d.ProgType(), ProgressType::EndOfBatch);
    QCOMPARE(d.ItemName(), QString());
    QCOMPARE(d.ItemSize(), 0u);
    QCOMPARE(d.TotalPosition(), 600);
    QCOMPARE(d.TotalCount(), 2);
    QCOMPARE(d.ItemNumber(), 2);
    QCOMPARE(d.BytesWritten(), 77);

    // A batch without a count keeps numbering on; a new size resets positions.
    d.SetSize(10);
    d.NewItem("c", 10);
    QCOMPARE(d.ItemNumber(), 3);
    QCOMPARE(d.TotalPosition(), 0);
    QCOMPARE(d.BytesWritten(), 0);
    // SetCount resets the item number and the total size, and switches the type to
    // TotalFiles2Process.
    d.SetCount(5);
    QCOMPARE(d.ItemNumber(), 0);
    QCOMPARE(d.TotalSize(), 0);
    QCOMPARE(d.ProgType(), ProgressType::TotalFiles2Process);
}

void TestZWProgress::extraStepsLeaveTheTotal() {
    TProgDetails d;
    d.SetSize(100);
    d.NewItem("a", 50);
    d.Advance(20);
    // An extra step reports its own percentage, 1000/4000 = 25, while the total position (20) and
    // the item number (1) stay as they were.
    d.NewExtraItem("*Copying", 4000);
    d.AdvanceExtra(1000);
    QCOMPARE(d.ProgType(), ProgressType::ExtraUpdate);
    QCOMPARE(d.ItemName(), QString("*Copying"));
    QCOMPARE(d.ItemPerCent(), 25);
    QCOMPARE(d.TotalPosition(), 20);
    QCOMPARE(d.ItemNumber(), 1);
}

QTEST_GUILESS_MAIN(TestZWProgress)
#include "tst_zwprogress.moc"
