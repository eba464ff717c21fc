#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "works/works_encoding.h"
#include "works/works_error.h"
#include "works/works_xml.h"
#include "works/works_xml_canonical.h"
#include "works/works_xml_entries.h"

namespace cutloom {

namespace {

using Limits = WorksLimits;
using works_xml::fail;

// The text of all text nodes inside the element, joined, walked without recursion.
std::string joinedText(pugi::xml_node element) {
    std::string text;
    pugi::xml_node node = element.first_child();
    while (node && node != element) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != element && !node.next_sibling())
            node = node.parent();
        if (node != element) node = node.next_sibling();
    }
    return text;
}

// Every node below `top` (which lies at `depth`, the root element at 0) within the nesting limit, walked
// without recursion. The reader calls it for each node it does not read itself, so every node of a file is
// checked once: pugixml parses and frees without recursion, but nothing a project holds nests deeper than a
// few levels.
void checkBelow(pugi::xml_node top, int depth) {
    pugi::xml_node node = top.first_child();
    int level = depth + 1;
    while (node) {
        if (level > Limits::kMaxDepth) fail("elements nested too deeply");
        if (const pugi::xml_node child = node.first_child()) {
            node = child;
            ++level;
            continue;
        }
        pugi::xml_node next = node.next_sibling();
        while (!next) {
            node = node.parent();
            --level;
            if (node == top) return;
            next = node.next_sibling();
        }
        node = next;
    }
}

// The fields of an entry element lying at `depth`, with the nesting below them checked.
WorksXmlFields fieldsOf(pugi::xml_node element, int depth) {
    WorksXmlFields fields;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        const pugi::xml_node first = child.first_child();
        // A lone text (nearly always) is seen in the parsed buffer; anything more is walked.
        const bool loneLeaf = !first || (!first.next_sibling() && !first.first_child());
        if (!loneLeaf) checkBelow(child, depth + 1);
        if (child.type() != pugi::node_element) continue;
        const WorksXmlKey key = worksXmlKeyOf(child.name());
        if (!fields.wants(key)) continue;
        const pugi::xml_node_type type = first.type();
        if (!first)
            fields.set(key, {});
        else if (loneLeaf && (type == pugi::node_pcdata || type == pugi::node_cdata))
            fields.set(key, first.value());
        else
            fields.set(key, fields.keep(joinedText(child)));
    }
    return fields;
}

bool named(pugi::xml_node node, std::string_view name) {
    return node.name() == name;
}

// The Resource element lies at depth 1.
void readResource(pugi::xml_node resource, WorksDocument& document, works_xml::Reading& reading) {
    for (pugi::xml_node data = resource.first_child(); data; data = data.next_sibling()) {
        if (!named(data, "MaterialData")) {
            checkBelow(data, 2);
            continue;
        }
        reading.materials.count();
        works_xml::readMaterial(fieldsOf(data, 2), document);
    }
}

std::optional<std::string_view> attribute(pugi::xml_node node, const char* name) {
    const pugi::xml_attribute found = node.attribute(name);
    if (!found) return std::nullopt;
    return found.value();
}

// A classify element lies at depth 2.
void readTrack(pugi::xml_node classify, WorksDocument& document, works_xml::Reading& reading) {
    std::optional<WorksTrack> track =
        works_xml::trackOf(attribute(classify, "type"), attribute(classify, "row"));
    if (!track) return checkBelow(classify, 2);
    for (pugi::xml_node item = classify.first_child(); item; item = item.next_sibling()) {
        if (!named(item, "sourceItem")) {
            checkBelow(item, 3);
            continue;
        }
        reading.slices.count();
        works_xml::readSlice(fieldsOf(item, 3), *track, reading, document.repairs);
    }
    document.tracks.push_back(std::move(*track));
}

// The Trans element lies at depth 2.
void readTransitions(pugi::xml_node trans, WorksDocument& document, works_xml::Reading& reading) {
    for (pugi::xml_node item = trans.first_child(); item; item = item.next_sibling()) {
        if (!named(item, "TransItem")) {
            checkBelow(item, 3);
            continue;
        }
        reading.transitions.count();
        works_xml::readTransition(fieldsOf(item, 3), document);
    }
}

// The Timeline element lies at depth 1; its first Trans element holds the transitions.
void readTimeline(pugi::xml_node timeline, WorksDocument& document, works_xml::Reading& reading) {
    bool transRead = false;
    for (pugi::xml_node child = timeline.first_child(); child; child = child.next_sibling()) {
        if (named(child, "classify")) {
            reading.tracks.count();
            readTrack(child, document, reading);
        } else if (!transRead && named(child, "Trans")) {
            transRead = true;
            readTransitions(child, document, reading);
        } else {
            checkBelow(child, 2);
        }
    }
    works_xml::sortTracks(document);
}

// The Render element lies at depth 1; the size is in its first scene element.
void readRender(pugi::xml_node render, WorksDocument& document) {
    bool sceneRead = false;
    for (pugi::xml_node child = render.first_child(); child; child = child.next_sibling()) {
        if (sceneRead || !named(child, "scene")) {
            checkBelow(child, 2);
            continue;
        }
        sceneRead = true;
        works_xml::readScene(fieldsOf(child, 2), document);
    }
}

// The first Render, Resource and Timeline elements are read; every other node is only checked.
void readRoot(pugi::xml_node root, WorksDocument& document, const std::atomic<bool>* stop) {
    works_xml::Reading reading(stop);
    bool renderRead = false;
    bool timelineRead = false;
    document.hasResource = false;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (!renderRead && named(child, "Render")) {
            renderRead = true;
            readRender(child, document);
        } else if (!document.hasResource && named(child, "Resource")) {
            document.hasResource = true;
            readResource(child, document, reading);
        } else if (!timelineRead && named(child, "Timeline")) {
            timelineRead = true;
            readTimeline(child, document, reading);
        } else {
            checkBelow(child, 1);
        }
    }
}

// Any well-formed text, through the XML library's tree.
WorksDocument parseTree(std::string_view text, const std::atomic<bool>* stop) {
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed = xml.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed)
        fail(std::string(parsed.description()) + " at byte " +
             integerText(static_cast<std::int64_t>(parsed.offset)));
    pugi::xml_node root;
    for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling()) {
        if (!root && named(child, "KivoEdit"))
            root = child;
        else
            checkBelow(child, 0);
    }
    if (!root) fail("no KivoEdit root element");

    WorksDocument document;
    document.version = QString::fromUtf8(root.attribute("Version").value());
    if (!root.attribute("Version")) document.version.clear();
    if (!document.versionSupported()) {
        checkBelow(root, 0);
        return document;
    }
    document.archived = std::string_view(root.attribute("Archived").value()) == "1";
    readRoot(root, document, stop);
    return document;
}

}  // namespace

WorksDocument parseWorksXml(std::string_view text, const std::atomic<bool>* stop) {
    if (static_cast<std::int64_t>(text.size()) > Limits::kMaxFileBytes) fail("larger than any project");
    // The writer's own form, read in one pass without a tree; anything else, and any fault (so that its
    // error is the library's), goes through the tree.
    if (std::optional<WorksDocument> document = parseCanonicalWorksXml(text, stop))
        return std::move(*document);
    if (stop != nullptr && stop->load()) throw WorksCancelled();
    return parseTree(text, stop);
}

}  // namespace cutloom
