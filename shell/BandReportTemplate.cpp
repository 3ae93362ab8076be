/*
 * Turns template JSON text into a BandReport and later checks the template against the data it
 * will print. parse() reads the text into a QJsonDocument and turns a syntax error into a line and
 * a column. It then walks the objects through Node, which refuses unknown keys and throws a Fault
 * carrying the path of the bad value; parse() catches each Fault and rethrows it as an AppError
 * through faultText. The page size, margins and printable area are settled first, because each
 * band and object limit is measured against the printable width and height. names() and check()
 * compare the [name] fields of the objects with the names the caller's data answers.
 */
#include "shell/BandReport.h"
#include "shell/BandReportTemplate.h"

#include "shell/PrintFonts.h"

#include "store/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

// Reading a template: the JSON text checked key by key, every fault named with where it is.

using BandReportText::kEpsilon;

namespace {

// parse() accepts only a template whose version equals this; any other number is refused.
constexpr int kVersion = 1;
constexpr double kMinPrintable = 20;  // mm of printable width and height a page must keep

// The font family an object gets when its font gives none.
const QString kSong = QStringLiteral("宋体");

// Maps each parser error to a message for the template's author; NoError and any value not listed
// fall through to a general message.
QString jsonErrorText(QJsonParseError::ParseError error)
{
    switch (error) {
    case QJsonParseError::UnterminatedObject:
        return QStringLiteral("对象没有以“}”结束，或缺少逗号");
    case QJsonParseError::MissingNameSeparator:
        return QStringLiteral("名称后缺少“:”");
    case QJsonParseError::UnterminatedArray:
        return QStringLiteral("数组没有以“]”结束，或缺少逗号");
    case QJsonParseError::MissingValueSeparator:
        return QStringLiteral("缺少逗号");
    case QJsonParseError::IllegalValue:
        return QStringLiteral("无法识别的值");
    case QJsonParseError::TerminationByNumber:
        return QStringLiteral("文件在数字中途结束");
    case QJsonParseError::IllegalNumber:
        return QStringLiteral("数字写法有误");
    case QJsonParseError::IllegalEscapeSequence:
        return QStringLiteral("字符串中的转义写法有误");
    case QJsonParseError::IllegalUTF8String:
        return QStringLiteral("文字不是UTF-8编码");
    case QJsonParseError::UnterminatedString:
        return QStringLiteral("字符串缺少结束的引号");
    case QJsonParseError::MissingObject:
        return QStringLiteral("文件应以“{”开始");
    case QJsonParseError::DeepNesting:
        return QStringLiteral("嵌套层次过深");
    case QJsonParseError::DocumentTooLarge:
        return QStringLiteral("文件过大");
    case QJsonParseError::GarbageAtEnd:
        return QStringLiteral("结尾处有多余的内容");
    case QJsonParseError::NoError:
        break;
    }
    return QStringLiteral("格式有误");
}

// A fault of the template's content, with where it is ("column.objects[2].height").
struct Fault {
    QString text;
};

// Reads one JSON object of the template, knowing where it is for the messages and refusing
// keys it does not know (a misspelt key would otherwise be ignored without a word).
class Node {
public:
    // Checks the keys at construction, so an object with a misspelt key fails before any of its
    // values is read; an empty object passes with any key list.
    Node(const QJsonObject &object, const QString &path, const QStringList &keys) : m_o(object), m_path(path)
    {
        for (auto it = m_o.begin(); it != m_o.end(); ++it)
            if (!keys.contains(it.key()))
                fail(QStringLiteral("不认识的项“%1”").arg(it.key()));
    }

    // Builds where from path and key: path "column" with key "height" gives "column.height"; the
    // top node's empty path gives just "height", and with neither the text stands alone.
    [[noreturn]] void fail(const QString &text, const QString &key = QString()) const
    {
        const QString where = key.isEmpty() ? m_path : (m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key);
        throw Fault{where.isEmpty() ? text : where + QStringLiteral("：") + text};
    }

    bool has(const QString &key) const { return m_o.contains(key); }
    QString path(const QString &key) const { return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key; }

    // A missing key yields defaultValue without any range check; a present value must be a JSON
    // number within min and max inclusive, so a quoted "10" is refused.
    double number(const QString &key, double defaultValue, double min, double max) const
    {
        if (!m_o.contains(key))
            return defaultValue;
        const QJsonValue v = m_o.value(key);
        if (!v.isDouble())
            fail(QStringLiteral("应为数字"), key);
        const double d = v.toDouble();
        if (d < min || d > max)
            fail(QStringLiteral("应在%1到%2之间").arg(min).arg(max), key);
        return d;
    }
    // A length: millimetres, or a share of the slip's width written "40%".
    double length(const QString &key, double defaultValue, double min, bool *percent) const
    {
        *percent = false;
        const QJsonValue v = m_o.value(key);
        if (!v.isString())
            return number(key, defaultValue, min, 10000);
        static const QRegularExpression share(QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?)\\s*%\\s*$"));
        const QRegularExpressionMatch m = share.match(v.toString());
        const double d = m.hasMatch() ? m.captured(1).toDouble() : -1;
        if (d < min || d > 100)
            fail(QStringLiteral("应为毫米数，或写作\"40%\"的百分比（0到100）"), key);
        *percent = true;
        return d;
    }
    // The 0 passed as default is never used, since a missing key has already failed.
    double requiredNumber(const QString &key, double min, double max) const
    {
        if (!m_o.contains(key))
            fail(QStringLiteral("缺少“%1”").arg(key));
        return number(key, 0, min, max);
    }
    QString text(const QString &key, const QString &defaultValue = QString()) const
    {
        if (!m_o.contains(key))
            return defaultValue;
        const QJsonValue v = m_o.value(key);
        if (!v.isString())
            fail(QStringLiteral("应为文字（加引号）"), key);
        return v.toString();
    }
    // The default is checked like a given value, so it must itself be one of the choices.
    QString choice(const QString &key, const QStringList &choices, const QString &defaultValue) const
    {
        const QString t = text(key, defaultValue);
        if (!choices.contains(t))
            fail(QStringLiteral("应为%1之一").arg(choices.join(QStringLiteral("、"))), key);
        return t;
    }
    bool flag(const QString &key, bool defaultValue) const
    {
        if (!m_o.contains(key))
            return defaultValue;
        if (!m_o.value(key).isBool())
            fail(QStringLiteral("应为true或false"), key);
        return m_o.value(key).toBool();
    }
    // A missing optional object yields an empty Node whose reads all return their defaults, so
    // callers need not test for it; its path is still set for messages.
    Node object(const QString &key, const QStringList &keys, bool required) const
    {
        if (!m_o.contains(key)) {
            if (required)
                fail(QStringLiteral("缺少“%1”").arg(key));
            return Node(QJsonObject(), path(key), keys);
        }
        if (!m_o.value(key).isObject())
            fail(QStringLiteral("应为对象（{…}）"), key);
        return Node(m_o.value(key).toObject(), path(key), keys);
    }
    QJsonValue value(const QString &key) const { return m_o.value(key); }

private:
    QJsonObject m_o;
    QString m_path;
};

// Every key a band object may have; Node refuses any other.
const QStringList kObjectKeys{QStringLiteral("text"),   QStringLiteral("x"),      QStringLiteral("y"),
                              QStringLiteral("width"),  QStringLiteral("height"), QStringLiteral("font"),
                              QStringLiteral("align"),  QStringLiteral("frame"),  QStringLiteral("frameWidth"),
                              QStringLiteral("fill"),   QStringLiteral("format"), QStringLiteral("wrap"),
                              QStringLiteral("padding")};

// Reads one object and checks that it fits its band: vertically within bandHeight, horizontally
// within pageWidth, the printable width in millimetres.
BandObject readObject(const Node &n, bool inColumnBand, double bandHeight, double pageWidth)
{
    BandObject o;
    if (!n.has(QStringLiteral("text")))
        n.fail(QStringLiteral("缺少“text”"));
    o.text = n.text(QStringLiteral("text"));
    // Column band objects take their position and width from the column, so these keys are refused
    // rather than silently ignored.
    if (inColumnBand && (n.has(QStringLiteral("x")) || n.has(QStringLiteral("width"))))
        n.fail(QStringLiteral("列带中的对象取列的位置和宽度，不能有“x”或“width”"));
    o.x = n.length(QStringLiteral("x"), 0, 0, &o.xPercent);
    o.y = n.number(QStringLiteral("y"), 0, 0, 10000);
    // Without a width key the object keeps -1, which makes it reach the right edge of the slip.
    o.width = n.has(QStringLiteral("width")) ? n.length(QStringLiteral("width"), 0, 0.1, &o.widthPercent) : -1;
    o.height = n.requiredNumber(QStringLiteral("height"), 0.1, 10000);
    // kEpsilon allows y + height to equal the band height despite rounding.
    if (o.y + o.height > bandHeight + kEpsilon)
        n.fail(QStringLiteral("对象超出了带的高度（y + height = %1，带高%2）").arg(o.y + o.height).arg(bandHeight));
    // Only when both are percentages can their sum be checked against 100; a mix of percent and
    // millimetres is not summed here.
    if (o.xPercent && o.widthPercent && o.x + o.width > 100 + kEpsilon)
        n.fail(QStringLiteral("对象超出了工资条的宽度（x + width = %1%）").arg(o.x + o.width));
    // Percentages count as 0 mm and a missing width (-1) as 0: x = 150 with width "40%" on a 190
    // mm printable width checks only 150 against 190. x must also start inside the page, so x =
    // 190 fails even without a width.
    const double mmRight = (o.xPercent ? 0 : o.x) + (o.widthPercent ? 0 : std::max(o.width, 0.0));
    if (mmRight > pageWidth + kEpsilon || (!o.xPercent && o.x >= pageWidth))
        n.fail(QStringLiteral("对象超出了页面的可打印宽度（%1毫米）").arg(pageWidth));

    const Node font = n.object(QStringLiteral("font"),
                               {QStringLiteral("family"), QStringLiteral("size"), QStringLiteral("bold")}, false);
    // Trimmed, so a family of only spaces counts as empty and fails.
    o.fontFamily = font.text(QStringLiteral("family"), kSong).trimmed();
    if (o.fontFamily.isEmpty())
        font.fail(QStringLiteral("字体名称不能为空"), QStringLiteral("family"));
    // Points, from 4 to 72, default 10.
    o.fontSize = font.number(QStringLiteral("size"), 10, 4, 72);
    o.bold = font.flag(QStringLiteral("bold"), false);

    const QString align =
        n.choice(QStringLiteral("align"),
                 {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right"), QStringLiteral("auto")},
                 QStringLiteral("left"));
    o.align = align == QLatin1String("center")  ? BandObject::Align::Center
              : align == QLatin1String("right") ? BandObject::Align::Right
              : align == QLatin1String("auto")  ? BandObject::Align::Auto
                                                : BandObject::Align::Left;

    const QJsonValue frame = n.value(QStringLiteral("frame"));
    const QStringList sides{QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("right"),
                            QStringLiteral("bottom")};
    if (frame.isString() && frame.toString() == QLatin1String("all")) {
        o.frame = BandObject::Left | BandObject::Top | BandObject::Right | BandObject::Bottom;
    } else if (frame.isUndefined() || (frame.isString() && frame.toString() == QLatin1String("none"))) {
        o.frame = 0;
    } else if (frame.isArray()) {
        for (const QJsonValue &side : frame.toArray()) {
            const qsizetype i = sides.indexOf(side.toString());
            if (!side.isString() || i < 0)
                n.fail(QStringLiteral("边框应为\"all\"、\"none\"或由left、top、right、bottom组成的数组"),
                       QStringLiteral("frame"));
            o.frame |= 1 << i;
        }
    } else {
        n.fail(QStringLiteral("边框应为\"all\"、\"none\"或由left、top、right、bottom组成的数组"),
               QStringLiteral("frame"));
    }
    o.frameWidth = n.number(QStringLiteral("frameWidth"), 0.2, 0.05, 3);

    if (n.has(QStringLiteral("fill"))) {
        const QString fill = n.text(QStringLiteral("fill"));
        // QColor::fromString also reads colour names, so the leading # is required separately; any
        // hex form QColor reads is accepted.
        o.fill = QColor::fromString(fill);
        if (!fill.startsWith(QLatin1Char('#')) || !o.fill.isValid())
            n.fail(QStringLiteral("底色应写作#RRGGBB"), QStringLiteral("fill"));
    }
    o.format = n.text(QStringLiteral("format"));
    // The number formats the slips know; anything else would print as it is in every cell.
    static const QRegularExpression numberFormat(QStringLiteral("^(0|#,##0)(\\.0{1,6})?$"));
    // Checked only when given, so a missing format stays empty. "0.00" and "#,##0.000" match;
    // seven zeros after the point, or "#.##", fail.
    if (n.has(QStringLiteral("format")) && !numberFormat.match(o.format).hasMatch())
        n.fail(QStringLiteral("数字格式应为0、0.00、#,##0、#,##0.00这样的写法（小数点后1到6个0）"),
               QStringLiteral("format"));
    o.wrap = n.flag(QStringLiteral("wrap"), true);
    // Millimetres inside the box, 0 to 20, default 1.
    o.padding = n.number(QStringLiteral("padding"), 1, 0, 20);
    return o;
}

// The column band's own list of columns: which of the data's columns it prints, in order, each
// perhaps with a width of its own.
QList<BandField> readFields(const Node &band, double pageWidth)
{
    // A missing key gives an empty list, which means every column of the data.
    const QJsonValue v = band.value(QStringLiteral("fields"));
    if (v.isUndefined())
        return {};
    if (!v.isArray())
        band.fail(QStringLiteral("应为数组（[…]）"), QStringLiteral("fields"));
    // The same name pattern as the [name] fields of object texts.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QList<BandField> fields;
    const QJsonArray list = v.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Entries are counted from 1 in messages, so the first one is fields[1].
        const QString path = band.path(QStringLiteral("fields[%1]").arg(i + 1));
        if (!list.at(i).isObject())
            throw Fault{path + QStringLiteral("：应为对象（{…}）")};
        const Node n(list.at(i).toObject(), path, {QStringLiteral("field"), QStringLiteral("width")});
        BandField f;
        if (!n.has(QStringLiteral("field")))
            n.fail(QStringLiteral("缺少“field”"));
        f.field = n.text(QStringLiteral("field"));
        if (!name.match(f.field).hasMatch())
            n.fail(QStringLiteral("列名应由字母、数字和_组成"), QStringLiteral("field"));
        // Compared with each earlier entry, so a duplicate fails at its second occurrence.
        for (const BandField &before : fields)
            if (before.field == f.field)
                n.fail(QStringLiteral("列“%1”重复").arg(f.field), QStringLiteral("field"));
        // 0, the default, keeps the data's own width; above 0 it is millimetres, at most the
        // printable width.
        f.width = n.number(QStringLiteral("width"), 0, 0, pageWidth);
        fields << f;
    }
    return fields;
}

// Reads one band: its height, then any extra keys through more, then its objects, each checked
// against the height just read. extraKeys widen the keys Node accepts, and more must read them.
Band readBand(const Node &parent, const QString &key, const QStringList &extraKeys, bool required, bool inColumnBand,
              double pageWidth, const std::function<void(const Node &)> &more = {})
{
    const Node n =
        parent.object(key, QStringList{QStringLiteral("height"), QStringLiteral("objects")} + extraKeys, required);
    Band band;
    // An optional band may leave out height only when it has no objects; it then keeps height 0.
    if (!n.has(QStringLiteral("height")) && (required || n.has(QStringLiteral("objects"))))
        n.fail(QStringLiteral("缺少“height”"));
    // The column band must be at least 0.1 mm high; master and footer may be 0.
    band.height = n.number(QStringLiteral("height"), 0, inColumnBand ? 0.1 : 0, 10000);
    // Runs before the objects are read, so a fault in an extra key is reported before any fault in
    // the objects.
    if (more)
        more(n);
    const QJsonValue objects = n.value(QStringLiteral("objects"));
    if (objects.isUndefined())
        return band;
    if (!objects.isArray())
        n.fail(QStringLiteral("应为数组（[…]）"), QStringLiteral("objects"));
    const QJsonArray list = objects.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString path = n.path(QStringLiteral("objects[%1]").arg(i + 1));
        if (!list.at(i).isObject())
            throw Fault{path + QStringLiteral("：应为对象（{…}）")};
        band.objects << readObject(Node(list.at(i).toObject(), path, kObjectKeys), inColumnBand, band.height,
                                   pageWidth);
    }
    return band;
}

// Custom stands for any name not listed; parse() refuses it.
QPageSize::PageSizeId pageSizeId(const QString &name)
{
    static const QHash<QString, QPageSize::PageSizeId> sizes{{QStringLiteral("A3"), QPageSize::A3},
                                                             {QStringLiteral("A4"), QPageSize::A4},
                                                             {QStringLiteral("A5"), QPageSize::A5},
                                                             {QStringLiteral("B5"), QPageSize::B5},
                                                             {QStringLiteral("Letter"), QPageSize::Letter}};
    return sizes.value(name, QPageSize::Custom);
}

} // namespace

// A field is a name in square brackets starting with a letter or underscore; capture 1 holds the
// name without brackets, so "[pay_1]" gives "pay_1" and "[1x]" is no field.
const QRegularExpression &BandReportText::nameField()
{
    static const QRegularExpression re(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*)\\]"));
    return re;
}

// Repeats stay: a text using [a] twice lists it twice; the BandReport lists drop them.
QStringList BandObject::names() const
{
    QStringList list;
    for (const QRegularExpressionMatch &m : BandReportText::nameField().globalMatch(text))
        list << m.captured(1);
    return list;
}

// Both messages show the absolute path with native separators; testing for the file before opening
// it gives a missing file and an unreadable one different messages.
BandReport BandReport::load(const QString &fileName, const QString &what)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    if (!QFileInfo(fileName).isFile())
        throw AppError(QStringLiteral("找不到%1文件：%2").arg(what, shown));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取%1文件：%2（%3）").arg(what, shown, file.errorString()));
    return parse(file.readAll(), fileName, what);
}

QString BandReport::faultText(const QString &fault) const
{
    return QStringLiteral("%1文件有误：%2\n%3")
        .arg(m_what, QDir::toNativeSeparators(QFileInfo(m_fileName).absoluteFilePath()), fault);
}

BandReport BandReport::parse(const QByteArray &text, const QString &fileName, const QString &what)
{
    BandReport r;
    r.m_fileName = fileName;
    r.m_what = what;
    PrintFonts::install();

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        // Where the reader stopped, as an editor shows it.
        const QByteArray before = text.left(error.offset);
        const int line = int(before.count('\n')) + 1;
        const int column = int(QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size()) + 1;
        throw AppError(
            r.faultText(QStringLiteral("第%1行第%2列：%3").arg(line).arg(column).arg(jsonErrorText(error.error))));
    }
    // Valid JSON whose top is an array or another value.
    if (!doc.isObject())
        throw AppError(r.faultText(jsonErrorText(QJsonParseError::MissingObject)));

    try {
        const Node top(doc.object(), QString(),
                       {QStringLiteral("version"), QStringLiteral("description"), QStringLiteral("page"),
                        QStringLiteral("master"), QStringLiteral("column"), QStringLiteral("masterFooter"),
                        QStringLiteral("cutLine")});
        if (!top.has(QStringLiteral("version")))
            top.fail(QStringLiteral("缺少“version”"));
        if (top.value(QStringLiteral("version")).toDouble() != kVersion)
            top.fail(QStringLiteral("本程序只能读取第%1版的模板").arg(kVersion), QStringLiteral("version"));
        // Read only to check that it is text; the value is not kept.
        top.text(QStringLiteral("description"));

        // The page.
        const Node page = top.object(QStringLiteral("page"),
                                     {QStringLiteral("size"), QStringLiteral("width"), QStringLiteral("height"),
                                      QStringLiteral("orientation"), QStringLiteral("margins"),
                                      QStringLiteral("slipsPerPage")},
                                     true);
        QPageSize size;
        // A page is either named or given by width and height, never both.
        if (page.has(QStringLiteral("size"))) {
            if (page.has(QStringLiteral("width")) || page.has(QStringLiteral("height")))
                page.fail(QStringLiteral("“size”与“width”、“height”只能用一种"));
            const QString name = page.text(QStringLiteral("size"));
            if (pageSizeId(name) == QPageSize::Custom)
                page.fail(QStringLiteral("纸张应为A3、A4、A5、B5或Letter"), QStringLiteral("size"));
            size = QPageSize(pageSizeId(name));
        } else {
            // Each side from 50 to 2000 mm; ExactMatch keeps QPageSize from snapping to a nearby
            // standard size.
            const double w = page.requiredNumber(QStringLiteral("width"), 50, 2000);
            const double h = page.requiredNumber(QStringLiteral("height"), 50, 2000);
            size = QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        }
        const QString orientation =
            page.choice(QStringLiteral("orientation"), {QStringLiteral("portrait"), QStringLiteral("landscape")},
                        QStringLiteral("portrait"));
        const Node margins = page.object(
            QStringLiteral("margins"),
            {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("right"), QStringLiteral("bottom")}, false);
        const QMarginsF m(
            margins.number(QStringLiteral("left"), 10, 0, 500), margins.number(QStringLiteral("top"), 10, 0, 500),
            margins.number(QStringLiteral("right"), 10, 0, 500), margins.number(QStringLiteral("bottom"), 10, 0, 500));
        // Margins are in millimetres, with zero as the minimum margins.
        r.m_page = QPageLayout(
            size, orientation == QLatin1String("landscape") ? QPageLayout::Landscape : QPageLayout::Portrait, m,
            QPageLayout::Millimeter, QMarginsF());
        // Width and height in millimetres after orientation; the bands and objects are checked
        // against them below.
        const QRectF printable = r.m_page.paintRect(QPageLayout::Millimeter);
        // When the layout did not keep the margins as given, or they leave less than kMinPrintable
        // mm either way, the margins are reported as too large.
        if (!r.m_page.isValid() || r.m_page.margins() != m || printable.width() < kMinPrintable ||
            printable.height() < kMinPrintable)
            page.fail(QStringLiteral("页边距太大，页面上没有留下可打印的地方"), QStringLiteral("margins"));
        // Read as a number, then required whole: 3 passes, 2.5 fails; 0 means as many as fit.
        const double perPage = page.number(QStringLiteral("slipsPerPage"), 0, 0, 100);
        if (perPage != std::floor(perPage))
            page.fail(QStringLiteral("应为整数"), QStringLiteral("slipsPerPage"));
        r.m_slipsPerPage = int(perPage);

        // The bands.
        r.m_master = readBand(top, QStringLiteral("master"), {}, false, false, printable.width());
        // Required; its extra keys are read through the lambda into the report's fields.
        r.m_column = readBand(top, QStringLiteral("column"),
                              {QStringLiteral("lineGap"), QStringLiteral("widthScale"), QStringLiteral("shrinkToFit"),
                               QStringLiteral("fields")},
                              true, true, printable.width(), [&r, &printable](const Node &n) {
                                  r.m_lineGap = n.number(QStringLiteral("lineGap"), 2, 0, 1000);
                                  r.m_columnScale = n.number(QStringLiteral("widthScale"), 1, 0.2, 5);
                                  // 0.5 to 1; 1 lets the columns keep their full width.
                                  r.m_shrinkToFit = n.number(QStringLiteral("shrinkToFit"), 1, 0.5, 1);
                                  r.m_fields = readFields(n, printable.width());
                              });
        r.m_footer = readBand(top, QStringLiteral("masterFooter"), {}, false, false, printable.width());
        // The three bands together must fit one printable page height; the cut gap is not counted
        // here.
        if (r.m_master.height + r.m_column.height + r.m_footer.height > printable.height() + kEpsilon)
            top.fail(
                QStringLiteral("主带、列带与主带脚的高度合计超过了页面的可打印高度（%1毫米）").arg(printable.height()));

        // Optional; without it the style defaults to none and no cut line is drawn.
        const Node cut = top.object(QStringLiteral("cutLine"),
                                    {QStringLiteral("gap"), QStringLiteral("style"), QStringLiteral("width")}, false);
        r.m_cutGap = cut.number(QStringLiteral("gap"), 0, 0, 200);
        const QString style =
            cut.choice(QStringLiteral("style"),
                       {QStringLiteral("dash"), QStringLiteral("dot"), QStringLiteral("solid"), QStringLiteral("none")},
                       QStringLiteral("none"));
        r.m_cutStyle = style == QLatin1String("dash")    ? Qt::DashLine
                       : style == QLatin1String("dot")   ? Qt::DotLine
                       : style == QLatin1String("solid") ? Qt::SolidLine
                                                         : Qt::NoPen;
        r.m_cutWidth = cut.number(QStringLiteral("width"), 0.2, 0.05, 3);
    } catch (const Fault &f) {
        throw AppError(r.faultText(f.text));
    }
    return r;
}

QStringList BandReport::names() const
{
    QStringList list;
    for (const Band *band : {&m_master, &m_column, &m_footer})
        for (const BandObject &o : band->objects)
            for (const QString &name : o.names())
                if (!list.contains(name))
                    list << name;
    return list;
}

QStringList BandReport::columnBandNames() const
{
    QStringList list;
    for (const BandObject &o : m_column.objects)
        for (const QString &name : o.names())
            if (!list.contains(name))
                list << name;
    return list;
}

void BandReport::check(const BandReportData &data) const
{
    for (const QString &name : names())
        if (!data.names.contains(name))
            throw AppError(faultText(
                QStringLiteral("不认识的名称[%1]；可用的名称：%2")
                    .arg(name, QStringLiteral("[") + data.names.join(QStringLiteral("]、[")) + QStringLiteral("]"))));
    for (const Band *band : {&m_master, &m_footer})
        for (const BandObject &o : band->objects)
            for (const QString &name : o.names())
                if (data.columnNames.contains(name))
                    throw AppError(faultText(QStringLiteral("[%1]只能用在列带（column）中").arg(name)));
}
