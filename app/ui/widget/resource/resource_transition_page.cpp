/*
 * Pairs each transition's shader name with the function that gives its label, and puts the
 * resulting objects into a grid inside a scroll area. The grid is filled once, in the constructor,
 * so fresh objects and labels come only with a new page.
 */
#include "ui/widget/resource/resource_transition_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/view_model/language_provider.h"
#include "ui/view_model/transition_data.h"
#include "ui/widget/resource/page_look.h"
#include "ui/widget/resource/transition_list.h"

namespace cutloom {

std::vector<std::shared_ptr<TransitionData>> ResourceTransitionPage::makeTransitions() {
    const struct {
        const char* shader;
        // A function rather than a text, so the label is looked up on each call of makeTransitions
        // and follows the language then in force.
        QString (*label)();
    } kinds[] = {
        {"clip_banding", &LanguageProvider::getClipBanding},
        {"clip_box", &LanguageProvider::getClipBox},
        {"clip_circle", &LanguageProvider::getClipCircle},
        {"clip_cross", &LanguageProvider::getClipCross},
        {"clip_herase", &LanguageProvider::getClipHerase},
        {"clip_open", &LanguageProvider::getClipOpen},
        {"clip_radial", &LanguageProvider::getClipRadial},
        {"clip_winshades", &LanguageProvider::getClipWinshades},
        {"over_black", &LanguageProvider::getOverBlack},
        {"over_cross", &LanguageProvider::getOverCross},
        {"over_white", &LanguageProvider::getOverWhite},
        {"scale_boxes", &LanguageProvider::getScaleBoxes},
        {"scale_in", &LanguageProvider::getClipCentre},
        {"trans_move", &LanguageProvider::getClipMove},
    };
    // The table's order is the grid's order, and each call returns separate objects that share
    // nothing with an earlier result.
    std::vector<std::shared_ptr<TransitionData>> transitions;
    for (const auto& kind : kinds)
        transitions.push_back(
            std::make_shared<TransitionData>(kind.label(), QString::fromLatin1(kind.shader)));
    return transitions;
}

ResourceTransitionPage::ResourceTransitionPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("transitionPage"));
    useWhiteGround(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    // Lets the grid take the viewport's width, which is why the horizontal bar can stay off.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    grid_ = new TransitionList(makeTransitions());
    area->setWidget(grid_);
    column->addWidget(area);
}

}  // namespace cutloom
