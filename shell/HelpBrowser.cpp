/*
 * Shows the Markdown manual in a window of its own. HelpView loads each chapter through
 * loadResource, which joins broken Chinese lines before Qt renders them. After each doSetSource it
 * names every heading as an anchor, shrinks wide pictures, scrolls to the URL's fragment and emits
 * shown. TfrmHelp builds a contents tree from the chapter files' headings and runs a line-by-line
 * search across the same files. Both lead to openTopic, which resolves a "file#anchor" topic
 * against the manual's folder. Headings, contents entries and search hits all agree only because
 * each turns heading text into an anchor with HelpTopics::anchorOf; a single window is kept in
 * g_help.
 */
#include "shell/HelpBrowser.h"

#include "shell/Application.h"
#include "shell/HelpTopics.h"
#include "shell/Modal.h"
#include "shell/Msg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A QPointer, so it reads null once the window (deleted on close) is gone; current() and
// ShowManual rely on that.
QPointer<TfrmHelp> g_help;

// Pictures wider than this are drawn smaller; the window stays readable at 1024 pixels.
constexpr int kMaxImageWidth = 640;
// Caps the hit list; lines after the limit are still read but no longer listed.
constexpr int kMaxHits = 300;

// Decided by the path's extension alone, in any case ("Intro.MD" counts); the fragment is not part
// of path().
bool isMarkdown(const QUrl &url)
{
    return url.path().endsWith(QLatin1String(".md"), Qt::CaseInsensitive);
}

// Level 1 for a "# " line, 2 for a "## " line.
struct Heading {
    int level;
    QString text;
};

// The headings of a chapter file, "#" and "##" only, outside fenced code.
QList<Heading> headingsOf(const QString &file)
{
    QList<Heading> headings;
    QFile f(file);
    // An unreadable file gives no headings, and buildContents then leaves it out of the contents.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return headings;
    bool fenced = false;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Only a fence at the very start of the line toggles; the fence line itself is never a
        // heading.
        if (line.startsWith(QLatin1String("```"))) {
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        // The space is required, so "### Detail" matches neither test (its third character is
        // "#"), and "#Title" is not a heading.
        if (line.startsWith(QLatin1String("# ")))
            headings.append({1, line.mid(2).trimmed()});
        else if (line.startsWith(QLatin1String("## ")))
            headings.append({2, line.mid(3).trimmed()});
    }
    return headings;
}

// A line of Markdown as a reader sees it: no emphasis marks, links as their text.
QString plainLine(QString line)
{
    static const QRegularExpression link(QStringLiteral("!?\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"));
    // Comments go first, so a link inside a comment disappears with it rather than leaving its
    // text behind.
    line.replace(comment, QString());
    // Keeps group 1, the bracketed text; an image "![alt](pic.png)" becomes its alt text. Example:
    // "## **Pay** see [rates](03.md#x)" ends as "Pay see rates" after the steps below.
    line.replace(link, QStringLiteral("\\1"));
    line.remove(QLatin1Char('*'));
    line.remove(QLatin1Char('`'));
    // Drops one leading block marker (heading hashes, quote, bullet or "12. "); being anchored at
    // the start, a marker after leading spaces stays until simplified() trims them.
    line.remove(QRegularExpression(QStringLiteral("^#+ |^> |^- |^\\d+\\. ")));
    // Table cells become words separated by spaces; simplified() then collapses the runs of
    // spaces.
    line.replace(QLatin1Char('|'), QLatin1Char(' '));
    return line.simplified();
}

// Chinese characters, kana and hangul, and the full-width punctuation written with them.
bool isCjk(QChar c)
{
    // A QChar is one UTF-16 unit, so only code points in the basic plane are tested; the four
    // ranges are checked in turn.
    const ushort u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

} // namespace

// Splits on '\n' and rejoins, so a trailing newline in the input survives (its last element is
// empty) and no newline is added after the last line. Example: "工资\n  数据" gives "工资数据".
QString JoinCjkLines(const QString &markdown)
{
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    QString out;
    out.reserve(markdown.size());
    bool fenced = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const QString trimmed = line.trimmed();
        // Tested on the trimmed line, so indented fences count here. The fence line toggles before
        // the join test, and as it ends in '`' it is never joined.
        if (trimmed.startsWith(QLatin1String("```")))
            fenced = !fenced;
        out += line;
        if (i + 1 == lines.size())
            break;
        const QString next = lines[i + 1].trimmed();
        // The untrimmed line's last character is tested, so a line ending in spaces (a Markdown
        // hard break) keeps its break. Lines indented by four spaces or a tab are not pulled up,
        // since they may be code or nested content.
        const bool join = !fenced && !line.isEmpty() && isCjk(line.back()) && !next.isEmpty() && isCjk(next.front()) &&
                          !trimmed.startsWith(QLatin1Char('#')) && !trimmed.startsWith(QLatin1Char('|')) &&
                          !lines[i + 1].startsWith(QLatin1String("    ")) && !lines[i + 1].startsWith(QLatin1Char('\t'));
        if (join) {
            // The next line's indent goes with the break (a list item's continuation).
            out += next;
            ++i;
            // Joined lines may go on joining: look at the new end against the line after.
            while (i + 1 < lines.size()) {
                const QString after = lines[i + 1].trimmed();
                if (after.isEmpty() || !isCjk(out.back()) || !isCjk(after.front()) ||
                    lines[i + 1].startsWith(QLatin1String("    ")) || lines[i + 1].startsWith(QLatin1Char('\t')))
                    break;
                out += after;
                ++i;
            }
            // The run reached the last line: stop without a newline, as the unjoined case does.
            if (i + 1 == lines.size())
                break;
        }
        out += QLatin1Char('\n');
    }
    return out;
}

// HelpView -----------------------------------------------------------------------------------

HelpView::HelpView(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("txtPage"));
    // Links to outside addresses go to the desktop's handler instead of loading in the view;
    // chapter links still load here.
    setOpenExternalLinks(true);
}

void HelpView::doSetSource(const QUrl &target, QTextDocument::ResourceType type)
{
    // A link of the manual names its chapter relative to the page it is on.
    const QUrl name = target.isRelative() && source().isValid() ? source().resolved(target) : target;
    // Without this, a chapter link would load with an unknown type rather than as Markdown, and
    // its headings would not be rendered as headings.
    if (type == QTextDocument::UnknownResource && isMarkdown(name))
        type = QTextDocument::MarkdownResource;
    QTextBrowser::doSetSource(name, type);
    // The browser may load the page again even for a heading of the page shown: the marks go
    // with the old text.
    if (!headingsMarked()) {
        markHeadings();
        fitImages();
    }
    // The renderer scrolled before the headings had their anchors: once more.
    m_anchor = name.fragment(QUrl::FullyDecoded);
    if (!m_anchor.isEmpty()) {
        // A long page is laid out bit by bit; a heading far down has no place yet until the
        // layout is finished.
        document()->documentLayout()->documentSize();
        // The anchors exist only after markHeadings, which is why marking comes before this
        // scroll.
        scrollToAnchor(m_anchor);
        // The heading itself in view, not its lower half.
        QScrollBar *bar = verticalScrollBar();
        // Two line heights up; the scroll bar clamps at zero near the top of the page.
        bar->setValue(bar->value() - fontMetrics().height() * 2);
    }
    emit shown();
}

QVariant HelpView::loadResource(int type, const QUrl &name)
{
    const QVariant loaded = QTextBrowser::loadResource(type, name);
    // Pictures and other resources pass through unchanged; fitImages relies on that when it loads
    // a picture through here.
    if (type != QTextDocument::MarkdownResource || !loaded.isValid())
        return loaded;
    // The loaded text may arrive as a string or as raw bytes, which are read as UTF-8.
    const QString text = loaded.typeId() == QMetaType::QString ? loaded.toString() : QString::fromUtf8(loaded.toByteArray());
    return JoinCjkLines(text);
}

bool HelpView::headingsMarked() const
{
    // Only the first non-empty heading is inspected. markHeadings marks all headings in one pass,
    // so that one stands for all of them.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0 && !block.text().isEmpty())
            return block.begin() != block.end() && block.begin().fragment().charFormat().isAnchor();
    return true; // a page without headings has nothing to mark
}

void HelpView::markHeadings()
{
    m_anchors.clear();
    QTextDocument *doc = document();
    // Each heading block in order; empty headings get no anchor.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() <= 0 || block.text().isEmpty())
            continue;
        QString anchor = HelpTopics::anchorOf(block.text());
        // A second heading of the same text gets "-1", "-2", as on other renderers.
        const QString base = anchor;
        // n restarts at 1 for each heading but is tested against all anchors so far. Example:
        // three headings "工资" give "工资", "工资-1", "工资-2".
        for (int n = 1; m_anchors.contains(anchor); ++n)
            anchor = base + QLatin1Char('-') + QString::number(n);
        m_anchors << anchor;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorNames({anchor});
        // Merging keeps the heading's font and only adds the anchor name over the whole block.
        cursor.mergeCharFormat(format);
    }
    // The anchors are formatting added by the view, not edits, so the document is reported
    // unmodified again.
    doc->setModified(false);
}

void HelpView::fitImages()
{
    QTextDocument *doc = document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            // Loaded through the view's own resource lookup, so a relative picture name resolves
            // against the page shown.
            const QImage picture = QImage::fromData(loadResource(QTextDocument::ImageResource, QUrl(image.name())).toByteArray());
            // Pictures that cannot be decoded, or are at most 640 pixels wide, keep their natural
            // size.
            if (picture.isNull() || picture.width() <= kMaxImageWidth)
                continue;
            image.setWidth(kMaxImageWidth);
            // Keeps the aspect ratio. Example: 1280 × 720 becomes 640 × 360.
            image.setHeight(double(picture.height()) * kMaxImageWidth / picture.width());
            QTextCursor cursor(doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
    doc->setModified(false);
}

// TfrmHelp ----------------------------------------------------------------------------------

TfrmHelp::TfrmHelp(const QString &indexFile, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    // Also used as the printed document's name in print().
    setWindowTitle(QStringLiteral("工资管理系统说明书"));
    // Closing deletes the window, which clears g_help.
    setAttribute(Qt::WA_DeleteOnClose);
    // Every chapter path is resolved against this folder, and ShowManual compares it to decide
    // whether the window can be reused.
    m_dir = QFileInfo(indexFile).absolutePath();

    auto *bar = new QHBoxLayout;
    // Buttons are added to the bar in call order, which fixes their order on screen; the tooltip
    // shows the shortcut in the platform's notation.
    const auto button = [&](const char *name, const QString &text, const QKeySequence &key) {
        auto *b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (!key.isEmpty()) {
            b->setShortcut(key);
            b->setToolTip(QStringLiteral("%1（%2）").arg(text, key.toString(QKeySequence::NativeText)));
        }
        bar->addWidget(b);
        return b;
    };
    QToolButton *back = button("btnBack", QStringLiteral("后退"), QKeySequence(Qt::ALT | Qt::Key_Left));
    QToolButton *forward = button("btnForward", QStringLiteral("前进"), QKeySequence(Qt::ALT | Qt::Key_Right));
    QToolButton *home = button("btnHome", QStringLiteral("目录"), QKeySequence(Qt::ALT | Qt::Key_Home));
    QToolButton *printButton = button("btnPrint", QStringLiteral("打印"), QKeySequence(Qt::CTRL | Qt::Key_P));
    bar->addSpacing(16);
    m_searchText = new QLineEdit;
    m_searchText->setObjectName(QStringLiteral("edtSearch"));
    m_searchText->setPlaceholderText(QStringLiteral("在说明书中搜索"));
    m_searchText->setClearButtonEnabled(true);
    bar->addWidget(m_searchText, 1);
    auto *find = new QPushButton(QStringLiteral("搜索"));
    find->setObjectName(QStringLiteral("btnSearch"));
    bar->addWidget(find);
    QToolButton *close = button("btnClose", QStringLiteral("关闭"), QKeySequence());
    // The Esc key belongs to the window action below, not to the button, so its tooltip is written
    // by hand.
    close->setToolTip(QStringLiteral("关闭（Esc）"));
    m_searchText->setToolTip(QStringLiteral("在说明书中搜索（Ctrl+F），回车开始"));
    // Esc closes the manual, Ctrl+F goes to the search field, wherever the focus is.
    auto *closeKey = new QAction(this);
    closeKey->setObjectName(QStringLiteral("actClose"));
    closeKey->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(closeKey, &QAction::triggered, this, &QWidget::close);
    // Added to the window itself with the default window-wide context, so the shortcuts work
    // whichever child has focus.
    addAction(closeKey);
    auto *findKey = new QAction(this);
    findKey->setObjectName(QStringLiteral("actFind"));
    findKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(findKey, &QAction::triggered, this, [this] {
        m_searchText->setFocus(Qt::ShortcutFocusReason);
        // Selecting the old query lets typing replace it.
        m_searchText->selectAll();
    });
    addAction(findKey);

    m_view = new HelpView;
    m_contents = new QTreeWidget;
    m_contents->setObjectName(QStringLiteral("tvContents"));
    m_contents->setHeaderHidden(true);
    m_hits = new QListWidget;
    m_hits->setObjectName(QStringLiteral("lstHits"));
    m_hits->setWordWrap(true);
    m_tabs = new QTabWidget;
    m_tabs->addTab(m_contents, QStringLiteral("目录"));
    m_tabs->addTab(m_hits, QStringLiteral("搜索"));

    auto *split = new QSplitter;
    split->addWidget(m_tabs);
    split->addWidget(m_view);
    // Only the page view takes extra width when the window grows; 260 and 640 are the starting
    // widths.
    split->setStretchFactor(1, 1);
    split->setSizes({260, 640});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);

    connect(back, &QToolButton::clicked, m_view, &QTextBrowser::backward);
    connect(forward, &QToolButton::clicked, m_view, &QTextBrowser::forward);
    connect(m_view, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(m_view, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    // No history yet; the availability signals enable the buttons once there is some.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(home, &QToolButton::clicked, this, [this] { openTopic(QStringLiteral("index.md")); });
    ConnectGuarded(printButton, &QToolButton::clicked, this, &TfrmHelp::print);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    const auto runSearch = [this] { search(m_searchText->text()); };
    connect(find, &QPushButton::clicked, this, runSearch);
    connect(m_searchText, &QLineEdit::returnPressed, this, runSearch);
    // Hits open on a single click as well as on activation; the row index is the link into
    // m_hitTopics.
    connect(m_hits, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { openHit(m_hits->row(item)); });
    connect(m_hits, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { openHit(m_hits->row(item)); });
    // Each tree item carries its topic ("file" or "file#anchor") in Qt::UserRole.
    const auto openItem = [this](QTreeWidgetItem *item) {
        if (item)
            openTopic(item->data(0, Qt::UserRole).toString());
    };
    connect(m_contents, &QTreeWidget::itemActivated, this, openItem);
    connect(m_contents, &QTreeWidget::itemClicked, this, openItem);
    // After every navigation, including back, forward and links inside the page, the contents tree
    // follows the page shown.
    connect(m_view, &HelpView::shown, this, &TfrmHelp::syncContents);

    // Built once, from the files in m_dir at construction.
    buildContents();
    resize(960, 680);
}

TfrmHelp *TfrmHelp::current()
{
    // Null when no window is open or after it was closed and deleted.
    return g_help;
}

TfrmHelp *TfrmHelp::ShowManual(QWidget *from, const QString &topic)
{
    const QString index = HelpTopics::manualIndex();
    // An empty index means no listed place holds the manual: the user is told every place
    // searched, and null is returned.
    if (index.isEmpty()) {
        QStringList places;
        for (const QString &place : HelpTopics::manualPlaces())
            places << QDir::toNativeSeparators(place);
        Msg::refuse(QStringLiteral("找不到说明书。已查找以下位置：\n") + places.join(QLatin1Char('\n')));
        return nullptr;
    }
    // A window under an open dialog is blocked by it: the manual then opens under the dialog,
    // and goes when the dialog goes.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner && from && from->window()->isModal())
        owner = from->window();
    // A window owned by another dialog, or showing another manual folder, is replaced. close()
    // only schedules deletion, so the pointer is cleared at once instead of waiting for the
    // QPointer to clear itself.
    if (g_help && (g_help->parentWidget() != owner || QFileInfo(index).absolutePath() != g_help->m_dir)) {
        g_help->close();
        g_help = nullptr;
    }
    if (!g_help)
        g_help = new TfrmHelp(index, owner);
    // Shown first: the page is laid out at the window's size before it scrolls to the heading.
    g_help->show();
    g_help->openTopic(topic.isEmpty() ? QStringLiteral("index.md") : topic);
    // A window that was already open is brought to the front and given focus.
    g_help->raise();
    g_help->activateWindow();
    return g_help;
}

void TfrmHelp::openTopic(const QString &topic)
{
    const qsizetype hash = topic.indexOf(QLatin1Char('#'));
    // Splits at the first '#'. Example: "03-piecework.md#计件数据汇总" gives the file "03-piecework.md"
    // and the fragment "计件数据汇总"; "#x" alone opens index.md at x.
    const QString file = hash < 0 ? topic : topic.left(hash);
    QUrl url = QUrl::fromLocalFile(QDir(m_dir).filePath(file.isEmpty() ? QStringLiteral("index.md") : file));
    if (hash >= 0)
        url.setFragment(topic.mid(hash + 1));
    m_view->setSource(url, QTextDocument::MarkdownResource);
}

QString TfrmHelp::currentPage() const
{
    // Only the file name, without the folder, so it compares directly with the topics stored in
    // the contents tree.
    return QFileInfo(m_view->source().toLocalFile()).fileName();
}

QString TfrmHelp::currentAnchor() const
{
    return m_view->currentAnchor();
}

void TfrmHelp::buildContents()
{
    m_contents->clear();
    // Sorted by name, so numbered file names give the chapter order.
    const QStringList files = QDir(m_dir).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QList<Heading> headings = headingsOf(QDir(m_dir).filePath(file));
        if (headings.isEmpty())
            continue;
        // The chapter is titled by the file's first heading, whatever its level.
        auto *chapter = new QTreeWidgetItem(m_contents, {headings.first().text});
        chapter->setData(0, Qt::UserRole, file);
        if (file == QLatin1String("index.md"))
            continue; // the start page lists the chapters itself
        // Sections are the level-2 headings; anchorOf trims, so they match the anchors
        // markHeadings makes from the rendered heading text.
        for (const Heading &h : headings.mid(1))
            if (h.level == 2)
                (new QTreeWidgetItem(chapter, {h.text}))
                    ->setData(0, Qt::UserRole, file + QLatin1Char('#') + HelpTopics::anchorOf(h.text));
    }
    // The start page first, as the manual's title page.
    for (int i = 0; i < m_contents->topLevelItemCount(); ++i)
        if (m_contents->topLevelItem(i)->data(0, Qt::UserRole).toString() == QLatin1String("index.md"))
            m_contents->insertTopLevelItem(0, m_contents->takeTopLevelItem(i));
}

void TfrmHelp::syncContents()
{
    const QString page = currentPage();
    // Built the same way as the tree's topics; only an exact match is selected, otherwise the
    // selection stays as it was.
    const QString topic = m_view->currentAnchor().isEmpty() ? page : page + QLatin1Char('#') + m_view->currentAnchor();
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == topic) {
            // Selecting the item programmatically emits none of the tree's signals.
            QSignalBlocker quiet(m_contents);
            m_contents->setCurrentItem(*it);
            (*it)->setExpanded(true);
            return;
        }
}

void TfrmHelp::search(const QString &text)
{
    // Both lists are cleared and filled together, so row i of m_hits is entry i of m_hitTopics.
    m_hits->clear();
    m_hitTopics.clear();
    const QString needle = text.trimmed();
    // A blank query only empties the list and leaves the tab as it is.
    if (needle.isEmpty())
        return;
    const QStringList files = QDir(m_dir).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        QFile f(QDir(m_dir).filePath(file));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QString chapter;
        QString section;
        QString anchor;
        bool fenced = false;
        for (const QString &raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (raw.startsWith(QLatin1String("```")))
                fenced = !fenced;
            // Only the first "# " line names the chapter and is left out of the search; later ones
            // are searched like any line.
            if (!fenced && raw.startsWith(QLatin1String("# ")) && chapter.isEmpty()) {
                chapter = raw.mid(2).trimmed();
                continue;
            }
            // A "## " line opens a section and is itself searched, so a hit in the heading lands
            // on that section.
            if (!fenced && raw.startsWith(QLatin1String("## "))) {
                section = raw.mid(3).trimmed();
                anchor = HelpTopics::anchorOf(section);
            }
            const QString line = plainLine(raw);
            // The match is case-insensitive on the plain text, so emphasis marks and link targets
            // neither match nor hide a match.
            if (!line.contains(needle, Qt::CaseInsensitive) || m_hitTopics.size() >= kMaxHits)
                continue;
            const QString where = section.isEmpty() ? chapter : chapter + QStringLiteral(" › ") + section;
            auto *item = new QListWidgetItem(where + QLatin1Char('\n') + line.left(80), m_hits);
            item->setToolTip(line);
            m_hitTopics.append({anchor.isEmpty() ? file : file + QLatin1Char('#') + anchor, needle});
        }
    }
    if (m_hitTopics.isEmpty())
        new QListWidgetItem(QStringLiteral("没有找到“%1”").arg(needle), m_hits);
    m_tabs->setCurrentWidget(m_hits);
}

void TfrmHelp::openHit(int row)
{
    // Rows outside m_hitTopics, such as the "not found" line, do nothing.
    if (row < 0 || row >= m_hitTopics.size())
        return;
    const Hit hit = m_hitTopics.at(row);
    openTopic(hit.topic);
    // From the section's heading on, the first place the text is found is selected and shown.
    QTextCursor from = m_view->textCursor();
    const QString anchor = m_view->currentAnchor();
    // The section heading is found by anchorOf on its rendered text, the same rule that built the
    // hit's topic.
    for (QTextBlock b = m_view->document()->begin(); b.isValid(); b = b.next())
        if (!anchor.isEmpty() && b.blockFormat().headingLevel() > 0 && HelpTopics::anchorOf(b.text()) == anchor) {
            from = QTextCursor(b);
            break;
        }
    // Default find flags, so this is case-insensitive like the search; the result is null when the
    // rendered text no longer contains the needle.
    const QTextCursor found = m_view->document()->find(hit.text, from);
    if (!found.isNull()) {
        m_view->setTextCursor(found);
        m_view->ensureCursorVisible();
    }
}

void TfrmHelp::print()
{
    // Only the page shown in the view is printed, on A4 through a preview dialog.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(windowTitle());
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("打印说明书"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *p) { m_view->document()->print(p); });
    ExecModal(&preview);
}
