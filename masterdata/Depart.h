#pragma once

#include "masterdata/CodeTableEditor.h"

// 部门设置: the departments in an in-grid editor.
class TfrmDepart : public CodeTableWindow {
    Q_OBJECT
public:
    explicit TfrmDepart(QSqlDatabase db, QWidget *parent = nullptr);
};
