#include "maintenance/DatabaseCheck.h"

#include "store/AppError.h"
#include "store/Password.h"
#include "store/PieceTotals.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "store/SqliteHandle.h"
#include "store/Transaction.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QUuid>
#include <sqlite3.h>

namespace {

const QString kDamaged = QStringLiteral("数据库文件已损坏");

// A check may take 30 seconds and one more for every 4 MiB of the file: a quick check reads
// far faster than that, while a file made to be slow (a CHECK constraint that costs a second a
// row) is stopped instead of holding the program for hours.
int defaultTimeLimitMs(qint64 size)
{
    return int(qMin<qint64>(30000 + size / (4 << 20) * 1000, 3600000));
}

quint32 bigEndian(const QByteArray &bytes, int at, int width)
{
    quint32 v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

// A connection of its own on a file, removed again when it goes.
class Connection {
public:
    explicit Connection(const QString &path)
        : m_name(QStringLiteral("check-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        m_open = db.open();
    }
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
};

// Stops the statements of a connection once the time is up.
struct Deadline {
    QElapsedTimer clock;
    qint64 limitMs = 0;
    bool passed = false;
};

int overDeadline(void *state)
{
    auto *d = static_cast<Deadline *>(state);
    if (d->clock.elapsed() > d->limitMs)
        d->passed = true;
    return d->passed ? 1 : 0;
}

// SQL text as SQLite keeps it, in one spelling: lower case, one blank between words and none
// beside brackets and commas.
QString normalised(const QString &sql)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression aroundPunctuation(QStringLiteral("\\s*([(),])\\s*"));
    QString s = sql.toLower();
    s.replace(blanks, QStringLiteral(" "));
    s.replace(aroundPunctuation, QStringLiteral("\\1"));
    s = s.trimmed();
    while (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    return s.trimmed();
}

struct SchemaObject {
    QString type; // table, index, trigger, view
    QString name;
    QString table;
    QString sql; // normalised
};

// Every object of the database by type and name (names compare without regard to case).
QList<SchemaObject> objectsOf(const QSqlDatabase &db)
{
    QList<SchemaObject> objects;
    SqlQuery q(db, QStringLiteral("select type, name, tbl_name, sql from sqlite_master order by rowid"));
    q.exec();
    while (q.next())
        objects.append({q.value(0).toString().toLower(), q.value(1).toString(), q.value(2).toString().toLower(),
                        normalised(q.value(3).toString())});
    return objects;
}

QString keyOf(const SchemaObject &o)
{
    return o.type + QLatin1Char(':') + o.name.toLower();
}

QString typeWord(const QString &type)
{
    if (type == QLatin1String("table"))
        return QStringLiteral("数据表");
    if (type == QLatin1String("index"))
        return QStringLiteral("索引");
    if (type == QLatin1String("trigger"))
        return QStringLiteral("触发器");
    if (type == QLatin1String("view"))
        return QStringLiteral("视图");
    return type;
}

struct Column {
    QString name;
    QString type;
    bool notNull = false;
    QVariant defaultValue;
    int pk = 0;
};

QList<Column> columnsOf(const QSqlDatabase &db, const QString &table)
{
    QList<Column> columns;
    SqlQuery q(db, QStringLiteral("select name, type, \"notnull\", dflt_value, pk from pragma_table_info(:t)"));
    q.bind(QStringLiteral(":t"), table);
    q.exec();
    while (q.next())
        columns.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() != 0, q.value(3),
                        q.value(4).toInt()});
    return columns;
}

const Column *findColumn(const QList<Column> &columns, const QString &name)
{
    for (const Column &c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// A wage item column of gzdata, as the wage item editor adds it: f + number, numeric
// ("float default 0") or text ("varchar(width)").
bool isItemColumn(const Column &c)
{
    static const QRegularExpression name(QStringLiteral("^f[1-9][0-9]{0,8}$"));
    static const QRegularExpression text(QStringLiteral("^varchar\\([1-9][0-9]{0,3}\\)$"));
    if (!name.match(c.name).hasMatch() || c.notNull || c.pk != 0)
        return false;
    const QString type = c.type.toLower();
    if (type == QLatin1String("float"))
        return c.defaultValue.toString() == QLatin1String("0");
    return text.match(type).hasMatch() && c.defaultValue.isNull();
}

// What differs between a table of the candidate and ours, column by column; the table's text
// decides whether anything else (a constraint) differs.
QStringList tableDifferences(const QSqlDatabase &candidate, const QSqlDatabase &reference, const SchemaObject &ours,
                             const SchemaObject &theirs)
{
    const bool wages = ours.name.compare(QLatin1String("gzdata"), Qt::CaseInsensitive) == 0;
    const QList<Column> want = columnsOf(reference, ours.name);
    const QList<Column> have = columnsOf(candidate, ours.name);
    QStringList found;
    for (const Column &c : want)
        if (!findColumn(have, c.name))
            found << QStringLiteral("数据表 %1 缺少列 %2").arg(ours.name, c.name);
    for (const Column &c : have) {
        const Column *own = findColumn(want, c.name);
        if (!own) {
            if (!wages)
                found << QStringLiteral("数据表 %1 多出列 %2").arg(ours.name, c.name);
            else if (!isItemColumn(c))
                found << QStringLiteral("数据表 %1 的列 %2 不是工资项目列").arg(ours.name, c.name);
        } else if (own->type.compare(c.type, Qt::CaseInsensitive) != 0) {
            found << QStringLiteral("数据表 %1 的列 %2 的类型为 %3（应为 %4）")
                         .arg(ours.name, c.name, c.type.isEmpty() ? QStringLiteral("空") : c.type.toLower(),
                              own->type.toLower());
        }
    }
    if (!found.isEmpty())
        return found;

    bool same = theirs.sql == ours.sql;
    if (wages) {
        // Our table, then the item columns in the words the wage item editor adds them with (as
        // normalised: no blank after a bracket).
        QString head = ours.sql;
        head.chop(1); // ")"
        static const QString items =
            QStringLiteral("(,f[1-9][0-9]{0,8} (float default 0|varchar\\([1-9][0-9]{0,3}\\)(collate nocase)?))*\\)");
        same = QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(head) + items + QLatin1Char('$'))
                   .match(theirs.sql)
                   .hasMatch();
    }
    if (!same)
        found << QStringLiteral("数据表 %1 的定义（约束、列的顺序或属性）与本程序的不同").arg(ours.name);
    return found;
}

} // namespace

qint64 DeclaredDatabaseSize(const QByteArray &header)
{
    static const QByteArray kMagic("SQLite format 3", 16); // with its closing zero byte
    if (header.size() < 100 || !header.startsWith(kMagic))
        return -1;
    quint32 pageSize = bigEndian(header, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return -1;
    const quint32 pages = bigEndian(header, 28, 4);
    // The page count is kept only by writers that also stamp "version valid for" with the
    // change counter; SQLite has done so since 2010, and so every file of ours.
    if (pages == 0 || bigEndian(header, 24, 4) != bigEndian(header, 92, 4))
        return -1;
    return qint64(pages) * pageSize;
}

QStringList SchemaDifferences(const QSqlDatabase &candidate, const QSqlDatabase &reference)
{
    const QList<SchemaObject> ours = objectsOf(reference);
    const QList<SchemaObject> theirs = objectsOf(candidate);
    QHash<QString, const SchemaObject *> ourByKey, theirByKey;
    for (const SchemaObject &o : ours)
        ourByKey.insert(keyOf(o), &o);
    for (const SchemaObject &o : theirs)
        theirByKey.insert(keyOf(o), &o);

    QStringList missing, extra, changed;
    for (const SchemaObject &o : ours) {
        const SchemaObject *t = theirByKey.value(keyOf(o));
        if (!t) {
            missing << QStringLiteral("缺少%1 %2").arg(typeWord(o.type), o.name);
        } else if (o.type == QLatin1String("table")) {
            changed << tableDifferences(candidate, reference, o, *t);
        } else if (t->table != o.table || t->sql != o.sql) {
            changed << QStringLiteral("%1 %2 的定义与本程序的不同").arg(typeWord(o.type), o.name);
        }
    }
    for (const SchemaObject &t : theirs)
        if (!ourByKey.contains(keyOf(t)))
            extra << QStringLiteral("多出%1 %2").arg(typeWord(t.type), t.name);
    return missing + extra + changed;
}

QString CheckDatabaseFile(const QString &path, int timeLimitMs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取数据库文件");
    // SQLite would take an empty or foreign file for a new, empty database.
    const QByteArray header = file.read(100);
    if (!header.startsWith(QByteArray("SQLite format 3", 16)))
        return QStringLiteral("不是数据库文件");
    const qint64 size = file.size();
    file.close();
    // Whatever follows the database's last page is not part of it, and would stay in the file
    // for good (a gigabyte of zeros after a valid database).
    const qint64 declared = DeclaredDatabaseSize(header);
    if (declared < 0 || size < declared)
        return kDamaged;
    if (size > declared)
        return QStringLiteral("文件比其中的数据库长 %1 字节").arg(size - declared);

    Connection candidate(path);
    if (!candidate.isOpen())
        return QStringLiteral("无法打开数据库文件");
    QSqlDatabase db = candidate.db();
    Deadline deadline;
    deadline.limitMs = timeLimitMs >= 0 ? timeLimitMs : defaultTimeLimitMs(size);
    deadline.clock.start();
    sqlite3 *h = SqliteHandle(db);
    if (h)
        sqlite3_progress_handler(h, 1000, overDeadline, &deadline);

    const auto examine = [&]() -> QString {
        // Reading the catalogue is the first thing that fails on a damaged file.
        SqlQuery(db, QStringLiteral("select count(*) from sqlite_master")).scalar();
        const int version = Schema::version(db);
        if (version > Schema::CurrentVersion)
            return QStringLiteral("数据库版本 %1 高于本程序支持的版本 %2").arg(version).arg(Schema::CurrentVersion);

        // Nothing of the file runs before its structure is known to be ours: a trigger, a
        // constraint or a view of another hand would run with every later save.
        // A file may carry the structure of a later version than its stamp says (stamped by
        // hand, or by a program that wrote the stamp only): the upgrade steps take it as it is,
        // so it is ours when it is that of its own version or of any later one.
        QStringList differences;
        for (int v = qMax(version, 1); v <= Schema::CurrentVersion; ++v) {
            Connection reference(QStringLiteral(":memory:"));
            Schema::createAtVersion(reference.db(), v);
            const QStringList found = SchemaDifferences(db, reference.db());
            if (v == qMax(version, 1))
                differences = found;
            if (found.isEmpty()) {
                differences.clear();
                break;
            }
        }
        if (!differences.isEmpty()) {
            const qsizetype shown = qMin<qsizetype>(differences.size(), 3);
            QString text = QStringLiteral("不是本程序的数据库：") + differences.mid(0, shown).join(QStringLiteral("；"));
            if (differences.size() > shown)
                text += QStringLiteral("等 %1 处不同").arg(differences.size());
            return text;
        }
        // Nobody could sign in to administer it, nor reset a password.
        if (SqlQuery(db, QStringLiteral("select count(*) from operator where opername = 'admin'")).scalar().toInt() == 0)
            return QStringLiteral("数据库中没有管理员 admin");
        // Nor with a password that no sign-in can match (empty, NULL, plain text, another
        // program's hash): admin would be locked out of the restored data.
        {
            SqlQuery admins(db, QStringLiteral("select pwd from operator where opername = 'admin'"));
            admins.exec();
            bool usable = false;
            while (admins.next())
                usable = usable || Password::isHash(admins.value(0).toString());
            if (!usable)
                return QStringLiteral("数据库中管理员 admin 的密码无效");
        }

        SqlQuery(db, QStringLiteral("pragma journal_mode = delete")).scalar();
        if (const QString problem = Schema::checkAndUpgrade(db); !problem.isEmpty())
            return problem;
        // The piece-work totals came with the file, or were just made by the upgrade: those that
        // do not match the file's records are made again from them.
        {
            Transaction t(db);
            PieceTotals::mend(db);
            t.commit();
        }
        SqlQuery check(db, QStringLiteral("pragma quick_check"));
        check.exec();
        if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
            return kDamaged;
        return QString();
    };
    QString reason;
    try {
        reason = examine();
    } catch (const DbError &) {
        reason = kDamaged;
    }
    if (deadline.passed)
        reason = QStringLiteral("检查超过 %1 秒仍未完成，已停止").arg((deadline.limitMs + 999) / 1000);
    if (h)
        sqlite3_progress_handler(h, 0, nullptr, nullptr);
    return reason;
}
