#pragma once

#include <QString>
#include <QWidget>

namespace cutloom {

class ResourceWorkPage;

// One row of the works page: the file's name (blue, underlined) and date on the upper line, the full path
// below, cut with an ellipsis at the end; a light blue ground while hovered. Its pointer events go to the
// page. GUI thread only.
class WorksRow : public QWidget {
    Q_OBJECT

  public:
    WorksRow(ResourceWorkPage& page, int index, const QString& path, QWidget* parent);

    const QString& path() const { return path_; }
    void setHovered(bool hovered);
    bool isHovered() const { return hovered_; }
    // Where the name (or the name field) sits.
    QRect nameRect() const;
    QString shownPath() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    ResourceWorkPage& page_;
    int index_;
    QString path_;
    QString date_;
    bool hovered_ = false;
};

}  // namespace cutloom
