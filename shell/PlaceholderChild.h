#pragma once

#include "shell/MdiChild.h"

// Stands in for a child window that a later release delivers: the right caption, kind and
// class name (so ShowChildForm finds it as that class), a tool bar when the real window
// has one, and a note that the function is not there yet.
class PlaceholderChild : public MdiChild {
    Q_OBJECT
public:
    enum Kind { Maximised, Normal };
    PlaceholderChild(const QString &standsFor, const QString &caption, Kind kind);

    QString formClassName() const override { return m_standsFor; }

private:
    QString m_standsFor;
};
