#pragma once

// Shared pieces of the model tests: the media core started as the UI thread starts it (headless, EGL on
// Mesa's software renderer under scripts/test.sh), a gate that holds frame reads until the test releases
// them, a slice kind that records what the project and the changes ask of it, and a text dump of a project's
// observable state built from its public getters (what undo must restore).

#include <gtest/gtest.h>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "nimbic/gs_device.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_scene.h"
#include "nimbic/nimbic.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"
#include "undo/change_stack.h"

namespace modeltest {

using namespace cutloom;

inline bool& deviceReady() {
    static bool ready = false;
    return ready;
}

// The GUI thread's start-up: bind the media core, then create the one device.
class MediaCoreEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        nimbic::NimbicCore::ensureInitialized();
        deviceReady() = nimbic::GsDevice::createGsDevice();
    }
};

// Tests that build projects need the media core's scene and items.
class MediaCoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!deviceReady()) GTEST_SKIP() << "no graphics device (no EGL desktop OpenGL 3.2 context) here";
    }
    void TearDown() override { ChangeStack::instance().clearHistory(); }
};

// Holds the coroutines that wait on it until the test releases them (only the ones waiting then) or opens it
// (those and every later wait pass at once).
class Gate {
  public:
    struct Awaiter {
        Gate& gate;
        bool await_ready() const noexcept { return gate.open_; }
        void await_suspend(std::coroutine_handle<> waiting) { gate.waiting_.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

    std::size_t waiting() const { return waiting_.size(); }
    void release() {
        std::vector<std::coroutine_handle<>> waiting = std::move(waiting_);
        waiting_.clear();
        for (std::coroutine_handle<> handle : waiting)
            handle.resume();
    }
    void open() {
        open_ = true;
        release();
    }

  private:
    bool open_ = false;
    std::vector<std::coroutine_handle<>> waiting_;
};

// A slice of a chosen type with a real scene item, recording the model's calls. It stands in for the media
// kinds (video, image, text, audio), whose host decoders are not needed to test the project and the changes.
class ProbeSlice : public EditSlice {
  public:
    enum class Item { With, Without };
    enum class Media { Present, Missing };

    ProbeSlice(EditSliceType type, std::int64_t start, std::int64_t duration, Item item = Item::With,
               Media media = Media::Present)
        : EditSlice(duration, start), type_(type), media_(media) {
        if (item == Item::With) {
            nimbic::GsItem made = nimbic::GsItem::create(64, 36);
            made.setVisible(false);  // as every kind makes its item: shown by the first refresh
            setGsItem(std::move(made));
        }
    }

    EditSliceType type() const override { return type_; }
    bool isExists() const override { return media_ == Media::Present; }
    std::optional<std::int64_t> offset() const override { return offset_; }
    void setOffset(std::int64_t offset) override { offset_ = offset; }

    embedder::Task<void> updateFrame(std::int64_t time) override {
        reads.push_back(time);
        if (gate) co_await *gate;
        if (failReads) throw std::runtime_error("no frame");
    }
    void updateGraphicsVisible(std::int64_t time) override {
        shown.push_back(time);
        if (onVisibility) onVisibility(*this);
        EditSlice::updateGraphicsVisible(time);
    }
    void closeDecoderAsync() override { ++decoderCloses; }

    bool itemVisible() const { return gsItem() && gsItem()->isVisible(); }

    Gate* gate = nullptr;
    bool failReads = false;
    std::function<void(ProbeSlice&)> onVisibility;
    std::vector<std::int64_t> reads;
    std::vector<std::int64_t> shown;
    int decoderCloses = 0;

  private:
    EditSliceType type_;
    Media media_;
    std::int64_t offset_ = 0;
};

inline std::shared_ptr<ProbeSlice> probe(const char* label, EditSliceType type, std::int64_t start,
                                         std::int64_t duration,
                                         ProbeSlice::Item item = ProbeSlice::Item::With) {
    auto slice = std::make_shared<ProbeSlice>(type, start, duration, item);
    slice->setUuid(QString::fromLatin1(label));
    return slice;
}

inline std::shared_ptr<EditTransitionSlice> transition(const char* label, std::int64_t start,
                                                       std::int64_t duration,
                                                       const std::shared_ptr<EditSlice>& left,
                                                       const std::shared_ptr<EditSlice>& right) {
    auto made = std::make_shared<EditTransitionSlice>(duration, start, QStringLiteral("clip_banding"),
                                                      nimbic::Size{1280, 720}, left, right);
    made->setGsItem(nimbic::GsItem::create(1280, 720));
    made->setUuid(QString::fromLatin1(label));
    return made;
}

inline std::string labelOf(const std::shared_ptr<EditSlice>& slice) {
    return slice ? slice->uuid().toStdString() : std::string("-");
}

// Whether the scene holds the item.
inline bool inScene(const EditProject& project, const EditSlice& slice) {
    if (!slice.gsItem()) return false;
    for (const nimbic::GsItem& item : project.gsScene().items())
        if (item.handle() == slice.gsItem()->handle()) return true;
    return false;
}

// Everything a user could see of the project: tracks and their slices with span, selection, offset, item
// state and z; transitions and their pair; the scene's items in draw order; cursor and duration.
inline std::string dumpProject(const EditProject& project) {
    std::ostringstream out;
    out << "cursor " << project.previewPts() << " duration " << project.duration() << "\n";
    std::map<std::int64_t, std::string> itemLabels;
    const auto describe = [&](const std::shared_ptr<EditSlice>& slice) {
        out << "  " << labelOf(slice) << " [" << slice->start() << "+" << slice->duration() << "]"
            << (slice->selected() ? " selected" : "");
        if (auto offset = slice->offset()) out << " offset " << *offset;
        if (const nimbic::GsItem* item = slice->gsItem()) {
            itemLabels[item->handle()] = labelOf(slice);
            out << " z " << item->z() << (item->isVisible() ? " visible" : " hidden");
        }
        out << "\n";
    };
    for (const std::shared_ptr<EditTrack>& track : project.tracks()) {
        out << toString(track->type()).toStdString() << (track->isDefault() ? " default" : " extra")
            << (track->folded() ? " folded" : "") << "\n";
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            describe(slice);
    }
    out << "transitions\n";
    for (const std::shared_ptr<EditTransitionSlice>& held : project.transitions()) {
        describe(held);
        out << "    " << labelOf(held->leftSlice()) << " -> " << labelOf(held->rightSlice()) << "\n";
    }
    out << "scene";
    for (const nimbic::GsItem& item : project.gsScene().items()) {
        const auto label = itemLabels.find(item.handle());
        out << " " << (label == itemLabels.end() ? std::string("?") : label->second);
    }
    out << "\n";
    return out.str();
}

inline std::string dumpMaterials(const ResourceModel& model) {
    std::string out;
    for (const auto& material : model.materials())
        out += material->path().toStdString() + " ";
    return out;
}

}  // namespace modeltest
