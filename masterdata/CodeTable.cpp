/*
 * Defines the four code table descriptions as function-local statics, built once on first call and
 * returned by reference, so an editor may keep a reference to one for its whole life. Also defines
 * the checks and log entries applied to their rows. The editor calls ProposedCode for a new row,
 * CheckCodeRow before each post, CheckCodeRowDelete before a delete and LogCodeRowWrite after each
 * write. Each of these is driven only by the fields of the spec it is given.
 */
#include "masterdata/CodeTable.h"

#include "store/AuditLog.h"
#include "store/CodeKey.h"
#include "store/DBFun.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/SystemParams.h"

#include <QMap>

const CodeTableSpec &CodeTableSpec::departments()
{
    // Departments keep an editable code after saving. DatabaseRefusal means nothing is checked
    // before a delete; the editor shows DepartDeleteFailedText when the database refuses it.
    static const CodeTableSpec s{
        QStringLiteral("TfrmDepart"),
        QStringLiteral("部门设置"),
        QStringLiteral("部门列表"),
        QStringLiteral("depart"),
        QStringLiteral("bmcode"),
        QStringLiteral("bmname"),
        {{QStringLiteral("bmcode"), QStringLiteral("部门编码"), 142, FieldLimits::Code},
         {QStringLiteral("bmname"), QStringLiteral("部门名称"), 408, FieldLimits::DepartName}},
        ParamId::DepartCodeWidth,
        true,
        DeleteGuard::DatabaseRefusal,
        {AuditKind::DepartAdded, AuditKind::DepartModified, AuditKind::DepartDeleted},
    };
    return s;
}

const CodeTableSpec &CodeTableSpec::specs()
{
    // Product specs forbid changing a saved code, so the editor makes the code column read-only
    // except on a new row. A delete is refused beforehand while the spec has processes.
    static const CodeTableSpec s{
        QStringLiteral("TfrmJjgz"),
        QStringLiteral("产品规格设置"),
        QStringLiteral("产品规格列表"),
        QStringLiteral("jjgz"),
        QStringLiteral("gzcode"),
        QStringLiteral("gzname"),
        {{QStringLiteral("gzcode"), QStringLiteral("规格编码"), 142, FieldLimits::Code},
         {QStringLiteral("gzname"), QStringLiteral("规格名称"), 408, FieldLimits::SpecName}},
        ParamId::SpecCodeWidth,
        false,
        DeleteGuard::SpecHasProcesses,
        {AuditKind::SpecAdded, AuditKind::SpecModified, AuditKind::SpecDeleted},
    };
    return s;
}

const CodeTableSpec &CodeTableSpec::commonProcesses()
{
    // The unit column is neither the code nor the name field, so CheckCodeRow checks only its
    // length and it may be left empty.
    static const CodeTableSpec s{
        QStringLiteral("TfrmJjgxDef"),
        QStringLiteral("常用工序设置"),
        QStringLiteral("工序列表"),
        QStringLiteral("jjgxdef"),
        QStringLiteral("gxcode"),
        QStringLiteral("gxname"),
        {{QStringLiteral("gxcode"), QStringLiteral("工序编码"), 142, FieldLimits::Code},
         {QStringLiteral("gxname"), QStringLiteral("工序名称"), 230, FieldLimits::ProcessName},
         {QStringLiteral("unit"), QStringLiteral("计价单位"), 100, FieldLimits::Unit}},
        ParamId::SpecCodeWidth, // the same width as product specs
        true,
        DeleteGuard::None,
        {AuditKind::CommonProcessAdded, AuditKind::CommonProcessModified, AuditKind::CommonProcessDeleted},
    };
    return s;
}

// The reasons a defect deduction may give. A record keeps the reason's text, so a reason may be
// renamed or deleted whatever records gave it.
const CodeTableSpec &CodeTableSpec::defectReasons()
{
    // With DeleteGuard::None a delete goes ahead unchecked, and a refusal by the database is not
    // translated by the editor.
    static const CodeTableSpec s{
        QStringLiteral("TfrmDefectReason"),
        QStringLiteral("次品原因"),
        QStringLiteral("次品原因列表"),
        QStringLiteral("jjreason"),
        QStringLiteral("rscode"),
        QStringLiteral("rsname"),
        {{QStringLiteral("rscode"), QStringLiteral("原因编码"), 142, FieldLimits::Code},
         {QStringLiteral("rsname"), QStringLiteral("原因"), 408, FieldLimits::DefectReason}},
        ParamId::SpecCodeWidth,
        true,
        DeleteGuard::None,
        {AuditKind::DefectReasonAdded, AuditKind::DefectReasonModified, AuditKind::DefectReasonDeleted},
    };
    return s;
}

QString ProposedCode(const QSqlDatabase &db, const CodeTableSpec &spec)
{
    // Common processes and defect reasons both name SpecCodeWidth, so they propose codes as wide
    // as product specs.
    return NextCode(db, spec.table, spec.codeField, spec.widthParam);
}

QString CheckCodeRow(const QSqlDatabase &db, const CodeTableSpec &spec, bool inserting, const QString &oldCode,
                     const QMap<QString, QString> &values)
{
    // A field missing from values reads as empty text, so a row without a code is refused like an
    // empty one.
    const QString code = values.value(spec.codeField);
    if (code.isEmpty())
        return QStringLiteral("编码不能为空");
    if (values.value(spec.nameField).isEmpty())
        return QStringLiteral("名称不能为空");
    // Lengths are checked in column order, and the first column that is too long gives the
    // message.
    for (const CodeTableColumn &c : spec.columns) {
        const QString tooLong = FieldLimits::CheckLength(values.value(c.field), c.maxLength, c.title);
        if (!tooLong.isEmpty())
            return tooLong;
    }
    // A code that differs only in letter case is the same code to the database; the row
    // itself must not count as its own duplicate then.
    const bool codeChanged = inserting || !SameCode(code, oldCode);
    if (codeChanged) {
        // Table and field names are spliced into the SQL, so they pass CheckedIdentifier; the code
        // itself is bound. For example, a row read as 05 and saved as 06 is refused when another
        // row already has 06.
        SqlQuery q(db, QStringLiteral("select 1 from %1 where %2=:code limit 1")
                           .arg(CheckedIdentifier(spec.table), CheckedIdentifier(spec.codeField)));
        q.bind(QStringLiteral(":code"), code).exec();
        if (q.next())
            return QStringLiteral("编码已存在");
    }
    return QString();
}

QString CheckCodeRowDelete(const QSqlDatabase &db, const CodeTableSpec &spec, const QString &code)
{
    // Only the SpecHasProcesses guard checks anything beforehand; every other guard returns empty
    // text and lets the delete run.
    if (spec.deleteGuard == CodeTableSpec::DeleteGuard::SpecHasProcesses && SpecHasProcesses(db, code))
        return QStringLiteral("正在使用，不能删除！");
    return QString();
}

void LogCodeRowWrite(const QSqlDatabase &db, const CodeTableSpec &spec, const QVariantMap &before,
                     const QVariantMap &after)
{
    // Builds title and value pairs in column order, so the log shows column titles rather than
    // field names.
    const auto values = [&](const QVariantMap &row) {
        AuditLog::FieldValues fields;
        for (const CodeTableColumn &c : spec.columns)
            fields.append({c.title, row.value(c.field).toString()});
        return fields;
    };
    // On a delete, after is empty, so the object is named from the row as it was before.
    const QVariantMap &row = after.isEmpty() ? before : after;
    const QString object = BracketText(row.value(spec.codeField).toString(), row.value(spec.nameField).toString());
    // Empty before means added and empty after means deleted. With both present, an entry is
    // written only when some column changed, so saving an untouched row logs nothing.
    if (before.isEmpty())
        AuditLog::append(db, {spec.logKinds.added, object, AuditLog::fields(values(after))});
    else if (after.isEmpty())
        AuditLog::append(db, {spec.logKinds.deleted, object, AuditLog::fields(values(before))});
    else if (const QString changed = AuditLog::changes(values(before), values(after)); !changed.isEmpty())
        AuditLog::append(db, {spec.logKinds.modified, object, changed});
}

QString DepartDeleteFailedText()
{
    return QStringLiteral("删除失败，正在使用！");
}
