#pragma once

#include <memory>

#include <QString>

#include "undo/change.h"

namespace cutloom {

class EditSlice;

// Renames a video, image, sticker or audio slice (audio and media panels); subtitles and transitions have no
// name of their own and stay as they are.
class NameChange : public Change {
  public:
    NameChange(std::shared_ptr<EditSlice> slice, QString before, QString after);

    void execute() override;
    void undo() override;

    // Whether a slice of this kind has a name the change can set.
    static bool applies(const EditSlice& slice);

  private:
    void apply(const QString& name) const;

    std::shared_ptr<EditSlice> slice_;
    QString before_;
    QString after_;
};

}  // namespace cutloom
