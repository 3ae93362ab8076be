/*
 * Reads and edits an INI file one line at a time. loadLines returns the raw byte lines, and read
 * and write decode each line only to inspect it, trying UTF-8 first and falling back to GB18030.
 * Because of that, any line write does not replace or insert goes back out with the bytes it had.
 * write edits the first section that matches, adds the key to it, or appends a new section, then
 * saves the whole file through QSaveFile. Every call reads the file again; the object holds
 * nothing but the path.
 */
#include "store/IniFile.h"

#include "store/AppError.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <sys/stat.h>

namespace {

QString lineText(const QByteArray &line)
{
    // Stateless decoding means an invalid sequence raises hasError for this line alone; when
    // GB18030 is not available, the UTF-8 text with its replacement characters is used.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(line);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    return gb.isValid() ? gb(line) : text;
}

bool isSectionLine(const QString &trimmed, QString *name)
{
    // The name inside the brackets is trimmed, so "[ Main ]" matches a section named "Main".
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
        *name = trimmed.mid(1, trimmed.size() - 2).trimmed();
        return true;
    }
    return false;
}

// Splits "key=value"; false for blank lines, comments and lines without "=".
bool splitKeyLine(const QString &line, QString *key, QString *value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // An "=" at position 0 leaves no key, so such a line is skipped like a comment.
    if (eq <= 0)
        return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
    return true;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path) {}

// The lines as the file holds them: each is decoded only to be looked at.
QList<QByteArray> IniFile::loadLines() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // CRLF is turned into LF before splitting, and the empty piece after a final newline is
    // dropped, so a save does not add a blank line each time.
    bytes.replace("\r\n", "\n");
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString IniFile::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    bool inSection = false;
    for (const QByteArray &bytes : loadLines()) {
        const QString line = lineText(bytes);
        QString name;
        if (isSectionLine(line.trimmed(), &name)) {
            // inSection is reset at every header, so a section name that appears twice is searched
            // in both places, and the first matching key in file order wins.
            inSection = sameName(name, section);
            continue;
        }
        QString k, v;
        if (inSection && splitKeyLine(line, &k, &v) && sameName(k, key))
            return v;
    }
    return defaultValue;
}

void IniFile::write(const QString &section, const QString &key, const QString &value) const
{
    QList<QByteArray> lines = loadLines();
    const QByteArray newLine = (key + QLatin1Char('=') + value).toUtf8();

    qsizetype sectionStart = -1; // line index of the section header
    qsizetype sectionEnd = lines.size(); // one past its last line
    bool done = false;
    // Only the first matching section is edited: sectionStart is set once, and the next header
    // after it ends the loop.
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        const QString line = lineText(lines[i]);
        QString name;
        if (isSectionLine(line.trimmed(), &name)) {
            if (sectionStart >= 0) {
                sectionEnd = i;
                break;
            }
            if (sameName(name, section))
                sectionStart = i;
            continue;
        }
        QString k, v;
        if (sectionStart >= 0 && splitKeyLine(line, &k, &v) && sameName(k, key)) {
            // The replaced line loses its original spacing, since it is rebuilt as key=value.
            lines[i] = newLine;
            done = true;
        }
    }
    if (!done) {
        if (sectionStart < 0) {
            // A blank line is put before a new section unless the file is empty or already ends
            // with a blank line.
            if (!lines.isEmpty() && !lineText(lines.last()).trimmed().isEmpty())
                lines << QByteArray();
            lines << (QLatin1Char('[') + section + QLatin1Char(']')).toUtf8() << newLine;
        } else {
            // Keep blank lines that separate sections after the new key.
            qsizetype at = sectionEnd;
            // Example: header at 0, key at 1, blank at 2, next header at 3 gives sectionEnd 3; at
            // steps back to 2, so the new key goes in at 2 and the blank stays before the next
            // header.
            while (at > sectionStart + 1 && lineText(lines[at - 1]).trimmed().isEmpty())
                --at;
            lines.insert(at, newLine);
        }
    }

    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法写入文件 %1（%2）").arg(m_path, f.errorString()));
    // The settings name the database and its server: for their owner alone, whatever the umask.
    ::fchmod(f.handle(), 0600);
    // Every line, the last one included, is written with a CRLF ending, so lines that had only LF
    // come back as CRLF.
    f.write(lines.join("\r\n") + "\r\n");
    // If the commit fails, the file on disk is left as it was.
    if (!f.commit())
        throw AppError(QStringLiteral("无法写入文件 %1（%2）").arg(m_path, f.errorString()));
}
