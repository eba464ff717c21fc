/*
 * Stacks a title, an embedded QColorDialog and two buttons, and passes what the user does on to
 * the callbacks in options_. The picker's colour signal goes to onMove and the confirm button to
 * onConfirm; either callback may be empty and is then skipped.
 */
#include "ui/widget/edit/color_pick_dialog.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "ui/widget/parts/dialog_text_button.h"

namespace cutloom {

ColorPickDialog::ColorPickDialog(Options options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("colorPickDialog"));
    setModal(true);
    setWindowTitle(options_.title);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(options_.title, this);
    // Plain text keeps a title that contains markup characters from being rendered as rich text.
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(14);
    title->setFont(font);
    column->addWidget(title);

    picker_ = new QColorDialog(options_.initial, this);
    // QColorDialog is a window by default; as a plain widget it can sit in this dialog's layout.
    picker_->setWindowFlags(Qt::Widget);
    // A native colour dialog could not be embedded, hence Qt's own. setOptions replaces the whole
    // set, so the alpha channel stays off.
    picker_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    connect(picker_, &QColorDialog::currentColorChanged, this, [this](const QColor& colour) {
        if (options_.onMove) options_.onMove(colour);
    });
    column->addWidget(picker_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    confirm_ = new DialogTextButton(options_.confirm, this);
    cancel_ = new DialogTextButton(options_.cancel, this);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        // Runs before accept, so the dialog is still open during the callback.
        if (options_.onConfirm) options_.onConfirm();
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(confirm_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
}

}  // namespace cutloom
