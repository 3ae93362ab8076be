#include "shell/PrintFonts.h"

#include "store/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace {

const QString kSong = QStringLiteral("宋体");
const QString kHei = QStringLiteral("黑体");
const QString kOwnSerif = QStringLiteral("JJGZ Serif CJK SC");
const QString kOwnSans = QStringLiteral("JJGZ Sans CJK SC");

struct Faces {
    bool installed = false;
    QString serif = QStringLiteral("Noto Serif CJK SC");
    QString sans = QStringLiteral("Noto Sans CJK SC");
};

Faces load()
{
    Faces faces;
    // Where the program is installed, not in the application folder a test or --dir points
    // elsewhere: the faces are part of the installation.
    const QDir dir(AppPaths::installedFile(QStringLiteral("fonts")));
    QStringList families;
    for (const QString &file : dir.entryList({QStringLiteral("*.otf")}, QDir::Files, QDir::Name))
        families << QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(dir.filePath(file)));
    if (families.contains(kOwnSerif) && families.contains(kOwnSans)) {
        faces.installed = true;
        faces.serif = kOwnSerif;
        faces.sans = kOwnSans;
    }

    const auto map = [](const QString &family, const QStringList &faces) {
        QFont::removeSubstitutions(family);
        QFont::insertSubstitutions(family, faces);
    };
    map(kSong, {faces.serif, QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    map(kHei, {faces.sans, QStringLiteral("Noto Sans CJK SC"), faces.serif});
    // MS Sans Serif: DejaVu Sans, and its missing Chinese from the sans face.
    map(QStringLiteral("MS Sans Serif"), {QStringLiteral("DejaVu Sans"), faces.sans});
    return faces;
}

const Faces &faces()
{
    // Fonts can only be registered once the GUI application object exists.
    static Faces f;
    static bool loaded = false;
    if (!loaded && qGuiApp) {
        f = load();
        loaded = true;
    }
    return f;
}

} // namespace

namespace PrintFonts {

void install()
{
    faces();
}

bool installed()
{
    return faces().installed;
}

QString serifFamily()
{
    return faces().serif;
}

QString sansFamily()
{
    return faces().sans;
}

QFont font(const QString &family)
{
    QFont f;
    // The family, what stands in for it, then the program's own face for whatever is missing.
    QStringList families = QStringList{family} + QFont::substitutes(family);
    families << (family == kHei ? sansFamily() : serifFamily());
    families.removeDuplicates();
    f.setFamilies(families);
    if (family == kSong)
        f.setStyleHint(QFont::Serif);
    return f;
}

} // namespace PrintFonts
