#pragma once

#include <QLabel>
#include <QUrl>

namespace cutloom {

// A text that opens an address in the browser when clicked: blue, underlined, with the hand cursor. The
// address goes to QDesktopServices; one that cannot be opened changes nothing and is not reported.
class LinkLabel : public QLabel {
    Q_OBJECT

  public:
    LinkLabel(const QString& text, QUrl url, int pixelSize, QWidget* parent = nullptr);

    const QUrl& url() const { return url_; }

  signals:
    void activated(const QUrl& url);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QUrl url_;
    bool pressed_ = false;
};

}  // namespace cutloom
