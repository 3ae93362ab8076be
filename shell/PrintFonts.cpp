#include "shell/PrintFonts.h"

#include "store/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>
#include <fontconfig/fontconfig.h>

namespace {

const QString kSong = QStringLiteral("宋体");
const QString kHei = QStringLiteral("黑体");
const QString kOwnSerif = QStringLiteral("JJGZ Serif CJK SC");
const QString kOwnSans = QStringLiteral("JJGZ Sans CJK SC");

struct Faces {
    bool serifInstalled = false;
    bool sansInstalled = false;
    QString serif = QStringLiteral("Noto Serif CJK SC");
    QString sans = QStringLiteral("Noto Sans CJK SC");
};

// Where the program is installed, not in the application folder a test or --dir points
// elsewhere: the faces are part of the installation.
QDir facesFolder()
{
    return QDir(AppPaths::installedFile(QStringLiteral("fonts")));
}

// Hands fontconfig the whole folder of faces before Qt first lists the fonts, so that they
// come as installed fonts do: from fontconfig's cache of the folder (made at the first start),
// without reading the files. Whether the faces of both families are there afterwards.
bool registerFolderThroughCache()
{
    const QDir folder = facesFolder();
    if (!folder.exists())
        return false;
    const QByteArray dir = QFile::encodeName(folder.absolutePath());
    if (!FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8 *>(dir.constData())))
        return false;
    const QStringList families = QFontDatabase::families();
    return families.contains(kOwnSerif) && families.contains(kOwnSans);
}

// Registers the program's faces of one family from fonts/ (Regular and Bold) with Qt; whether
// the family is there afterwards. Each face costs fontconfig a pass over its whole character
// map: where the cache could not be used, the sans faces wait until something is drawn with them.
bool registerFaces(const QString &filePrefix, const QString &family)
{
    const QDir dir = facesFolder();
    QStringList families;
    for (const QString &file : dir.entryList({filePrefix + QStringLiteral("*.otf")}, QDir::Files, QDir::Name))
        families << QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(dir.filePath(file)));
    return families.contains(family);
}

void map(const QString &family, const QStringList &faces)
{
    QFont::removeSubstitutions(family);
    QFont::insertSubstitutions(family, faces);
}

// Fonts can only be registered once the GUI application object exists.
Faces &faces()
{
    static Faces f;
    return f;
}

// The serif faces: what the windows are drawn with.
const Faces &serif()
{
    static bool loaded = false;
    Faces &f = faces();
    if (!loaded && qGuiApp) {
        loaded = true;
        if (registerFolderThroughCache()) {
            f.serifInstalled = f.sansInstalled = true;
            f.serif = kOwnSerif;
            f.sans = kOwnSans;
        } else if (registerFaces(QStringLiteral("JJGZSerif"), kOwnSerif)) {
            f.serifInstalled = true;
            f.serif = kOwnSerif;
        }
        map(kSong, {f.serif, QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    }
    return f;
}

// Both: what paper and PDF files are drawn with.
const Faces &all()
{
    static bool loaded = false;
    Faces &f = faces();
    serif();
    if (!loaded && qGuiApp) {
        loaded = true;
        if (!f.sansInstalled && registerFaces(QStringLiteral("JJGZSans"), kOwnSans)) {
            f.sansInstalled = true;
            f.sans = kOwnSans;
        }
        map(kHei, {f.sans, QStringLiteral("Noto Sans CJK SC"), f.serif});
        // MS Sans Serif: DejaVu Sans, and its missing Chinese from the sans face.
        map(QStringLiteral("MS Sans Serif"), {QStringLiteral("DejaVu Sans"), f.sans});
    }
    return f;
}

} // namespace

namespace PrintFonts {

void install()
{
    all();
}

void installWindowFace()
{
    serif();
}

bool installed()
{
    const Faces &f = all();
    return f.serifInstalled && f.sansInstalled;
}

QString serifFamily()
{
    return serif().serif;
}

QString sansFamily()
{
    return all().sans;
}

QFont font(const QString &family)
{
    // 宋体 alone needs only the serif faces, which the windows have registered already.
    if (family != kSong)
        install();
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
