#pragma once

#include <vector>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "embedder/task.h"
#include "ui/widget/resource/resource_services.h"

#include <QLineEdit>
#include <QMenu>
class QScrollArea;
class QVBoxLayout;

namespace cutloom {

class EditorContext;
class MessageDialog;
class WorksRow;

// The works page: the recent projects of the settings, most recent first, one 60 px row each (name, date of
// the file's last status change, full path). A double click opens the project; the row's menu opens it,
// renames it, reveals it in the file manager, loads another project through the file dialog or removes the
// entry (the file stays). The list is read again each time the page is built, which a change of the hovered
// or the edited row brings about; the page observes no model. Made anew each time it is shown.
//
// Renaming edits the name without extension in a 200 px field of at most 30 characters. The edit ends when
// the field loses the focus or the page is clicked elsewhere: a name with one of \ / : * ? " < > | is
// refused with a hint (not awaited), so is an empty name; otherwise the file is renamed in its folder,
// keeping its extension, and the entry replaced in place; an existing file of that name is never replaced.
// When the renamed project is the open one, its path follows. GUI thread only.
class ResourceWorkPage : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kRowHeight = 60;
    static constexpr int kNameFieldWidth = 200;
    static constexpr int kNameMaxLength = 30;
    // The characters a name may not contain.
    static const QString& forbiddenCharacters();
    // The file's last status change as "yyyy年MM月dd日 HH:mm:ss" in local time; empty when it does not exist.
    static QString dateText(const QString& path);

    ResourceWorkPage(EditorContext& editor, ResourceServices services, QWidget* parent = nullptr);
    ~ResourceWorkPage() override;

    int rowCount() const { return static_cast<int>(rows_.size()); }
    WorksRow* row(int index) const;
    const QStringList& shownPaths() const { return paths_; }
    int hoveredRow() const { return hovered_; }
    int editedRow() const { return edited_; }
    QLineEdit* nameField() const { return field_; }
    QMenu* contextMenu() const { return menu_; }
    QScrollArea* area() const { return area_; }

    void setHoveredRow(int index);
    // Opens the row's project.
    void openRow(int index);
    // The menu of a row at a point of the screen.
    void showContextMenu(int index, QPoint globalPosition);
    // Menu entry Rename: the field shows the name without extension and takes the focus.
    void startRename(int index);
    // The end of a name edit.
    void finishRename();
    // Menu entry Load Project.
    embedder::Task<void> loadProject();
    // Renames the project file and its entry; the open project's path follows. False when nothing was
    // renamed (the same path, a refused name, a failed rename).
    bool rename(const QString& oldPath, const QString& newPath);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    void showNameHint(const QString& message);

    EditorContext& editor_;
    ResourceServices services_;
    QScrollArea* area_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QStringList paths_;
    std::vector<WorksRow*> rows_;
    int hovered_ = -1;
    int edited_ = -1;
    QPointer<QLineEdit> field_;
    QPointer<QMenu> menu_;
    bool finishing_ = false;
};

}  // namespace cutloom
