#pragma once

#include "masterdata/CodeTableEditor.h"

class Session;

// 产品规格设置: the product specs in an in-grid editor.
class TfrmJjgz : public CodeTableWindow {
    Q_OBJECT
public:
    explicit TfrmJjgz(Session &session, QWidget *parent = nullptr);
};
