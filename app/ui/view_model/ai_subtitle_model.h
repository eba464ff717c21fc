#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

namespace cutloom {

class EditSlice;

// One recognised caption: its text, its span in project time and the slice it was recognised from.
struct CaptionData {
    QString text;
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::weak_ptr<EditSlice> source;
};

// The state of automatic subtitle recognition. Recognition is not part of this application, so the caption
// lists stay empty and everything that depends on them stays inactive; the editing commands still ask
// containSlice before they change a slice. One for the application; UI thread only.
class AISubtitleModel : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    const std::vector<CaptionData>& captions() const { return captions_; }
    const std::vector<CaptionData>& pendingCaptions() const { return pendingCaptions_; }
    bool isRecognizing() const { return recognizing_; }
    bool isCancelled() const { return cancelled_; }
    bool hasFailed() const { return failed_; }
    const QString& statusText() const { return statusText_; }
    int doneCount() const { return doneCount_; }
    int totalCount() const { return totalCount_; }

    // Whether a caption of either list was recognised from this slice; false while both lists are empty.
    bool containSlice(const EditSlice& slice) const;

  signals:
    void changed();

  private:
    std::vector<CaptionData> captions_;
    std::vector<CaptionData> pendingCaptions_;
    bool recognizing_ = false;
    bool cancelled_ = false;
    bool failed_ = false;
    QString statusText_;
    int doneCount_ = 0;
    int totalCount_ = 0;
};

}  // namespace cutloom
