// torvel-scan's tables against the stored ones in tests/engine/expected/,
// which the literal scan made with MPFR's correctly rounded sine, cosine and
// arctangent (tests/engine/mpfr_tables.cpp): byte for byte, on one thread and
// on two. They hold on every computer, since the engine's functions are
// correctly rounded too; several of them differ from what the platform's
// sinl/cosl/atanl would give here.
#include <QFile>
#include <QProcess>
#include <QTest>

class TestStoredTables : public QObject {
    Q_OBJECT

private slots:
    void matches_the_stored_table_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("expected");
        QFile list(QStringLiteral(TORVEL_EXPECTED "/settings.txt"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = list.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> parts = line.split('\t');
            QCOMPARE(parts.size(), 2);
            QFile table(QStringLiteral(TORVEL_EXPECTED "/") + QString::fromUtf8(parts[0]) + ".table");
            QVERIFY(table.open(QIODevice::ReadOnly));
            QTest::newRow(parts[0].constData())
                << QString::fromUtf8(parts[1]).split(' ', Qt::SkipEmptyParts) << table.readAll();
        }
    }
    void matches_the_stored_table()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, expected);
        QVERIFY(expected.count('\n') > 1);
        for (const char* threads : {"1", "2"}) {
            QProcess process;
            process.start(QStringLiteral(TORVEL_SCAN), options + QStringList{"--threads", threads});
            QVERIFY(process.waitForFinished(120000));
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(process.readAllStandardError(), QByteArray());
            QCOMPARE(process.readAllStandardOutput(), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestStoredTables)
#include "tst_stored_tables.moc"
