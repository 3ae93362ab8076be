#include "shell/ExcelExport.h"

#include "store/AppError.h"
#include "store/GridModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

ExportTable ExportTable::fromModel(const GridModel &model)
{
    ExportTable t;
    const QList<int> shown = model.visibleColumns();
    for (int c : shown) {
        const GridColumn &col = model.column(c);
        // The display format goes with the column's numbers; text and date columns give text.
        const bool numbers = model.mayHoldNumbers(c);
        t.columns << ExportColumn{col.title, col.width, numbers ? col.format : QString()};
    }
    const int rows = model.rowCount();
    t.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList row;
        row.reserve(shown.size());
        for (int c : shown)
            row << (model.isNumericCell(r, c) ? model.rawValue(r, c) : QVariant(model.displayText(r, c)));
        t.rows << row;
    }
    return t;
}

ExcelFormat ExcelFormatOf(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? ExcelFormat::Xlsx : ExcelFormat::Xls;
}

void WriteExcelFile(const QString &fileName, const ExportTable &table, ExcelFormat format)
{
    const QFileInfo target(fileName);
    QString tmpName;
    {
        QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".XXXXXX"));
        tmp.setAutoRemove(false);
        if (!tmp.open())
            throw AppError(QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName)));
        tmpName = tmp.fileName();
    }
    try {
        if (format == ExcelFormat::Xlsx)
            WriteXlsxFile(tmpName, table);
        else
            WriteXlsFile(tmpName, table);
        QFile::setPermissions(tmpName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // rename() replaces the old file in one step: readers see the old or the new file.
        if (std::rename(QFile::encodeName(tmpName).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
            throw AppError(QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName)));
    } catch (...) {
        QFile::remove(tmpName);
        throw;
    }
}
