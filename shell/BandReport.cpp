#include "shell/BandReport.h"

#include "shell/PrintFonts.h"

#include "store/AppError.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kVersion = 1;
constexpr double kScreenDpi = 96.0;
constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
constexpr double kMinPrintable = 20;  // mm of printable width and height a page must keep
constexpr double kMinFontShare = 0.6; // text shrinks to fit down to this share of its size
constexpr double kMinFontPoints = 5;
// Columns are made wide enough that figures print at their full size and text at no less than
// this (or the object's own size when that is smaller): 7 pt is still read without a glass.
constexpr double kReadablePoints = 7;
constexpr double kMeasureSlack = 1.02; // widths measured a little generously
constexpr double kOneLineText = 40;    // mm: a text up to this long widens its column, a longer one wraps
constexpr double kEpsilon = 1e-6;
constexpr double kLineSpacing = 1.2; // of the font size, for text on more than one line
constexpr double kEmAscent = 0.88;   // share of the em box above the baseline in CJK faces

const QString kSong = QStringLiteral("宋体");

const QRegularExpression &nameField()
{
    static const QRegularExpression re(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*)\\]"));
    return re;
}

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
    Node(const QJsonObject &object, const QString &path, const QStringList &keys) : m_o(object), m_path(path)
    {
        for (auto it = m_o.begin(); it != m_o.end(); ++it)
            if (!keys.contains(it.key()))
                fail(QStringLiteral("不认识的项“%1”").arg(it.key()));
    }

    [[noreturn]] void fail(const QString &text, const QString &key = QString()) const
    {
        const QString where = key.isEmpty() ? m_path : (m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key);
        throw Fault{where.isEmpty() ? text : where + QStringLiteral("：") + text};
    }

    bool has(const QString &key) const { return m_o.contains(key); }
    QString path(const QString &key) const { return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key; }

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

const QStringList kObjectKeys{QStringLiteral("text"),   QStringLiteral("x"),      QStringLiteral("y"),
                              QStringLiteral("width"),  QStringLiteral("height"), QStringLiteral("font"),
                              QStringLiteral("align"),  QStringLiteral("frame"),  QStringLiteral("frameWidth"),
                              QStringLiteral("fill"),   QStringLiteral("format"), QStringLiteral("wrap"),
                              QStringLiteral("padding")};

BandObject readObject(const Node &n, bool inColumnBand, double bandHeight, double pageWidth)
{
    BandObject o;
    if (!n.has(QStringLiteral("text")))
        n.fail(QStringLiteral("缺少“text”"));
    o.text = n.text(QStringLiteral("text"));
    if (inColumnBand && (n.has(QStringLiteral("x")) || n.has(QStringLiteral("width"))))
        n.fail(QStringLiteral("列带中的对象取列的位置和宽度，不能有“x”或“width”"));
    o.x = n.length(QStringLiteral("x"), 0, 0, &o.xPercent);
    o.y = n.number(QStringLiteral("y"), 0, 0, 10000);
    o.width = n.has(QStringLiteral("width")) ? n.length(QStringLiteral("width"), 0, 0.1, &o.widthPercent) : -1;
    o.height = n.requiredNumber(QStringLiteral("height"), 0.1, 10000);
    if (o.y + o.height > bandHeight + kEpsilon)
        n.fail(QStringLiteral("对象超出了带的高度（y + height = %1，带高%2）").arg(o.y + o.height).arg(bandHeight));
    if (o.xPercent && o.widthPercent && o.x + o.width > 100 + kEpsilon)
        n.fail(QStringLiteral("对象超出了工资条的宽度（x + width = %1%）").arg(o.x + o.width));
    const double mmRight = (o.xPercent ? 0 : o.x) + (o.widthPercent ? 0 : std::max(o.width, 0.0));
    if (mmRight > pageWidth + kEpsilon || (!o.xPercent && o.x >= pageWidth))
        n.fail(QStringLiteral("对象超出了页面的可打印宽度（%1毫米）").arg(pageWidth));

    const Node font = n.object(QStringLiteral("font"),
                               {QStringLiteral("family"), QStringLiteral("size"), QStringLiteral("bold")}, false);
    o.fontFamily = font.text(QStringLiteral("family"), kSong).trimmed();
    if (o.fontFamily.isEmpty())
        font.fail(QStringLiteral("字体名称不能为空"), QStringLiteral("family"));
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
        o.fill = QColor::fromString(fill);
        if (!fill.startsWith(QLatin1Char('#')) || !o.fill.isValid())
            n.fail(QStringLiteral("底色应写作#RRGGBB"), QStringLiteral("fill"));
    }
    o.format = n.text(QStringLiteral("format"));
    // The number formats the slips know; anything else would print as it is in every cell.
    static const QRegularExpression numberFormat(QStringLiteral("^(0|#,##0)(\\.0{1,6})?$"));
    if (n.has(QStringLiteral("format")) && !numberFormat.match(o.format).hasMatch())
        n.fail(QStringLiteral("数字格式应为0、0.00、#,##0、#,##0.00这样的写法（小数点后1到6个0）"),
               QStringLiteral("format"));
    o.wrap = n.flag(QStringLiteral("wrap"), true);
    o.padding = n.number(QStringLiteral("padding"), 1, 0, 20);
    return o;
}

// The column band's own list of columns: which of the data's columns it prints, in order, each
// perhaps with a width of its own.
QList<BandField> readFields(const Node &band, double pageWidth)
{
    const QJsonValue v = band.value(QStringLiteral("fields"));
    if (v.isUndefined())
        return {};
    if (!v.isArray())
        band.fail(QStringLiteral("应为数组（[…]）"), QStringLiteral("fields"));
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QList<BandField> fields;
    const QJsonArray list = v.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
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
        for (const BandField &before : fields)
            if (before.field == f.field)
                n.fail(QStringLiteral("列“%1”重复").arg(f.field), QStringLiteral("field"));
        f.width = n.number(QStringLiteral("width"), 0, 0, pageWidth);
        fields << f;
    }
    return fields;
}

Band readBand(const Node &parent, const QString &key, const QStringList &extraKeys, bool required, bool inColumnBand,
              double pageWidth, const std::function<void(const Node &)> &more = {})
{
    const Node n =
        parent.object(key, QStringList{QStringLiteral("height"), QStringLiteral("objects")} + extraKeys, required);
    Band band;
    if (!n.has(QStringLiteral("height")) && (required || n.has(QStringLiteral("objects"))))
        n.fail(QStringLiteral("缺少“height”"));
    band.height = n.number(QStringLiteral("height"), 0, inColumnBand ? 0.1 : 0, 10000);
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

QPageSize::PageSizeId pageSizeId(const QString &name)
{
    static const QHash<QString, QPageSize::PageSizeId> sizes{{QStringLiteral("A3"), QPageSize::A3},
                                                             {QStringLiteral("A4"), QPageSize::A4},
                                                             {QStringLiteral("A5"), QPageSize::A5},
                                                             {QStringLiteral("B5"), QPageSize::B5},
                                                             {QStringLiteral("Letter"), QPageSize::Letter}};
    return sizes.value(name, QPageSize::Custom);
}

QFont objectFont(const BandObject &o, double devicePerPoint, double share = 1)
{
    QFont f = PrintFonts::font(o.fontFamily);
    f.setPixelSize(std::max(1, int(std::lround(o.fontSize * share * devicePerPoint))));
    f.setBold(o.bold);
    return f;
}

bool isNumber(const QVariant &v)
{
    return v.isValid() && !v.isNull() && IsNumberValue(v);
}

// The text broken into lines no wider than width (when it may wrap), lines spaced at
// kLineSpacing times the font size: the CJK faces' own spacing is too loose for a small cell.
// False when a line is still too wide or the lines too high.
bool layOutText(QTextLayout &layout, const QSizeF &room, Qt::Alignment align, bool mayWrap, double *height)
{
    const double size = layout.font().pixelSize();
    const double spacing = size * kLineSpacing;
    QTextOption option;
    option.setWrapMode(mayWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    bool fits = true;
    QList<QTextLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(mayWrap ? room.width() : 1e9);
        fits = fits && line.naturalTextWidth() <= room.width() + 0.5;
        lines << line;
    }
    *height = lines.size() * spacing;
    // One line needs the height of its characters (the em box), more lines their spacing; a
    // lower box would cut the characters at the top and bottom.
    fits = fits && (lines.size() > 1 ? *height : size) <= room.height() + 0.5;
    // Each line centred in its spacing on the ideographs' em box, the block centred in the room.
    const double top = (room.height() - *height) / 2;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QTextLine &line = lines[i];
        const double free = room.width() - line.naturalTextWidth();
        const double x = align & Qt::AlignRight ? free : align & Qt::AlignHCenter ? free / 2 : 0;
        const double baseline = top + i * spacing + (spacing - size) / 2 + size * kEmAscent;
        line.setPosition(QPointF(x, baseline - line.ascent()));
    }
    layout.endLayout();
    return fits;
}

// The whole text in the box: at the object's size when it fits, otherwise on further lines
// (when it may wrap), otherwise smaller, down to a limit. False when even that does not hold
// it whole (it is then drawn cut). Without a painter it only tells.
// The least share of its size a text of the object shrinks to.
double leastShare(const BandObject &o)
{
    return std::max(kMinFontShare, std::min(1.0, kMinFontPoints / o.fontSize));
}

bool drawFitted(QPainter *p, QPaintDevice *device, const QRectF &box, const QString &text, const BandObject &o,
                double perPoint, Qt::Alignment align, bool mayWrap)
{
    const double minShare = leastShare(o);
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator); // a new line where the text has one
    for (double share = 1;; share = std::max(minShare, share - 0.05)) {
        QTextLayout layout(lines, objectFont(o, perPoint, share), device);
        double height = 0;
        const bool fits = layOutText(layout, box.size(), align, false, &height) ||
                          (mayWrap && layOutText(layout, box.size(), align, true, &height));
        if (fits || share <= minShare) {
            if (!p)
                return fits;
            if (!fits && mayWrap)
                layOutText(layout, box.size(), align, true, &height);
            layout.draw(p, box.topLeft());
            return fits;
        }
    }
}

Qt::Alignment alignmentOf(const BandObject &o, bool numeric)
{
    switch (o.align) {
    case BandObject::Align::Left:
        break;
    case BandObject::Align::Center:
        return Qt::AlignHCenter;
    case BandObject::Align::Right:
        return Qt::AlignRight;
    case BandObject::Align::Auto:
        return numeric ? Qt::AlignRight : Qt::AlignHCenter;
    }
    return Qt::AlignLeft;
}

// The object's text for a row and column: its fields replaced by the data's values, numbers
// through the object's format. numeric tells whether a field gave a number.
QString objectText(const BandObject &o, const BandReportData &data, int row, int column, bool *numeric)
{
    *numeric = false;
    QString text;
    qsizetype at = 0;
    for (const QRegularExpressionMatch &m : nameField().globalMatch(o.text)) {
        text += o.text.mid(at, m.capturedStart() - at);
        const QVariant v = data.value ? data.value(m.captured(1), row, column) : QVariant();
        if (isNumber(v)) {
            *numeric = true;
            text += FormatValue(v, o.format);
        } else {
            text += FormatValue(v);
        }
        at = m.capturedEnd();
    }
    text += o.text.mid(at);
    return text;
}

// The narrowest box width (device pixels, padding included) in which the object shows the
// text whole: a figure, and a text up to kOneLineText long, on one line at full size; a longer
// text at a readable size at least, on as many lines as the object's height holds.
class WidthNeed {
public:
    WidthNeed(QPaintDevice *device, double perPoint, double perMm) : m_device(device), m_perPoint(perPoint), m_perMm(perMm)
    {
    }

    double operator()(const BandObject &o, const QString &text, bool numeric)
    {
        if (text.isEmpty())
            return 0;
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|")
                                .arg(o.fontFamily)
                                .arg(o.fontSize)
                                .arg(o.bold)
                                .arg(o.padding)
                                .arg(o.height)
                                .arg(o.wrap)
                                .arg(numeric) +
                            text;
        auto it = m_cache.constFind(key);
        if (it == m_cache.cend())
            it = m_cache.insert(key, measure(o, text, numeric) + 2 * o.padding * m_perMm);
        return *it;
    }

private:
    double measure(const BandObject &o, const QString &text, bool numeric) const
    {
        QString lines = text;
        lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const QFont full = objectFont(o, m_perPoint);
        double natural = 0;
        const QFontMetricsF fm(full, m_device);
        for (const QString &line : text.split(QLatin1Char('\n')))
            natural = std::max(natural, fm.horizontalAdvance(line) * kMeasureSlack);
        // A name or a short title keeps one line at its full size; only a long text wraps.
        if (numeric || !o.wrap || natural <= kOneLineText * m_perMm)
            return natural;
        // Readable, and no smaller than the text may shrink to when it is drawn: a large face
        // measured at 7 points would be drawn at six tenths of its size in a box too narrow.
        const double share = std::max(std::min(1.0, kReadablePoints / o.fontSize), leastShare(o));
        const QSizeF room(0, o.height * m_perMm);
        auto fits = [&](double width) {
            for (double sh : {1.0, share}) {
                QTextLayout layout(lines, objectFont(o, m_perPoint, sh), m_device);
                double height = 0;
                if (layOutText(layout, QSizeF(width / kMeasureSlack, room.height()), Qt::AlignLeft, true, &height))
                    return true;
            }
            return false;
        };
        if (fits(natural * share))
            return natural * share;
        double low = natural * share, high = natural;
        while (high - low > m_perMm * 0.2) {
            const double mid = (low + high) / 2;
            (fits(mid) ? high : low) = mid;
        }
        return high;
    }

    QPaintDevice *m_device;
    double m_perPoint;
    double m_perMm;
    QHash<QString, double> m_cache;
};

} // namespace

QStringList BandObject::names() const
{
    QStringList list;
    for (const QRegularExpressionMatch &m : nameField().globalMatch(text))
        list << m.captured(1);
    return list;
}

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
        top.text(QStringLiteral("description"));

        // The page.
        const Node page = top.object(QStringLiteral("page"),
                                     {QStringLiteral("size"), QStringLiteral("width"), QStringLiteral("height"),
                                      QStringLiteral("orientation"), QStringLiteral("margins"),
                                      QStringLiteral("slipsPerPage")},
                                     true);
        QPageSize size;
        if (page.has(QStringLiteral("size"))) {
            if (page.has(QStringLiteral("width")) || page.has(QStringLiteral("height")))
                page.fail(QStringLiteral("“size”与“width”、“height”只能用一种"));
            const QString name = page.text(QStringLiteral("size"));
            if (pageSizeId(name) == QPageSize::Custom)
                page.fail(QStringLiteral("纸张应为A3、A4、A5、B5或Letter"), QStringLiteral("size"));
            size = QPageSize(pageSizeId(name));
        } else {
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
        r.m_page = QPageLayout(
            size, orientation == QLatin1String("landscape") ? QPageLayout::Landscape : QPageLayout::Portrait, m,
            QPageLayout::Millimeter, QMarginsF());
        const QRectF printable = r.m_page.paintRect(QPageLayout::Millimeter);
        if (!r.m_page.isValid() || r.m_page.margins() != m || printable.width() < kMinPrintable ||
            printable.height() < kMinPrintable)
            page.fail(QStringLiteral("页边距太大，页面上没有留下可打印的地方"), QStringLiteral("margins"));
        const double perPage = page.number(QStringLiteral("slipsPerPage"), 0, 0, 100);
        if (perPage != std::floor(perPage))
            page.fail(QStringLiteral("应为整数"), QStringLiteral("slipsPerPage"));
        r.m_slipsPerPage = int(perPage);

        // The bands.
        r.m_master = readBand(top, QStringLiteral("master"), {}, false, false, printable.width());
        r.m_column = readBand(top, QStringLiteral("column"),
                              {QStringLiteral("lineGap"), QStringLiteral("widthScale"), QStringLiteral("shrinkToFit"),
                               QStringLiteral("fields")},
                              true, true, printable.width(), [&r, &printable](const Node &n) {
                                  r.m_lineGap = n.number(QStringLiteral("lineGap"), 2, 0, 1000);
                                  r.m_columnScale = n.number(QStringLiteral("widthScale"), 1, 0.2, 5);
                                  r.m_shrinkToFit = n.number(QStringLiteral("shrinkToFit"), 1, 0.5, 1);
                                  r.m_fields = readFields(n, printable.width());
                              });
        r.m_footer = readBand(top, QStringLiteral("masterFooter"), {}, false, false, printable.width());
        if (r.m_master.height + r.m_column.height + r.m_footer.height > printable.height() + kEpsilon)
            top.fail(
                QStringLiteral("主带、列带与主带脚的高度合计超过了页面的可打印高度（%1毫米）").arg(printable.height()));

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

// Where everything goes, in device pixels of the paint rectangle.
struct BandReport::Layout {
    double perMm = 1;    // device pixels per millimetre
    double perPoint = 1; // device pixels per point
    double width = 0;    // printable area
    double height = 0;
    struct Cell {
        int column;
        double x, width;
    };
    QList<QList<Cell>> lines; // the column band's lines, the same for every row
    double slipWidth = 0;     // the widest line; the printable width without columns
    // One block of a row on a page: which part of the row's block it is.
    struct Piece {
        int row;
        int firstLine, lineCount; // lines of the column band
        bool master, footer;      // whether the master band / the footer band is in this piece
        double y;                 // top on its page
        bool cutBelow;            // a cut line follows on the same page
    };
    QList<QList<Piece>> pages;
};

BandReport::Layout BandReport::layout(QPagedPaintDevice *device, const BandReportData &data) const
{
    Layout l;
    const int dpi = device->logicalDpiX();
    const QRect paint = device->pageLayout().paintRectPixels(dpi);
    l.perMm = dpi / kMmPerInch;
    l.perPoint = dpi / kPointsPerInch;
    l.width = paint.width();
    l.height = paint.height();

    // The column band across, continued on a further line where a column would pass the
    // right edge. Columns may be narrowed a little (shrinkToFit) when that saves a line: a
    // slip whose last column alone took a second line is hard to read.
    // A column is as wide as in the grid at the template's scale, and at least as wide as its
    // widest value needs (WidthNeed): a five-digit amount never shrinks to fit a narrow column.
    WidthNeed need(device, l.perPoint, l.perMm);
    QList<double> widths; // device pixels at the template's scale
    QList<double> needs;  // the least each column may have
    for (int c = 0; c < data.columnCount; ++c) {
        const double px = data.columnWidth ? std::max(0.0, data.columnWidth(c)) : 0;
        double least = 0;
        for (const BandObject &o : m_column.objects) {
            for (int row = 0; row < data.rowCount; ++row) {
                bool numeric = false;
                const QString text = objectText(o, data, row, c, &numeric);
                least = std::max(least, need(o, text, numeric));
            }
        }
        needs << least;
        // A width the template sets for the column is printed as it stands.
        const double mm = data.columnWidthMm ? data.columnWidthMm(c) : 0;
        widths << std::max(least, mm > 0 ? mm * l.perMm : px / kScreenDpi * kMmPerInch * m_columnScale * l.perMm);
    }
    auto lineUp = [&](double scale) {
        QList<QList<Layout::Cell>> lines;
        double x = 0;
        for (int c = 0; c < data.columnCount; ++c) {
            const double w = std::min(l.width, std::max(needs[c], widths[c] * scale));
            if (lines.isEmpty() || (x + w > l.width + 0.5 && x > 0)) {
                lines.append(QList<Layout::Cell>());
                x = 0;
            }
            lines.last().append({c, x, w});
            x += w;
        }
        return lines;
    };
    l.lines = lineUp(1);
    for (double scale = 0.995; scale >= m_shrinkToFit - kEpsilon && l.lines.size() > 1; scale -= 0.005) {
        QList<QList<Layout::Cell>> fewer = lineUp(scale);
        if (fewer.size() < l.lines.size()) {
            l.lines = fewer;
            break;
        }
    }
    if (l.lines.isEmpty())
        l.lines.append(QList<Layout::Cell>()); // the band still prints once, as a band without columns would
    for (const QList<Layout::Cell> &cells : l.lines)
        if (!cells.isEmpty())
            l.slipWidth = std::max(l.slipWidth, cells.last().x + cells.last().width);
    if (l.slipWidth <= 0)
        l.slipWidth = l.width;
    // The title line spans the slip: a slip of few columns is widened (up to the page) so that
    // each text placed by share keeps its full size on one line beside the others.
    for (const Band *band : {&m_master, &m_footer})
        for (const BandObject &o : band->objects) {
            if (!o.widthPercent || o.width <= 0)
                continue;
            for (int row = 0; row < data.rowCount; ++row) {
                bool numeric = false;
                const QString text = objectText(o, data, row, -1, &numeric);
                BandObject oneLine = o;
                oneLine.wrap = false;
                l.slipWidth = std::max(l.slipWidth, need(oneLine, text, numeric) / (o.width / 100));
                if (o.names().isEmpty())
                    break;
            }
        }
    l.slipWidth = std::min(l.slipWidth, l.width);

    const double master = m_master.height * l.perMm;
    const double footer = m_footer.height * l.perMm;
    const double line = m_column.height * l.perMm;
    const double lineGap = m_lineGap * l.perMm;
    const double cutGap = m_cutGap * l.perMm;
    const int lines = int(l.lines.size());
    const double block = master + lines * line + (lines - 1) * lineGap + footer;

    // Rows are stacked down the page, a cut gap between two; a row's block that does not fit
    // in what is left of the page starts the next page. Only a block taller than a whole page
    // is divided, between two lines of its column band.
    l.pages.append(QList<Layout::Piece>());
    double y = 0;
    auto newPage = [&] {
        l.pages.append(QList<Layout::Piece>());
        y = 0;
    };
    for (int row = 0; row < data.rowCount; ++row) {
        // A page of as many slips as the template allows is full.
        if (m_slipsPerPage > 0 && std::count_if(l.pages.last().cbegin(), l.pages.last().cend(), [](const Layout::Piece &p) {
                                      return p.master;
                                  }) >= m_slipsPerPage)
            newPage();
        if (!l.pages.last().isEmpty()) {
            l.pages.last().last().cutBelow = true;
            y += cutGap;
        }
        if (y + block > l.height + 0.5) {
            if (!l.pages.last().isEmpty()) {
                l.pages.last().last().cutBelow = false;
                newPage();
            }
        }
        if (y + block <= l.height + 0.5) {
            l.pages.last().append({row, 0, lines, true, true, y, false});
            y += block;
            continue;
        }
        // Taller than a page: as many lines as fit on each page.
        int first = 0;
        bool withMaster = true;
        while (first < lines) {
            double h = withMaster ? master : 0;
            int count = 0;
            while (first + count < lines) {
                const double next = h + (count > 0 ? lineGap : 0) + line;
                const bool last = first + count + 1 == lines;
                if (next + (last ? footer : 0) > l.height + 0.5 && count > 0)
                    break;
                h = next;
                ++count;
            }
            const bool withFooter = first + count == lines;
            if (withFooter)
                h += footer;
            l.pages.last().append({row, first, count, withMaster, withFooter, y, false});
            first += count;
            withMaster = false;
            y += h;
            if (first < lines)
                newPage();
        }
    }
    return l;
}

void BandReport::render(QPagedPaintDevice *device, const BandReportData &data) const
{
    check(data);
    PrintFonts::install();
    const Layout l = layout(device, data);
    QPainter p(device);
    if (!p.isActive())
        throw AppError(QStringLiteral("打印设备无法使用"));
    p.setRenderHint(QPainter::Antialiasing, false);

    auto drawObject = [&](const BandObject &o, const QRectF &box, int row, int column) {
        if (o.fill.isValid())
            p.fillRect(box, o.fill);
        bool numeric = false;
        const QString text = objectText(o, data, row, column, &numeric);
        if (!text.isEmpty()) {
            const double pad = o.padding * l.perMm;
            p.save();
            p.setClipRect(box);
            p.setPen(Qt::black);
            drawFitted(&p, device, box.adjusted(pad, 0, -pad, 0), text, o, l.perPoint, alignmentOf(o, numeric),
                       o.wrap && !numeric);
            p.restore();
        }
        if (o.frame) {
            p.setPen(QPen(Qt::black, std::max(1.0, o.frameWidth * l.perMm), Qt::SolidLine, Qt::SquareCap));
            if (o.frame & BandObject::Top)
                p.drawLine(box.topLeft(), box.topRight());
            if (o.frame & BandObject::Bottom)
                p.drawLine(box.bottomLeft(), box.bottomRight());
            if (o.frame & BandObject::Left)
                p.drawLine(box.topLeft(), box.bottomLeft());
            if (o.frame & BandObject::Right)
                p.drawLine(box.topRight(), box.bottomRight());
        }
    };

    auto drawBand = [&](const Band &band, double top, int row) {
        for (const BandObject &o : band.objects)
            drawObject(o, bandBox(o, l, top), row, -1);
    };

    const double master = m_master.height * l.perMm;
    const double line = m_column.height * l.perMm;
    const double lineGap = m_lineGap * l.perMm;
    const double cutGap = m_cutGap * l.perMm;

    for (qsizetype page = 0; page < l.pages.size(); ++page) {
        if (page > 0 && !device->newPage())
            throw AppError(QStringLiteral("打印设备无法换页"));
        for (const Layout::Piece &piece : l.pages[page]) {
            double y = piece.y;
            if (piece.master) {
                drawBand(m_master, y, piece.row);
                y += master;
            }
            for (int i = piece.firstLine; i < piece.firstLine + piece.lineCount; ++i) {
                if (i > piece.firstLine)
                    y += lineGap;
                for (const Layout::Cell &cell : l.lines[i])
                    for (const BandObject &o : m_column.objects)
                        drawObject(o, QRectF(cell.x, y + o.y * l.perMm, cell.width, o.height * l.perMm), piece.row,
                                   cell.column);
                y += line;
            }
            if (piece.footer) {
                drawBand(m_footer, y, piece.row);
                y += m_footer.height * l.perMm;
            }
            if (piece.cutBelow && m_cutStyle != Qt::NoPen) {
                p.setPen(QPen(Qt::black, std::max(1.0, m_cutWidth * l.perMm), m_cutStyle, Qt::FlatCap));
                const double cy = y + cutGap / 2;
                p.drawLine(QPointF(0, cy), QPointF(l.width, cy));
            }
        }
    }
}

void BandReport::writePdf(const QString &pdfFile, const BandReportData &data, const QString &title) const
{
    check(data);
    const QString shown = QDir::toNativeSeparators(pdfFile);
    // Written beside the file under a temporary name and renamed when complete.
    QSaveFile file(pdfFile);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("文件写入失败：%1（%2）").arg(shown, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("工资管理系统"));
        writer.setResolution(300);
        writer.setPageLayout(m_page);
        render(&writer, data);
    }
    if (!file.commit())
        throw AppError(QStringLiteral("文件写入失败：%1（%2）").arg(shown, file.errorString()));
}

QRectF BandReport::bandBox(const BandObject &o, const Layout &l, double top) const
{
    const double x = o.xPercent ? o.x / 100 * l.slipWidth : o.x * l.perMm;
    // Left open, an object reaches the slip's right edge, or the page's when it starts right of
    // the slip.
    const double right = x < l.slipWidth - l.perMm ? l.slipWidth : l.width;
    const double w = o.width < 0 ? right - x : o.widthPercent ? o.width / 100 * l.slipWidth : o.width * l.perMm;
    return QRectF(x, top + o.y * l.perMm, std::min(w, l.width - x), o.height * l.perMm);
}

QByteArray BandReport::pdf(const BandReportData &data, const QString &title) const
{
    check(data);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("工资管理系统"));
        writer.setResolution(300);
        writer.setPageLayout(m_page);
        render(&writer, data);
    }
    return buffer.data();
}

// The boxes are those render() draws, row by row; a box's place on its page does not change
// what fits in it.
QList<BandCut> BandReport::cutTexts(QPagedPaintDevice *device, const BandReportData &data) const
{
    check(data);
    PrintFonts::install();
    const Layout l = layout(device, data);
    QList<BandCut> cuts;
    QHash<QString, bool> known; // the same text in a box of the same size fits the same way
    auto test = [&](const BandObject &o, const QString &where, const QRectF &box, int row, int column) {
        bool numeric = false;
        const QString text = objectText(o, data, row, column, &numeric);
        if (text.isEmpty())
            return;
        const double pad = o.padding * l.perMm;
        const QRectF room = box.adjusted(pad, 0, -pad, 0);
        const QString key = QStringLiteral("%1|%2|%3|").arg(where).arg(room.width()).arg(room.height()) + text;
        auto it = known.constFind(key);
        if (it == known.cend())
            it = known.insert(key, room.width() > 0 && drawFitted(nullptr, device, room, text, o, l.perPoint,
                                                                  alignmentOf(o, numeric), o.wrap && !numeric));
        if (!*it)
            cuts.append({where, text, row, column});
    };
    auto testBand = [&](const Band &band, const QString &name, int row) {
        for (qsizetype i = 0; i < band.objects.size(); ++i)
            test(band.objects[i], QStringLiteral("%1.objects[%2]").arg(name).arg(i + 1),
                 bandBox(band.objects[i], l, 0), row, -1);
    };
    for (int row = 0; row < data.rowCount; ++row) {
        testBand(m_master, QStringLiteral("master"), row);
        for (const QList<Layout::Cell> &cells : l.lines)
            for (const Layout::Cell &cell : cells)
                for (qsizetype i = 0; i < m_column.objects.size(); ++i) {
                    const BandObject &o = m_column.objects[i];
                    test(o, QStringLiteral("column.objects[%1]").arg(i + 1),
                         QRectF(cell.x, o.y * l.perMm, cell.width, o.height * l.perMm), row, cell.column);
                }
        testBand(m_footer, QStringLiteral("masterFooter"), row);
    }
    return cuts;
}
