// The pages typed for "Insert pages": order kept, every malformed part and
// any number past the page limit refused with one text.
#include "studios/pdf_edit/page_numbers.h"

#include "cvn/errors.h"
#include "cvn/pdf/tree_limits.h"
#include "support/fixtures/test_main.h"

#include <QElapsedTimer>

using cvn::studios::parse_pages;

// Feeds page texts to parse_pages in two data-driven tests, one for texts it must turn into a list
// and one for texts it must refuse. Qt Test runs a _data method first and then its partner once
// per row, so a new case needs only a new row. Typed numbers count from 1, the resulting list from
// 0, and a refusal must be a cvn::ValueError with one fixed message.
class TestPageNumbers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("pages");
        // Both ends of a range belong to it: 3-5 becomes 2, 3, 4.
        QTest::newRow("one and a range") << "1,3-5" << QList<int>{0, 2, 3, 4};
        QTest::newRow("order typed") << "3,1" << QList<int>{2, 0};
        QTest::newRow("blanks around") << " 2 - 3 " << QList<int>{1, 2};
        QTest::newRow("one-page range") << "4-4" << QList<int>{3};
        // The limit itself still passes; refused_data() holds its neighbour, one higher.
        QTest::newRow("the page limit") << QString::number(cvn::pdf::MAX_PAGES) << QList<int>{cvn::pdf::MAX_PAGES - 1};
    }
    void accepted()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, pages);
        QCOMPARE(parse_pages(text), pages);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("zero") << "0";
        QTest::newRow("backwards") << "5-3";
        QTest::newRow("two dashes") << "1-2-3";
        QTest::newRow("not a number") << "a";
        QTest::newRow("sign") << "+2";
        QTest::newRow("twice") << "1,1";
        QTest::newRow("inside a range") << "1-3,2";
        QTest::newRow("empty part") << "1,,2";
        QTest::newRow("open range") << "3-";
        QTest::newRow("past the page limit") << QString::number(cvn::pdf::MAX_PAGES + 1);
        // The end fits an int, so only the page limit can refuse it.
        QTest::newRow("range past the page limit") << "1-2000000000";
        // Twenty digits exceed even 64 bits, so the conversion to a number must fail.
        QTest::newRow("past int") << "99999999999999999999";
    }
    void refused()
    {
        QFETCH(QString, text);
        QElapsedTimer timer;
        timer.start();
        try {
            const QList<int> pages = parse_pages(text);
            QFAIL(qPrintable(QString("accepted %1 pages").arg(pages.size())));
        } catch (const cvn::ValueError& error) {
            QCOMPARE(error.message(), QString("Enter page numbers such as 1,3-5, without duplicates."));
        }
        // A refusal comes before any list is built.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }
};

CVN_TEST_MAIN(TestPageNumbers)
#include "tst_page_numbers.moc"
