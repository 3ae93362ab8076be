#pragma once

#include "masterdata/CodeTableEditor.h"

// 产品规格设置: the product specs in an in-grid editor.
class TfrmJjgz : public CodeTableWindow {
    Q_OBJECT
public:
    explicit TfrmJjgz(QSqlDatabase db, QWidget *parent = nullptr);
};
