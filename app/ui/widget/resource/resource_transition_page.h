#pragma once

#include <memory>
#include <vector>

#include <QWidget>

namespace cutloom {

class TransitionData;
class TransitionList;

// The transition page: the 14 transitions in one scrolling grid. Each showing makes them anew (new
// identifiers, labels in the language of the moment) with none selected. GUI thread only.
class ResourceTransitionPage : public QWidget {
    Q_OBJECT

  public:
    // The 14 transitions in the page's order, labelled in the current language.
    static std::vector<std::shared_ptr<TransitionData>> makeTransitions();

    explicit ResourceTransitionPage(QWidget* parent = nullptr);

    TransitionList* grid() const { return grid_; }

  private:
    TransitionList* grid_ = nullptr;
};

}  // namespace cutloom
