#pragma once

#include <QByteArray>
#include <QDialog>

#include <optional>

#include "ui/widget/dialog/qr_code.h"

class QAbstractButton;

namespace cutloom {

// The follow dialog: a light grey box (340 x 320, 80 % opaque) centred over the window, with the QR code of
// the project's follow address 270 px wide on white in its middle and a white cross at its top right that
// closes it. Modal; only the cross (or Esc) closes it. Callers show it with open() and let it delete itself
// on close. GUI thread only.
class QrCodeDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kCodeSide = 270;

    // link: what the code encodes (the project's follow address unless a caller says otherwise).
    explicit QrCodeDialog(QWidget* parent, const QByteArray& link = QByteArray());

    const QByteArray& link() const { return link_; }
    // None only when the link is too long for any QR code.
    const std::optional<QrCode>& code() const { return code_; }
    // Where the white square with the code sits, in the dialog's coordinates.
    QRect codeArea() const;
    QAbstractButton* closeButton() const { return close_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QByteArray link_;
    std::optional<QrCode> code_;
    QAbstractButton* close_ = nullptr;
};

}  // namespace cutloom
