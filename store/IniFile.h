#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A Windows-style initialisation file kept in its plain form: "[Section]" lines and
// "key=value" lines, values stored exactly as given (a value such as d:\ stays d:\), UTF-8.
// A line that is not UTF-8 reads as GB18030 (Notepad's ANSI on Chinese Windows).
// Section and key names match without regard to letter case, as the profile functions do.
// Lines the program does not touch (comments, other sections) are kept byte for byte.
class IniFile {
public:
    explicit IniFile(const QString &path);

    // The value, or defaultValue when the file, the section or the key is missing.
    QString read(const QString &section, const QString &key, const QString &defaultValue) const;

    // Writes the value, creating the file, section or key as needed. The file is replaced
    // atomically; throws AppError when it cannot be written.
    void write(const QString &section, const QString &key, const QString &value) const;

private:
    QList<QByteArray> loadLines() const;
    QString m_path;
};
