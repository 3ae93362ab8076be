/*
 * Builds the wage sheet's record set and grid columns in matching order: five fixed worker fields,
 * then one Float field per wage item. fill() redefines and reloads the record set from the sheet;
 * columns() describes the same fields for the grid. The hidden bmcode column carries tag 1, which
 * PaySlipTable::fromSheet and applySheetColumns use to tell it from the columns the clerk may
 * switch.
 */
#include "wages/SheetTable.h"

#include "store/RecordSet.h"
#include "wages/WageSheet.h"

namespace {

// The grid's colour for what the user does not type (clInfoBk).
const QColor kInfoColour(0xFF, 0xFF, 0xE1);

} // namespace

namespace SheetTable {

void fill(const WageSheet &sheet, RecordSet &rows)
{
    // The record set is closed and its fields cleared before being defined again, because the item
    // fields come from the sheet.
    rows.close();
    rows.clearFields();
    for (const char *f : {"bmcode", "bmname", "wkcode", "wkname", "sex"})
        rows.addField(QString::fromLatin1(f), FieldType::Text);
    for (const WageItem &item : sheet.items())
        rows.addField(item.fname, FieldType::Float);
    rows.open();
    for (int r = 0; r < sheet.rowCount(); ++r) {
        const SheetWorker &w = sheet.worker(r);
        rows.append();
        rows.setValue(0, w.bmcode);
        rows.setValue(1, w.bmname);
        rows.setValue(2, w.wkcode);
        rows.setValue(3, w.wkname);
        rows.setValue(4, w.sex);
        // Only values the sheet holds are set, so an item without a value is not written as 0.
        for (int i = 0; i < sheet.itemCount(); ++i)
            if (const std::optional<double> v = sheet.value(r, i))
                rows.setValue(FixedFields + i, *v);
        rows.post();
    }
}

QList<GridColumn> columns(const WageSheet &sheet)
{
    QList<GridColumn> columns;
    GridColumn code(QStringLiteral("bmcode"), QStringLiteral("部门代码"), 70);
    code.visible = false;
    // Tag 1 marks the column the window itself keeps hidden; both slips and column settings skip
    // it.
    code.tag = 1;
    columns << code;
    const struct {
        const char *field, *title;
        int width;
    } fixed[] = {
        {"bmname", "部门名称", 70}, {"wkcode", "员工代码", 70}, {"wkname", "员工姓名", 70}, {"sex", "性别", 40}};
    for (const auto &f : fixed) {
        GridColumn c(QString::fromLatin1(f.field), QString::fromUtf8(f.title), f.width);
        c.readOnly = true;
        c.background = kInfoColour;
        columns << c;
    }
    for (int i = 0; i < sheet.itemCount(); ++i) {
        GridColumn c(sheet.items()[i].fname, sheet.items()[i].xmname, 60, QStringLiteral("0.00"));
        // Formula items are computed, so they are read-only and shaded like the worker fields.
        if (sheet.hasFormula(i)) {
            c.readOnly = true;
            c.background = kInfoColour;
        }
        columns << c;
    }
    return columns;
}

} // namespace SheetTable
