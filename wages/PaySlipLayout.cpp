/*
 * Edits a pay slip template held in memory as a JSON object. The getters read values along key
 * paths through at(), and the setters rebuild the document along a path through setIn(), so keys
 * the window never touches stay as they were. Table rows are found by the [head] or [cell] marker
 * in their text. Title and footer boxes are read into SlipBox values and written back over their
 * old JSON objects, so their other keys survive. toText() prints the document with known keys in a
 * fixed order, small values on one line and each array element on a line of its own.
 */
#include "wages/PaySlipLayout.h"

#include "store/AppError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace {

// The first column object whose text contains this marker is the title row; cellObject() takes
// that match and ignores later ones.
const QString kHead = QStringLiteral("[head]");
const QString kCell = QStringLiteral("[cell]");
// Height in mm that addBox() gives a title or footer band that has none.
constexpr double kNewBandHeight = 8;
// Least height in mm for a table row, for a band's box and, in setHeight(), for the column band
// itself.
constexpr double kLeastHeight = 1;
constexpr double kLeastShare = 10; // per cent a new box takes at least

// The order keys are written in, as the delivered template has them; others follow by name.
const QStringList kKeyOrder{
    QStringLiteral("version"), QStringLiteral("description"), QStringLiteral("page"),
    QStringLiteral("master"), QStringLiteral("column"), QStringLiteral("masterFooter"),
    QStringLiteral("cutLine"), QStringLiteral("text"), QStringLiteral("field"), QStringLiteral("family"),
    QStringLiteral("size"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
    QStringLiteral("height"), QStringLiteral("orientation"), QStringLiteral("margins"),
    QStringLiteral("slipsPerPage"), QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("right"),
    QStringLiteral("bottom"), QStringLiteral("lineGap"), QStringLiteral("widthScale"),
    QStringLiteral("shrinkToFit"), QStringLiteral("fields"), QStringLiteral("objects"),
    QStringLiteral("font"), QStringLiteral("bold"), QStringLiteral("align"), QStringLiteral("frame"),
    QStringLiteral("frameWidth"), QStringLiteral("fill"), QStringLiteral("format"), QStringLiteral("wrap"),
    QStringLiteral("padding"), QStringLiteral("gap"), QStringLiteral("style")};

// Keys listed in kKeyOrder come first, in that order, and every other key sorts after them. The
// comparator returns false for two unlisted keys, so they count as equal and the stable sort keeps
// them in the order keys() gave them.
QStringList orderedKeys(const QJsonObject &o)
{
    QStringList keys = o.keys();
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        const qsizetype ia = kKeyOrder.indexOf(a), ib = kKeyOrder.indexOf(b);
        if (ia < 0 || ib < 0)
            return ia >= 0 && ib < 0;
        return ia < ib;
    });
    return keys;
}

QString scalarText(const QJsonValue &v)
{
    // A whole number below 10^15 is written without a decimal point, so a height of 8.0 reads 8.
    // Any other number keeps 12 significant digits, so 0.1 + 0.2 reads 0.3 rather than a long
    // binary tail.
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d, 'g', 12);
    }
    // Strings, booleans and null as JSON writes them.
    const QByteArray one = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // The value is written as the only element of a one-element array, and then the brackets are
    // cut off. A string comes back quoted and escaped, as in "A4", so keys passed through here
    // come out quoted too.
    return QString::fromUtf8(one.mid(1, one.size() - 2));
}

// Writes any value on a single line. An object becomes { key: value, ... } with keys in kKeyOrder
// order, an empty object becomes {}, and an array becomes [a, b]. Nested values go through the
// same function.
QString oneLine(const QJsonValue &v)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        QStringList parts;
        for (const QString &k : orderedKeys(o))
            parts << scalarText(k) + QStringLiteral(": ") + oneLine(o.value(k));
        return parts.isEmpty() ? QStringLiteral("{}") : QStringLiteral("{ ") + parts.join(QStringLiteral(", ")) +
                                                             QStringLiteral(" }");
    }
    if (v.isArray()) {
        QStringList parts;
        for (const QJsonValue &e : v.toArray())
            parts << oneLine(e);
        return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
    }
    return scalarText(v);
}

// The document as the delivered template is written: one key a line, and each object of a
// band, each column and each font or margin on a line of its own.
QString written(const QJsonValue &v, int indent)
{
    // Indentation is four spaces a level: pad goes before this value's closing bracket, and inner
    // starts each of its lines.
    const QString pad(indent * 4, QLatin1Char(' '));
    const QString inner((indent + 1) * 4, QLatin1Char(' '));
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (o.isEmpty())
            return QStringLiteral("{}");
        QStringList lines;
        for (const QString &k : orderedKeys(o)) {
            const QJsonValue e = o.value(k);
            const bool flat = !e.isObject() && !e.isArray();
            // These four keys hold small objects, which are written whole on the key's own line,
            // as in "font": { "family": "宋体", "size": 10 }.
            const bool small = k == QLatin1String("font") || k == QLatin1String("margins") ||
                               k == QLatin1String("frame") || k == QLatin1String("cutLine");
            lines << inner + scalarText(k) + QStringLiteral(": ") +
                         (flat || small ? oneLine(e) : written(e, indent + 1));
        }
        return QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + QLatin1Char('\n') + pad + QLatin1Char('}');
    }
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        if (a.isEmpty())
            return QStringLiteral("[]");
        QStringList lines;
        for (const QJsonValue &e : a)
            lines << inner + oneLine(e);
        return QStringLiteral("[\n") + lines.join(QStringLiteral(",\n")) + QLatin1Char('\n') + pad + QLatin1Char(']');
    }
    return scalarText(v);
}

// Returns node with value placed at the part of path that starts at index at, rebuilding each
// level on the way back up. A segment that reads as a whole number indexes an array, and any other
// segment names an object key. A node of the wrong kind is taken as an empty array or object, so
// whatever was there is replaced.
QJsonValue setIn(const QJsonValue &node, const QStringList &path, qsizetype at, const QJsonValue &value)
{
    if (at == path.size())
        return value;
    bool isIndex = false;
    const int index = path[at].toInt(&isIndex);
    if (isIndex) {
        QJsonArray a = node.toArray();
        // Setting index 3 of a two-element array first appends an empty object at index 2, so the
        // array never has holes.
        while (a.size() <= index)
            a.append(QJsonObject());
        a[index] = setIn(a.at(index), path, at + 1, value);
        return a;
    }
    QJsonObject o = node.toObject();
    const QJsonValue next = setIn(o.value(path[at]), path, at + 1, value);
    // An Undefined value removes the key instead of storing it. The parent object is still
    // inserted, so removing page.width from a document without page leaves "page": {}.
    if (next.isUndefined())
        o.remove(path[at]);
    else
        o.insert(path[at], next);
    return o;
}

SlipFont fontOf(const QJsonValue &v)
{
    const QJsonObject f = v.toObject();
    SlipFont font;
    // A missing family or size keeps the SlipFont default of 宋体 at 10 points; bold is true only
    // when the key holds true.
    font.family = f.value(QStringLiteral("family")).toString(font.family);
    font.size = f.value(QStringLiteral("size")).toDouble(font.size);
    font.bold = f.value(QStringLiteral("bold")).toBool(false);
    return font;
}

QJsonObject fontJson(const SlipFont &font)
{
    QJsonObject f{{QStringLiteral("family"), font.family}, {QStringLiteral("size"), font.size}};
    // bold is written only when it is set, so a plain font keeps just two keys.
    if (font.bold)
        f.insert(QStringLiteral("bold"), true);
    return f;
}

// A length as written: millimetres, or "40%".
QJsonValue lengthJson(double v, bool percent)
{
    // A percentage is written as text with up to six significant digits, such as "40%";
    // millimetres stay a JSON number.
    return percent ? QJsonValue(QString::number(v, 'g', 6) + QLatin1Char('%')) : QJsonValue(v);
}

double lengthOf(const QJsonValue &v, bool *percent)
{
    *percent = v.isString();
    // Any string is taken as a percentage: its last character is dropped and the rest is read as a
    // number, so " 40 % " gives 40. Text that does not read as a number gives 0, and a missing
    // value gives 0 millimetres.
    return v.isString() ? v.toString().trimmed().chopped(1).trimmed().toDouble() : v.toDouble();
}

} // namespace

PaySlipLayout PaySlipLayout::fromText(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // A text that parses but holds an array rather than an object is refused as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw AppError(QStringLiteral("工资条模板不是JSON格式的文字"));
    PaySlipLayout l;
    l.m_doc = doc.object();
    return l;
}

QByteArray PaySlipLayout::toText() const
{
    // The written file ends with a newline after the closing brace.
    return (written(m_doc, 0) + QLatin1Char('\n')).toUtf8();
}

// Walks the path one segment at a time; a segment that reads as a whole number is always taken as
// an array index, never as an object key. A missing step yields Undefined, which the getters turn
// into their defaults.
QJsonValue PaySlipLayout::at(const QStringList &path) const
{
    QJsonValue v = m_doc;
    for (const QString &key : path) {
        bool isIndex = false;
        const int index = key.toInt(&isIndex);
        v = isIndex ? v.toArray().at(index) : v.toObject().value(key);
    }
    return v;
}

void PaySlipLayout::setAt(const QStringList &path, const QJsonValue &value)
{
    m_doc = setIn(m_doc, path, 0, value).toObject();
}

// --- The page.

QString PaySlipLayout::pageSize() const
{
    return at({QStringLiteral("page"), QStringLiteral("size")}).toString();
}

void PaySlipLayout::setPageSize(const QString &size)
{
    // Width and height are removed so that the named size is the only size the page keeps.
    setAt({QStringLiteral("page"), QStringLiteral("width")}, QJsonValue::Undefined);
    setAt({QStringLiteral("page"), QStringLiteral("height")}, QJsonValue::Undefined);
    setAt({QStringLiteral("page"), QStringLiteral("size")}, size);
}

bool PaySlipLayout::landscape() const
{
    return at({QStringLiteral("page"), QStringLiteral("orientation")}).toString() == QLatin1String("landscape");
}

void PaySlipLayout::setLandscape(bool landscape)
{
    setAt({QStringLiteral("page"), QStringLiteral("orientation")},
          landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
}

int PaySlipLayout::slipsPerPage() const
{
    return at({QStringLiteral("page"), QStringLiteral("slipsPerPage")}).toInt(0);
}

void PaySlipLayout::setSlipsPerPage(int count)
{
    // A count of zero or less removes the key, which slipsPerPage() reads back as 0.
    setAt({QStringLiteral("page"), QStringLiteral("slipsPerPage")}, count > 0 ? QJsonValue(count) : QJsonValue::Undefined);
}

double PaySlipLayout::gap() const
{
    return at({QStringLiteral("cutLine"), QStringLiteral("gap")}).toDouble(0);
}

void PaySlipLayout::setGap(double mm)
{
    setAt({QStringLiteral("cutLine"), QStringLiteral("gap")}, mm);
}

QString PaySlipLayout::cutStyle() const
{
    return at({QStringLiteral("cutLine"), QStringLiteral("style")}).toString(QStringLiteral("none"));
}

void PaySlipLayout::setCutStyle(const QString &style)
{
    setAt({QStringLiteral("cutLine"), QStringLiteral("style")}, style);
}

// --- The table.

QList<BandField> PaySlipLayout::fields() const
{
    QList<BandField> list;
    for (const QJsonValue &v : at({QStringLiteral("column"), QStringLiteral("fields")}).toArray()) {
        const QJsonObject o = v.toObject();
        // A field without a width key reads as width 0.
        list << BandField{o.value(QStringLiteral("field")).toString(), o.value(QStringLiteral("width")).toDouble(0)};
    }
    return list;
}

void PaySlipLayout::setFields(const QList<BandField> &fields)
{
    if (fields.isEmpty()) {
        // With no fields the key is removed rather than left as an empty array, so the slips go
        // back to the wage sheet's columns.
        setAt({QStringLiteral("column"), QStringLiteral("fields")}, QJsonValue::Undefined);
        return;
    }
    QJsonArray a;
    for (const BandField &f : fields) {
        QJsonObject o{{QStringLiteral("field"), f.field}};
        // A width of 0 or less is left out of the field's object.
        if (f.width > 0)
            o.insert(QStringLiteral("width"), f.width);
        a.append(o);
    }
    setAt({QStringLiteral("column"), QStringLiteral("fields")}, a);
}

int PaySlipLayout::cellObject(Cell cell) const
{
    const QJsonArray objects = at({QStringLiteral("column"), QStringLiteral("objects")}).toArray();
    for (qsizetype i = 0; i < objects.size(); ++i)
        if (objects.at(i).toObject().value(QStringLiteral("text")).toString().contains(cell == Cell::Head ? kHead : kCell))
            return int(i);
    return -1;
}

SlipFont PaySlipLayout::font(Cell cell) const
{
    const int i = cellObject(cell);
    return fontOf(at({QStringLiteral("column"), QStringLiteral("objects"), QString::number(i), QStringLiteral("font")}));
}

void PaySlipLayout::setFont(Cell cell, const SlipFont &font)
{
    const int i = cellObject(cell);
    // Without a [head] or [cell] object, the font is not stored anywhere.
    if (i >= 0)
        setAt({QStringLiteral("column"), QStringLiteral("objects"), QString::number(i), QStringLiteral("font")},
              fontJson(font));
}

double PaySlipLayout::height(Cell cell) const
{
    const int i = cellObject(cell);
    // A missing row reads as height 0.
    return i < 0 ? 0
                 : at({QStringLiteral("column"), QStringLiteral("objects"), QString::number(i), QStringLiteral("height")})
                       .toDouble(0);
}

void PaySlipLayout::setHeight(Cell cell, double mm)
{
    const int i = cellObject(cell);
    if (i < 0)
        return;
    // The new height is at least 1 mm, and delta is measured against the old height.
    mm = std::max(kLeastHeight, mm);
    QJsonArray objects = at({QStringLiteral("column"), QStringLiteral("objects")}).toArray();
    QJsonObject o = objects.at(i).toObject();
    const double y = o.value(QStringLiteral("y")).toDouble(0);
    const double bottom = y + o.value(QStringLiteral("height")).toDouble(0);
    const double delta = mm - o.value(QStringLiteral("height")).toDouble(0);
    o.insert(QStringLiteral("height"), mm);
    objects[i] = o;
    // What lies under the row moves with its bottom edge, and the band grows or shrinks.
    for (qsizetype k = 0; k < objects.size(); ++k) {
        QJsonObject other = objects.at(k).toObject();
        const double oy = other.value(QStringLiteral("y")).toDouble(0);
        // Only objects that start at or below the row's old bottom edge move; the 1e-6 allows for
        // rounding. Example: a row at y 5 with height 6 ends at 11. Set to 8, delta is 2, so an
        // object at y 11 moves to 13 and one at y 10 stays.
        if (k != i && oy >= bottom - 1e-6) {
            other.insert(QStringLiteral("y"), oy + delta);
            objects[k] = other;
        }
    }
    setAt({QStringLiteral("column"), QStringLiteral("objects")}, objects);
    const double band = at({QStringLiteral("column"), QStringLiteral("height")}).toDouble(0);
    // The column band takes the same delta, so a 20 mm band becomes 22 mm in the example above,
    // but it never drops below 1 mm.
    setAt({QStringLiteral("column"), QStringLiteral("height")}, std::max(kLeastHeight, band + delta));
}

QString PaySlipLayout::valueFormat() const
{
    const int i = cellObject(Cell::Value);
    return at({QStringLiteral("column"), QStringLiteral("objects"), QString::number(i), QStringLiteral("format")}).toString();
}

void PaySlipLayout::setValueFormat(const QString &format)
{
    const int i = cellObject(Cell::Value);
    if (i >= 0)
        setAt({QStringLiteral("column"), QStringLiteral("objects"), QString::number(i), QStringLiteral("format")},
              format.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(format));
}

// --- Title line and footer.

QString PaySlipLayout::bandKey(Band band) const
{
    // The title line is stored under master and the footer under masterFooter.
    return band == Band::Title ? QStringLiteral("master") : QStringLiteral("masterFooter");
}

QList<SlipBox> PaySlipLayout::boxes(Band band) const
{
    QList<SlipBox> list;
    for (const QJsonValue &v : at({bandKey(band), QStringLiteral("objects")}).toArray()) {
        const QJsonObject o = v.toObject();
        SlipBox b;
        b.text = o.value(QStringLiteral("text")).toString();
        b.x = lengthOf(o.value(QStringLiteral("x")), &b.xPercent);
        // Without a width key the box keeps SlipBox's -1 and runs to the right edge. For a box at
        // x 0, the unit of x follows the width: a 30 mm width makes xPercent false, and a missing
        // width makes it true.
        if (o.contains(QStringLiteral("width")))
            b.width = lengthOf(o.value(QStringLiteral("width")), &b.widthPercent);
        // The left edge is the left edge in either unit: it is taken in the width's.
        if (b.x == 0)
            b.xPercent = b.width < 0 || b.widthPercent;
        b.font = fontOf(o.value(QStringLiteral("font")));
        // y and height are not read into the box; boxJson() keeps them from the stored object.
        b.align = o.value(QStringLiteral("align")).toString(QStringLiteral("left"));
        list << b;
    }
    return list;
}

QJsonObject PaySlipLayout::boxJson(const SlipBox &box, const QJsonObject &kept) const
{
    // Starting from the stored object keeps y, height and every key the window does not show, such
    // as frame or fill.
    QJsonObject o = kept;
    o.insert(QStringLiteral("text"), box.text);
    o.insert(QStringLiteral("x"), lengthJson(box.x, box.xPercent));
    // A width below 0 removes the key, so the box runs to the right edge again.
    if (box.width < 0)
        o.remove(QStringLiteral("width"));
    else
        o.insert(QStringLiteral("width"), lengthJson(box.width, box.widthPercent));
    o.insert(QStringLiteral("font"), fontJson(box.font));
    o.insert(QStringLiteral("align"), box.align);
    return o;
}

void PaySlipLayout::setBox(Band band, int index, const SlipBox &box)
{
    const QStringList path{bandKey(band), QStringLiteral("objects"), QString::number(index)};
    // An index past the end pads the array with empty objects through setIn() before the box is
    // written.
    setAt(path, boxJson(box, at(path).toObject()));
}

void PaySlipLayout::addBox(Band band, const SlipBox &box)
{
    // A band of zero height first gets 8 mm, so the new box has room.
    double height = bandHeight(band);
    if (height <= 0) {
        height = kNewBandHeight;
        setAt({bandKey(band), QStringLiteral("height")}, height);
    }
    // At the right end of what the band holds, in shares of the slip's width.
    double right = 0;
    // Only boxes placed in percent count toward the right end, and boxes placed in millimetres are
    // ignored. A box with a percent width counts as x plus its width; one with a millimetre width,
    // or one running to the right edge, counts only by its x.
    for (const SlipBox &b : boxes(band))
        if (b.xPercent && b.widthPercent && b.width > 0)
            right = std::max(right, b.x + b.width);
        else if (b.xPercent)
            right = std::max(right, b.x);
    SlipBox placed = box;
    placed.xPercent = placed.widthPercent = true;
    // The given box's x and width are replaced, and only its text, font and align are kept. It
    // starts no further right than 90%, so it is at least 10% wide. Example: boxes at 0% wide 40%
    // and at 40% wide 30% give right 70, so the new box spans 70% to 100%.
    placed.x = std::min(right, 100 - kLeastShare);
    placed.width = 100 - placed.x;
    // The new box sits at the top of the band, 1 mm shorter than the band but at least 1 mm high.
    QJsonObject o{{QStringLiteral("y"), 0}, {QStringLiteral("height"), std::max(kLeastHeight, height - 1)}};
    QJsonArray objects = at({bandKey(band), QStringLiteral("objects")}).toArray();
    objects.append(boxJson(placed, o));
    setAt({bandKey(band), QStringLiteral("objects")}, objects);
}

void PaySlipLayout::removeBox(Band band, int index)
{
    QJsonArray objects = at({bandKey(band), QStringLiteral("objects")}).toArray();
    // An index out of range leaves the band unchanged.
    if (index < 0 || index >= objects.size())
        return;
    objects.removeAt(index);
    setAt({bandKey(band), QStringLiteral("objects")}, objects);
}

void PaySlipLayout::swapBoxes(Band band, int index)
{
    QList<SlipBox> list = boxes(band);
    // The swap needs both the box at index and one to its right; otherwise nothing changes.
    if (index < 0 || index + 1 >= list.size())
        return;
    SlipBox left = list[index], right = list[index + 1];
    // The boxes can be laid end to end only when both x values share a unit and each box has a
    // width in that same unit.
    const bool sameUnits = left.xPercent == right.xPercent && left.width >= 0 && right.width >= 0 &&
                           left.widthPercent == left.xPercent && right.widthPercent == right.xPercent;
    const double start = std::min(left.x, right.x);
    if (sameUnits) {
        right.x = start;
        // Example: left at 0% wide 40%, right at 40% wide 60%. Right moves to 0 and left moves to
        // 60, so together they still span 0% to 100%.
        left.x = start + right.width;
    } else {
        // Otherwise the two boxes only trade starting points, each with its unit, and keep their
        // widths.
        std::swap(left.x, right.x);
        std::swap(left.xPercent, right.xPercent);
    }
    QJsonArray objects = at({bandKey(band), QStringLiteral("objects")}).toArray();
    // Each box is written over the stored object it came from and then placed in the other's slot,
    // so its y, height and hidden keys travel with it.
    const QJsonObject a = boxJson(right, objects.at(index + 1).toObject());
    const QJsonObject b = boxJson(left, objects.at(index).toObject());
    objects[index] = a;
    objects[index + 1] = b;
    setAt({bandKey(band), QStringLiteral("objects")}, objects);
}

double PaySlipLayout::bandHeight(Band band) const
{
    return at({bandKey(band), QStringLiteral("height")}).toDouble(0);
}

void PaySlipLayout::setBandHeight(Band band, double mm)
{
    // Heights below 0 become 0, and delta is measured against the old height.
    mm = std::max(0.0, mm);
    const double delta = mm - bandHeight(band);
    QJsonArray objects = at({bandKey(band), QStringLiteral("objects")}).toArray();
    for (qsizetype i = 0; i < objects.size(); ++i) {
        QJsonObject o = objects.at(i).toObject();
        const double y = o.value(QStringLiteral("y")).toDouble(0);
        // Each box changes by the same delta but stays between 1 mm and the room left below its
        // top. Example: the band grows from 8 to 12 mm, and a box at y 2 with height 7 would reach
        // 11, so it is held at 10.
        const double h = std::clamp(o.value(QStringLiteral("height")).toDouble(0) + delta, kLeastHeight,
                                    std::max(kLeastHeight, mm - y));
        o.insert(QStringLiteral("height"), h);
        objects[i] = o;
    }
    // A band without objects gets no empty objects array written into it.
    if (!objects.isEmpty())
        setAt({bandKey(band), QStringLiteral("objects")}, objects);
    setAt({bandKey(band), QStringLiteral("height")}, mm);
}
