#include <pugixml.hpp>

#include "drawable/edit_time.h"
#include "works/works_error.h"
#include "works/works_xml.h"

namespace cutloom {

namespace {

// Appends <name>text</name>; an empty text gives an empty element.
class Builder {
  public:
    explicit Builder(pugi::xml_node node) : node_(node) {}

    pugi::xml_node node() const { return node_; }
    Builder element(const char* name) { return Builder(node_.append_child(name)); }
    void text(const char* name, const char* value) {
        pugi::xml_node child = node_.append_child(name);
        if (*value != '\0') child.append_child(pugi::node_pcdata).set_value(value);
    }
    void text(const char* name, const std::string& value) { text(name, value.c_str()); }
    void text(const char* name, const QString& value) { text(name, value.toUtf8().constData()); }
    void integer(const char* name, std::int64_t value) { text(name, integerText(value)); }
    void boolean(const char* name, bool value) { text(name, value ? "true" : "false"); }
    void frames(const char* name, std::int64_t ms) { integer(name, frameIndexOf(ms)); }
    void attribute(const char* name, const char* value) { node_.append_attribute(name).set_value(value); }

  private:
    pugi::xml_node node_;
};

std::string clipText(const std::optional<QRectF>& rect) {
    const QRectF r = rect.value_or(QRectF());
    return rectTextUtf8(r.left(), r.top(), r.width(), r.height());
}

void sceneItemRows(Builder& item, const WorksSlice& slice) {
    if (!slice.previewRect) return;
    const QRectF& r = *slice.previewRect;
    item.text("previewRect", rectTextUtf8(r.x(), r.y(), r.width(), r.height()));
    item.integer("roration", slice.rotation);
    item.integer("stretch", slice.stretch);
}

void lookRows(Builder& item, const WorksSlice& slice) {
    item.integer("transparent", slice.transparent);
    item.integer("z", slice.z);
    static constexpr const char* kAdjustments[] = {"contrast", "bright",      "highlight",
                                                   "hue",      "temperature", "saturation"};
    for (std::size_t i = 0; i < slice.adjustments.size(); ++i)
        item.integer(kAdjustments[i], slice.adjustments[i]);
}

void pictureRows(Builder& item, const WorksSlice& slice) {
    sceneItemRows(item, slice);
    item.text("clipRect", clipText(slice.clipRect));
    item.text("originalSize", originSizeTextUtf8(slice.originalWidth, slice.originalHeight));
    lookRows(item, slice);
}

void identityRows(Builder& item, const WorksSlice& slice) {
    item.text("uuid", slice.uuid);
    item.integer("type", kindFlag(slice.type));
}

void buildSlice(Builder item, const WorksSlice& slice) {
    item.frames("start", slice.start);
    item.frames("duration", slice.duration);
    switch (slice.type) {
        case EditSliceType::video:
            item.frames("offset", slice.offset);
            item.text("path", slice.path);
            item.text("name", slice.name.value_or(QString()));
            item.frames("originalduraion", slice.originalDuration);
            item.integer("volume", slice.volume);
            item.boolean("mute", slice.mute);
            identityRows(item, slice);
            pictureRows(item, slice);
            break;
        case EditSliceType::image:
            item.text("path", slice.path);
            if (slice.sticker) item.frames("offset", slice.offset);
            identityRows(item, slice);
            pictureRows(item, slice);
            break;
        case EditSliceType::music:
        case EditSliceType::audio:
            item.text("path", slice.path);
            item.text("name", slice.name.value_or(QString()));
            item.frames("offset", slice.offset);
            item.integer("volume", slice.volume);
            item.boolean("mute", slice.mute);
            identityRows(item, slice);
            break;
        case EditSliceType::text:
            identityRows(item, slice);
            sceneItemRows(item, slice);
            lookRows(item, slice);
            item.text("font", fontInfoToString(slice.font));
            item.text("color", colorToHexString(slice.color));
            item.text("backgroundcolor", colorToHexString(slice.backgroundColor));
            item.integer("backgroundtransparent", slice.backgroundAlpha);
            item.integer("borderwidth", slice.borderWidth);
            item.text("bordercolor", colorToHexString(slice.borderColor));
            item.integer("outlinewidth", slice.outlineWidth);
            item.integer("outlinetransparent", slice.outlineAlpha);
            item.text("outlinecolor", colorToHexString(slice.outlineColor));
            item.boolean("border", slice.border);
            item.boolean("outline", slice.outline);
            item.text("content", slice.content);
            item.boolean("subtitle", true);
            break;
        default:
            identityRows(item, slice);
            break;
    }
}

void buildMaterial(Builder data, const WorksMaterial& material) {
    data.text("uuid", material.uuid);
    switch (material.type) {
        case EditMaterialType::subtitle:
            data.integer("type", kindFlag(material.type));
            data.text("name", material.name);
            data.text("font", fontInfoToString(material.font));
            data.text("color", colorToHexString(material.color));
            break;
        case EditMaterialType::video:
        case EditMaterialType::image:
        case EditMaterialType::music:
        case EditMaterialType::audio:
            data.integer("type", kindFlag(material.type));
            data.text("name", material.path.section(QLatin1Char('/'), -1));
            data.text("draggable", "true");
            data.text("path", material.path);
            break;
        default:
            break;
    }
}

struct StringWriter : pugi::xml_writer {
    StringWriter() { text.reserve(1 << 16); }
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

std::string printWorksXml(const WorksDocument& document) {
    pugi::xml_document xml;
    Builder root(xml.append_child("KivoEdit"));
    root.attribute("Version", document.version.toUtf8().constData());
    if (document.archived) root.attribute("Archived", "1");

    Builder scene = root.element("Render").element("scene");
    const std::array<std::int64_t, 2> size = document.sceneSize.value_or(std::array<std::int64_t, 2>{0, 0});
    scene.integer("width", size[0]);
    scene.integer("height", size[1]);

    Builder resource = root.element("Resource");
    for (const WorksMaterial& material : document.materials)
        buildMaterial(resource.element("MaterialData"), material);

    Builder timeline = root.element("Timeline");
    for (const WorksTrack& track : document.tracks) {
        pugi::xml_node classify = timeline.node().append_child("classify");
        classify.append_attribute("type").set_value(integerText(kindFlag(track.type)).c_str());
        classify.append_attribute("row").set_value(integerText(track.row).c_str());
        Builder holder(classify);
        for (const WorksSlice& slice : track.slices)
            buildSlice(holder.element("sourceItem"), slice);
    }
    Builder trans = timeline.element("Trans");
    for (const WorksTransition& transition : document.transitions) {
        Builder item = trans.element("TransItem");
        item.frames("startframe", transition.start);
        item.frames("endframe", transition.end);
        item.integer("durationframe", transition.duration);
        item.text("name", transition.shader);
        item.integer("ratio", 5);
        item.text("fromUUid", transition.fromUuid);
        item.text("toUUid", transition.toUuid);
    }

    StringWriter out;
    xml.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(out.text);
}

}  // namespace cutloom
