#include <QtTest>

#include <string>

#include "app/number_list_journal.h"
#include "app/number_list_model.h"
#include "harvest/number_list.h"

namespace velmofax::app {

// Without the record, the list itself tells Save which engine found each row.
class NumberListJournalTest : public QObject {
    Q_OBJECT
private slots:
    void eachPagesRowsNameTheEngineThatFoundThem_data() {
        QTest::addColumn<QString>("page_engine");
        QTest::addColumn<QString>("engine_text");
        QTest::addColumn<QString>("engine_name");
        QTest::newRow("first engine") << "Baidu"
                                      << "http://www.baidu.com"
                                      << "Baidu";
        QTest::newRow("second engine") << "Google"
                                       << "http://www.google.com"
                                       << "Google";
        QTest::newRow("third engine") << "Yahoo"
                                      << "http://www.yahoo.com"
                                      << "Yahoo";
        QTest::newRow("page naming no engine") << ""
                                               << "http://www.baidu.com"
                                               << "Baidu";
        QTest::newRow("engine the run did not start with") << "Bing"
                                                           << "http://www.baidu.com"
                                                           << "Baidu";
    }
    void eachPagesRowsNameTheEngineThatFoundThem() {
        QFETCH(QString, page_engine);
        QFETCH(QString, engine_text);
        QFETCH(QString, engine_name);
        harvest::NumberList numbers;
        NumberListModel model(numbers);
        NumberListJournal journal(model, numbers, nullptr);
        harvest::RunOpening opening;
        opening.engine_text = "http://www.baidu.com";
        opening.engine_name = "Baidu";
        opening.other_engine_texts = {"http://www.google.com", "http://www.yahoo.com"};
        opening.other_engine_names = {"Google", "Yahoo"};
        journal.RunStarted(opening);

        harvest::PageReport page;
        page.keyword = "k";
        page.engine_name = page_engine.toStdString();
        page.finds.push_back({"0755-12345678", "传真：0755-12345678", true});
        numbers.Append("0755-12345678");
        journal.PageProcessed(page);

        const record::ListedNumberSources::Stretch* stretch = model.Sources().StretchOf(0);
        QVERIFY(stretch != nullptr);
        const record::ListedOrigin& origin = model.Sources().Origin(stretch->origin);
        QCOMPARE(QString::fromStdString(origin.engine_text), engine_text);
        QCOMPARE(QString::fromStdString(origin.engine_name), engine_name);
        QVERIFY(!origin.run.has_value());
    }
};

}  // namespace velmofax::app

QTEST_GUILESS_MAIN(velmofax::app::NumberListJournalTest)
#include "number_list_journal_test.moc"
