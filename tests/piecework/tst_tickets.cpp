/*
 * Tests the printing of piece-work tickets and worker and team cards, end to end through jjgz-cli.
 * Bundle-range parsing is checked from a table of inputs. Printed PDFs are checked two ways: each
 * label's QR code is cropped with pdftoppm and decoded with zbarimg, and the page text is pulled
 * out with pdftotext. The decoded codes are then fed to the CLI's scan command to check the saved
 * records, the refusals on a second scan, and team cards. Label boxes come from TicketSheets, so
 * the reader crops exactly where the printer placed each label, and each test builds its own
 * TestDb seeded by SeedOrder.
 */
#include "masterdata/Teams.h"
#include "piecework/ScanCodes.h"
#include "piecework/TicketSheets.h"
#include "store/AppError.h"
#include "tests/piecework/ScanFixture.h"
#include "tests/support/CliRun.h"
#include "tests/support/PdfText.h"

#include <QDir>
#include <QtTest>

namespace {

// The QR code of each label of the PDF, read by an independent reader the way a scanner reads
// them, one at a time: the label's box rendered by pdftoppm, its code decoded by zbarimg. Each
// label must give exactly one code.
QStringList decodedCodes(const QString &pdf, const QList<LabelPlace> &places)
{
    constexpr double dpi = 200;
    // Converts millimetres to whole pixels at the render resolution: 25.4 mm gives 200 px, and 50
    // mm gives 393.7, rounded to 394.
    const auto px = [](double mm) { return QString::number(qRound(mm / 25.4 * dpi)); };
    QStringList codes;
    for (qsizetype i = 0; i < places.size(); ++i) {
        const LabelPlace &p = places[i];
        // Each label gets its own file prefix, so no crop overwrites another; with -singlefile,
        // pdftoppm writes prefix + ".png" with no page suffix, which is the name zbarimg reads.
        const QString prefix = pdf + QString(".label%1").arg(i);
        const QString page = QString::number(p.page);
        const Cli::Result render = Cli::runProgram(
            "pdftoppm", {"-r", QString::number(dpi), "-f", page, "-l", page, "-x", px(p.box.x()), "-y", px(p.box.y()),
                         "-W", px(p.box.width()), "-H", px(p.box.height()), "-singlefile", "-png", pdf, prefix});
        // A failed render only warns; zbarimg then finds no code, and the comparison fails showing
        // "(0 codes)".
        if (render.exitCode != 0)
            qWarning("pdftoppm: %s", qPrintable(render.err));
        const Cli::Result read = Cli::runProgram("zbarimg", {"-q", "--raw", prefix + ".png"});
        const QStringList found = read.out.split('\n', Qt::SkipEmptyParts);
        // Anything other than exactly one code becomes a count message, so the list comparison
        // fails and shows how many codes the label gave.
        codes << (found.size() == 1 ? found[0] : QString("(%1 codes)").arg(found.size()));
    }
    return codes;
}

} // namespace

class TestTickets : public QObject {
    Q_OBJECT
private slots:
    void parseBundles_data();
    void parseBundles();
    void ticketsAndCardsReadBackAndScan();
    void refusals();
};

void TestTickets::parseBundles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("bundles");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("ranges") << "1-3,12, 2" << QList<int>{1, 2, 3, 12} << QString();
    QTest::newRow("full-width comma") << "5，7－8" << QList<int>{5, 7, 8} << QString();
    // For each refusal row the expected list is empty, because parseBundles() compares the bundles
    // only when no refusal is expected.
    QTest::newRow("backwards") << "3-1" << QList<int>{} << "扎号不正确：3-1（例：1-10,12）";
    QTest::newRow("zero") << "0" << QList<int>{} << "扎号不正确：0（例：1-10,12）";
    QTest::newRow("words") << "1,二" << QList<int>{} << "扎号不正确：二（例：1-10,12）";
    // The empty part between the two commas shows up as empty text inside the message.
    QTest::newRow("empty part") << "1,,2" << QList<int>{} << "扎号不正确：（例：1-10,12）";
}

void TestTickets::parseBundles()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, bundles);
    QFETCH(QString, refusal);
    QList<int> got;
    // parseBundles returns the refusal message, and an empty string means the text was accepted.
    QCOMPARE(TicketSheets::parseBundles(text, &got), refusal);
    if (refusal.isEmpty())
        QCOMPARE(got, bundles);
}

// Tickets and cards printed by jjgz-cli; every QR code read back from the rendered pages; the
// codes scanned by jjgz-cli give the records; scanned again, every stub is refused.
void TestTickets::ticketsAndCardsReadBackAndScan()
{
    TestDb t;
    SeedOrder(t);
    // A long spec name and colour: shown whole on the ticket, never cut.
    t.exec("update jjgz set gzname = '男式长袖商务休闲衬衫（加厚款）' where gzcode = '01'");
    t.exec("update jjbundle set color = '深蓝色细条纹' where id = 102");
    QTemporaryDir out;
    const QStringList where{"--dir", t.dir()};
    const QString tickets = out.filePath("tickets.pdf"), cards = out.filePath("cards.pdf");

    Cli::Result r = Cli::run(QStringList{"tickets", "A001", "--bundles", "1-2", "--pdf", tickets} + where);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out.trimmed(), "已写入菲票：" + QDir::toNativeSeparators(tickets) + "（2扎）");
    r = Cli::run(QStringList{"cards", "--worker", "0001", "--worker", "0002", "--pdf", cards} + where);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    const QList<LabelPlace> stubPlaces = TicketSheets::ticketPlaces(TicketSheets::tickets(t.db(), "A001", {1, 2}));
    // Two bundles times three processes of the spec gives six stubs.
    QCOMPARE(stubPlaces.size(), 6);
    const QStringList stubs = decodedCodes(tickets, stubPlaces);
    QStringList expected;
    // The expected order is bundle first, then process, the order in which ticketPlaces lays the
    // stubs out.
    for (const qint64 id : {101, 102})
        for (const char *gx : {"01", "02", "03"})
            expected << ScanCodes::stub(id, gx);
    QCOMPARE(stubs, expected);
    const QStringList cardCodes = decodedCodes(cards, TicketSheets::cardPlaces(TicketSheets::cards(t.db(), {"0001", "0002"})));
    QCOMPARE(cardCodes, QStringList({ScanCodes::card("0001"), ScanCodes::card("0002")}));

    // What is printed: names and numbers whole, no price.
    PdfText::read(tickets); // searchable: no radical look-alikes
    // Squeezing whitespace and removing spaces lets a name match even when the PDF text layer
    // splits it across lines or spaces it out.
    const QString text = Cli::runProgram("pdftotext", {"-raw", tickets, "-"}).out.simplified().remove(' ');
    // (The order number is drawn, but the print faces' text layer gives some of its digits back
    // as nothing; the codes below are read whole.)
    for (const char *s : {"[01]男式长袖商务休闲衬衫（加厚款）", "深蓝色细条纹", "[01]裁剪", "[02]缝制", "[03]熨烫",
                             "红", "L", "20"})
        QVERIFY2(text.contains(QString(s)), qPrintable(QString(s) + " not in " + text));
    for (const QString &s : expected)
        QVERIFY(text.contains(s));
    // 1.5 is the unit price behind the later amount of 30.00 for 20 pieces; neither it nor a price
    // label may appear on the ticket.
    QVERIFY(!text.contains("1.5") && !text.contains("单价") && !text.contains("工价"));
    const QString cardText = Cli::runProgram("pdftotext", {"-raw", cards, "-"}).out.simplified().remove(' ');
    for (const char *s : {"张三", "0001", "裁剪车间", "李四", "缝纫车间"})
        QVERIFY2(cardText.contains(QString(s)), qPrintable(QString(s) + " not in " + cardText));

    // Worker 0001 does bundle 1, worker 0002 bundle 2: the codes as read off the paper.
    QStringList lines{cardCodes[0]};
    for (const QString &s : stubs)
        if (ScanCodes::decode(s).bundleId == 101)
            lines << s;
    lines << cardCodes[1];
    for (const QString &s : stubs)
        if (ScanCodes::decode(s).bundleId == 102)
            lines << s;
    const QByteArray input = lines.join('\n').toUtf8() + '\n';
    r = Cli::run(QStringList{"scan", "--date", "2015-01-03"} + where, QProcessEnvironment::systemEnvironment(), input);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).size(), 8);
    QVERIFY(r.out.startsWith("当前员工：[0001]张三\n已保存：[0001]张三 生产单A001 第1扎 [01]裁剪 数量20 金额30.00\n"));
    QCOMPARE(t.scalar("select count(*) from jjdata where orderno = 'A001' and dt = '2015-01-03 00:00:00'").toInt(), 6);
    // Each worker gets all three processes of one bundle, so both totals are equal.
    QCOMPARE(t.scalar("select sum(je) from jjdata where wkcode = '0001'").toDouble(), 80.0);
    QCOMPARE(t.scalar("select sum(je) from jjdata where wkcode = '0002'").toDouble(), 80.0);
    QCOMPARE(t.count("jjclaim"), 6);

    // The same sheet scanned again: each stub refused with who has it; nothing more saved.
    r = Cli::run(QStringList{"scan", "--date", "2015-01-03"} + where, QProcessEnvironment::systemEnvironment(), input);
    // Exit code 1 means some barcodes were refused; each refused stub names the worker who scanned
    // it first.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out.count("：该工序已由 张三 于 "), 3);
    QCOMPARE(r.out.count("：该工序已由 李四 于 "), 3);
    QCOMPARE(r.err.trimmed(), QString("ERROR: 6个条码被拒绝（已保存0条记录）"));
    // The rescan added nothing: there are still the six rows from the first scan.
    QCOMPARE(t.count("jjdata"), 6);

    // A team's card, printed and read back, then scanned with bundle 3's stub: one team record.
    Teams::save(t.db(), EditMode::Add, TeamRow{"T1", "裁剪组", {{"0001", 1}, {"0002", 1}}});
    const QString teamCards = out.filePath("teams.pdf");
    r = Cli::run(QStringList{"cards", "--team", "T1", "--pdf", teamCards} + where);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out.trimmed(), "已写入班组卡：" + QDir::toNativeSeparators(teamCards) + "（1个班组）");
    const QStringList teamCodes = decodedCodes(teamCards, TicketSheets::cardPlaces(TicketSheets::teamCards(t.db(), {"T1"})));
    QCOMPARE(teamCodes, QStringList{ScanCodes::teamCard("T1")});
    const QString teamText = Cli::runProgram("pdftotext", {"-raw", teamCards, "-"}).out.simplified().remove(' ');
    for (const char *s : {"班组卡", "裁剪组", "班组代码", "张三、李四"})
        QVERIFY2(teamText.contains(QString(s)), qPrintable(QString(s) + " not in " + teamText));
    r = Cli::run(QStringList{"scan", "--date", "2015-01-03"} + where, QProcessEnvironment::systemEnvironment(),
                 (teamCodes[0] + '\n' + ScanCodes::stub(103, "01") + '\n').toUtf8());
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // The amount of 10.50 for 7 pieces is split evenly between the team's two members.
    QCOMPARE(r.out, QString("当前班组：[T1]裁剪组（2人）\n"
                            "已保存：[T1]裁剪组 生产单A001 第3扎 [01]裁剪 数量7 金额10.50（平均分配，2人）\n"));
    // An even split writes one jjdata row per member, linked to T1's team record, so 2 rows are
    // expected.
    QCOMPARE(t.scalar("select count(*) from jjdata d join teamrec r on r.tid = d.teamid where r.tmcode = 'T1'").toInt(), 2);
}

void TestTickets::refusals()
{
    TestDb t;
    SeedOrder(t);
    QTemporaryDir out;
    const QStringList where{"--dir", t.dir()};
    const QString pdf = out.filePath("x.pdf");
    const struct {
        QStringList args;
        int exitCode;
        QString err;
    } cases[] = {
        {{"tickets", "NONE", "--pdf", pdf}, 1, "ERROR: 生产单NONE不存在"},
        {{"tickets", "A001", "--bundles", "2,9", "--pdf", pdf}, 1, "ERROR: 生产单A001没有第9扎"},
        {{"tickets", "A001", "--bundles", "3-1", "--pdf", pdf}, 2, "ERROR: 扎号不正确：3-1（例：1-10,12）"},
        {{"tickets", "A001"}, 2, "ERROR: 缺少 --pdf FILE"},
        {{"cards", "--worker", "0404", "--pdf", pdf}, 1, "ERROR: 员工0404不存在"},
        {{"cards", "--team", "T9", "--pdf", pdf}, 1, "ERROR: 班组T9不存在"},
        {{"cards", "--team", "T9", "--worker", "0001", "--pdf", pdf}, 2, "ERROR: --worker 和 --team 不能同时给出"},
        {{"scan", "--date", "2015-02-30"}, 2, "ERROR: --date 不是有效的日期：2015-02-30"},
    };
    // Only the start of standard error is compared, so any detail after the message does not break
    // the case.
    for (const auto &c : cases) {
        const Cli::Result r = Cli::run(c.args + where);
        QVERIFY2(r.exitCode == c.exitCode && r.err.startsWith(c.err), qPrintable(c.args.join(' ') + ": " + r.err));
    }
    // No refused command may leave a PDF behind, including those refused while parsing arguments.
    QVERIFY(!QFile::exists(pdf));
    t.exec("delete from jjgx where gzcode = '01'");
    // With spec 01's processes deleted, building the tickets throws instead of giving tickets with
    // no stubs.
    QVERIFY_THROWS_EXCEPTION(AppError, TicketSheets::tickets(t.db(), "A001"));
    // Every worker who has not left gets a card.
    t.exec("update worker set state = 1 where wkcode = '0002'");
    QStringList codes;
    for (const WorkerCard &c : TicketSheets::cards(t.db()))
        codes << c.wkcode;
    QCOMPARE(codes, QStringList({"0001", "0003"}));
}

QTEST_MAIN(TestTickets)
#include "tst_tickets.moc"
