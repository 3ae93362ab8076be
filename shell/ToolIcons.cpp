#include "shell/ToolIcons.h"

#include <array>
#include <iterator>

namespace ToolIcons {

namespace {

struct Picture {
    Kind kind;
    const char *file;  // in shell/icons, built in under ":/icons/"
    const char *theme; // the freedesktop name of a standard action; null: ours only
};

// One row per command. Only the standard actions look for the theme's picture: the payroll's
// own commands (pay slip, piece-work entry, …) have none there.
constexpr Picture kPictures[] = {
    {Kind::PieceEntry, "piece-entry.svg", nullptr},
    {Kind::WageEntry, "wage-entry.svg", nullptr},
    {Kind::PaySlip, "pay-slip.svg", nullptr},
    {Kind::PaySheet, "pay-sheet.svg", nullptr},
    {Kind::Summary, "summary.svg", nullptr},
    {Kind::Spec, "spec.svg", nullptr},
    {Kind::Process, "process.svg", nullptr},
    {Kind::Workers, "workers.svg", nullptr},
    {Kind::Login, "login.svg", nullptr},
    {Kind::Exit, "exit.svg", "application-exit"},
    {Kind::Add, "add.svg", "list-add"},
    {Kind::Modify, "modify.svg", nullptr},
    {Kind::Delete, "delete.svg", "edit-delete"},
    {Kind::Save, "save.svg", "document-save"},
    {Kind::Cancel, "cancel.svg", "edit-undo"},
    {Kind::Print, "print.svg", "document-print"},
    {Kind::Locate, "locate.svg", "edit-find"},
    {Kind::Export, "export.svg", nullptr},
    {Kind::Settings, "settings.svg", nullptr},
    {Kind::Query, "query.svg", nullptr},
    {Kind::Calculate, "calculate.svg", nullptr},
    {Kind::Load, "load.svg", "document-open"},
    {Kind::Refresh, "refresh.svg", "view-refresh"},
    {Kind::Copy, "copy.svg", "edit-copy"},
    {Kind::Select, "select.svg", nullptr},
};
constexpr int kCount = int(std::size(kPictures));

constexpr bool inKindOrder()
{
    for (int i = 0; i < kCount; ++i)
        if (int(kPictures[i].kind) != i)
            return false;
    return true;
}
static_assert(inKindOrder(), "one row per Kind, in the order of the enum");

const Picture &pictureOf(Kind kind)
{
    const int i = int(kind);
    return kPictures[i >= 0 && i < kCount ? i : 0];
}

} // namespace

QString fileOf(Kind kind)
{
    return QStringLiteral(":/icons/") + QLatin1String(pictureOf(kind).file);
}

QIcon icon(Kind kind)
{
    // Made once: the icon engine keeps each size it has rendered, and every button of a kind
    // shares that.
    static std::array<QIcon, kCount> made;
    QIcon &result = made[size_t(pictureOf(kind).kind)];
    if (result.isNull()) {
        const Picture &p = pictureOf(kind);
        const QIcon own(fileOf(kind));
        result = p.theme ? QIcon::fromTheme(QLatin1String(p.theme), own) : own;
    }
    return result;
}

} // namespace ToolIcons
