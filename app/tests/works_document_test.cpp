// The ".clw2" document without the project model: the value encodings, the exact text the writer prints,
// the reading rules per element and the refusal of damaged or absurd files.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include <QLocale>
#include <pugixml.hpp>

#include "locale_helper.h"
#include "works/works_encoding.h"
#include "works/works_error.h"
#include "works/works_xml.h"
#include "works/works_xml_canonical.h"

namespace {

using namespace cutloom;

// A document with every element kind, with values on the frame grid so that a round trip is exact.
WorksDocument fullDocument() {
    WorksDocument d;
    d.sceneSize = std::array<std::int64_t, 2>{1280, 720};
    d.materials.push_back({EditMaterialType::video, "{m1}", "/media/a & b/clip.mp4", {}, {}, 0});
    d.materials.push_back({EditMaterialType::subtitle,
                           "{m2}",
                           {},
                           "Big <red>",
                           {"Noto & Sans", 40, true, false, true, false},
                           0xFFFF0000});
    d.materials.push_back({EditMaterialType::none, "{m3}", {}, {}, {}, 0});

    WorksSlice video;
    video.type = EditSliceType::video;
    video.start = 1000;
    video.duration = 2033;
    video.offset = 66;
    video.path = "/media/clip.mp4";
    video.name = QStringLiteral("clip");
    video.originalDuration = 10000;
    video.volume = 90;
    video.mute = true;
    video.uuid = "{v1}";
    video.previewRect = QRectF(-10, 20, 640, 360);
    video.rotation = 270;
    video.stretch = 1;
    video.clipRect = QRectF(10, 20, 100, 50);
    video.originalWidth = 1920;
    video.originalHeight = 1080;
    video.transparent = 200;
    video.z = 5;
    video.adjustments = {1, -2, 3, -4, 5, -6};

    WorksSlice image = video;
    image.type = EditSliceType::image;
    image.path = "/media/still.png";
    image.name.reset();
    image.uuid = "{i1}";
    image.offset = 0;

    WorksSlice sticker = image;
    sticker.sticker = true;
    sticker.path = "stickers/cat.gif";
    sticker.offset = 1100;
    sticker.uuid = "{g1}";

    WorksSlice music;
    music.type = EditSliceType::music;
    music.start = 0;
    music.duration = 5000;
    music.path = "/media/song.mp3";
    music.name = QStringLiteral("song");
    music.offset = 300;
    music.volume = 128;
    music.uuid = "{a1}";
    WorksSlice audio = music;
    audio.type = EditSliceType::audio;
    audio.uuid = "{r1}";
    audio.mute = true;

    WorksSlice text;
    text.type = EditSliceType::text;
    text.start = 333;
    text.duration = 1000;
    text.uuid = "{t1}";
    text.previewRect = QRectF(0, 300, 500, 100);
    text.rotation = 10;
    text.stretch = 0;
    text.transparent = 128;
    text.z = 2000001;
    text.font = {"DejaVu Sans", 24, false, true, false, true};
    text.color = 0xFF102030;
    text.backgroundColor = 0xFF405060;
    text.backgroundAlpha = 77;
    text.borderWidth = 3;
    text.borderColor = 0xFFABCDEF;
    text.outlineWidth = 4;
    text.outlineAlpha = 99;
    text.outlineColor = 0xFF000001;
    text.border = true;
    text.content = QStringLiteral("  two\nlines & <tags> \u4e2d ");

    d.tracks.push_back({EditTrackType::video, -1, {video}});
    d.tracks.push_back({EditTrackType::video, 0, {}});
    d.tracks.push_back({EditTrackType::image, -1, {image, sticker}});
    d.tracks.push_back({EditTrackType::music, -1, {music}});
    d.tracks.push_back({EditTrackType::audio, -1, {audio}});
    d.tracks.push_back({EditTrackType::text, -1, {text}});
    d.transitions.push_back({5000, 7000, 1000, "fade", "{v1}", "{i1}"});
    d.transitions.push_back({100, 200, 100, "wipe", "", "{g1}"});
    return d;
}

TEST(WorksEncoding, ValuesAsTheFormatWritesThem) {
    EXPECT_EQ(colorToHexString(0xFFFF8000), "#FF8000");
    EXPECT_EQ(colorToHexString(0x00ABCDEF), "#ABCDEF");
    EXPECT_EQ(parseColor("#FF8000"), 0xFFFF8000u);
    EXPECT_EQ(parseColor("ff8000"), 0xFFFF8000u);
    EXPECT_EQ(parseColor("80FF0000"), 0x80FF0000u);
    EXPECT_EQ(parseColor("#abc"), 0x00000ABCu);  // other lengths as they stand: alpha 0
    for (const char* bad : {"GG0000", "#12 456", "", "#", "#-12345"})
        EXPECT_THROW(parseColor(bad), WorksError) << bad;

    const FontInfo arial{"Arial", 12, true, false, true, false};
    EXPECT_EQ(fontInfoToString(arial), "Arial,12,-1,5,75,0,1,0,0,0");
    EXPECT_EQ(str2FontInfo("Arial,12,-1,5,75,0,1,0,0,0"), arial);
    EXPECT_EQ(str2FontInfo("A,7,x,y,50,1,0,1,z,w"), (FontInfo{"A", 7, false, true, false, true}));
    for (const char* bad : {"Arial,12,-1,5,75,0,1,0,0", "Arial,12,-1,5,75,0,1,0,0,0,0",
                            "Arial,12.5,-1,5,75,0,1,0,0,0", "Arial,,-1,5,75,0,1,0,0,0", ""})
        EXPECT_FALSE(str2FontInfo(bad)) << bad;
    EXPECT_THROW(fontInfoToString({"Noto Sans,Noto Sans CJK", 12}), WorksError);
    // The readers' UTF-8 forms read as the Qt-string ones do.
    for (const char* text : {"#FF8000", "ff8000", "80FF0000", "#abc", "GG0000", "#12 456", "", "#", "#-12345",
                             "#\xc3\xa9\xc3\xa9\xc3\xa9", "12345678901234567"}) {
        std::optional<std::uint32_t> expected;
        try {
            expected = parseColor(QString::fromUtf8(text));
        } catch (const WorksError&) {
        }
        EXPECT_EQ(parseColorUtf8(text), expected) << text;
    }
    for (const char* text : {"Arial,12,-1,5,75,0,1,0,0,0", "A,7,x,y,50,1,0,1,z,w", "Arial,12,-1,5,75,0,1,0,0",
                             "Arial,12,-1,5,75,0,1,0,0,0,0", "Arial, 12 ,-1,5,75,0,1,0,0,0", "",
                             "\xe4\xb8\xad \xc3\xa9,9,-1,5,50,0,0,0,0,0", ",9,-1,5,50,0,0,0,0,0"})
        EXPECT_EQ(str2FontInfoUtf8(text), str2FontInfo(QString::fromUtf8(text))) << text;

    EXPECT_EQ(rectText(1.5, -2.5, 3.49, 4), "x: 2, y: -3, width: 3, height: 4");
    EXPECT_EQ(originSizeText(1919.5, 1080), "width: 1920, height: 1080");
    EXPECT_EQ(readRect("x: 1.5, y: 2, width: 3, height: 4"), QRectF(1.5, 2, 3, 4));
    EXPECT_EQ(readRect(" height :4,x:1, y: 2,width: 3, other: 9, x: 5"), QRectF(5, 2, 3, 4));
    EXPECT_EQ(readRect("x: -7, y: 0, width: 123456789012345, height: 4"), QRectF(-7, 0, 123456789012345, 4));
    EXPECT_EQ(readRect("x: 1, y: 2, width: 1234567890123456789, height: 4"),
              QRectF(1, 2, 1234567890123456789.0, 4));
    EXPECT_EQ(readRect("x: 1.5, y: 2, width: 3, height: 4e1"), QRectF(1.5, 2, 3, 40));
    for (const char* bad : {"", "x: 1, y: 2, width: 3", "x: 1, y 2, width: 3, height: 4",
                            "x: 1, y: 2, width: 3, height: 4, ", "x: 1, y: nan, width: 3, height: 4",
                            "x: 1, y: 1e999, width: 3, height: 4", "x: 1,5, y: 2, width: 3, height: 4"})
        EXPECT_FALSE(readRect(bad)) << bad;

    EXPECT_EQ(parseInteger(" -12 "), -12);
    EXPECT_EQ(parseInteger("-0"), 0);
    EXPECT_EQ(parseInteger("999999999999999999"), 999999999999999999LL);
    EXPECT_EQ(parseInteger("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parseReal("-0").value_or(1) == 0 && std::signbit(*parseReal("-0")), true);
    EXPECT_EQ(parseReal("123456789012345"), 123456789012345.0);
    EXPECT_EQ(parseReal("+-7"), -7.0);
    EXPECT_EQ(parseInteger("+7"), 7);
    for (const char* bad :
         {"", "1.0", "0x10", "12a", "99999999999999999999", "+-1", "- 1", "-", "--1", "9223372036854775808"})
        EXPECT_FALSE(parseInteger(bad)) << bad;
    EXPECT_EQ(roundToInteger(-0.5), -1);
    EXPECT_EQ(roundToInteger(2.5), 3);
    EXPECT_EQ(roundToInteger(1e300), 9007199254740992LL);

    for (const int flag : {1, 2, 4, 8, 16}) {
        EXPECT_EQ(kindFlag(trackTypeOfFlag(flag)), flag);
        EXPECT_EQ(kindFlag(sliceTypeOfFlag(flag)), flag);
        EXPECT_EQ(kindFlag(materialTypeOfFlag(flag)), flag);
    }
    for (const int flag : {0, 3, 5, 9, 15, 17, 32, -1}) {
        EXPECT_EQ(trackTypeOfFlag(flag), EditTrackType::unknow);
        EXPECT_EQ(sliceTypeOfFlag(flag), EditSliceType::unknow);
        EXPECT_EQ(materialTypeOfFlag(flag), EditMaterialType::none);
    }
    EXPECT_EQ(kindFlag(EditSliceType::transition), 0);
}

TEST(WorksXml, EmptyProjectHasTheExactText) {
    WorksDocument d;
    d.sceneSize = std::array<std::int64_t, 2>{1280, 720};
    for (const EditTrackType type : {EditTrackType::video, EditTrackType::image, EditTrackType::music,
                                     EditTrackType::audio, EditTrackType::text})
        d.tracks.push_back({type, -1, {}});
    EXPECT_EQ(
        printWorksXml(d),
        "<KivoEdit Version=\"1.0.0\"><Render><scene><width>1280</width><height>720</height></scene></Render>"
        "<Resource/><Timeline><classify type=\"2\" row=\"-1\"/><classify type=\"1\" row=\"-1\"/>"
        "<classify type=\"16\" row=\"-1\"/><classify type=\"4\" row=\"-1\"/><classify type=\"8\" row=\"-1\"/>"
        "<Trans/></Timeline></KivoEdit>");
    d.archived = true;
    EXPECT_EQ(printWorksXml(d).substr(0, 39), "<KivoEdit Version=\"1.0.0\" Archived=\"1\">");
}

TEST(WorksXml, EveryKindWritesItsChildrenInOrder) {
    const std::string text = printWorksXml(fullDocument());
    const auto contains = [&](const std::string& part) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
    };
    contains(
        "<MaterialData><uuid>{m1}</uuid><type>2</type><name>clip.mp4</name><draggable>true</draggable>"
        "<path>/media/a &amp; b/clip.mp4</path></MaterialData>");
    contains(
        "<MaterialData><uuid>{m2}</uuid><type>8</type><name>Big &lt;red&gt;</name>"
        "<font>Noto &amp; Sans,40,-1,5,75,0,1,0,0,0</font><color>#FF0000</color></MaterialData>");
    contains("<MaterialData><uuid>{m3}</uuid></MaterialData>");
    contains(
        "<sourceItem><start>30</start><duration>61</duration><offset>2</offset><path>/media/clip.mp4</path>"
        "<name>clip</name><originalduraion>300</originalduraion><volume>90</volume><mute>true</mute>"
        "<uuid>{v1}</uuid><type>2</type><previewRect>x: -10, y: 20, width: 640, height: 360</previewRect>"
        "<roration>270</roration><stretch>1</stretch><clipRect>x: 10, y: 20, width: 100, height: "
        "50</clipRect>"
        "<originalSize>width: 1920, height: 1080</originalSize><transparent>200</transparent><z>5</z>"
        "<contrast>1</contrast><bright>-2</bright><highlight>3</highlight><hue>-4</hue>"
        "<temperature>5</temperature><saturation>-6</saturation></sourceItem>");
    contains(
        "<sourceItem><start>30</start><duration>61</duration><path>/media/still.png</path><uuid>{i1}</uuid>"
        "<type>1</type><previewRect>");
    contains("<path>stickers/cat.gif</path><offset>33</offset><uuid>{g1}</uuid><type>1</type>");
    contains(
        "<sourceItem><start>0</start><duration>150</duration><path>/media/song.mp3</path><name>song</name>"
        "<offset>9</offset><volume>128</volume><mute>false</mute><uuid>{a1}</uuid><type>16</type></"
        "sourceItem>");
    contains("<uuid>{r1}</uuid><type>4</type></sourceItem>");
    contains(
        "<sourceItem><start>10</start><duration>30</duration><uuid>{t1}</uuid><type>8</type>"
        "<previewRect>x: 0, y: 300, width: 500, height: 100</previewRect><roration>10</roration>"
        "<stretch>0</stretch><transparent>128</transparent><z>2000001</z><contrast>0</contrast>"
        "<bright>0</bright><highlight>0</highlight><hue>0</hue><temperature>0</temperature>"
        "<saturation>0</saturation><font>DejaVu Sans,24,-1,5,50,1,0,1,0,0</font><color>#102030</color>"
        "<backgroundcolor>#405060</backgroundcolor><backgroundtransparent>77</backgroundtransparent>"
        "<borderwidth>3</borderwidth><bordercolor>#ABCDEF</bordercolor><outlinewidth>4</outlinewidth>"
        "<outlinetransparent>99</outlinetransparent><outlinecolor>#000001</outlinecolor><border>true</border>"
        "<outline>false</outline><content>  two\nlines &amp; &lt;tags&gt; \xe4\xb8\xad </content>"
        "<subtitle>true</subtitle></sourceItem>");
    contains("<classify type=\"2\" row=\"0\"/><classify type=\"1\" row=\"-1\">");
    contains(
        "<Trans><TransItem><startframe>150</startframe><endframe>210</endframe>"
        "<durationframe>1000</durationframe><name>fade</name><ratio>5</ratio><fromUUid>{v1}</fromUUid>"
        "<toUUid>{i1}</toUUid></TransItem><TransItem><startframe>3</startframe><endframe>6</endframe>"
        "<durationframe>100</durationframe><name>wipe</name><ratio>5</ratio><fromUUid/><toUUid>{g1}</toUUid>"
        "</TransItem></Trans></Timeline></KivoEdit>");
    EXPECT_EQ(text.find('\n'), text.find("\nlines"));  // the only line break is the one inside the content
}

// The writer prints text itself; what it prints must be what an XML library prints for the same values, so
// a file printed again after being read (by this writer or any other) is the same text. Every ASCII character
// and some beyond, in the text of elements and in an attribute.
TEST(WorksXml, ValuesAreEscapedAsTheXmlLibraryPrintsThem) {
    struct StringWriter : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
    };
    std::vector<QString> values;
    for (char16_t c = 1; c < 0x80; ++c)
        values.push_back(QStringLiteral("a") + QChar(c) + QStringLiteral("b"));
    values.push_back(QStringLiteral("\u00e9t\u00e9 & \u4e2d<>\"'\t\r\n \U0001F600"));
    values.push_back(QString(QChar(0xD800)) + QStringLiteral("x"));  // a lone surrogate
    for (const QString& value : values) {
        WorksDocument d;
        d.version = value;
        WorksMaterial subtitle{EditMaterialType::subtitle, value, {}, value, {}, 0xFF000000};
        subtitle.font.family = value.contains(QLatin1Char(',')) ? QStringLiteral("F") : value;
        d.materials.push_back(subtitle);
        d.materials.push_back({EditMaterialType::video, value, QStringLiteral("/m/") + value, {}, {}, 0});
        WorksSlice text;
        text.type = EditSliceType::text;
        text.uuid = value;
        text.previewRect = QRectF(1, 2, 3, 4);
        text.font = subtitle.font;
        text.content = value;
        d.tracks.push_back({EditTrackType::text, -1, {text}});
        d.transitions.push_back({0, 0, 0, value, value, value});

        const std::string printed = printWorksXml(d);
        pugi::xml_document xml;
        // Exactly as written: no line-end or attribute white-space conversion.
        ASSERT_TRUE(xml.load_buffer(printed.data(), printed.size(),
                                    pugi::parse_minimal | pugi::parse_escapes | pugi::parse_ws_pcdata))
            << printed;
        StringWriter again;
        xml.save(again, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        EXPECT_EQ(printed, again.text) << "value " << value.toStdString();
        EXPECT_EQ(xml.child("KivoEdit").attribute("Version").value(), value.toStdString());
        EXPECT_EQ(xml.first_element_by_path("KivoEdit/Timeline/classify/sourceItem/content").child_value(),
                  value.toStdString());
    }

    // A value ends at its first NUL, as it does in the library's strings; an empty one is an empty element.
    WorksDocument d;
    d.version = QStringLiteral("1.0.0") + QChar(u'\0') + QStringLiteral("x");
    WorksSlice text;
    text.type = EditSliceType::text;
    text.previewRect = QRectF(1, 2, 3, 4);
    text.font.family = QStringLiteral("A") + QChar(u'\0') + QStringLiteral("B");
    text.content = QStringLiteral("\u00e9") + QChar(u'\0') + QStringLiteral("rest");
    d.tracks.push_back({EditTrackType::text, -1, {text}});
    const std::string printed = printWorksXml(d);
    EXPECT_EQ(printed.rfind("<KivoEdit Version=\"1.0.0\">", 0), 0u) << printed;
    EXPECT_NE(printed.find("<uuid/><type>8</type>"), std::string::npos) << printed;
    EXPECT_NE(printed.find("<font>A</font>"), std::string::npos) << printed;
    EXPECT_NE(printed.find("<content>\xc3\xa9</content>"), std::string::npos) << printed;
}

TEST(WorksXml, RoundTripGivesTheSameText) {
    const std::string first = printWorksXml(fullDocument());
    const WorksDocument read = parseWorksXml(first);
    EXPECT_EQ(read.materials.size(), 2u);  // a material of kind none is not read back
    ASSERT_EQ(read.tracks.size(), 6u);
    EXPECT_EQ(read.tracks[1].row, -1);  // stably sorted by row: the extra video track comes last
    EXPECT_EQ(read.tracks[5].type, EditTrackType::video);
    EXPECT_EQ(read.tracks[5].row, 0);
    EXPECT_EQ(read.tracks[0].slices[0].content, QString());
    EXPECT_EQ(read.tracks[4].slices[0].content, QStringLiteral("  two\nlines & <tags> \u4e2d "));
    EXPECT_EQ(read.materials[1].name, "Big <red>");  // unescaped, not the markup
    EXPECT_EQ(read.materials[1].font.family, "Noto & Sans");

    // Put the tracks back in the writer's order; written values the reader does not keep are written anew.
    WorksDocument again = read;
    again.materials.push_back(fullDocument().materials[2]);
    std::stable_sort(again.tracks.begin(), again.tracks.end(), [](const WorksTrack& a, const WorksTrack& b) {
        static constexpr int kOrder[] = {9, 0, 1, 2, 3, 4};
        return kOrder[static_cast<int>(a.type)] < kOrder[static_cast<int>(b.type)];
    });
    const WorksDocument original = fullDocument();
    for (std::size_t t = 0; t < again.tracks.size(); ++t)
        for (std::size_t s = 0; s < again.tracks[t].slices.size(); ++s) {
            WorksSlice& slice = again.tracks[t].slices[s];
            const WorksSlice& source = original.tracks[t].slices[s];
            slice.originalDuration = source.originalDuration;
            slice.originalWidth = source.originalWidth;
            slice.originalHeight = source.originalHeight;
            if (slice.type == EditSliceType::text) {
                slice.adjustments = source.adjustments;
                slice.stretch = source.stretch;
            }
        }
    for (std::size_t i = 0; i < again.transitions.size(); ++i)
        again.transitions[i].end = original.transitions[i].end;
    EXPECT_EQ(printWorksXml(again), first);
}

// Everything a read keeps, for comparing two reads.
std::string described(const WorksDocument& d) {
    std::string text = d.version.toStdString() + (d.hasResource ? " resource " : " none ");
    for (const WorksTrack& track : d.tracks)
        for (const WorksSlice& slice : track.slices)
            text += slice.name ? "n" : "-";
    return text + "\n" + (d.versionSupported() ? printWorksXml(d) : std::string());
}

// The writer's own form is read in one pass without the XML library's tree; whatever it reads must be what
// the tree reads, and whatever it does not take (or raises on) goes to the tree. A comment before the root
// keeps the text's meaning but leaves the writer's form, so the second read below always goes through the
// tree.
TEST(WorksXml, TheWritersFormReadsAsTheTreeReadsIt) {
    const std::string good = printWorksXml(fullDocument());
    const auto replacedIn = [](std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const auto replaced = [&](const std::string& from, const std::string& to) {
        return replacedIn(good, from, to);
    };
    struct Case {
        const char* what;
        std::string text;
        bool onePass;  // read without the tree
    };
    // Paths of slices in a row are shared when equal: an unescaped one lives only as long as its slice.
    const std::string escapedPaths =
        replacedIn(replaced("<path>/media/still.png</path>", "<path>/media/a&amp;b.png</path>"),
                   "<path>stickers/cat.gif</path>", "<path>/media/a&amp;c.gif</path>");
    const std::vector<Case> cases = {
        {"as written", good, true},
        {"every escape",
         replaced("<name>fade</name>", "<name>f&quot;a&apos;d&#01;e&#9;&#127;&lt;&gt;</name>"), true},
        {"an empty element written in full", replaced("<fromUUid/>", "<fromUUid></fromUUid>"), true},
        {"an element the reader ignores", replaced("<uuid>{v1}</uuid>", "<uuid>{v1}</uuid><extra>1</extra>"),
         true},
        {"a repeated element: the first counts",
         replaced("<uuid>{v1}</uuid>", "<uuid>{v1}</uuid><uuid>x</uuid>"), true},
        {"a track of an unknown kind",
         replaced("<classify type=\"1\" row=\"-1\">", "<classify type=\"3\" row=\"-1\">"), true},
        {"a missing start drops the slice", replaced("<start>30</start>", ""), true},
        {"archived", replaced("Version=\"1.0.0\"", "Version=\"1.0.0\" Archived=\"1\""), true},
        {"a tab and a line feed", replaced("<name>fade</name>", "<name>a\tb\nc</name>"), true},
        {"a carriage return", replaced("<name>fade</name>", "<name>a\r\nb\rc</name>"), false},
        {"an unknown entity", replaced("<name>fade</name>", "<name>&nbsp;</name>"), false},
        {"a reference to NUL", replaced("<name>fade</name>", "<name>a&#0;b</name>"), false},
        {"a reference beyond ASCII", replaced("<name>fade</name>", "<name>&#233;&#x41;</name>"), false},
        {"CDATA", replaced("<name>fade</name>", "<name><![CDATA[a<b]]></name>"), false},
        {"a comment inside", replaced("<name>fade</name>", "<name>fa<!-- x -->de</name>"), false},
        {"white space between elements", replaced("</sourceItem>", "</sourceItem>\n  "), false},
        {"an attribute in single quotes", replaced("row=\"0\"", "row='0'"), false},
        {"another version", replaced("Version=\"1.0.0\"", "Version=\"1.0.1\""), false},
        {"a declaration", "<?xml version=\"1.0\"?>" + good, false},
        {"a nested element", replaced("<name>fade</name>", "<name>fa<b>d</b>e</name>"), false},
        {"a mismatched end tag", replaced("</name>", "</nam>"), false},
        {"a material type that is not an integer",
         replaced("<type>2</type><name>clip.mp4", "<type>x</type><name>"), false},
        {"a huge start leaves its slice out",
         replaced("<start>30</start>", "<start>9000000000000000000</start>"), true},
        {"truncated", good.substr(0, good.size() - 3), false},
        {"text after the root", good + "x", false},
    };
    // The comment moves the place a parse error names.
    const auto error = [](const WorksError& e) {
        const std::string what = e.what();
        return "error: " + what.substr(0, what.find(" at byte "));
    };
    for (const Case& c : cases) {
        const std::optional<WorksDocument> onePass = parseCanonicalWorksXml(c.text);
        EXPECT_EQ(onePass.has_value(), c.onePass) << c.what;
        std::string viaTree;
        try {
            viaTree = described(parseWorksXml("<!-- tree -->" + c.text));
        } catch (const WorksError& e) {
            viaTree = error(e);
        }
        if (onePass) {
            EXPECT_EQ(described(*onePass), viaTree) << c.what;
        }
        std::string read;
        try {
            read = described(parseWorksXml(c.text));
        } catch (const WorksError& e) {
            read = error(e);
        }
        EXPECT_EQ(read, viaTree) << c.what;
    }
}

TEST(WorksXml, NumbersIgnoreTheCLocale) {
    if (!build_test_locale("de_DE", "UTF-8", "de_DE.UTF-8"))
        GTEST_SKIP() << "localedef cannot build de_DE here";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5");  // the locale is really in force
    QLocale::setDefault(QLocale(QLocale::German));
    const std::string text = printWorksXml(fullDocument());
    const WorksDocument read = parseWorksXml(
        "<KivoEdit Version=\"1.0.0\"><Timeline><classify type=\"8\" row=\"-1\"><sourceItem><start>0</start>"
        "<duration>3</duration><type>8</type><previewRect>x: 1.5, y: 2, width: 3.25, height: 4</previewRect>"
        "<font>A,9,-1,5,50,0,0,0,0,0</font><color>#000000</color><content>c</content>"
        "<backgroundcolor>#000000</backgroundcolor><backgroundtransparent>0</backgroundtransparent>"
        "<roration>0</roration></sourceItem></classify></Timeline></KivoEdit>");
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(text, printWorksXml(fullDocument()));
    ASSERT_EQ(read.tracks.at(0).slices.size(), 1u);
    EXPECT_EQ(read.tracks[0].slices[0].previewRect, QRectF(1.5, 2, 3.25, 4));
}

// One sourceItem of each kind inside a classify; the entries name the child to replace and its new text
// ("" removes it).
std::string withItem(const std::string& item) {
    return "<KivoEdit Version=\"1.0.0\"><Timeline><classify type=\"2\" row=\"-1\">" + item +
           "</classify></Timeline></KivoEdit>";
}

TEST(WorksXml, ReadingRulesPerElement) {
    const std::string video =
        "<sourceItem><start>30</start><duration>30</duration><offset>3</offset><path>p.mp4</path>%NAME%"
        "<volume>%VOLUME%</volume><mute>%MUTE%</mute><uuid>u</uuid><type>2</type><z>%Z%</z>"
        "<transparent>%ALPHA%</transparent></sourceItem>";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> replace;
        bool kept;
        int volume = 128;
        int transparent = 255;
    };
    const std::vector<Case> cases = {
        {"plain", {}, true, 100, 7},
        {"volume over the top is clamped", {{"%VOLUME%", "900"}}, true, 128, 7},
        {"bad volume drops the slice", {{"%VOLUME%", "loud"}}, false},
        {"mute must be exactly true or false", {{"%MUTE%", "TRUE"}}, false},
        {"bad z drops a video", {{"%Z%", "top"}}, false},
        {"bad transparent is tolerated", {{"%ALPHA%", "x"}}, true, 100, 255},
        {"transparent is clamped", {{"%ALPHA%", "300"}}, true, 100, 255},
    };
    for (const Case& c : cases) {
        std::string item = video;
        std::vector<std::pair<std::string, std::string>> all = c.replace;
        all.insert(
            all.end(),
            {{"%NAME%", ""}, {"%VOLUME%", "100"}, {"%MUTE%", "false"}, {"%Z%", "4"}, {"%ALPHA%", "7"}});
        for (const auto& [key, value] : all)
            if (const auto at = item.find(key); at != std::string::npos) item.replace(at, key.size(), value);
        const WorksDocument d = parseWorksXml(withItem(item));
        ASSERT_EQ(d.tracks.size(), 1u) << c.what;
        ASSERT_EQ(d.tracks[0].slices.size(), c.kept ? 1u : 0u) << c.what;
        if (!c.kept) continue;
        const WorksSlice& s = d.tracks[0].slices[0];
        EXPECT_EQ(s.volume, c.volume) << c.what;
        EXPECT_EQ(s.transparent, c.transparent) << c.what;
        EXPECT_EQ(s.start, 1000);
        EXPECT_EQ(s.offset, 100);
        EXPECT_FALSE(s.name) << "no name element: the reader names the slice after its file";
    }

    // A sticker on an image element, a text slice inside a video classify, unknown kinds and rows skipped.
    const WorksDocument d = parseWorksXml(
        "<KivoEdit Version=\"1.0.0\"><Timeline>"
        "<classify type=\"1\" row=\"1\"><sourceItem><start>0</start><duration>3</duration><path>s.json</path>"
        "<offset>33</offset><z>5</z><stretch>1</stretch><type>1</type></sourceItem></classify>"
        "<classify type=\"3\" row=\"0\"/><classify type=\"32\" row=\"0\"/><classify type=\"2\"/>"
        "<classify type=\"2\" row=\"x\"/>"
        "<classify type=\"1\" row=\"-1\"><sourceItem><start>0</start><duration>3</duration>"
        "<path>s.GIF</path><type>1</type></sourceItem><sourceItem><type>7</type></sourceItem>"
        "<sourceItem><start>0</start><duration>3</duration><type>8</type>"
        "<previewRect>x: 0, y: 0, width: 10, height: 10</previewRect><font>F,9,-1,5,75,0,0,0,0,0</font>"
        "<color>#112233</color><content>hi</content><backgroundcolor>#000000</backgroundcolor>"
        "<backgroundtransparent>3</backgroundtransparent><roration>0</roration><transparent>300</transparent>"
        "<border>true</border><outline>yes</outline></sourceItem></classify>"
        "<Trans><TransItem><startframe>3</startframe><durationframe>1000</durationframe><name>n</name>"
        "<fromUUid/><toUUid>b</toUUid></TransItem><TransItem><startframe>3</startframe><durationframe>5"
        "</durationframe><name>n</name><fromUUid/><toUUid/></TransItem><TransItem><startframe>3</startframe>"
        "<name>n</name><fromUUid>a</fromUUid><toUUid/></TransItem></Trans></Timeline></KivoEdit>");
    ASSERT_EQ(d.tracks.size(), 2u);
    EXPECT_EQ(d.tracks[0].row, -1);
    ASSERT_EQ(d.tracks[0].slices.size(), 2u);
    EXPECT_FALSE(d.tracks[0].slices[0].sticker) << "the sticker test is case-sensitive";
    const WorksSlice& text = d.tracks[0].slices[1];
    EXPECT_EQ(text.type, EditSliceType::text);
    EXPECT_EQ(text.transparent, 255);
    EXPECT_TRUE(text.border);
    EXPECT_FALSE(text.outline);
    EXPECT_EQ(text.color, 0xFF112233u);
    const WorksSlice& sticker = d.tracks[1].slices.at(0);
    EXPECT_TRUE(sticker.sticker);
    EXPECT_EQ(sticker.offset, 1100);
    EXPECT_EQ(sticker.z, 5);
    EXPECT_EQ(sticker.stretch, 1);
    ASSERT_EQ(d.transitions.size(), 1u);
    EXPECT_EQ(d.transitions[0].duration, 1000);
    EXPECT_EQ(d.transitions[0].start, 100);
}

// Nesting is counted from the root element (depth 0): elements down to the limit read, one level more is
// refused.
TEST(WorksXml, NestingUpToTheLimitReadsAndOneLevelMoreRaises) {
    const auto nested = [](int levels) {
        std::string text = "<KivoEdit Version=\"1.0.0\"><Timeline>";
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text + "</Timeline></KivoEdit>";
    };
    EXPECT_NO_THROW(parseWorksXml(nested(WorksLimits::kMaxDepth - 1)));
    EXPECT_THROW(parseWorksXml(nested(WorksLimits::kMaxDepth)), WorksError);
}

TEST(WorksXml, DamagedOrAbsurdFilesRaise) {
    const std::string good = printWorksXml(fullDocument());
    std::string deep = "<KivoEdit Version=\"1.0.0\"><Timeline>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    std::string manyTracks = "<KivoEdit Version=\"1.0.0\"><Timeline>";
    for (int i = 0; i <= WorksLimits::kMaxTracks; ++i)
        manyTracks += "<classify/>";
    manyTracks += "</Timeline></KivoEdit>";
    std::string manyMaterials = "<KivoEdit Version=\"1.0.0\"><Resource>";
    for (int i = 0; i <= WorksLimits::kMaxMaterials; ++i)
        manyMaterials += "<MaterialData/>";
    manyMaterials += "</Resource></KivoEdit>";
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not XML", "this is no project"},
        {"missing root", "<Other Version=\"1.0.0\"/>"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"truncated at the end", good.substr(0, good.size() - 1)},
        {"nested too deeply", deep},
        {"material type not an integer", replaced("<type>2</type><name>clip.mp4", "<type>two</type><name>x")},
        {"too many tracks", manyTracks},
        {"too many materials", manyMaterials},
    };
    for (const auto& [what, text] : cases) {
        try {
            parseWorksXml(text);
            ADD_FAILURE() << what << ": no error";
        } catch (const WorksError& error) {
            EXPECT_NE(std::string(error.what()).find("damaged project file: "), std::string::npos) << what;
        }
    }
}

// One entry with a value beyond what the editor keeps does not cost the project: the value is clamped to its
// bound (the canvas keeps its shape), or an entry whose time lies beyond the bounds is left out, and the
// document counts what it mended. Sizes the editor can make (9000 px wide) read as they are.
TEST(WorksXml, AValueBeyondTheLimitsIsMendedAndTheRestReads) {
    const std::string good = printWorksXml(fullDocument());
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const QRectF item(-10, 20, 640, 360);
    const struct {
        const char* what;
        std::string text;
        std::int64_t adjusted;
        std::int64_t dropped;
        std::function<void(const WorksDocument&)> check;
    } cases[] = {
        {"huge canvas", replaced("<width>1280</width>", "<width>100000000</width>"), 1, 0,
         [](const WorksDocument& d) {
             EXPECT_EQ(d.sceneSize, (std::array<std::int64_t, 2>{8192, 1}));
         }},
        {"canvas beyond the limit keeps its shape",
         replaced("<width>1280</width><height>720</height>", "<width>16384</width><height>9216</height>"), 1,
         0,
         [](const WorksDocument& d) {
             EXPECT_EQ(d.sceneSize, (std::array<std::int64_t, 2>{8192, 4608}));
         }},
        {"zero canvas", replaced("<height>720</height>", "<height>0</height>"), 1, 0,
         [](const WorksDocument& d) {
             EXPECT_EQ(d.sceneSize, (std::array<std::int64_t, 2>{1280, 1}));
         }},
        {"huge start", replaced("<start>30</start>", "<start>9000000000000000000</start>"), 0, 1,
         [](const WorksDocument& d) { EXPECT_TRUE(d.tracks[0].slices.empty()); }},
        {"huge offset", replaced("<offset>2</offset>", "<offset>4000000000</offset>"), 0, 1,
         [](const WorksDocument& d) { EXPECT_TRUE(d.tracks[0].slices.empty()); }},
        {"huge transition duration", replaced("<durationframe>1000<", "<durationframe>99999999999999<"), 0, 1,
         [](const WorksDocument& d) { EXPECT_EQ(d.transitions.size(), 1u); }},
        {"huge item", replaced("width: 640, height: 360", "width: 640, height: 1e9"), 1, 0,
         [&item](const WorksDocument& d) {
             EXPECT_EQ(d.tracks[0].slices.at(0).previewRect, QRectF(item.x(), item.y(), 640, 16384));
         }},
        {"item far away", replaced("x: -10, y: 20, width: 640", "x: -3000000, y: 20, width: 640"), 1, 0,
         [](const WorksDocument& d) { EXPECT_EQ(d.tracks[0].slices.at(0).previewRect->x(), -1000000); }},
        {"an item 9000 px wide, as the panels make it",
         replaced("width: 640, height: 360", "width: 9000, height: 360"), 0, 0,
         [](const WorksDocument& d) { EXPECT_EQ(d.tracks[0].slices.at(0).previewRect->width(), 9000); }},
        {"huge font", replaced("DejaVu Sans,24,", "DejaVu Sans,2400000,"), 1, 0,
         [](const WorksDocument& d) { EXPECT_EQ(d.tracks[4].slices.at(0).font.size, 1000); }},
        {"huge border", replaced("<borderwidth>3<", "<borderwidth>300000<"), 1, 0,
         [](const WorksDocument& d) { EXPECT_EQ(d.tracks[4].slices.at(0).borderWidth, 1000); }},
        {"huge adjustment", replaced("<contrast>1<", "<contrast>99999999999<"), 1, 0,
         [](const WorksDocument& d) { EXPECT_EQ(d.tracks[0].slices.at(0).adjustments[0], 1'000'000'000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorksDocument d;
        try {
            d = parseWorksXml(c.text);
        } catch (const WorksError& error) {
            ADD_FAILURE() << "refused: " << error.what();
            continue;
        }
        EXPECT_EQ(d.repairs.adjusted, c.adjusted);
        EXPECT_EQ(d.repairs.dropped, c.dropped);
        ASSERT_EQ(d.tracks.size(), 6u);
        c.check(d);
        // Everything else is read as written (tracks in the order of their rows: the extra video track last).
        EXPECT_EQ(d.tracks[2].slices.size(), 1u);
        EXPECT_EQ(d.materials.size(), 2u);
    }
}

TEST(WorksXml, OtherVersionsReadNothing) {
    for (const char* root : {"<KivoEdit Version=\"1.0.1\">", "<KivoEdit>"}) {
        const WorksDocument d = parseWorksXml(
            std::string(root) + "<Render><scene><width>99999999</width></scene></Render></KivoEdit>");
        EXPECT_FALSE(d.versionSupported()) << root;
        EXPECT_TRUE(d.tracks.empty());
    }
}

// A stop set by another thread ends a parse with WorksCancelled, in the writer's form and in any other; a
// stop never set changes nothing.
TEST(WorksXml, AStopEndsTheParseOfEitherForm) {
    WorksDocument many = fullDocument();
    for (int k = 0; k < 2000; ++k)
        many.tracks[0].slices.push_back(many.tracks[0].slices.front());
    const std::string canonical = printWorksXml(many);
    std::string indented = canonical;
    for (std::size_t at = indented.find("><"); at != std::string::npos; at = indented.find("><", at + 3))
        indented.insert(at + 1, "\n");
    for (const std::string* text : {&canonical, static_cast<const std::string*>(&indented)}) {
        const std::atomic<bool> running{false};
        EXPECT_EQ(parseWorksXml(*text, &running).tracks.at(0).slices.size(), 2001u);
        const std::atomic<bool> stopped{true};
        EXPECT_THROW(parseWorksXml(*text, &stopped), WorksCancelled);
    }
}

}  // namespace
