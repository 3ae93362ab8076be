#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

enum class ParamId : int;
enum class AuditKind;

// The three flat code tables edited in place (departments, product specs, common processes):
// one description each, and the rules their editor applies before a row is saved or deleted.
struct CodeTableColumn {
    QString field;
    QString title;
    int width;
    int maxLength;
};

struct CodeTableSpec {
    enum class DeleteGuard {
        DatabaseRefusal,  // delete; any refusal by the database reads "删除失败，正在使用！"
        SpecHasProcesses, // refused with "正在使用，不能删除！" while the spec has processes
        None,
    };

    // The operation log's kinds for a row added, modified and deleted.
    struct LogKinds {
        AuditKind added, modified, deleted;
    };

    QString formClass;
    QString caption;
    QString frameCaption;
    QString table;
    QString codeField;
    QString nameField;
    QList<CodeTableColumn> columns; // code, name[, unit]
    ParamId widthParam;             // width of proposed codes
    bool codeEditableAfterSave;
    DeleteGuard deleteGuard;
    LogKinds logKinds;

    static const CodeTableSpec &departments();
    static const CodeTableSpec &specs();
    static const CodeTableSpec &commonProcesses();
    static const CodeTableSpec &defectReasons();
};

// The code proposed for a new row.
QString ProposedCode(const QSqlDatabase &db, const CodeTableSpec &spec);

// Checks a row before it is saved and returns the message that refuses it, or empty text.
// In order: empty code "编码不能为空", empty name "名称不能为空", texts too long, and, when
// inserting or when the code was changed, "编码已存在". Neither code nor name is trimmed.
// values holds the row's field values by field name.
QString CheckCodeRow(const QSqlDatabase &db, const CodeTableSpec &spec, bool inserting, const QString &oldCode,
                     const QMap<QString, QString> &values);

// The message that refuses deleting the row with this code beforehand, or empty text.
QString CheckCodeRowDelete(const QSqlDatabase &db, const CodeTableSpec &spec, const QString &code);

// The operation log's entry for a row the editor wrote (RecordSet::onRowWritten): every column of
// a row added or deleted, the columns a modify changed with their values before and after. In the
// caller's transaction.
void LogCodeRowWrite(const QSqlDatabase &db, const CodeTableSpec &spec, const QVariantMap &before,
                     const QVariantMap &after);

// Text shown when the database itself refuses a department deletion.
QString DepartDeleteFailedText();
