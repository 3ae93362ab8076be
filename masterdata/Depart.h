#pragma once

#include "masterdata/CodeTableEditor.h"

class Session;

// 部门设置: the departments in an in-grid editor.
class TfrmDepart : public CodeTableWindow {
    Q_OBJECT
public:
    explicit TfrmDepart(Session &session, QWidget *parent = nullptr);
};
