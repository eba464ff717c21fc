#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <optional>

#include "embedder/lifetime.h"
#include "embedder/task.h"

class QWidget;

namespace intl {
class S;
}

namespace cutloom {

class MessageDialog;
class ResourceModel;

// Imports files into the project's materials as one undo step, one import at a time. There is one importer
// per resource model (a child of it), so an import runs on to its end when the material page that started it
// goes (a tab change, a property panel taking the pane) and a new page sees it still loading.
//
// An import skips the files the visible material list (the current kind filter) already holds, asks the
// model to read the others one after the other (each waits for the host's probe and thumbnail; the GUI
// thread never blocks), pushes what was read with one ChangeStack::addGroup, then lists the skipped files
// in a notice and waits for it to be closed, then likewise the pictures that did not decode. The loading flag
// is set for the whole import and cleared on every way out, a failure included. GUI thread only.
class MaterialImporter : public QObject {
    Q_OBJECT

  public:
    static constexpr int kListedDuplicates = 6;

    // The model's importer, made on first use.
    static MaterialImporter& of(ResourceModel& model);

    bool isLoading() const { return loading_; }

    // The notice of the duplicates: its text and the size of its box. Six names at most are listed, then
    // "..."; the width is the larger of 360 and the widest line at 12 px plus 120, the height 80 + 20 per
    // line (the heading, the names, "..." and the closing line break).
    struct Notice {
        QString message;
        QSize size;
    };
    static Notice duplicatesNotice(const intl::S& s, const QStringList& duplicatePaths, const QFont& font);
    // The notice of the pictures that were imported without a picture (damaged files or not pictures):
    // their names, listed and sized as the duplicates are.
    static Notice unreadableNotice(const intl::S& s, const QStringList& paths, const QFont& font);
    // The width of a text at 12 px laid out without a width limit: its widest line.
    static double oneLineWidth(const QString& text, const QFont& font);

    // Imports the paths; returns at once, changing nothing, while another import runs. Notices open over
    // the window, which carries the texts' localization scope.
    embedder::Task<void> addMaterial(QStringList paths, QPointer<QWidget> window);

    // "The material is loading. Please wait a moment" (280 x 140), not awaited.
    static MessageDialog* showLoadingHint(QWidget* parent);

  signals:
    void loadingChanged(bool loading);
    // An import ended (after its notice closed); the number of materials it added.
    void importEnded(int added);

  private:
    explicit MaterialImporter(ResourceModel& model);
    void setLoading(bool loading);
    embedder::Task<int> run(QStringList paths, QPointer<QWidget> window);
    // The heading followed by the file names, six at most, and the size of its box.
    static Notice listingNotice(QString message, const QStringList& paths, const QFont& font);
    // Opens the notice (a box named `name`) over the window and waits until it is closed.
    static embedder::Task<void> showNotice(Notice notice, const char* name, QPointer<QWidget> window);

    ResourceModel& model_;
    bool loading_ = false;
    embedder::Lifetime lifetime_;
};

// Waits for a message box's answer without blocking: none when it closes without a button or goes away
// unanswered. The box must have been opened.
embedder::Task<std::optional<int>> awaitAnswer(MessageDialog* box);

}  // namespace cutloom
