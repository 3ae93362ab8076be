#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The manual's page view: Qt's own Markdown rendering, with an anchor on every heading (the
// renderer makes none) so that links "chapter.md#heading" and the window topics land there.
// The manual's source breaks long lines anywhere; a Markdown renderer turns each such break into
// a space, which Chinese text does not have. This joins a line to the next without the break
// where both sides of it are Chinese (characters or full-width punctuation), outside code blocks,
// and not after a heading or a table row.
QString JoinCjkLines(const QString &markdown);

class HelpView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpView(QWidget *parent = nullptr);
    // The heading anchors of the page shown.
    QStringList anchors() const { return m_anchors; }
    // The anchor last scrolled to (empty at the top of a page).
    QString currentAnchor() const { return m_anchor; }

signals:
    // A page or a heading of it is shown (after the anchors are in place).
    void shown();

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
    // A chapter's Markdown with its Chinese lines joined (JoinCjkLines).
    QVariant loadResource(int type, const QUrl &name) override;

private:
    bool headingsMarked() const;
    void markHeadings();
    void fitImages();
    QStringList m_anchors;
    QString m_anchor;
};

// "帮助主题": the user manual in a window of its own, with the contents, a search through every
// chapter, back and forward, and printing of the page shown. One window for the application;
// F1 in any window opens it at that window's section (HelpTopics).
class TfrmHelp : public QWidget {
    Q_OBJECT
public:
    explicit TfrmHelp(const QString &indexFile, QWidget *parent = nullptr);

    // Shows the manual at topic ("03-piecework.md#计件数据汇总"; empty: the start page). When
    // the manual is not installed, says where it looked instead. Returns the window, or null.
    static TfrmHelp *ShowManual(QWidget *from, const QString &topic = QString());
    // The window now open, if any.
    static TfrmHelp *current();

    void openTopic(const QString &topic);
    // The chapter file shown and the heading anchor scrolled to.
    QString currentPage() const;
    QString currentAnchor() const;
    HelpView *view() const { return m_view; }

    // Searches every chapter; the hits are listed under "搜索".
    void search(const QString &text);
    QListWidget *hitList() const { return m_hits; }

public slots:
    void print();

private:
    void buildContents();
    void openHit(int row);
    void syncContents();

    QString m_dir; // the manual's folder
    HelpView *m_view;
    QTabWidget *m_tabs;
    QTreeWidget *m_contents;
    QLineEdit *m_searchText;
    QListWidget *m_hits;
    struct Hit {
        QString topic;
        QString text;
    };
    QList<Hit> m_hitTopics;
};
