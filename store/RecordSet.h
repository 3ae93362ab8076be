#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <vector>

class RecordSetColumn;
class RowReader;

// Kinds of field values a record set keeps. Values are converted to the field's kind when
// stored: Text (QString, cut to `size` bytes counted the GB2312 way when size > 0), Integer
// (qint64), Float (double), Date (QDateTime, wall-clock time kept as UTC so that no time zone
// enters), Variant (kept as given). Null stays null in every kind; empty text stored into a
// number or date field is null.
enum class FieldType { Text, Integer, Float, Date, Variant };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Variant;
    int size = 0;            // Text only: longest value in GB2312 bytes; 0 = no limit
    bool calculated = false; // kept in memory only; never read from or written to the table
};

// The rows a window works on, read completely into memory, with a current row and the
// browse / edit / insert cycle of a data set. Three ways to fill it:
//
//  - Memory table (summaries, the wage sheet): define fields, open(), then append rows or
//    appendFromQuery(). Nothing is written anywhere.
//        rs.addField("bmcode", FieldType::Text, 10);
//        rs.addField("je", FieldType::Float);
//        rs.open();
//        rs.appendFromQuery(db, "select ...", {{":y", 2015}});   // copied by field name
//
//  - Table (code-table editors, the piece-work register, the catalogue): the rows of one
//    table; every post writes one bound insert / update / delete keyed by the row's rowid.
//        rs.openTable(db, "depart", "order by bmcode");
//        rs.openTable(db, "jjgx", "where gzcode=:gz order by gxcode", {{":gz", code}});
//    Fields come from the table; calculated fields (addCalculatedField before opening) are
//    added after them and filled by onCalcFields.
//
//  - Read-only query (look-ups, lists that are only shown):
//        rs.openQuery(db, "select * from worker order by wkcode");
//
// Fields defined with addField before openTable / openQuery give their kind (and text size)
// to the column of the same name; other columns take their kind from the declared column
// type (integer, double, datetime, text), and expressions keep the values as they come.
//
// Hooks of an in-grid editor (the grid calls post() when the user leaves a changed row):
//     qry->onNewRecord = [db](RecordSet &r) { r.setValue("bmcode", NextCode(db, ...)); };
//     qry->beforePost = [](RecordSet &r) {
//         if (r.value("bmname").toString().isEmpty()) {
//             Msg::refuse("名称不能为空");
//             return false;               // the row stays in edit / insert with its values
//         }
//         return true;
//     };
//     connect(qry, &RecordSet::stateChanged, this, &TfrmX::updateButtons);
// Display of a code as its name, and fields filled from look-ups after each read or post:
//     qry->setFieldText("gztp", [](int, const QVariant &v) { return WageTypeText(v); });
//     qry->addCalculatedField("bmname", FieldType::Text, 20);   // before opening
//     qry->onCalcFields = [](RecordSet &r, int row) { r.setCalcValue(row, "bmname", ...); };
//
// No statement stays open: results are read to the end and finished before open returns.
//
// The cycle: browse -> append() -> insert -> post() / cancel() -> browse;
// browse -> edit() -> edit -> post() / cancel() -> browse. Moving the current row away from a
// row in edit or insert posts it when a field was changed (the move fails when the post is
// refused) and cancels it otherwise, so an untouched new row disappears.
//
// Text still being typed in a viewer (the open cell editor of a grid that edits in place) is
// not in the row yet. The set asks for it before it acts, so that no command works on a row
// that misses what the user sees: post, moving to another row, append and sort first emit
// typedTextWanted (the viewer stores its text into the current row, or refuses and says why,
// and the set then does nothing more); cancel and deleteRow emit typedTextDropped (the viewer
// throws its text away with the row's changes). takeTypedText() asks the same from outside.
//
// Several people: an update or delete of a table row first checks, in the same transaction,
// that the stored row still holds what was read (or last written) - every column, compared as
// read - and otherwise writes nothing and throws StaleDataError::record()
// ("记录已被其他操作员修改，请刷新"), so that one clerk's save never undoes another's.
//
// Errors: a database error while posting or deleting throws DbError and leaves the row in its
// state; misuse (setValue while browsing, writing to a read-only set, unknown fields) throws
// AppError; a value that cannot be converted to its field's kind throws ConversionError.
class RecordSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    enum LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    explicit RecordSet(QObject *parent = nullptr);
    ~RecordSet() override;

    // --- field definitions (only while closed)
    void addField(const QString &name, FieldType type, int size = 0);
    void addCalculatedField(const QString &name, FieldType type, int size = 0);
    void clearFields();

    // --- opening and closing
    void open(); // memory table with the defined fields, empty
    void openTable(const QSqlDatabase &db, const QString &table, const QString &clause = QString(),
                   const QVariantMap &binds = {});
    void openQuery(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds = {});
    // Reads the rows again with the statement and values of the last openTable / openQuery;
    // the first row becomes current.
    void requery();
    void close();

    bool isOpen() const { return m_state != State::Inactive; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isTableBacked() const { return !m_table.isEmpty(); }
    QString tableName() const { return m_table; }

    // Memory tables: appends every row of the query, column to field by name (names without a
    // field are skipped), converting each value to its field. No hooks run. Returns the count.
    int appendFromQuery(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds = {});

    // Memory tables: many rows put straight into the columns, as a load puts them - no edit
    // cycle, no hooks but onCalcFields, no signal per row; viewers hear one reset when the
    // appender goes. Each value is stored as setValue stores it (converted to its field's kind,
    // text cut to the field's size); the fields a row is not given stay null.
    //     RecordSet::Appender add(table);
    //     for (...) { add.text(wkcode, code); add.number(je, amount); add.endRow(); }
    // A row not ended when the appender goes is dropped.
    class Appender {
    public:
        explicit Appender(RecordSet &rs);
        ~Appender();
        Appender(const Appender &) = delete;
        Appender &operator=(const Appender &) = delete;
        void text(int fieldIndex, const QString &text);
        void number(int fieldIndex, double value);
        void value(int fieldIndex, const QVariant &value);
        void endRow();

    private:
        bool given(int fieldIndex); // false while the appender adds nothing
        RecordSet &m_rs;
        std::vector<bool> m_given;
        bool m_active = false;
    };

    // Sets opened with openQuery, and memory tables: one row read again after it was saved
    // elsewhere, without reading the others. The statement gives that row (or none), its columns
    // matched to fields by name and converted as when opening. It replaces the row whose keyField
    // holds key, or goes in at the end; no hooks run but onCalcFields for it, and that row becomes
    // current. When the statement gives no row, the row with key goes (someone deleted it) and
    // the current row stays on its record.
    // Returns the row, or -1 when there is none or leaving the current row was refused.
    int refreshRow(const QString &keyField, const QVariant &key, const QSqlDatabase &db, const QString &sql,
                   const QVariantMap &binds = {});

    // --- fields
    int fieldCount() const { return int(m_fields.size()); }
    const FieldDef &field(int index) const { return m_fields[index]; }
    int fieldIndex(const QString &name) const; // -1 when missing; letter case ignored
    QStringList fieldNames() const;

    // --- rows
    int rowCount() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    int currentRow() const { return m_current; } // -1 when empty or closed
    // Makes row current, leaving an edited row first (see above). False when that post was
    // refused; the current row then stays where it was.
    bool setCurrentRow(int row);
    bool first() { return m_rows > 0 && setCurrentRow(0); }
    bool last() { return m_rows > 0 && setCurrentRow(m_rows - 1); }
    bool next() { return m_current + 1 < m_rows && setCurrentRow(m_current + 1); }
    bool prior() { return m_current > 0 && setCurrentRow(m_current - 1); }
    // Row `row`, or the last one when the list has become shorter (after a delete, the row
    // that took the deleted one's place).
    bool setCurrentRowOrLast(int row) { return m_rows > 0 && setCurrentRow(qMin(row, m_rows - 1)); }

    // --- values (null when there is no current row)
    QVariant value(const QString &field) const;
    QVariant value(int row, const QString &field) const;
    QVariant value(int row, int fieldIndex) const;
    // The cell as a number for a sum, without making its QVariant: false when the value needs
    // the general reading (text, a value not of its field's kind).
    bool number(int row, int fieldIndex, double *out) const;
    // The value the current row had when edit began (the value itself while browsing).
    QVariant oldValue(const QString &field) const;
    // Current row, in edit or insert only. Marks the row modified when the stored value changes.
    void setValue(const QString &field, const QVariant &value);
    void setValue(int fieldIndex, const QVariant &value);
    // Calculated fields of any row, in any state; never marks the row modified.
    void setCalcValue(int row, const QString &field, const QVariant &value);
    // The value as it would be stored in the field (text cut, numbers and dates read).
    QVariant convert(int fieldIndex, const QVariant &value) const;

    // --- the cycle
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // A field has been changed since edit or append began (the new-record defaults do not count).
    bool modified() const { return m_modified; }
    // New row at the end, in insert, with onNewRecord's defaults. False when leaving the
    // previous row was refused.
    bool append();
    // Current row into edit; on an empty set this starts a new row as append() does.
    bool edit();
    // beforePost may refuse (false is returned, the row stays as it is); database errors throw.
    // Browsing: nothing to do, true.
    bool post();
    void cancel();
    // Deletes the current row (a row in insert is just dropped).
    void deleteRow();
    // Text still being typed in a viewer goes into the current row now (see above). False when
    // the viewer refused it.
    bool takeTypedText();

    // --- search and order
    // First row whose fields equal the values (numbers by value, dates by date and time, text
    // exactly unless CaseInsensitive; PartialKey matches text that starts with the value).
    int findRow(const QStringList &fields, const QVariantList &values, LocateOptions options = {}) const;
    // findRow and make it current; false when there is none (the current row stays) or moving
    // was refused.
    bool locate(const QStringList &fields, const QVariantList &values, LocateOptions options = {});
    bool locate(const QString &field, const QVariant &value, LocateOptions options = {})
    {
        return locate(QStringList{field}, QVariantList{value}, options);
    }
    // Ascending on the fields in turn; text compared without regard to letter case, empty
    // values first. Stable. The current row stays on the same record. Posts first.
    void sort(const QStringList &fields);
    // The same, descending on the fields when descending (empty values last).
    void sort(const QStringList &fields, bool descending);

    // --- hooks
    // Runs before every post; false refuses it (show the reason inside the hook).
    std::function<bool(RecordSet &)> beforePost;
    // Runs when a new row has been started, to set its defaults with setValue.
    std::function<void(RecordSet &)> onNewRecord;
    // What a table-backed set wrote to its table: the row as it was read (empty for an insert)
    // and as it is stored now (empty for a delete), by field name, calculated fields left out.
    struct RowWrite {
        QVariantMap before;
        QVariantMap after;
    };
    // Runs inside the transaction of every insert, update and delete written to the table, after
    // the statement, so that what it writes (the operation log's entry) stands or falls with the
    // row. Throwing rolls the write back; the row keeps its state.
    std::function<void(RecordSet &, const RowWrite &)> onRowWritten;
    // Fills the calculated fields of a row (setCalcValue): after opening, for every row; after
    // a post or cancel, for that row; and from recalc().
    std::function<void(RecordSet &, int row)> onCalcFields;
    void recalc();

    // What grids show for a field instead of its value (a code shown as its name).
    using TextHook = std::function<QString(int row, const QVariant &value)>;
    void setFieldText(const QString &field, TextHook hook);
    bool hasFieldText(int fieldIndex) const;
    QString fieldText(int row, int fieldIndex) const; // only when hasFieldText

    // --- many changes at once: viewers hear one reset at the end instead of every row.
    void disableControls();
    void enableControls();

signals:
    void stateChanged(RecordSet::State state);
    // Also after every open, requery, sort and close (then with -1).
    void currentRowChanged(int current, int previous);
    // For viewers (the table model): the whole content changes between the two.
    void aboutToReset();
    void resetDone();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    // A viewer with text still being typed stores it into the current row; when it cannot
    // (the text does not fit the field, the row could not be reached) it shows why and sets
    // *accepted to false. Connect directly.
    void typedTextWanted(bool *accepted);
    // A viewer with text still being typed throws it away.
    void typedTextDropped();
    // A post or delete was refused because the stored row is no longer the one read (someone
    // else changed or deleted it); StaleDataError follows. The set keeps its rows as they are:
    // reading them again is the viewer's decision.
    void staleRowRefused();

private:
    int requireField(const QString &name) const;
    std::vector<QVariant> rowValues(int row) const;
    QVariantMap fieldMap(const std::vector<QVariant> &values) const;
    // One cell of the reader's current row into the end of the field's column. Unconverted:
    // a value that does not convert is kept as it is instead of throwing ConversionError.
    void appendRead(const RowReader &reader, int column, int fieldIndex, bool keepUnconverted);
    void storeValue(int row, int fieldIndex, const QVariant &value);
    int compareCells(int field, int a, int b) const;
    void makeColumns();
    void setState(State state);
    void moveCurrent(int row);
    bool leaveRow();
    void beginInsertState();
    void readRows(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds, bool withRowid);
    void writeInsert();
    void writeUpdate();
    void writeDelete(int row);
    void requireStoredRow(int row, const QVariant *expected);
    void rereadRow(int row);
    // Takes the row out; afterRemoval runs before the current row is announced.
    void removeRow(int row, const std::function<void()> &afterRemoval);
    void calcRow(int row);
    void beginReset();
    void endReset();
    void checkWritable() const;
    QVariant convertRead(int fieldIndex, QVariant &&value) const;

    std::vector<FieldDef> m_fields;
    std::vector<FieldDef> m_defined; // addField / addCalculatedField definitions
    std::vector<RecordSetColumn> m_columns; // one per field, m_rows values each
    std::vector<qint64> m_rowids;    // table backing only
    std::vector<QVariant> m_old;     // values of the row in edit when edit began
    std::vector<TextHook> m_textHooks;
    QHash<QString, TextHook> m_textHookByName;
    int m_rows = 0;
    int m_current = -1;
    State m_state = State::Inactive;
    bool m_modified = false;
    bool m_readOnly = false;
    int m_disabled = 0; // depth of resets and disableControls
    int m_currentBeforeReset = -1;
    bool m_takingText = false; // typedTextWanted is out: the viewer's own writes ask nothing

    QSqlDatabase m_db;
    QString m_table;
    QString m_sql;
    QVariantMap m_binds;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RecordSet::LocateOptions)
