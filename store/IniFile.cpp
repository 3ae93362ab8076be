#include "store/IniFile.h"

#include "store/AppError.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool isSectionLine(const QString &trimmed, QString *name)
{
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

QStringList IniFile::loadLines() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString IniFile::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    bool inSection = false;
    for (const QString &line : loadLines()) {
        QString name;
        if (isSectionLine(line.trimmed(), &name)) {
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
    QStringList lines = loadLines();
    const QString newLine = key + QLatin1Char('=') + value;

    qsizetype sectionStart = -1; // line index of the section header
    qsizetype sectionEnd = lines.size(); // one past its last line
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        QString name;
        if (isSectionLine(lines[i].trimmed(), &name)) {
            if (sectionStart >= 0) {
                sectionEnd = i;
                break;
            }
            if (sameName(name, section))
                sectionStart = i;
            continue;
        }
        QString k, v;
        if (sectionStart >= 0 && splitKeyLine(lines[i], &k, &v) && sameName(k, key)) {
            lines[i] = newLine;
            done = true;
        }
    }
    if (!done) {
        if (sectionStart < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QString();
            lines << QLatin1Char('[') + section + QLatin1Char(']') << newLine;
        } else {
            // Keep blank lines that separate sections after the new key.
            qsizetype at = sectionEnd;
            while (at > sectionStart + 1 && lines[at - 1].trimmed().isEmpty())
                --at;
            lines.insert(at, newLine);
        }
    }

    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法写入文件 %1（%2）").arg(m_path, f.errorString()));
    f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    if (!f.commit())
        throw AppError(QStringLiteral("无法写入文件 %1（%2）").arg(m_path, f.errorString()));
}
