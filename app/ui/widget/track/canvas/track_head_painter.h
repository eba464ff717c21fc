#pragma once

#include <map>

#include <QImage>
#include <QString>

class QPainter;

namespace intl {
class S;
}

namespace cutloom {

class EditProject;
class TrackHeadLayout;
enum class EditTrackType;

// The head column: a line at the top and below every visible track, the fold arrow where the layout shows
// one, the type's label, and on a default track its icon and a plus button, on an extra track a minus button.
class TrackHeadPainter {
  public:
    using Icons = std::map<EditTrackType, QImage>;

    // icons: by track type, empty until all are loaded (everything else is drawn without them).
    static void paint(QPainter& painter, const TrackHeadLayout& layout, const EditProject& project,
                      const Icons& icons, const intl::S& texts);
    // The label of a track type; empty for `unknow`.
    static QString trackText(const intl::S& texts, EditTrackType type);
    // The icon asset of a track type; empty for `unknow`.
    static QString iconPath(EditTrackType type);
};

}  // namespace cutloom
