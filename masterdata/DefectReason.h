#pragma once

#include "masterdata/CodeTableEditor.h"

class Session;

// 次品原因: the reasons a defect deduction may give, in an in-grid editor.
class TfrmDefectReason : public CodeTableWindow {
    Q_OBJECT
public:
    explicit TfrmDefectReason(Session &session, QWidget *parent = nullptr);
};
